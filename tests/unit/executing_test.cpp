// Saved descriptors, redirections, child status and pipeline failures.
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "capture.h"
#include "cmd.h"
#include "cmd_parsing.h"
#include "exec_internal.h"
#include "executing.h"
#include "vx_printf.h"

namespace {

// The inode behind a descriptor, to tell whether it still names the same file.
ino_t inode_of(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// A scratch directory as the working directory, and the redirections of a parsed line.
class Redirections : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vx_exec_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        char *cwd = getcwd(nullptr, 0);
        old_cwd = cwd;
        free(cwd);
        ASSERT_EQ(chdir(root.c_str()), 0);
    }
    void TearDown() override {
        cmd_destroy(tree);
        ASSERT_EQ(chdir(old_cwd.c_str()), 0);
        ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
    }
    t_redirect *redirections_of(const char *line) {
        cmd_destroy(tree);
        tree = vandrilox_parse(&app, line);
        EXPECT_NE(tree, nullptr);
        return tree ? tree->value.simple->redirections : nullptr;
    }
    t_vandrilox app = {};
    t_cmd *tree = nullptr;
    std::string root;
    std::string old_cwd;
};

TEST_F(Redirections, SavedCopiesAreHighAndCloseOnExec) {
    ino_t out_before = inode_of(1);
    t_std_fds fds;
    ASSERT_NE(handle_redirections(redirections_of("> a < a"), &app, &fds), nullptr);
    for (int saved : {fds.stdin, fds.stdout}) {
        EXPECT_GE(saved, 10);
        EXPECT_TRUE(fcntl(saved, F_GETFD) & FD_CLOEXEC);
    }
    EXPECT_NE(inode_of(1), out_before);
    restore_std_fds(&fds);
    EXPECT_EQ(inode_of(1), out_before);
}

TEST_F(Redirections, EmptyListLeavesEverythingAsItWas) {
    int before = vxtest::open_fd_count();
    ino_t in = inode_of(0), out = inode_of(1), err = inode_of(2);
    t_std_fds fds;
    ASSERT_EQ(handle_redirections(nullptr, &app, &fds), &app);
    restore_std_fds(&fds);
    EXPECT_EQ(vxtest::open_fd_count(), before);
    EXPECT_EQ(inode_of(0), in);
    EXPECT_EQ(inode_of(1), out);
    EXPECT_EQ(inode_of(2), err);
}

TEST_F(Redirections, FailureRestoresAndClosesEveryCopy) {
    int before = vxtest::open_fd_count();
    ino_t out = inode_of(1);
    t_std_fds fds;
    std::string err = vxtest::capture_fd(2, [&] {
        EXPECT_EQ(handle_redirections(redirections_of("> made < missing > never"), &app, &fds),
                  nullptr);
    });
    EXPECT_EQ(err, "vandrilox: missing: No such file or directory\n");
    EXPECT_EQ(app.last_return_value, 1);
    EXPECT_EQ(vxtest::open_fd_count(), before);
    EXPECT_EQ(inode_of(1), out);
    EXPECT_EQ(access("made", F_OK), 0);
    EXPECT_NE(access("never", F_OK), 0);
}

// After `> a ... > b` and one byte written: both targets exist, only the last got the byte.
void expect_first_empty_last_written() {
    struct stat a, b;
    ASSERT_EQ(stat("a", &a), 0);
    ASSERT_EQ(stat("b", &b), 0);
    EXPECT_EQ(a.st_size, 0);
    EXPECT_EQ(b.st_size, 1);
}

TEST_F(Redirections, LastOutputWinsAndEveryTargetIsCreated) {
    t_std_fds fds;
    ASSERT_NE(handle_redirections(redirections_of("> a > b"), &app, &fds), nullptr);
    ASSERT_EQ(write(1, "x", 1), 1);
    restore_std_fds(&fds);
    expect_first_empty_last_written();
}

// A builtin's targets are opened beside the shell's descriptors: the last output target is
// the current output while its owner lives, and nothing stays open after it.
TEST_F(Redirections, BuiltinTargetsLeaveTheShellsDescriptors) {
    const int before = vxtest::open_fd_count();
    const ino_t in = inode_of(0), out = inode_of(1);
    {
        vx_out_target target;
        ASSERT_TRUE(open_builtin_redirections(redirections_of("> a < a > b"), &app, &target));
        EXPECT_EQ(inode_of(0), in);
        EXPECT_EQ(inode_of(1), out);
        EXPECT_EQ(vxtest::open_fd_count(), before + 1);
        EXPECT_GT(vx_out_fd(), 2);
        EXPECT_EQ(vx_printf("%s", "x"), 1);
    }
    EXPECT_EQ(vx_out_fd(), 1);
    EXPECT_EQ(vxtest::open_fd_count(), before);
    expect_first_empty_last_written();
}

