// The start-up file at a terminal: an interactive shell runs ~/.vandriloxrc before its first
// prompt, as a script (its messages located, a syntax error ending only the file); --norc
// skips it. HOME is the session's directory.
#include "pty_session.h"

#include <fstream>

namespace {

using vxpty::Session;

// As in the other terminal tests, the texts looked for differ from what was typed (a"b"
// shows ab), so a match is output, never the terminal's echo of the keystrokes.

void write_rc(const Session &s, const std::string &text) {
    std::ofstream(s.dir() + "/.vandriloxrc", std::ios::binary) << text;
}

void start(Session &s, const std::vector<std::string> &args = {}) {
    ASSERT_TRUE(s.start("dumb", false, {}, args)) << "cannot start " << VX_SHELL_BIN;
}

TEST(StartUpFile, RunsBeforeTheFirstPromptAndItsSettingsStay) {
    Session s;
    write_rc(s, "export RCVAR=from_rc\n"
                "cat << EOF\n"
                "rc body $RCVAR\n"
                "EOF\n");
    ASSERT_NO_FATAL_FAILURE(start(s));
    EXPECT_TRUE(s.expect("rc body from_rc\r\n")) << s.all();
    ASSERT_TRUE(s.expect("$ ")) << "no prompt after the start-up file; screen:\n" << s.all();
    s.type("echo \"[$RCVAR]\"\r");
    EXPECT_TRUE(s.expect("[from_rc]\r\n")) << s.context();
}

TEST(StartUpFile, ASyntaxErrorThereEndsTheFileNotTheShell) {
    Session s;
    write_rc(s, "echo first\n"
                "nosuch\n"
                "echo )\n"
                "echo never\n");
    ASSERT_NO_FATAL_FAILURE(start(s));
    const std::string rc = s.dir() + "/.vandriloxrc";
    EXPECT_TRUE(s.expect("first\r\n")) << s.all();
    EXPECT_TRUE(s.expect("vandrilox: " + rc + ": line 2: nosuch: command not found\r\n"))
        << s.all();
    EXPECT_TRUE(s.expect("vandrilox: " + rc + ": line 3: syntax error near unexpected token `)'"))
        << s.all();
    ASSERT_TRUE(s.expect("$ ")) << "the shell did not start; screen:\n" << s.all();
    EXPECT_EQ(s.screen().find("never"), std::string::npos) << s.all();
    // At the prompt, messages name no place, and lines that do not parse stop nothing.
    s.type("echo (\r");
    EXPECT_TRUE(s.expect("vandrilox: syntax error near unexpected token `('\r\n")) << s.context();
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    s.type("nosuch2\r");
    EXPECT_TRUE(s.expect("vandrilox: nosuch2: command not found\r\n")) << s.context();
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    s.type("echo still\"here\"\r");
    EXPECT_TRUE(s.expect("stillhere\r\n")) << s.context();
}

TEST(StartUpFile, ExitThereEndsTheShell) {
    Session s;
    write_rc(s, "exit 7\n");
    ASSERT_NO_FATAL_FAILURE(start(s));
    const int st = s.wait_exit();
    ASSERT_NE(st, -1) << "the shell did not end; screen:\n" << s.all();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 7) << st << "\n" << s.all();
    EXPECT_EQ(s.screen().find("$ "), std::string::npos) << s.all();
}

TEST(StartUpFile, NorcSkipsIt) {
    Session s;
    write_rc(s, "export RCVAR=from_rc\n"
                "echo rc r\"an\"\n");
    ASSERT_NO_FATAL_FAILURE(start(s, {"--norc"}));
    ASSERT_TRUE(s.expect("$ ")) << s.all();
    s.type("echo \"[$RCVAR]\"\r");
    EXPECT_TRUE(s.expect("[]\r\n")) << s.context();
    EXPECT_EQ(s.screen().find("rc ran"), std::string::npos) << s.all();
}

TEST(StartUpFile, AMissingFileIsNoError) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s));
    ASSERT_TRUE(s.expect("$ ")) << s.all();
    EXPECT_EQ(s.screen().find("vandrilox"), std::string::npos) << s.all();
}

} // namespace
