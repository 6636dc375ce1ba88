// Integration runner: reads every tests/shell/*.cases file and registers one GoogleTest test per
// case, which runs the built program in a fresh temporary directory and checks its output.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int default_timeout_s = 60;
constexpr const char *base_path = "/usr/local/bin:/usr/bin:/bin";
constexpr size_t shown_bytes_max = 4000;
constexpr const char *sanitizer_variables[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};
constexpr unsigned close_range_cloexec = 4; // CLOSE_RANGE_CLOEXEC of <linux/close_range.h>

// ---------------------------------------------------------------------------------------------
// The case format

struct CaseFile {
    std::string name;
    std::string content;
    bool no_newline = false;
};

struct Case {
    std::string source; // path of the .cases file
    int line = 0;       // line of the "### case:" header
    std::string name;
    std::string program = "shell";
    std::optional<std::vector<std::string>> args;
    std::vector<CaseFile> files;
    std::vector<std::string> env; // "NAME=value" or "-NAME", in order
    std::optional<std::string> setup;
    std::string stdin_text;
    bool stdin_pipe = false;
    std::string expected_stdout;
    std::string expected_stderr;
    int expected_status = 0;
    std::string like; // "", "bash" or "dash"
    int timeout_s = default_timeout_s;
    // `## tmp`: the program runs with a private, empty /tmp, whose listing afterwards must
    // match this; the private /tmp is discarded with everything the program left in it.
    std::optional<std::string> expected_tmp;
    std::string error; // a fault in the case text, reported as a failure
};

std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool starts_with(const std::string &s, const std::string &prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Splits a header such as "stdout (no newline)", "file in put (no newline)", "like: bash" or
// "timeout 5" into its key, the rest, and the no-newline flag.
void split_header(const std::string &header, std::string &key, std::string &rest, bool &no_nl) {
    size_t i = 0;
    while (i < header.size() &&
           (std::isalpha(static_cast<unsigned char>(header[i])) || header[i] == '-'))
        i++;
    key = header.substr(0, i);
    rest = header.substr(i);
    if (!rest.empty() && rest[0] == ':')
        rest = rest.substr(1);
    rest = trim(rest);
    no_nl = false;
    const std::string mark = "(no newline)";
    if (rest.size() >= mark.size() &&
        rest.compare(rest.size() - mark.size(), mark.size(), mark) == 0) {
        no_nl = true;
        rest = trim(rest.substr(0, rest.size() - mark.size()));
    }
}

std::string join_lines(const std::vector<std::string> &lines, bool no_nl) {
    std::string out;
    for (const auto &l : lines) {
        out += l;
        out += '\n';
    }
    if (no_nl && !out.empty())
        out.pop_back();
    return out;
}

std::vector<std::string> nonblank_lines(const std::vector<std::string> &lines) {
    std::vector<std::string> out;
    for (const auto &l : lines)
        if (!trim(l).empty())
            out.push_back(trim(l));
    return out;
}

// Applies one finished section to the case.
void apply_section(Case &c, const std::string &header, int header_line,
                   const std::vector<std::string> &lines) {
    std::string key, rest;
    bool no_nl = false;
    split_header(header, key, rest, no_nl);
    auto fail = [&](const std::string &why) {
        if (c.error.empty())
            c.error = c.source + ":" + std::to_string(header_line) + ": " + why;
    };
    auto single_value = [&]() -> std::string {
        if (!rest.empty())
            return rest;
        auto vals = nonblank_lines(lines);
        return vals.empty() ? "" : vals[0];
    };
    if (key == "program") {
        c.program = single_value();
        if (c.program != "shell" && c.program != "driver")
            fail("program must be shell or driver, not '" + c.program + "'");
    } else if (key == "args") {
        c.args = lines;
    } else if (key == "file") {
        if (rest.empty() || rest[0] == '/' || rest.find("..") != std::string::npos)
            fail("file needs a relative name inside the case directory");
        c.files.push_back({rest, join_lines(lines, no_nl), no_nl});
    } else if (key == "env") {
        for (const auto &l : nonblank_lines(lines)) {
            if (l[0] != '-' && (l.find('=') == std::string::npos || l[0] == '='))
                fail("env line must be NAME=value or -NAME: '" + l + "'");
            c.env.push_back(l);
        }
    } else if (key == "setup") {
        c.setup = join_lines(lines, no_nl);
    } else if (key == "stdin" || key == "stdin-pipe") {
        c.stdin_text = join_lines(lines, no_nl);
        c.stdin_pipe = key == "stdin-pipe";
    } else if (key == "stdout") {
        c.expected_stdout = join_lines(lines, no_nl);
    } else if (key == "stderr") {
        c.expected_stderr = join_lines(lines, no_nl);
    } else if (key == "status") {
        std::string v = single_value();
        char *end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        if (v.empty() || *end != '\0' || n < 0 || n > 255)
            fail("status must be a number from 0 to 255, not '" + v + "'");
        c.expected_status = static_cast<int>(n);
    } else if (key == "like") {
        c.like = single_value();
        if (c.like != "bash" && c.like != "dash")
            fail("like must be bash or dash, not '" + c.like + "'");
    } else if (key == "timeout") {
        std::string v = single_value();
        char *end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        if (v.empty() || *end != '\0' || n <= 0 || n > 3600)
            fail("timeout must be a number of seconds, not '" + v + "'");
        c.timeout_s = static_cast<int>(n);
    } else if (key == "tmp") {
        c.expected_tmp = join_lines(lines, no_nl);
    } else if (key == "note") {
        // A one-line explanation for readers, nothing to run.
    } else {
        fail("unknown section '## " + header + "'");
    }
}

std::vector<Case> parse_cases(const std::string &path) {
    std::vector<Case> cases;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Case c;
        c.source = path;
        c.name = "unreadable";
        c.error = path + ": cannot be read";
        cases.push_back(c);
        return cases;
    }
    std::string line;
    int lineno = 0;
    bool have_case = false;
    std::string header;
    int header_line = 0;
    bool in_section = false;
    std::vector<std::string> lines;
    auto finish_section = [&]() {
        if (have_case && in_section)
            apply_section(cases.back(), header, header_line, lines);
        in_section = false;
        lines.clear();
    };
    while (std::getline(in, line)) {
        lineno++;
        if (starts_with(line, "### ")) {
            finish_section();
            cases.emplace_back();
            have_case = true;
            Case *cur = &cases.back();
            cur->source = path;
            cur->line = lineno;
            if (!starts_with(line, "### case:")) {
                cur->name = "line_" + std::to_string(lineno);
                cur->error = path + ":" + std::to_string(lineno) + ": expected '### case: NAME'";
            } else {
                cur->name = trim(line.substr(9));
                if (cur->name.empty())
                    cur->error = path + ":" + std::to_string(lineno) + ": case without a name";
            }
        } else if (starts_with(line, "## ")) {
            finish_section();
            header = line.substr(3);
            header_line = lineno;
            in_section = true;
        } else if (in_section) {
            lines.push_back(line);
        } else if (have_case && !trim(line).empty() && cases.back().error.empty()) {
            cases.back().error =
                path + ":" + std::to_string(lineno) + ": text outside any section: '" + line + "'";
        }
        // Lines before the first case are comments for readers of the file.
    }
    finish_section();
    for (auto &c : cases)
        if (c.like.size() && c.program != "shell" && c.error.empty())
            c.error = c.source + ":" + std::to_string(c.line) + ": like applies to the shell only";
    return cases;
}