TEST_F(Redirections, BuiltinTargetsStopAtTheFirstFailureAndCloseEverything) {
    const int before = vxtest::open_fd_count();
    std::string err = vxtest::capture_fd(2, [&] {
        vx_out_target target;
        EXPECT_FALSE(
            open_builtin_redirections(redirections_of("> made < missing > never"), &app, &target));
    });
    EXPECT_EQ(err, "vandrilox: missing: No such file or directory\n");
    EXPECT_EQ(app.last_return_value, 1);
    EXPECT_EQ(vx_out_fd(), 1);
    EXPECT_EQ(vxtest::open_fd_count(), before);
    EXPECT_EQ(access("made", F_OK), 0);
    EXPECT_NE(access("never", F_OK), 0);
}

// Runs fn in a child and returns its wait status word.
template <typename F> int child_status(F fn) {
    pid_t pid = fork();
    if (pid == 0) {
        fn();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// With no descriptor allowed at 10 or above, the saved copy goes just above the standard
// three, and the redirection is applied and undone as usual.
TEST_F(Redirections, LowDescriptorLimitKeepsTheCopyBelowTen) {
    t_redirect *redirections = redirections_of("> made");
    ino_t out = inode_of(1);
    std::string err = vxtest::capture_fd(2, [&] {
        int status = child_status([&] {
            struct rlimit ten = {10, 10};
            if (setrlimit(RLIMIT_NOFILE, &ten) != 0)
                _exit(10);
            t_std_fds fds;
            if (handle_redirections(redirections, &app, &fds) == nullptr)
                _exit(11);
            if (fds.stdout < 3 || fds.stdout >= 10 || inode_of(1) == out)
                _exit(12);
            restore_std_fds(&fds);
            if (inode_of(1) != out)
                _exit(13);
        });
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit, 11: redirection failed, "
                                             "12: no copy below 10, 13: descriptor 1 not restored";
    });
    EXPECT_EQ(err, "");
    EXPECT_EQ(access("made", F_OK), 0);
}

// A standard descriptor that was closed stays closed while a builtin's target is open: the
// target is moved above it, so the builtin's messages cannot land in its output file.
TEST_F(Redirections, BuiltinTargetStaysOffAClosedStandardDescriptor) {
    t_redirect *redirections = redirections_of("> made");
    int status = child_status([&] {
        close(2);
        vx_out_target target;
        if (!open_builtin_redirections(redirections, &app, &target))
            _exit(10);
        if (vx_out_fd() <= 2)
            _exit(11);
        if (fcntl(2, F_GETFD) != -1)
            _exit(12);
    });
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: redirection failed, 11: target on a standard "
                                         "descriptor, 12: descriptor 2 open";
    EXPECT_EQ(access("made", F_OK), 0);
}

// With no descriptor allowed beside the standard three, the saved copy cannot be made: the
// redirection must fail (reported as the limit it is, status 1) before it opens anything,
// instead of going on with a slot that can never be restored.
TEST_F(Redirections, CopyThatCannotBeMadeFailsTheRedirection) {
    t_redirect *redirections = redirections_of("> made");
    ino_t out = inode_of(1);
    std::string err = vxtest::capture_fd(2, [&] {
        int status = child_status([&] {
            struct rlimit three = {3, 3};
            if (setrlimit(RLIMIT_NOFILE, &three) != 0)
                _exit(10);
            t_std_fds fds;
            if (handle_redirections(redirections, &app, &fds) != nullptr)
                _exit(11);
            if (app.last_return_value != 1)
                _exit(12);
            if (inode_of(1) != out)
                _exit(13);
        });
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit, 11: redirection applied, "
                                             "12: status not 1, 13: descriptor 1 not restored";
    });
    EXPECT_EQ(err, "vandrilox: cannot save descriptor 1: Too many open files\n");
    EXPECT_NE(access("made", F_OK), 0);
}

TEST(DoWaitpid, DecodesExitAndSignals) {
    struct Case {
        int how; // >= 0: exit code; < 0: killed by -how
        int status;
        const char *err;
    };
    const Case cases[] = {
        {0, 0, ""},         {3, 3, ""},          {255, 255, ""},
        {-SIGINT, 130, ""}, {-SIGTERM, 143, ""}, {-SIGQUIT, 131, "Quit"},
    };
    for (const Case &c : cases) {
        t_vandrilox app = {};
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (c.how < 0) {
                signal(-c.how, SIG_DFL);
                struct rlimit no_core = {0, 0};
                setrlimit(RLIMIT_CORE, &no_core);
                raise(-c.how);
            }
            _exit(c.how);
        }
        std::string err = vxtest::capture_fd(2, [&] { do_waitpid(&app, pid); });
        EXPECT_EQ(app.last_return_value, c.status) << c.how;
        EXPECT_EQ(err, c.err) << c.how;
    }
}

// "(core dumped)" only when the kernel says a core was written: here with the core limit
// raised, in a directory of the test's own, where the kernel writes a plain "core" file.
TEST(DoWaitpid, QuitThatWroteACoreSaysSo) {
    struct rlimit core;
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
    std::ifstream pattern_file("/proc/sys/kernel/core_pattern");
    std::string pattern;
    std::getline(pattern_file, pattern);
    if (core.rlim_max == 0 || pattern != "core")
        GTEST_SKIP() << "cores cannot be written to the working directory here";
    char dir[] = "/tmp/vx_core_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    t_vandrilox app = {};
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        struct rlimit some = {1 << 20, core.rlim_max};
        if (chdir(dir) != 0 || setrlimit(RLIMIT_CORE, &some) != 0)
            _exit(1);
        signal(SIGQUIT, SIG_DFL);
        raise(SIGQUIT);
        _exit(2);
    }
    std::string err = vxtest::capture_fd(2, [&] { do_waitpid(&app, pid); });
    const std::string core_file = std::string(dir) + "/core";
    const bool written = access(core_file.c_str(), F_OK) == 0;
    unlink(core_file.c_str());
    rmdir(dir);
    EXPECT_EQ(app.last_return_value, 131);
    EXPECT_EQ(err, written ? "Quit (core dumped)" : "Quit");
    EXPECT_TRUE(written) << "no core was written: the row does not test the core case";
}

