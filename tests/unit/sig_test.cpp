// Signal modes: the dispositions each setter installs, and what the handlers do.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "capture.h"
#include "fixtures.h"
#include "sig.h"

namespace {

// Puts SIGINT and SIGQUIT back as they were, whatever a test installed.
class SigModes : public ::testing::Test {
  protected:
    void SetUp() override {
        // With a null new action sigaction just reports the current one, which TearDown puts back.
        // g_signum is shared by the handlers and all the tests, so it is cleared on both sides.
        sigaction(SIGINT, nullptr, &saved_int);
        sigaction(SIGQUIT, nullptr, &saved_quit);
        g_signum = 0;
    }
    void TearDown() override {
        sigaction(SIGINT, &saved_int, nullptr);
        sigaction(SIGQUIT, &saved_quit, nullptr);
        g_signum = 0;
    }
    struct sigaction saved_int {};
    struct sigaction saved_quit {};
};

enum class Handler { interactive, cmd, ignored };

// What one signal should look like after a setter has run. flags is compared after masking with
// k_mode_flags.
struct Disposition {
    Handler handler;
    int flags;
};

struct ModeCase {
    const char *name;
    int (*setter)(void);
    Disposition sigint;
    Disposition sigquit;
};

// Only the flags a mode may choose; the C library adds its own (SA_RESTORER).
constexpr int k_mode_flags = SA_RESTART | SA_SIGINFO | SA_NODEFER | SA_RESETHAND | SA_ONSTACK;

void expect_disposition(int sig, const Disposition &want) {
    struct sigaction got {};
    ASSERT_EQ(sigaction(sig, nullptr, &got), 0);
    EXPECT_EQ(got.sa_flags & k_mode_flags, want.flags) << "signal " << sig;
    // sa_handler and sa_sigaction may share storage, so the member to read follows from how the
    // handler was installed: sig_cmd takes the three-argument form that goes with SA_SIGINFO, the
    // others the plain form.
    switch (want.handler) {
    case Handler::interactive:
        EXPECT_EQ(got.sa_handler, &sig_interactive) << "signal " << sig;
        break;
    case Handler::cmd:
        EXPECT_EQ(got.sa_sigaction, &sig_cmd) << "signal " << sig;
        break;
    case Handler::ignored:
        EXPECT_EQ(got.sa_handler, SIG_IGN) << "signal " << sig;
        break;
    }
    // The mask must be empty: no mode asks for further signals to be blocked while its handler
    // runs.
    for (int other = 1; other < NSIG; ++other)
        EXPECT_EQ(sigismember(&got.sa_mask, other), 0) << "mask holds " << other;
}

// Joins the restoring fixture with the parameter, so each row of the table leaves both signals as
// it found them.
class SigModeTable : public SigModes, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SigModeTable, InstallsBothDispositions) {
    const ModeCase &c = GetParam();
    // Start from the opposite of what the mode wants, so nothing passes by accident.
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_DFL);
    ASSERT_EQ(c.setter(), 0);
    expect_disposition(SIGINT, c.sigint);
    expect_disposition(SIGQUIT, c.sigquit);
}

