// Here-documents: body collection into a temporary file, delimiter matching, expansion,
// the end-of-input warning, interruption and write failures.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "fixtures.h"
#include "cmd.h"
#include "cmd_parsing.h"
#include "env_convert.h"
#include "get_next_line.h"
#include "process_runner.h"
#include "here_doc.h"
#include "here_doc_internal.h"
#include "sig.h"
#include "vx_errno.h"

// One-shot allocation failure for the failure paths: the next malloc of exactly the armed
// size returns null. Not available under AddressSanitizer, which owns malloc.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" void *__libc_malloc(size_t size);
namespace {
std::atomic<size_t> g_fail_malloc_size{0};
}
extern "C" void *malloc(size_t size) {
    size_t armed = size;
    if (size != 0 && g_fail_malloc_size.compare_exchange_strong(armed, 0)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}
constexpr bool k_can_fail_malloc = true;
#else
namespace {
std::atomic<size_t> g_fail_malloc_size{0};
}
constexpr bool k_can_fail_malloc = false;
#endif

namespace {

const std::regex k_name_format("^/tmp/vandrilox_here_doc_[A-Za-z0-9]{11}$");
// The message names why the file could not be made.
std::string create_failure(int err) {
    return std::string("vandrilox: cannot create temp file for here-document: ") + strerror(err) +
           "\n";
}

std::string file_content(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

t_worddesc *delimiter(const char *text, char flags = 0) {
    return worddesc_create(strdup(text), flags, nullptr, WORD_TOKEN);
}

bool sigint_is_interactive() {
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    return now.sa_handler == &sig_interactive;
}

class HereDoc : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<const char *> entries = {"HOME=/srv/ann", "USER=bob", "X=EOF", nullptr};
        app.env = env_from_envp(const_cast<char **>(entries.data()));
        here_doc_reader_attach(&app.line);
        app.last_return_value = 3;
        sigaction(SIGINT, nullptr, &saved_int);
        sigaction(SIGQUIT, nullptr, &saved_quit);
        vx_errno(VX_ESUCCESS);
        g_signum = 0;
    }
    void TearDown() override {
        here_doc_reader_detach(&app.line);
        env_destroy(app.env);
        sigaction(SIGINT, &saved_int, nullptr);
        sigaction(SIGQUIT, &saved_quit, nullptr);
        vx_errno(VX_ESUCCESS);
        g_signum = 0;
    }

    struct Run {
        std::string path; // empty when here_doc gave null
        std::string content;
        std::string err;
        mode_t mode = 0;
    };

    // Runs here_doc with `input` on descriptor 0, and removes the file it made.
    Run run(const std::string &input, const char *delim, char flags = 0) {
        Run r;
        t_worddesc *marker = delimiter(delim, flags);
        vxtest::with_input(input, [&] {
            r.err = vxtest::capture_fd(2, [&] {
                char *path = here_doc(marker, 0, &app);
                if (path == nullptr)
                    return;
                r.path = path;
                free(path);
            });
        });
        worddesc_destroy(marker);
        if (!r.path.empty()) {
            struct stat st {};
            if (stat(r.path.c_str(), &st) == 0)
                r.mode = st.st_mode & 07777;
            r.content = file_content(r.path);
            unlink(r.path.c_str());
        }
        return r;
    }

    t_vandrilox app{};
    struct sigaction saved_int {};
    struct sigaction saved_quit {};
};

struct BodyCase {
    const char *name;
    const char *input;
    const char *delim;
    char flags;
    const char *content;
    bool warned;
};

class HereDocBody : public HereDoc, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(HereDocBody, FileHoldsBody) {
    const BodyCase &c = GetParam();
    const Run r = run(c.input, c.delim, c.flags);
    ASSERT_FALSE(r.path.empty());
    EXPECT_TRUE(std::regex_match(r.path, k_name_format)) << r.path;
    EXPECT_EQ(r.mode, 0600u);
    EXPECT_EQ(r.content, c.content);
    const std::string warning = std::string("vandrilox: warning: here-document delimited by "
                                            "end-of-file (wanted `") +
                                c.delim + "')\n";
    EXPECT_EQ(r.err, c.warned ? warning : "");
    EXPECT_EQ(vx_errno_get(), VX_ESUCCESS);
    EXPECT_TRUE(sigint_is_interactive());
}

INSTANTIATE_TEST_SUITE_P(
    Table, HereDocBody,
    ::testing::Values(
        BodyCase{"Expanded", "a\n$HOME\nEOF\n", "EOF", 0, "a\n/srv/ann\n", false},
        BodyCase{"SingleQuoted", "a\n$HOME\nEOF\n", "EOF", WORD_QUOTEDFLAG, "a\n$HOME\n", false},
        BodyCase{"DoubleQuoted", "a\n$HOME\nEOF\n", "EOF", WORD_QUOTEDFLAG | WORD_DQUOTEDFLAG,
                 "a\n$HOME\n", false},
        BodyCase{"DollarFlagStillExpands", "$USER\nEOF\n", "EOF", WORD_DOLLARFLAG, "bob\n", false},
        // The delimiter is compared before expansion.
        BodyCase{"ExpansionToDelimiterDoesNotEnd", "$X\nEOF\n", "EOF", 0, "EOF\n", false},
        BodyCase{"BlanksAndCarriageReturnCount", " EOF\nEOF \nEOF\r\n\tEOF\nEOF\n", "EOF", 0,
                 " EOF\nEOF \nEOF\r\n\tEOF\n", false},
        BodyCase{"QuotesArePlainText", "'$USER' \"$USER\" $\n$?$?\n$1$\nEOF\n", "EOF", 0,
                 "'bob' \"bob\" $\n33\n$1$\n", false},
        BodyCase{"LastLineWithoutNewlineEnds", "a\nEOF", "EOF", 0, "a\n", false},
        BodyCase{"EmptyDelimiter", "a\n\nb\n", "", WORD_QUOTEDFLAG, "a\n", false},
        BodyCase{"EndOfInput", "x\ny", "E F", WORD_QUOTEDFLAG, "x\ny", true},
        BodyCase{"EmptyInput", "", "EOF", 0, "", true},
        BodyCase{"LastLineExpandsToNothing", "a\n$NOPE", "EOF", 0, "a\n", true},
        BodyCase{"DelimiterInsideLineDoesNotEnd", "xEOF\nEOFx\nEOF\n", "EOF", 0, "xEOF\nEOFx\n",
                 false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HereDoc, LeavesRestOfInputUnreadAndNoDescriptorOpen) {
    t_worddesc *marker = delimiter("EOF");
    const int fds_before = vxtest::open_fd_count();
    std::string rest;
    char *path = nullptr;
    vxtest::with_input("body\nEOF\nrest\n", [&] {
        path = here_doc(marker, 0, &app);
        char buf[16];
        const ssize_t n = read(0, buf, sizeof buf);
        if (n > 0)
            rest.assign(buf, static_cast<size_t>(n));
    });
    EXPECT_EQ(vxtest::open_fd_count(), fds_before);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(file_content(path), "body\n");
    EXPECT_EQ(rest, "rest\n");
    unlink(path);
    free(path);
    worddesc_destroy(marker);
}

TEST_F(HereDoc, EndOfInputLeavesCallerCode) {
    vx_errno(VX_ENOMEM);
    const Run r = run("x\n", "EOF");
    ASSERT_FALSE(r.path.empty());
    EXPECT_EQ(vx_errno_get(), VX_ENOMEM);
}

// A signal recorded earlier (exec mode keeps the last one) is not an interrupt of the body.
TEST_F(HereDoc, StaleSignalDoesNotCountAsInterrupt) {
    g_signum = SIGINT;
    const Run r = run("a\n", "EOF");
    ASSERT_FALSE(r.path.empty());
    EXPECT_EQ(r.content, "a\n");
    EXPECT_NE(r.err.find("warning"), std::string::npos);
}

TEST_F(HereDoc, TwoDocumentsReadInOrderFromOneInput) {
    t_worddesc *first = delimiter("A");
    t_worddesc *second = delimiter("B");
    char *p1 = nullptr;
    char *p2 = nullptr;
    vxtest::with_input("1\nA\n2\nB\n", [&] {
        p1 = here_doc(first, 0, &app);
        p2 = here_doc(second, 0, &app);
    });
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    EXPECT_STRNE(p1, p2);
    EXPECT_EQ(file_content(p1), "1\n");
    EXPECT_EQ(file_content(p2), "2\n");
    unlink(p1);
    unlink(p2);
    free(p1);
    free(p2);
    worddesc_destroy(first);
    worddesc_destroy(second);
}

TEST_F(HereDoc, LargeBodyIsCopiedExactly) {
    std::string input(1 << 20, 'x');
    input += "\n";
    std::string want = input;
    for (int k = 0; k < 2000; ++k) {
        input += "$USER" + std::to_string(k) + " $USER/" + std::to_string(k) + "\n";
        want += " bob/" + std::to_string(k) + "\n";
    }
    input += "EOF\n";
    const Run r = run(input, "EOF");
    EXPECT_EQ(r.content.size(), want.size());
    EXPECT_TRUE(r.content == want);
}

struct BadArgs {
    const char *name;
    bool null_marker;
    bool null_text;
    int infd;
};

class HereDocBadArgs : public HereDoc, public ::testing::WithParamInterface<BadArgs> {};

TEST_P(HereDocBadArgs, FailsLikeUncreatableFile) {
    const BadArgs &c = GetParam();
    t_worddesc *marker = c.null_marker ? nullptr : delimiter("EOF");
    if (c.null_text) {
        free(marker->word);
        marker->word = nullptr;
    }
    signal(SIGINT, SIG_DFL);
    char *path = reinterpret_cast<char *>(1);
    const std::string err = vxtest::capture_fd(2, [&] { path = here_doc(marker, c.infd, &app); });
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(err, create_failure(EINVAL));
    EXPECT_EQ(vx_errno_get(), VX_EHEREDOC_FAILED);
    // The mode is left alone when no file was made.
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    worddesc_destroy(marker);
}

INSTANTIATE_TEST_SUITE_P(Table, HereDocBadArgs,
                         ::testing::Values(BadArgs{"NegativeFd", false, false, -1},
                                           BadArgs{"NullMarker", true, false, 0},
                                           BadArgs{"NullText", false, true, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HereDocSetup, BadArgumentsAreInvalid) {
    char *name = nullptr;
    t_worddesc *marker = delimiter("EOF");
    vx_errno(VX_ESUCCESS);
    EXPECT_EQ(setup_here_doc(marker, -1, &name), -1);
    EXPECT_EQ(vx_errno_get(), VX_EINVAL);
    EXPECT_EQ(setup_here_doc(nullptr, 0, &name), -1);
    EXPECT_EQ(name, nullptr);
    worddesc_destroy(marker);
    vx_errno(VX_ESUCCESS);
}

TEST(HereDocSetup, CreatesExclusiveCloseOnExecFile) {
    char *name = nullptr;
    t_worddesc *marker = delimiter("EOF");
    const int fd = setup_here_doc(marker, 0, &name);
    ASSERT_GE(fd, 0);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(std::regex_match(name, k_name_format)) << name;
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_WRONLY);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    close(fd);
    unlink(name);
    free(name);
    worddesc_destroy(marker);
}

// In a private mount namespace, /dev/urandom is a FIFO fed known bytes, so the names drawn
// are known: a symbolic link is planted at the first and a file at the second. Neither is
// opened or followed; the third name is made.
TEST(HereDocSetup, PlantedLinkOrFileIsNeverOpened) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (!vxcases::private_mount_namespace())
            _exit(77);
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/tmp", "tmpfs", 0, nullptr) != 0)
            _exit(77);
        if (mkfifo("/tmp/bytes", 0600) != 0 ||
            mount("/tmp/bytes", "/dev/urandom", nullptr, MS_BIND, nullptr) != 0)
            _exit(77);
        const std::string a(11, 'A'), b(11, 'B'), c(11, 'C');
        const pid_t feeder = fork();
        if (feeder == 0) { // keeps the FIFO open, so each name continues the same stream
            const int out = open("/tmp/bytes", O_WRONLY);
            const std::string bytes = a + b + c;
            if (out < 0 || write(out, bytes.data(), bytes.size()) < 0)
                _exit(1);
            pause();
            _exit(0);
        }
        std::ofstream(std::string("/tmp/target")) << "keep";
        const std::string prefix = "/tmp/vandrilox_here_doc_";
        if (symlink("/tmp/target", (prefix + a).c_str()) != 0)
            _exit(3);
        std::ofstream(prefix + b) << "planted";
        char *name = nullptr;
        t_worddesc *marker = delimiter("EOF");
        const int fd = setup_here_doc(marker, 0, &name);
        kill(feeder, SIGKILL);
        int code = 0;
        if (fd < 0 || name == nullptr || prefix + c != name)
            code = 4;
        else if (write(fd, "body", 4) != 4)
            code = 5;
        std::string kept, other;
        std::ifstream("/tmp/target") >> kept;
        std::ifstream(prefix + b) >> other;
        if (kept != "keep" || other != "planted")
            code = 6;
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no private mount namespace here (needs root or user namespaces)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no link planted, 4: wrong name or no file, "
                                         "5: cannot write, 6: a planted file was changed";
}

TEST(HereDocRandomFilename, FormatAndVariety) {
    std::set<std::string> seen;
    for (int k = 0; k < 200; ++k) {
        char *name = here_doc_random_filename();
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(std::regex_match(name, k_name_format)) << name;
        seen.insert(name);
        free(name);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(StripNewline, Table) {
    struct Case {
        const char *in;
        const char *want;
    };
    for (const Case &c : {Case{"EOF\n", "EOF"}, Case{"EOF", "EOF"}, Case{"\n", ""},
                          Case{"a\n\n", "a\n"}, Case{"a\r\n", "a\r"}, Case{"", ""}}) {
        char *got = strip_newline(c.in);
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, c.want);
        free(got);
    }
    EXPECT_EQ(strip_newline(nullptr), nullptr);
}

// A line that begins with a NUL byte is empty: the byte before it, here a newline, must not
// be read (nor taken for the line's end, which would make a copy of length -1).
TEST(StripNewline, LineStartingWithNulIsEmpty) {
    const char bytes[] = {'\n', '\0', '\n', '\0'};
    char *got = strip_newline(bytes + 1);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, "");
    free(got);
    // On the heap, as the line reader returns it; AddressSanitizer sees any read before it.
    char *line = static_cast<char *>(malloc(3));
    memcpy(line, "\0\n", 3);
    got = strip_newline(line);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, "");
    free(got);
    free(line);
}

TEST(IsMarker, Table) {
    struct Case {
        const char *line;
        const char *delim;
        bool matches;
    };
    for (const Case &c :
         {Case{"EOF\n", "EOF", true}, Case{"EOF", "EOF", true}, Case{" EOF\n", "EOF", false},
          Case{"EOF \n", "EOF", false}, Case{"EOF\r\n", "EOF", false},
          Case{"EOF\n\n", "EOF", false}, Case{"eof\n", "EOF", false}, Case{"\n", "", true},
          Case{"x\n", "", false}, Case{"E F\n", "E F", true}}) {
        char *line = strdup(c.line);
        t_worddesc *marker = delimiter(c.delim);
        vx_errno(VX_ESUCCESS);
        const bool got = is_marker(line, marker);
        EXPECT_EQ(got, c.matches) << "[" << c.line << "] against [" << c.delim << "]";
        EXPECT_EQ(vx_errno_get(), VX_ESUCCESS);
        if (!got)
            free(line); // a matching line was released by is_marker
        worddesc_destroy(marker);
    }
}

// The comparison allocates nothing, so no allocation failure can end a body early and
// leave its remaining lines to run as commands.
TEST(IsMarker, ComparesWithoutAllocating) {
    if (!k_can_fail_malloc)
        GTEST_SKIP() << "allocation failures cannot be injected under AddressSanitizer";
    char *line = strdup("not the delimiter\n");
    t_worddesc *marker = delimiter("EOF");
    vx_errno(VX_ESUCCESS);
    g_fail_malloc_size = strlen("not the delimiter") + 1;
    EXPECT_FALSE(is_marker(line, marker));
    char *match = strdup("EOF\n");
    g_fail_malloc_size = strlen("EOF") + 1;
    EXPECT_TRUE(is_marker(match, marker)); // released by is_marker
    g_fail_malloc_size = 0;
    EXPECT_EQ(vx_errno_get(), VX_ESUCCESS);
    free(line);
    worddesc_destroy(marker);
}

// ---- Runs in a child process, with descriptor 0 a pipe that the test feeds.

struct ChildRun {
    std::string path; // the here-document file, seen while the child waited for input
    bool cloexec = false;
    mode_t mode = 0;
    bool left_on_disk = true;
    std::string out;
    std::string err;
    std::string report; // what the child found wrong
    int status = -1;
};

std::string read_all(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<size_t>(n));
    close(fd);
    return s;
}

// The here-document file among the child's open descriptors, with its descriptor number.
std::string here_doc_fd_of(pid_t pid, int *fdnum) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd/";
    for (int fd = 0; fd < 64; ++fd) {
        char target[512];
        const ssize_t n = readlink((dir + std::to_string(fd)).c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = '\0';
        if (strncmp(target, "/tmp/vandrilox_here_doc_", 24) == 0) {
            *fdnum = fd;
            return target;
        }
    }
    return "";
}

bool fd_has_cloexec(pid_t pid, int fd) {
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
    std::string key;
    while (info >> key)
        if (key == "flags:") {
            std::string octal;
            info >> octal;
            return (std::stol(octal, nullptr, 8) & O_CLOEXEC) != 0;
        }
    return false;
}

// Forks; the child runs `body` and reports; the test waits until the child sits in read with
// its file open, then either interrupts it or feeds it `feed` and closes the pipe.
ChildRun run_in_child(const std::function<void(std::string &)> &body, bool interrupt,
                      const std::string &feed = "") {
    // Pipes, not files: a file size limit set in the child must not touch its output.
    // What the child writes is small, so the pipes need no draining while it runs.
    ChildRun r;
    int in[2], out[2], err[2], rep[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0 || pipe(rep) != 0)
        return r;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], rep[0]})
            close(fd);
        std::string report;
        body(report);
        if (write(rep[1], report.data(), report.size()) < 0)
            _exit(2);
        _exit(0);
    }
    for (int fd : {in[0], out[1], err[1], rep[1]})
        close(fd);
    int fdnum = -1;
    for (int tries = 0; tries < 2000; ++tries) {
        r.path = here_doc_fd_of(pid, &fdnum);
        if (!r.path.empty() && vxtest::blocked_in_read(pid))
            break;
        usleep(5000);
    }
    if (!r.path.empty()) {
        struct stat st {};
        if (stat(r.path.c_str(), &st) == 0)
            r.mode = st.st_mode & 07777;
        r.cloexec = fd_has_cloexec(pid, fdnum);
    }
    if (interrupt)
        kill(pid, SIGINT);
    else if (!feed.empty() && write(in[1], feed.data(), feed.size()) < 0)
        r.report = "could not feed the child";
    close(in[1]);
    waitpid(pid, &r.status, 0);
    r.left_on_disk = !r.path.empty() && access(r.path.c_str(), F_OK) == 0;
    if (r.left_on_disk)
        unlink(r.path.c_str());
    r.out = read_all(out[0]);
    r.err = read_all(err[0]);
    r.report += read_all(rep[0]);
    return r;
}

