// exec at a terminal: a program that cannot run leaves the shell at its prompt, one that runs
// takes the shell's place.
#include "pty_session.h"

namespace {

using vxpty::expect_status;
using vxpty::Session;
using vxpty::start_at_prompt;

TEST(TerminalExec, AProgramThatCannotRunLeavesTheShellAtItsPrompt) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start_at_prompt(s));
    s.type("exec no-such-program > out\r");
    EXPECT_TRUE(s.expect("vandrilox: no-such-program: command not found\r\n")) << s.context();
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    expect_status(s, 127);
    // The redirection was undone, and the keyboard's stops are still ignored by the shell.
    s.type("echo on the ter\"minal\"\r");
    EXPECT_TRUE(s.expect("on the terminal\r\n")) << s.context();
    const std::string status = vxpty::slurp("/proc/" + std::to_string(s.pid()) + "/status");
    const size_t at = status.find("SigIgn:");
    ASSERT_NE(at, std::string::npos);
    const unsigned long long ignored = std::strtoull(status.c_str() + at + 7, nullptr, 16);
    EXPECT_TRUE((ignored >> (SIGTSTP - 1)) & 1) << status;
}

TEST(TerminalExec, AProgramTakesTheShellsPlace) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start_at_prompt(s));
    s.type("exec /bin/sh -c 'exit 7'\r");
    const int status = s.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << s.all();
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

} // namespace