// ---------------------------------------------------------------------------------------------
// Matching expectations with {{*}} holes

// Anchored match of text against pattern, where {{*}} in the pattern matches any run of bytes.
// With only one kind of wildcard, taking the leftmost occurrence of each literal piece is
// correct, so the cost is that of a few substring searches.
bool glob_match(const std::string &pattern, const std::string &text) {
    const std::string hole = "{{*}}";
    std::vector<std::string> pieces;
    size_t pos = 0;
    for (;;) {
        size_t h = pattern.find(hole, pos);
        if (h == std::string::npos) {
            pieces.push_back(pattern.substr(pos));
            break;
        }
        pieces.push_back(pattern.substr(pos, h - pos));
        pos = h + hole.size();
    }
    if (pieces.size() == 1)
        return pattern == text;
    const std::string &first = pieces.front();
    const std::string &last = pieces.back();
    if (text.size() < first.size() + last.size())
        return false;
    if (text.compare(0, first.size(), first) != 0)
        return false;
    if (text.compare(text.size() - last.size(), last.size(), last) != 0)
        return false;
    size_t at = first.size();
    size_t limit = text.size() - last.size();
    for (size_t i = 1; i + 1 < pieces.size(); i++) {
        const std::string &p = pieces[i];
        if (p.empty())
            continue;
        size_t f = text.find(p, at);
        if (f == std::string::npos || f + p.size() > limit)
            return false;
        at = f + p.size();
    }
    return true;
}

std::string replace_all(std::string s, const std::string &from, const std::string &to) {
    if (from.empty())
        return s;
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t f = s.find(from, pos);
        if (f == std::string::npos)
            break;
        out.append(s, pos, f - pos);
        out += to;
        pos = f + from.size();
    }
    out.append(s, pos, std::string::npos);
    return out;
}