// SA_RESTART in interactive mode lets a blocked read resume after a signal; the other modes leave
// it out, so that read fails with EINTR. Here-document mode differs from exec mode in one point,
// which is that SIGQUIT is ignored.
INSTANTIATE_TEST_SUITE_P(Modes, SigModeTable,
                         ::testing::Values(ModeCase{"Interactive",
                                                    set_interactive_mode_sig_handling,
                                                    {Handler::interactive, SA_RESTART},
                                                    {Handler::interactive, SA_RESTART}},
                                           ModeCase{"Exec",
                                                    set_exec_mode_sig_handling,
                                                    {Handler::cmd, SA_SIGINFO},
                                                    {Handler::cmd, SA_SIGINFO}},
                                           ModeCase{"HereDoc",
                                                    set_here_doc_mode_sig_handling,
                                                    {Handler::cmd, SA_SIGINFO},
                                                    {Handler::ignored, 0}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SigModes, SecondSetterReplacesBothSignals) {
    // Here-document mode ignores SIGQUIT, so the second setter must replace that too and not just
    // the SIGINT handler.
    ASSERT_EQ(set_here_doc_mode_sig_handling(), 0);
    ASSERT_EQ(set_interactive_mode_sig_handling(), 0);
    expect_disposition(SIGINT, {Handler::interactive, SA_RESTART});
    expect_disposition(SIGQUIT, {Handler::interactive, SA_RESTART});
}

TEST_F(SigModes, ExecModeRecordsBothSignalsAndSurvives) {
    ASSERT_EQ(set_exec_mode_sig_handling(), 0);
    // raise returns after the handler has run, so g_signum can be read at once. Under the default
    // action either signal would end the test process.
    raise(SIGINT);
    EXPECT_EQ(g_signum, SIGINT);
    raise(SIGQUIT);
    EXPECT_EQ(g_signum, SIGQUIT);
}

TEST_F(SigModes, InteractiveModeWritesNewlineOnInterruptOnly) {
    ASSERT_EQ(set_interactive_mode_sig_handling(), 0);
    // An arbitrary value that must survive both signals, which shows that the interactive handler
    // never writes g_signum.
    g_signum = 7;
    EXPECT_EQ(vxtest::capture_fd(1, [] { raise(SIGQUIT); }), "");
    EXPECT_EQ(vxtest::capture_fd(1, [] { raise(SIGINT); }), "\n");
    EXPECT_EQ(g_signum, 7);
}

TEST_F(SigModes, ReadlineResetClearsSignum) {
    g_signum = SIGQUIT;
    EXPECT_EQ(vxtest::capture_fd(1, [] { readline_reset(); }), "\n");
    EXPECT_EQ(g_signum, 0);
}

// Forks a helper that sends `sig` to this process once it blocks in read. Should the read
// resume instead of failing, the helper feeds it a byte after a while, so the test fails
// rather than hangs; the caller kills the helper once its read returns.
pid_t signal_when_blocked(int sig, int unblock_fd) {
    // Taken before fork, because getpid in the child would give the helper's own number.
    const pid_t target = getpid();
    const pid_t helper = fork();
    if (helper == 0) {
        // Polls every 5 ms for at most 2000 rounds, about ten seconds, and then sends the signal
        // in any case. A signal sent before the read blocks would not interrupt it.
        for (int tries = 0; tries < 2000 && !vxtest::blocked_in_read(target); ++tries)
            usleep(5000);
        kill(target, sig);
        sleep(5);
        if (write(unblock_fd, "x", 1) < 0)
            _exit(1);
        // _exit ends the helper without running the exit handlers or flushing the buffers it
        // inherited from the test process.
        _exit(0);
    }
    return helper;
}

TEST_F(SigModes, HereDocModeInterruptBreaksBlockedRead) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The mode is set before the helper exists, so SIGINT cannot arrive while its default action
    // would still end the process.
    ASSERT_EQ(set_here_doc_mode_sig_handling(), 0);
    // SIGQUIT is ignored in this mode, so the process goes on and g_signum keeps its zero.
    raise(SIGQUIT);
    EXPECT_EQ(g_signum, 0);
    const pid_t helper = signal_when_blocked(SIGINT, fds[1]);
    ASSERT_GT(helper, 0);
    char c;
    const ssize_t n = read(fds[0], &c, 1);
    // Saved at once, since kill and waitpid below may overwrite errno.
    const int err = errno;
    // Killing the helper before waiting for it saves the rest of its five-second sleep.
    kill(helper, SIGKILL);
    waitpid(helper, nullptr, 0);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(err, EINTR);
    EXPECT_EQ(g_signum, SIGINT);
    close(fds[0]);
    close(fds[1]);
}

} // namespace