// What every failed or interrupted document must leave behind, checked in the child.
void check_failed_document(char *path, std::string &report) {
    if (path != nullptr)
        report += "here_doc returned a path; ";
    if (vx_errno_get() != VX_EHEREDOC_FAILED)
        report += "code is " + std::to_string(vx_errno_get()) + "; ";
    if (g_signum != 0)
        report += "g_signum is " + std::to_string(g_signum) + "; ";
    if (!sigint_is_interactive())
        report += "interactive mode not restored; ";
}

TEST_F(HereDoc, InterruptRemovesFileAndWritesNewline) {
    const ChildRun r = run_in_child(
        [&](std::string &report) {
            t_worddesc *marker = delimiter("EOF");
            check_failed_document(here_doc(marker, 0, &app), report);
        },
        true);
    ASSERT_TRUE(WIFEXITED(r.status)) << "child status " << r.status;
    EXPECT_EQ(r.report, "");
    EXPECT_TRUE(std::regex_match(r.path, k_name_format)) << "[" << r.path << "]";
    EXPECT_EQ(r.mode, 0600u);
    EXPECT_TRUE(r.cloexec);
    EXPECT_FALSE(r.left_on_disk);
    EXPECT_EQ(r.out, "\n");
    EXPECT_EQ(r.err, "");
}