// Removes every whole line equal to `line`.
std::string drop_lines(const std::string &text, const std::string &line) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl + 1;
        size_t len = (nl == std::string::npos ? text.size() : nl) - pos;
        if (len != line.size() || text.compare(pos, len, line) != 0)
            out.append(text, pos, end - pos);
        pos = end;
    }
    return out;
}

// Shows bytes readably: control characters and bytes above 126 escaped, each newline shown as
// "\n" and then broken, long texts cut.
std::string show(const std::string &s) {
    std::string out;
    size_t n = std::min(s.size(), shown_bytes_max);
    for (size_t i = 0; i < n; i++) {
        unsigned char ch = static_cast<unsigned char>(s[i]);
        if (ch == '\n') {
            out += "\\n\n";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (ch == '\\') {
            out += "\\\\";
        } else if (ch < 32 || ch > 126) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", ch);
            out += b;
        } else {
            out += static_cast<char>(ch);
        }
    }
    if (s.size() > n)
        out += "... (" + std::to_string(s.size() - n) + " more bytes)";
    if (s.empty())
        out = "(empty)";
    return out;
}

// ---------------------------------------------------------------------------------------------
// Files and directories

bool write_all(int fd, const std::string &data) {
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = write(fd, data.data() + off, data.size() - off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

std::string read_all_fd(int fd) {
    std::string out;
    char buf[65536];
    off_t off = 0;
    for (;;) {
        ssize_t n = pread(fd, buf, sizeof buf, off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
        off += n;
    }
    return out;
}

// An anonymous regular file in /tmp (outside any case directory), read from the start.
int anonymous_file(const std::string &content) {
    char tmpl[] = "/tmp/vx_cases_io_XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0)
        return -1;
    unlink(tmpl);
    if (!write_all(fd, content) || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Removes a directory tree, first giving back the permissions a case may have taken away.
void remove_tree(const std::string &path, int depth = 0) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode) && depth < 256) {
        chmod(path.c_str(), 0700);
        if (DIR *d = opendir(path.c_str())) {
            std::vector<std::string> names;
            while (struct dirent *e = readdir(d)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.push_back(e->d_name);
            }
            closedir(d);
            for (const auto &n : names)
                remove_tree(path + "/" + n, depth + 1);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

bool make_parents(const std::string &dir, const std::string &rel) {
    size_t pos = 0;
    for (;;) {
        size_t slash = rel.find('/', pos);
        if (slash == std::string::npos)
            return true;
        std::string sub = dir + "/" + rel.substr(0, slash);
        if (mkdir(sub.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        pos = slash + 1;
    }
}

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/vx_case_XXXXXX";
        if (mkdtemp(tmpl))
            path = tmpl;
    }
    ~TempDir() {
        if (!path.empty())
            remove_tree(path);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
};

// ---------------------------------------------------------------------------------------------
// Running a program

// When the runner itself is interrupted or terminated, the program under test is killed at once
// so that the case ends, cleans up its directories, and the runner then ends by the same signal.
volatile sig_atomic_t g_runner_stop = 0;
volatile sig_atomic_t g_running_group = 0;

void on_stop_signal(int signum) {
    g_runner_stop = signum;
    if (g_running_group > 0)
        kill(-g_running_group, SIGKILL);
}

void install_stop_handlers() {
    struct sigaction sa = {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &sa, nullptr);
}

struct RunResult {
    bool started = false;
    std::string failure; // why it could not be started
    int status = -1;     // exit status, or 128 + signal number
    int signal = 0;
    bool timed_out = false;
    bool no_private_tmp = false; // a private /tmp was asked for and could not be made
    std::string out;
    std::string err;
    std::string tmp_listing;
};

struct RunRequest {
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::string dir;
    std::string stdin_text;
    bool stdin_pipe = false;
    int timeout_s = default_timeout_s;
    bool private_tmp = false;
};

std::vector<std::string> controlled_env(const std::string &home,
                                        const std::vector<std::string> &extra) {
    std::vector<std::string> env = {std::string("PATH=") + base_path, "HOME=" + home, "LC_ALL=C"};
    // Sanitizer settings of the runner reach the programs under test, and nothing else does.
    for (const char *name : sanitizer_variables)
        if (const char *v = getenv(name))
            env.push_back(std::string(name) + "=" + v);
    for (const auto &e : extra) {
        std::string name = e[0] == '-' ? e.substr(1) : e.substr(0, e.find('='));
        for (auto it = env.begin(); it != env.end();) {
            if (it->compare(0, name.size() + 1, name + "=") == 0)
                it = env.erase(it);
            else
                ++it;
        }
        if (e[0] != '-')
            env.push_back(e);
    }
    return env;
}

int pidfd_open_compat(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

long now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Waits for pid for at most timeout_ms; returns true when it ended (status stored).
bool wait_with_timeout(pid_t pid, long timeout_ms, int &wstatus) {
    long deadline = now_ms() + timeout_ms;
    int pfd = pidfd_open_compat(pid);
    for (;;) {
        pid_t r = waitpid(pid, &wstatus, WNOHANG);
        if (r == pid) {
            if (pfd >= 0)
                close(pfd);
            return true;
        }
        if (r < 0 && errno != EINTR) {
            if (pfd >= 0)
                close(pfd);
            wstatus = 0;
            return true;
        }
        long left = deadline - now_ms();
        if (left <= 0)
            break;
        if (pfd >= 0) {
            struct pollfd p = {pfd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(std::min(left, 1000L)));
        } else {
            struct timespec ts = {0, 2 * 1000 * 1000};
            nanosleep(&ts, nullptr);
        }
    }
    if (pfd >= 0)
        close(pfd);
    return false;
}

constexpr const char *no_private_tmp_mark = "(no private /tmp)\n";

// One line per entry of /tmp, sorted: name, size, permission bits. The random part of a
// here-document file name is shown as 11 X's when it has the right form (11 letters or digits),
// so that expectations can state the format exactly.
std::string list_tmp() {
    std::vector<std::string> lines;
    if (DIR *d = opendir("/tmp")) {
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..")
                continue;
            struct stat st;
            if (lstat(("/tmp/" + n).c_str(), &st) != 0)
                continue;
            const std::string prefix = "vandrilox_here_doc_";
            if (n.size() == prefix.size() + 11 && n.compare(0, prefix.size(), prefix) == 0 &&
                std::all_of(n.begin() + static_cast<long>(prefix.size()), n.end(),
                            [](unsigned char ch) { return std::isalnum(ch) && ch < 128; }))
                n = prefix + "XXXXXXXXXXX";
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
            lines.push_back(n + " " + std::to_string(st.st_size) + " " + mode + "\n");
        }
        closedir(d);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto &l : lines)
        out += l;
    return out;
}

// In the forked child: a mount namespace with an empty tmpfs on /tmp. The child then runs the
// program in a grandchild and, once it has ended, lists /tmp into listing_fd and ends the way
// the program did. Without the privilege for it, the mark no_private_tmp_mark is written instead.
// The case directory, itself under /tmp, is entered first: it stays the working directory,
// reachable by relative names only.
void enter_private_tmp(int listing_fd, int report_fd, const std::string &dir) {
    if (chdir(dir.c_str()) != 0 || unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0) {
        ssize_t ignored = write(listing_fd, no_private_tmp_mark, std::strlen(no_private_tmp_mark));
        (void)ignored;
        _exit(0);
    }
    pid_t program = fork();
    if (program == 0 || program < 0)
        return; // the grandchild (or, failing the fork, the child itself) runs the program
    // Keep nothing but the listing open, so that the program sees end of input on a pipe.
    (void)report_fd;
    for (int fd = 3; fd < 1024; fd++)
        if (fd != listing_fd)
            close(fd);
    int wstatus = 0;
    while (waitpid(program, &wstatus, 0) < 0 && errno == EINTR) {
    }
    std::string listing = list_tmp();
    ssize_t ignored = write(listing_fd, listing.data(), listing.size());
    (void)ignored;
    if (WIFSIGNALED(wstatus)) {
        signal(WTERMSIG(wstatus), SIG_DFL);
        raise(WTERMSIG(wstatus));
    }
    _exit(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 127);
}

RunResult run_program(const RunRequest &req) {
    RunResult res;
    int out_fd = anonymous_file("");
    int err_fd = anonymous_file("");
    int in_fd = -1;
    int pipe_w = -1;
    if (req.stdin_pipe) {
        int p[2];
        if (pipe2(p, O_CLOEXEC) == 0) {
            in_fd = p[0];
            pipe_w = p[1];
        }
    } else {
        in_fd = anonymous_file(req.stdin_text);
    }
    if (out_fd < 0 || err_fd < 0 || in_fd < 0) {
        res.failure = std::string("cannot make the standard descriptors: ") + strerror(errno);
        for (int fd : {out_fd, err_fd, in_fd, pipe_w})
            if (fd >= 0)
                close(fd);
        return res;
    }

    std::vector<char *> argv;
    for (const auto &a : req.argv)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const auto &e : req.env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    int report[2]; // the child writes errno here when it cannot start the program
    if (pipe2(report, O_CLOEXEC) != 0) {
        res.failure = std::string("pipe: ") + strerror(errno);
        for (int fd : {out_fd, err_fd, in_fd, pipe_w})
            if (fd >= 0)
                close(fd);
        return res;
    }

    int tmp_fd = req.private_tmp ? anonymous_file("") : -1;
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (req.private_tmp)
            enter_private_tmp(tmp_fd, report[1], req.dir);
        // Ignored signals survive execve: give the program the dispositions a shell would.
        for (int s = 1; s < NSIG; s++)
            signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int err = 0;
        if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0)
            err = errno;
        if (!err && !req.private_tmp && chdir(req.dir.c_str()) != 0)
            err = errno;
        if (!err) {
            // Nothing of the runner's reaches the program; the report pipe closes on success.
            if (syscall(SYS_close_range, 3U, ~0U, close_range_cloexec) != 0)
                for (int fd = 3; fd < 1024; fd++)
                    if (fd != report[1])
                        close(fd);
            execve(argv[0], argv.data(), envp.data());
            err = errno;
        }
        ssize_t ignored = write(report[1], &err, sizeof err);
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    close(in_fd);
    if (pid < 0) {
        res.failure = std::string("fork: ") + strerror(errno);
        close(report[0]);
        close(out_fd);
        close(err_fd);
        if (pipe_w >= 0)
            close(pipe_w);
        return res;
    }
    setpgid(pid, pid);
    g_running_group = pid;

    std::atomic<bool> stop_feeding{false};
    std::thread feeder;
    if (pipe_w >= 0) {
        fcntl(pipe_w, F_SETFL, fcntl(pipe_w, F_GETFL) | O_NONBLOCK);
        feeder = std::thread([&]() {
            size_t off = 0;
            const std::string &data = req.stdin_text;
            while (off < data.size() && !stop_feeding) {
                ssize_t n = write(pipe_w, data.data() + off, data.size() - off);
                if (n > 0) {
                    off += static_cast<size_t>(n);
                } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                    struct pollfd p = {pipe_w, POLLOUT, 0};
                    poll(&p, 1, 50);
                } else {
                    break; // the readers are gone
                }
            }
            close(pipe_w);
        });
    }

    int err = 0;
    ssize_t got = read(report[0], &err, sizeof err);
    close(report[0]);
    int wstatus = 0;
    if (got == static_cast<ssize_t>(sizeof err)) {
        waitpid(pid, &wstatus, 0);
        res.failure = "cannot run " + req.argv[0] + ": " + strerror(err);
    } else {
        res.started = true;
        if (!wait_with_timeout(pid, req.timeout_s * 1000L, wstatus)) {
            res.timed_out = true;
            kill(-pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
        }
    }
    // Whatever the program left running in its group goes too, so nothing outlives the case.
    kill(-pid, SIGKILL);
    g_running_group = 0;
    stop_feeding = true;
    if (feeder.joinable())
        feeder.join();

    if (WIFEXITED(wstatus)) {
        res.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        res.signal = WTERMSIG(wstatus);
        res.status = 128 + res.signal;
    }
    res.out = read_all_fd(out_fd);
    res.err = read_all_fd(err_fd);
    close(out_fd);
    close(err_fd);
    if (tmp_fd >= 0) {
        res.tmp_listing = read_all_fd(tmp_fd);
        close(tmp_fd);
        if (res.tmp_listing == no_private_tmp_mark) {
            res.no_private_tmp = true;
            res.tmp_listing.clear();
        }
    }
    return res;
}

std::string find_in_base_path(const std::string &name) {
    std::stringstream ss(base_path);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        std::string p = dir + "/" + name;
        if (access(p.c_str(), X_OK) == 0)
            return p;
    }
    return "";
}

// ---------------------------------------------------------------------------------------------
// One case

// {{TMP}} in environment values and arguments names the case directory, as in expectations.
std::vector<std::string> with_tmp(const std::vector<std::string> &items, const std::string &dir) {
    std::vector<std::string> out;
    for (const auto &i : items)
        out.push_back(replace_all(i, "{{TMP}}", dir));
    return out;
}

// Prepares a directory with the case's files and setup; returns an empty string or the fault.
std::string prepare_dir(const Case &c, const std::string &dir) {
    if (dir.empty())
        return std::string("mkdtemp: ") + strerror(errno);
    for (const auto &f : c.files) {
        if (!make_parents(dir, f.name))
            return "cannot make the directories of " + f.name + ": " + strerror(errno);
        std::string p = dir + "/" + f.name;
        int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return "cannot create " + f.name + ": " + strerror(errno);
        bool ok = write_all(fd, f.content);
        close(fd);
        if (!ok)
            return "cannot write " + f.name;
    }
    if (c.setup) {
        RunRequest s;
        s.argv = {"/bin/sh", "-c", *c.setup};
        s.env = controlled_env(dir, with_tmp(c.env, dir));
        s.dir = dir;
        s.timeout_s = c.timeout_s;
        RunResult r = run_program(s);
        if (!r.started)
            return "setup: " + r.failure;
        if (r.timed_out)
            return "setup timed out";
        if (r.status != 0)
            return "setup ended with status " + std::to_string(r.status) + ", stderr:\n" +
                   show(r.err);
    }
    return "";
}

RunResult run_case_program(const Case &c, const std::string &dir, const std::string &binary) {
    RunRequest s;
    s.argv = {binary};
    if (c.args)
        for (const auto &a : with_tmp(*c.args, dir))
            s.argv.push_back(a);
    else if (c.program == "driver")
        s.argv.push_back("input");
    s.env = controlled_env(dir, with_tmp(c.env, dir));
    s.dir = dir;
    s.stdin_text = c.stdin_text;
    s.stdin_pipe = c.stdin_pipe;
    s.timeout_s = c.timeout_s;
    s.private_tmp = c.expected_tmp.has_value();
    RunResult r = run_program(s);
    // The sanitizer settings are the runner's, not the case's: where a program lists its
    // environment, their lines are taken out so that a case reads the same in every build.
    for (const auto &e : s.env) {
        for (const char *name : sanitizer_variables) {
            if (e.compare(0, std::strlen(name) + 1, std::string(name) + "=") == 0) {
                r.out = drop_lines(r.out, e);
                r.err = drop_lines(r.err, e);
            }
        }
    }
    return r;
}

std::string describe_status(const RunResult &r) {
    std::string s = std::to_string(r.status);
    if (r.signal)
        s += " (killed by signal " + std::to_string(r.signal) + ")";
    return s;
}

// The commonest slip in a case file: a blank line before the next case is part of the section.
std::string blank_line_hint(const std::string &expected) {
    if (expected.size() >= 2 && expected.compare(expected.size() - 2, 2, "\n\n") == 0)
        return " (the expectation ends with a blank line; a blank line before the next case "
               "belongs to the section above it)";
    return "";
}

void run_case(const Case &c) {
    SCOPED_TRACE(c.source + ":" + std::to_string(c.line) + ": case '" + c.name + "'");
    if (!c.error.empty())
        FAIL() << c.error;

    TempDir dir;
    std::string fault = prepare_dir(c, dir.path);
    if (!fault.empty())
        FAIL() << fault;

    const std::string binary = c.program == "driver" ? VX_DRIVER_BIN : VX_SHELL_BIN;
    RunResult r = run_case_program(c, dir.path, binary);
    if (r.no_private_tmp)
        GTEST_SKIP() << "a private /tmp needs the right to make a mount namespace (root)";
    if (!r.started)
        FAIL() << r.failure;
    if (r.timed_out)
        ADD_FAILURE() << "timed out after " << c.timeout_s << " s; the process group was killed";
    if (c.expected_tmp) {
        EXPECT_TRUE(glob_match(*c.expected_tmp, r.tmp_listing))
            << "/tmp afterwards differs\n--- expected:\n"
            << show(*c.expected_tmp) << "\n--- actual:\n"
            << show(r.tmp_listing);
    }

    std::string want_out = replace_all(c.expected_stdout, "{{TMP}}", dir.path);
    std::string want_err = replace_all(c.expected_stderr, "{{TMP}}", dir.path);
    EXPECT_EQ(r.status, c.expected_status) << "status: expected " << c.expected_status << ", got "
                                           << describe_status(r) << "\nstderr:\n"
                                           << show(r.err);
    EXPECT_TRUE(glob_match(want_out, r.out))
        << "stdout differs" << blank_line_hint(want_out) << "\n--- expected:\n"
        << show(want_out) << "\n--- actual:\n"
        << show(r.out);
    EXPECT_TRUE(glob_match(want_err, r.err))
        << "stderr differs" << blank_line_hint(want_err) << "\n--- expected:\n"
        << show(want_err) << "\n--- actual:\n"
        << show(r.err);

    if (c.like.empty())
        return;
    std::string other = find_in_base_path(c.like);
    if (other.empty()) {
        std::printf("[  NOTE    ] %s not installed; comparison skipped\n", c.like.c_str());
        return;
    }
    TempDir dir2;
    fault = prepare_dir(c, dir2.path);
    if (!fault.empty())
        FAIL() << c.like << " run: " << fault;
    Case plain = c;
    plain.args.reset();
    RunResult o = run_case_program(plain, dir2.path, other);
    if (!o.started)
        FAIL() << o.failure;
    // The two runs differ only in their directories; compare with those names taken out.
    std::string ours = replace_all(r.out, dir.path, "{{TMP}}");
    std::string theirs = replace_all(o.out, dir2.path, "{{TMP}}");
    EXPECT_EQ(r.status, o.status) << "status differs from " << c.like << ": ours "
                                  << describe_status(r) << ", " << c.like << " "
                                  << describe_status(o);
    EXPECT_EQ(ours, theirs) << "stdout differs from " << c.like << "\n--- ours:\n"
                            << show(ours) << "\n--- " << c.like << ":\n"
                            << show(theirs);
}

class CaseTest : public testing::Test {
  public:
    explicit CaseTest(Case c) : case_(std::move(c)) {}
    void TestBody() override {
        run_case(case_);
        // Stopped from outside: the case's directories are gone by now; end as asked.
        if (g_runner_stop != 0) {
            signal(g_runner_stop, SIG_DFL);
            raise(g_runner_stop);
        }
    }

  private:
    Case case_;
};

std::string sanitise(const std::string &s) {
    std::string out;
    for (unsigned char ch : s) {
        if (std::isalnum(ch))
            out += static_cast<char>(ch);
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out.empty() ? "unnamed" : out;
}

void register_cases(const std::string &dir) {
    std::vector<std::string> files;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 6 && n.compare(n.size() - 6, 6, ".cases") == 0)
                files.push_back(dir + "/" + n);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    for (const auto &path : files) {
        std::string base = path.substr(path.rfind('/') + 1);
        std::string suite = sanitise(base.substr(0, base.size() - 6));
        std::map<std::string, int> seen;
        for (auto &c : parse_cases(path)) {
            std::string name = sanitise(c.name);
            int n = ++seen[name];
            if (n > 1)
                name += "_" + std::to_string(n);
            int line = c.line;
            testing::RegisterTest(
                suite.c_str(), name.c_str(), nullptr, nullptr, path.c_str(), line,
                [c = std::move(c)]() -> testing::Test * { return new CaseTest(c); });
        }
    }
}

// Self-checks of the matcher, so a fault there cannot make every case pass.
TEST(RunnerMatcher, Holes) {
    struct Row {
        const char *pattern;
        const char *text;
        bool match;
    };
    const Row rows[] = {
        {"", "", true},
        {"", "x", false},
        {"abc", "abc", true},
        {"abc", "abcd", false},
        {"{{*}}", "", true},
        {"{{*}}", "any\nthing", true},
        {"a{{*}}", "a", true},
        {"a{{*}}", "ba", false},
        {"{{*}}a", "ba", true},
        {"{{*}}a", "ab", false},
        {"a{{*}}b", "ab", true},
        {"a{{*}}b", "a", false},
        {"ab{{*}}ba", "aba", false},
        {"a{{*}}b{{*}}c", "a-b-c", true},
        {"a{{*}}b{{*}}c", "a-c-b", false},
        {"x{{*}}ab{{*}}aby", "xababy", true},
        {"x{{*}}ab{{*}}aby", "xaby", false},
        {"x{{*}}ab{{*}}aby", "xabxaby", true},
        {"line 1: {{*}}\n", "line 1: not found\n", true},
        {"{", "{", true},
        {"{{*}", "{{*}", true},
        {".*", "ab", false},
    };
    for (const auto &r : rows)
        EXPECT_EQ(glob_match(r.pattern, r.text), r.match)
            << "pattern '" << show(r.pattern) << "' text '" << show(r.text) << "'";
}

TEST(RunnerMatcher, LongTextWithManyHoles) {
    std::string text(1 << 22, 'a');
    text += "end";
    std::string pattern;
    for (int i = 0; i < 1000; i++)
        pattern += "a{{*}}";
    pattern += "end";
    EXPECT_TRUE(glob_match(pattern, text));
    EXPECT_FALSE(glob_match(pattern + "x", text));
}

TEST(RunnerFormat, DropLinesTakesOutWholeLinesOnly) {
    EXPECT_EQ(drop_lines("A=1\nX=2\nA=1\nA=10\nxA=1\nA=1", "A=1"), "X=2\nA=10\nxA=1\n");
    EXPECT_EQ(drop_lines("", "A=1"), "");
}

TEST(RunnerFormat, HeaderParts) {
    std::string key, rest;
    bool no_nl = false;
    split_header("file in put (no newline)", key, rest, no_nl);
    EXPECT_EQ(key, "file");
    EXPECT_EQ(rest, "in put");
    EXPECT_TRUE(no_nl);
    split_header("like: bash", key, rest, no_nl);
    EXPECT_EQ(key, "like");
    EXPECT_EQ(rest, "bash");
    EXPECT_FALSE(no_nl);
    split_header("stdin-pipe", key, rest, no_nl);
    EXPECT_EQ(key, "stdin-pipe");
    EXPECT_EQ(rest, "");
}

TEST(RunnerFormat, EnvironmentIsExactlyTheControlledOne) {
    std::map<std::string, std::string> saved;
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char *v = getenv(name))
            saved[name] = v;
    unsetenv("ASAN_OPTIONS");
    unsetenv("UBSAN_OPTIONS");
    unsetenv("LSAN_OPTIONS");
    setenv("VX_RUNNER_LEAK", "1", 1);
    auto env = controlled_env("/h", {"A=1", "-LC_ALL", "PATH=/x", "B=2=3"});
    std::vector<std::string> want = {"HOME=/h", "A=1", "PATH=/x", "B=2=3"};
    EXPECT_EQ(env, want);
    setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
    env = controlled_env("/h", {});
    want = {std::string("PATH=") + base_path, "HOME=/h", "LC_ALL=C", "ASAN_OPTIONS=detect_leaks=1"};
    EXPECT_EQ(env, want);
    unsetenv("ASAN_OPTIONS");
    unsetenv("VX_RUNNER_LEAK");
    for (const auto &[name, value] : saved)
        setenv(name.c_str(), value.c_str(), 1);
}

RunRequest plain_request(std::vector<std::string> argv) {
    RunRequest s;
    s.argv = std::move(argv);
    s.env = controlled_env("/tmp", {});
    s.dir = "/tmp";
    return s;
}

TEST(RunnerProcess, ExactEnvironmentAndSeparateStreams) {
    RunRequest s = plain_request({"/bin/sh", "-c", "/usr/bin/env; echo oops >&2; exit 3"});
    s.env = {"ONLY=1", "PATH=/bin"};
    RunResult r = run_program(s);
    ASSERT_TRUE(r.started) << r.failure;
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "oops\n");
    // sh adds PWD (and maybe others); the runner's own variables must not reach it.
    EXPECT_NE(r.out.find("ONLY=1\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("GTEST"), std::string::npos) << r.out;
}

TEST(RunnerProcess, StandardInputIsAFileOrAPipe) {
    for (bool piped : {false, true}) {
        RunRequest s = plain_request(
            {"/bin/sh", "-c", "if test -p /dev/stdin; then echo pipe; else echo file; fi; cat"});
        s.stdin_text = "data\n";
        s.stdin_pipe = piped;
        RunResult r = run_program(s);
        ASSERT_TRUE(r.started) << r.failure;
        EXPECT_EQ(r.out, piped ? "pipe\ndata\n" : "file\ndata\n");
    }
}

TEST(RunnerProcess, LargeStreamsNeverBlock) {
    // A program that ignores a large piped input, and one that writes a large output.
    RunRequest s = plain_request({"/bin/true"});
    s.stdin_text.assign(8 << 20, 'x');
    s.stdin_pipe = true;
    RunResult r = run_program(s);
    ASSERT_TRUE(r.started) << r.failure;
    EXPECT_EQ(r.status, 0);
    s = plain_request({"/bin/cat"});
    s.stdin_text.assign(8 << 20, 'y');
    r = run_program(s);
    EXPECT_EQ(r.out.size(), s.stdin_text.size());
}

TEST(RunnerProcess, SignalDeathAndMissingProgram) {
    RunResult r = run_program(plain_request({"/bin/sh", "-c", "kill -TERM $$"}));
    ASSERT_TRUE(r.started) << r.failure;
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_EQ(r.status, 128 + SIGTERM);
    r = run_program(plain_request({"/nonexistent/program"}));
    EXPECT_FALSE(r.started);
    EXPECT_NE(r.failure.find("No such file"), std::string::npos) << r.failure;
}

TEST(RunnerProcess, TimeoutKillsTheWholeGroup) {
    // The background sleep holds the output file; it must be gone too, or it would outlive us.
    RunRequest s = plain_request({"/bin/sh", "-c", "sleep 30 & echo $!; sleep 30"});
    s.timeout_s = 1;
    RunResult r = run_program(s);
    ASSERT_TRUE(r.started) << r.failure;
    EXPECT_TRUE(r.timed_out);
    pid_t straggler = static_cast<pid_t>(std::atoi(r.out.c_str()));
    ASSERT_GT(straggler, 0);
    // Killed by SIGKILL, it is soon gone or a zombie of its new parent (bounded wait).
    char state = '?';
    for (int tries = 0; tries < 500; tries++) {
        std::ifstream st("/proc/" + std::to_string(straggler) + "/stat");
        std::string fields;
        std::getline(st, fields);
        size_t close_paren = fields.rfind(')');
        state = close_paren == std::string::npos || close_paren + 2 >= fields.size()
                    ? 'X'
                    : fields[close_paren + 2];
        if (state == 'X' || state == 'Z')
            break;
        struct timespec ts = {0, 10 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    EXPECT_TRUE(state == 'X' || state == 'Z') << "background process still in state " << state;
}

} // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    // A program that stops reading its piped standard input must not kill the runner.
    signal(SIGPIPE, SIG_IGN);
    install_stop_handlers();
    register_cases(VX_CASES_DIR);
    return RUN_ALL_TESTS();
}