TEST(DoWaitpid, FailureGives255) {
    t_vandrilox app = {};
    std::string err = vxtest::capture_fd(2, [&] { do_waitpid(&app, 999999999); });
    EXPECT_EQ(app.last_return_value, 255);
    EXPECT_EQ(err, "waitpid: No child processes\n");
}

TEST(Pipeline, SecondForkFailureStillWaitsForTheFirstSide) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run as another user with a process limit";
    // As an unprivileged user allowed one more process, the second fork fails.
    int status = child_status([] {
        t_vandrilox app = {};
        t_cmd *tree = vandrilox_parse(&app, "echo left | echo right");
        if (tree == nullptr || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(10);
        struct rlimit one_more = {2, 2};
        if (setrlimit(RLIMIT_NPROC, &one_more) != 0)
            _exit(11);
        std::string err;
        t_subprocess result = PARENTPROCESS;
        err = vxtest::capture_fd(2, [&] { result = cmd_execute(tree, &app); });
        if (result == SUBPROCESS)
            _exit(0); // the left side, in its own child
        cmd_destroy(tree);
        bool reported = err.find("vandrilox: fork: ") == 0;
        // No child is left behind, neither running nor a zombie.
        bool none_left = waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
        _exit(!reported ? 12 : !none_left ? 13 : app.last_return_value == 255 ? 0 : 14);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Pipeline, NoPipeEndStaysOpenInTheShell) {
    t_vandrilox app = {};
    int before = vxtest::open_fd_count();
    t_cmd *tree = vandrilox_parse(&app, "echo a | echo b > /dev/null | echo c > /dev/null");
    ASSERT_NE(tree, nullptr);
    pid_t self = getpid();
    t_subprocess result = cmd_execute(tree, &app);
    if (getpid() != self)
        _exit(app.last_return_value);
    EXPECT_EQ(result, PARENTPROCESS);
    EXPECT_EQ(app.last_return_value, 0);
    EXPECT_EQ(vxtest::open_fd_count(), before);
    cmd_destroy(tree);
}

} // namespace
