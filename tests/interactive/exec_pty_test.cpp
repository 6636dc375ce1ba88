// exec at a terminal: a program that cannot run leaves the shell at its prompt, one that runs
// takes the shell's place.
#include "pty_session.h"

#include <fstream>

#include <sys/stat.h>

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

struct CannotRunCase {
    const char *name;
    const char *file; // made in the session's directory without the execute bit, or null
    const char *program;
    const char *message;
};

class ExecCannotRun : public testing::TestWithParam<CannotRunCase> {};

// An existing file that cannot run: its message, status 126, and the session goes on.
TEST_P(ExecCannotRun, TheSessionGoesOnWith126) {
    const CannotRunCase &c = GetParam();
    Session s;
    if (c.file != nullptr) {
        const std::string path = s.dir() + "/" + c.file;
        std::ofstream(path) << "echo ran\n";
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    }
    ASSERT_NO_FATAL_FAILURE(start_at_prompt(s));
    s.type(std::string("exec ") + c.program + "\r");
    EXPECT_TRUE(s.expect(std::string("vandrilox: ") + c.message + "\r\n")) << s.context();
    ASSERT_TRUE(s.expect("$ ")) << "the session ended; screen:\n" << s.all();
    expect_status(s, 126);
    s.type("echo still he\"re\"\r");
    EXPECT_TRUE(s.expect("still here\r\n")) << s.context();
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, ExecCannotRun,
    testing::Values(CannotRunCase{"NoExecuteBit", "notexec", "./notexec",
                                  "./notexec: Permission denied"},
                    CannotRunCase{"Directory", nullptr, "/", "/: Is a directory"}),
    [](const testing::TestParamInfo<CannotRunCase> &info) { return std::string(info.param.name); });

} // namespace