struct WriteFailure {
    const char *name;
    rlim_t limit; // file size limit in the child
    const char *feed;
};

class HereDocWriteFailure : public HereDoc, public ::testing::WithParamInterface<WriteFailure> {};

// A body that does not fit (here: beyond the file size limit, as with a full /tmp) is never
// returned as a document: the partial file goes and the parse fails like an interrupt.
TEST_P(HereDocWriteFailure, FailsAndRemovesPartialFile) {
    const WriteFailure &c = GetParam();
    const ChildRun r = run_in_child(
        [&](std::string &report) {
            signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit = {c.limit, c.limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                report += "setrlimit failed; ";
            t_worddesc *marker = delimiter("EOF");
            check_failed_document(here_doc(marker, 0, &app), report);
            worddesc_destroy(marker);
            // The body's remaining lines and its delimiter are consumed, not left to run.
            char *next = get_next_line(0);
            if (next == nullptr || strcmp(next, "echo after\n") != 0)
                report += std::string("next line is [") + (next ? next : "(null)") + "]; ";
            free(next);
        },
        false, c.feed);
    ASSERT_TRUE(WIFEXITED(r.status)) << "child status " << r.status;
    EXPECT_EQ(r.report, "");
    EXPECT_FALSE(r.path.empty());
    EXPECT_FALSE(r.left_on_disk);
    EXPECT_EQ(r.err, std::string("vandrilox: here-document: ") + strerror(EFBIG) + "\n");
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, HereDocWriteFailure,
    ::testing::Values(WriteFailure{"FirstWriteFails", 0, "body\nrm -f x\nEOF\necho after\n"},
                      // 10 bytes fit: the first write is short and the rest fails.
                      WriteFailure{"ShortWrite", 10, "0123456789abcdef\nEOF\necho after\n"},
                      WriteFailure{"LaterLineFails", 10,
                                   "12345\n67890\nabc\ndef\nEOF\necho after\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// A document whose file cannot be created still owns its body: its lines up to the delimiter
// are read and dropped, never left for the shell to run as commands.
TEST_F(HereDoc, UncreatableFileStillConsumesTheBody) {
    int in[2], err[2], rep[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(err), 0);
    ASSERT_EQ(pipe(rep), 0);
    const std::string feed = "rm -f x\nEOF\necho after\n";
    ASSERT_EQ(write(in[1], feed.data(), feed.size()), static_cast<ssize_t>(feed.size()));
    close(in[1]);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(err[1], 2);
        for (int fd : {in[0], err[0], err[1], rep[0]})
            close(fd);
        // No new descriptor can be opened, so no name is drawn and no file is made.
        const int lowest = dup(0);
        close(lowest);
        const struct rlimit limit = {static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
        std::string report;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            report += "setrlimit failed; ";
        t_worddesc *marker = delimiter("EOF");
        check_failed_document(here_doc(marker, 0, &app), report);
        worddesc_destroy(marker);
        char *next = get_next_line(0);
        if (next == nullptr || strcmp(next, "echo after\n") != 0)
            report += std::string("next line is [") + (next ? next : "(null)") + "]; ";
        free(next);
        if (write(rep[1], report.data(), report.size()) < 0)
            _exit(2);
        _exit(0);
    }
    for (int fd : {in[0], err[1], rep[1]})
        close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "child status " << status;
    EXPECT_EQ(read_all(rep[0]), "");
    EXPECT_EQ(read_all(err[0]), create_failure(EMFILE));
    close(rep[0]);
    close(err[0]);
}

TEST_F(HereDoc, DelimiterComparisonNeedsNoAllocation) {
    if (!k_can_fail_malloc)
        GTEST_SKIP() << "allocation failures cannot be injected under AddressSanitizer";
    const char *const delim = "DELIMITER_77";
    const ChildRun r = run_in_child(
        [&](std::string &report) {
            t_worddesc *marker = delimiter(delim);
            // A copy of the line for the comparison would have this size.
            g_fail_malloc_size = strlen(delim) + 1;
            char *path = here_doc(marker, 0, &app);
            g_fail_malloc_size = 0;
            if (path == nullptr)
                report += "the document failed; ";
            free(path);
        },
        false, std::string("body\n") + delim + "\n");
    ASSERT_TRUE(WIFEXITED(r.status)) << "child status " << r.status;
    EXPECT_EQ(r.report, "");
    EXPECT_EQ(r.err, "");
}

// ---- Through the parse entry, as the shell reads a command line.

// The here-document records of a tree, in the order their operators appeared.
void collect_here_docs(const t_cmd *cmd, std::vector<const t_redirect *> &out) {
    if (cmd == nullptr)
        return;
    const t_redirect *list = nullptr;
    if (cmd->type == VX_CONNECTION) {
        collect_here_docs(cmd->value.connection->first, out);
        collect_here_docs(cmd->value.connection->second, out);
        return;
    }
    if (cmd->type == VX_GROUP) {
        collect_here_docs(cmd->value.group->cmd, out);
        list = cmd->value.group->redirects;
    } else {
        list = cmd->value.simple->redirections;
    }
    for (; list != nullptr; list = list->next)
        if (list->type == VX_HEREDOC)
            out.push_back(list);
}

struct ParsedDocs {
    bool parsed = false;
    std::vector<std::string> eofs;
    std::vector<std::string> contents;
    std::string err;
};

ParsedDocs parse_with_input(t_vandrilox *app, const char *line, const std::string &input) {
    ParsedDocs r;
    vxtest::with_input(input, [&] {
        r.err = vxtest::capture_fd(2, [&] {
            t_cmd *tree = vandrilox_parse(app, line);
            r.parsed = tree != nullptr;
            std::vector<const t_redirect *> docs;
            collect_here_docs(tree, docs);
            for (const t_redirect *d : docs) {
                r.eofs.emplace_back(d->here_doc_eof);
                const char *path = d->redirectee.filename->word;
                r.contents.push_back(std::regex_match(path, k_name_format) ? file_content(path)
                                                                           : "bad name");
                unlink(path);
            }
            cmd_destroy(tree);
        });
    });
    return r;
}

struct ParseCase {
    const char *name;
    const char *line;
    const char *input;
    std::vector<std::string> eofs;
    std::vector<std::string> contents;
    const char *err;
};

class HereDocParse : public HereDoc, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(HereDocParse, DocumentsInOperatorOrder) {
    const ParseCase &c = GetParam();
    const ParsedDocs r = parse_with_input(&app, c.line, c.input);
    EXPECT_TRUE(r.parsed);
    EXPECT_EQ(r.eofs, c.eofs);
    EXPECT_EQ(r.contents, c.contents);
    EXPECT_EQ(r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HereDocParse,
    ::testing::Values(
        ParseCase{"TwoOnOneCommand",
                  "cat << A << B",
                  "1\nA\n$USER\nB\n",
                  {"A", "B"},
                  {"1\n", "bob\n"},
                  ""},
        ParseCase{"AcrossPipeline",
                  "cat << A | cat << 'B'",
                  "x\nA\n$USER\nB\n",
                  {"A", "'B'"},
                  {"x\n", "$USER\n"},
                  ""},
        ParseCase{"SecondDelimiterInFirstBody",
                  "cat << A << B",
                  "B\nA\nA\nB\n",
                  {"A", "B"},
                  {"B\n", "A\n"},
                  ""},
        ParseCase{"Unquoted", "cat << EOF", "$USER\nEOF\n", {"EOF"}, {"bob\n"}, ""},
        ParseCase{"SingleQuoted", "cat << 'EOF'", "$USER\nEOF\n", {"'EOF'"}, {"$USER\n"}, ""},
        ParseCase{"DoubleQuoted", "cat << \"EOF\"", "$USER\nEOF\n", {"\"EOF\""}, {"$USER\n"}, ""},
        ParseCase{"PartlyQuoted", "cat << E\"O\"F", "$USER\nEOF\n", {"E\"O\"F"}, {"$USER\n"}, ""},
        ParseCase{"WarningNamesUnquotedDelimiter",
                  "cat << 'E F'",
                  "a\nb\n",
                  {"'E F'"},
                  {"a\nb\n"},
                  "vandrilox: warning: here-document delimited by end-of-file (wanted `E F')\n"},
        ParseCase{"InGroup", "(cat << A) << B", "1\nA\n2\nB\n", {"A", "B"}, {"1\n", "2\n"}, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// Checked in the child after a failed parse: the status (130 for an interrupt, 1 for a
// failure) and no tree.
void check_failed_parse(t_vandrilox *app, const char *line, std::string &report, int status) {
    app->last_return_value = 0;
    t_cmd *tree = vandrilox_parse(app, line);
    if (tree != nullptr)
        report += "a tree came back; ";
    cmd_destroy(tree);
    if (app->last_return_value != status)
        report += "status " + std::to_string(app->last_return_value) + "; ";
    check_failed_document(nullptr, report);
}

TEST_F(HereDoc, InterruptedParseGivesStatus130) {
    const ChildRun r = run_in_child(
        [&](std::string &report) { check_failed_parse(&app, "cat << EOF | wc -l", report, 130); },
        true);
    ASSERT_TRUE(WIFEXITED(r.status)) << "child status " << r.status;
    EXPECT_EQ(r.report, "");
    EXPECT_TRUE(std::regex_match(r.path, k_name_format)) << "[" << r.path << "]";
    EXPECT_FALSE(r.left_on_disk);
    EXPECT_EQ(r.out, "\n");
    EXPECT_EQ(r.err, ""); // no syntax error message
}

TEST_F(HereDoc, UnwritableBodyFailsParseWithStatus1) {
    const ChildRun r = run_in_child(
        [&](std::string &report) {
            signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit = {4, 4};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                report += "setrlimit failed; ";
            check_failed_parse(&app, "cat << EOF", report, 1);
        },
        false, "a longer line\nEOF\n");
    ASSERT_TRUE(WIFEXITED(r.status)) << "child status " << r.status;
    EXPECT_EQ(r.report, "");
    EXPECT_FALSE(r.path.empty());
    EXPECT_FALSE(r.left_on_disk);
    EXPECT_EQ(r.err, std::string("vandrilox: here-document: ") + strerror(EFBIG) + "\n");
}

// The shell's documents are memory files: the body is read through the descriptor the list
// hands over, from its start, and nothing appears in /tmp or stays open after the line.
int open_memory_files() {
    int n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (struct dirent *e = readdir(d)) {
            char target[256];
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            const ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
            if (len > 0 && std::string(target, len).rfind("/memfd:vandrilox_here_doc", 0) == 0)
                n++;
        }
        closedir(d);
    }
    return n;
}

TEST_F(HereDoc, MemoryFileHoldsTheBodyAndLeavesNothing) {
    here_doc_files_use_memory(true);
    const t_redirect reader = {};
    char *path = nullptr;
    t_worddesc *marker = delimiter("EOF");
    vxtest::with_input("a\n$HOME\nEOF\n", [&] {
        path = here_doc(marker, 0, &app);
        here_doc_files_bind_last(&reader);
    });
    worddesc_destroy(marker);
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path, ""); // a memory document has no path
    free(path);
    EXPECT_TRUE(sigint_is_interactive());
    const size_t doc = here_doc_files_entry_of(&reader);
    ASSERT_TRUE(here_doc_files_in_memory(doc));
    const int fd = here_doc_files_take(doc);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(here_doc_files_entry_of(&reader), k_here_doc_no_entry); // taken once
    EXPECT_FALSE(here_doc_files_in_memory(doc));
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 11);
    char head[4] = {};
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0); // the redirection that reads it rewinds it
    ASSERT_EQ(read(fd, head, 2), 2);
    EXPECT_STREQ(head, "a\n");
    ASSERT_EQ(lseek(fd, 4, SEEK_SET), 4); // a reader may seek
    EXPECT_EQ(read_all(fd), "rv/ann\n");
    here_doc_files_release(t_here_doc_files_end::remove);
    here_doc_files_use_memory(false);
    EXPECT_EQ(open_memory_files(), 0);
}

// A program's memory document is private (mode 600) and cannot be written through the
// descriptor it gets: a read-only one where /proc lets the file be opened again, the file
// sealed against changes where /proc is hidden. Each in a child, the second in a mount
// namespace of its own with an empty /proc.
class MemoryFileForReading : public HereDoc, public ::testing::WithParamInterface<bool> {};

TEST_P(MemoryFileForReading, IsPrivateAndCannotBeWritten) {
    const bool hide_proc = GetParam();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (hide_proc && (!vxcases::private_mount_namespace() ||
                          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                          mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0))
            _exit(77);
        here_doc_files_use_memory(true);
        const t_redirect reader = {};
        t_worddesc *marker = delimiter("EOF");
        vxtest::with_input("body\nEOF\n", [&] {
            free(here_doc(marker, 0, &app));
            here_doc_files_bind_last(&reader);
        });
        worddesc_destroy(marker);
        const int fd = here_doc_files_take(here_doc_files_entry_of(&reader));
        if (fd < 0)
            _exit(2);
        struct stat st {};
        if (fstat(fd, &st) != 0 || (st.st_mode & 07777) != 0600)
            _exit(3);
        if (write(fd, "x", 1) != -1)
            _exit(4);
        char body[8] = {};
        if (lseek(fd, 0, SEEK_SET) != 0 || read(fd, body, sizeof body) != 5 ||
            strcmp(body, "body\n") != 0)
            _exit(5);
        if (!hide_proc && (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY)
            _exit(6);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "child status " << status;
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "hiding /proc needs a mount namespace (root, or user namespaces)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not taken, 3: mode, 4: written, 5: body, 6: flags";
}

INSTANTIATE_TEST_SUITE_P(Ways, MemoryFileForReading, ::testing::Values(false, true),
                         [](const auto &info) {
                             return std::string(info.param ? "ProcHidden" : "OpenedAgain");
                         });

// A body that fits the writer's block waits in memory: no file exists until a redirection
// takes it. A longer one, of many lines or of one line longer than the block, gets its file
// as it outgrows the block and is whole when taken. A dropped document never gets a file.
TEST_F(HereDoc, MemoryBodyHasAFileOnlyWhenTaken) {
    here_doc_files_use_memory(true);
    std::string many;
    for (int i = 0; i < 3000; i++)
        many += "line " + std::to_string(i) + " of a body longer than the block\n";
    const std::string bodies[] = {"short\n", many, std::string(100000, 'w') + "\n", "dropped\n"};
    const t_redirect readers[4] = {};
    for (size_t i = 0; i < 4; i++) {
        t_worddesc *marker = delimiter("E", WORD_QUOTEDFLAG);
        vxtest::with_input(bodies[i] + "E\n", [&] {
            free(here_doc(marker, 0, &app));
            here_doc_files_bind_last(&readers[i]);
        });
        worddesc_destroy(marker);
    }
    EXPECT_EQ(open_memory_files(), 2); // the two longer than the block
    // Taken out of their order: each redirection still gets its own document.
    for (const size_t i : {2, 0, 1}) {
        const int fd = here_doc_files_take(here_doc_files_entry_of(&readers[i]));
        ASSERT_GE(fd, 0) << "document " << i;
        ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
        EXPECT_EQ(read_all(fd), bodies[i]) << "document " << i; // and closes it
    }
    EXPECT_TRUE(here_doc_files_drop_memory(here_doc_files_entry_of(&readers[3])));
    EXPECT_FALSE(here_doc_files_drop_memory(here_doc_files_entry_of(&readers[3])));
    EXPECT_EQ(open_memory_files(), 0);
    here_doc_files_release(t_here_doc_files_end::remove);
    here_doc_files_use_memory(false);
}

// A line keeps a bounded number of memory files open; its further documents are files in
// /tmp, each still read whole, and the end of the line leaves neither kind behind.
TEST_F(HereDoc, ManyDocumentsOnALineGoPartlyToTmp) {
    here_doc_files_use_memory(true);
    std::vector<std::string> paths;
    std::vector<t_redirect> readers(70);
    for (int i = 0; i < 70; i++) {
        t_worddesc *marker = delimiter("E", WORD_QUOTEDFLAG);
        vxtest::with_input("body " + std::to_string(i) + "\nE\n", [&] {
            char *p = here_doc(marker, 0, &app);
            paths.push_back(p != nullptr ? p : "");
            free(p);
            here_doc_files_bind_last(&readers[i]);
        });
        worddesc_destroy(marker);
    }
    int in_tmp = 0;
    for (size_t i = 0; i < paths.size(); i++) {
        const bool tmp = std::regex_match(paths[i], k_name_format);
        EXPECT_EQ(tmp, !here_doc_files_in_memory(here_doc_files_entry_of(&readers[i]))) << i;
        in_tmp += tmp;
        if (i == 0 || i == 69) { // the first and the last, one of each kind
            const int fd = tmp ? open(paths[i].c_str(), O_RDONLY)
                               : here_doc_files_take(here_doc_files_entry_of(&readers[i]));
            ASSERT_GE(fd, 0) << paths[i];
            ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
            EXPECT_EQ(read_all(fd), "body " + std::to_string(i) + "\n");
        }
    }
    EXPECT_EQ(in_tmp, 6);
    here_doc_files_release(t_here_doc_files_end::remove);
    here_doc_files_use_memory(false);
    EXPECT_EQ(open_memory_files(), 0);
    for (const std::string &p : paths)
        if (std::regex_match(p, k_name_format)) {
            EXPECT_NE(access(p.c_str(), F_OK), 0) << p << " was left behind";
        }
}

} // namespace
