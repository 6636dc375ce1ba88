// The shell at a terminal after an interrupt: the status it leaves, and a group whose program
// is interrupted.
#include "pty_session.h"

#include <fstream>

namespace {

using vxpty::expect_status;
using vxpty::Session;
using vxpty::start_at_prompt;

// The commands echo texts whose output differs from what was typed (echo a"b" shows ab), so a
// match on the screen is the command's output and never the terminal's echo of the keystrokes.

// Waits until a process named name, child of parent, is asleep; false when none came.
bool wait_for_grandchild(pid_t parent, const std::string &name) {
    const long deadline = vxpty::now_ms() + vxpty::wait_ms;
    while (vxpty::now_ms() < deadline) {
        if (DIR *d = opendir("/proc")) {
            while (struct dirent *e = readdir(d)) {
                const std::string stat = vxpty::slurp(std::string("/proc/") + e->d_name + "/stat");
                const size_t open = stat.find('(');
                const size_t close = stat.rfind(')');
                if (open == std::string::npos || close == std::string::npos)
                    continue;
                char state = 0;
                int ppid = 0;
                std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid);
                if (stat.substr(open + 1, close - open - 1) == name && ppid == parent &&
                    state == 'S') {
                    closedir(d);
                    return true;
                }
            }
            closedir(d);
        }
        vxpty::pause_ms(20);
    }
    return false;
}

TEST(TerminalSignals, InterruptAtThePromptSetsTheStatusTo130) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start_at_prompt(s));
    s.type("echo half\"typed\"");
    ASSERT_TRUE(s.expect("typed\"")) << s.context();
    s.type("\x03");
    ASSERT_TRUE(s.expect("$ ")) << "no fresh prompt after the interrupt; screen:\n" << s.context();
    expect_status(s, 130);
    // The next command's status replaces it.
    expect_status(s, 0);
}

TEST(TerminalSignals, InterruptAtThePromptThenEndOfInputExitsWith130) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start_at_prompt(s));
    s.type("\x03");
    ASSERT_TRUE(s.expect("$ ")) << "no fresh prompt after the interrupt; screen:\n" << s.context();
    s.type("\x04");
    const int status = s.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << s.all();
    EXPECT_EQ(WEXITSTATUS(status), 130);
}

// The group's child ends by the interrupt as its program did; the shell at the terminal goes
// on, with one fresh line before its prompt.
TEST(TerminalSignals, InterruptedGroupGives130AndTheShellGoesOn) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start_at_prompt(s));
    s.type("(sleep 10 && echo not\"run\")\r");
    ASSERT_TRUE(s.expect("\r\n")) << s.context();
    const pid_t group = s.wait_for_child("vandrilox-shell");
    ASSERT_GT(group, 0) << "the group did not start; screen:\n" << s.all();
    ASSERT_TRUE(wait_for_grandchild(group, "sleep")) << "sleep did not start in the group";
    s.type("\x03");
    ASSERT_TRUE(s.expect("$ ")) << "no prompt after the interrupted group; screen:\n"
                                << s.context();
    std::string before_prompt = s.screen().substr(0, s.screen().rfind("$ "));
    EXPECT_EQ(before_prompt.find("\r\n\r\n"), std::string::npos)
        << "an empty line before the prompt; screen:\n"
        << s.all();
    expect_status(s, 130);
    EXPECT_EQ(s.screen().find("notrun"), std::string::npos) << s.all();
}

// Ctrl-C reaches the whole foreground group: a script started at the prompt gets it with its
// program, and ends by it at once; a kill of the program alone leaves the script going on.
TEST(TerminalSignals, InterruptEndsAScriptStartedAtThePromptAndAKillOfItsProgramDoesNot) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start_at_prompt(s));
    {
        std::ofstream script(s.dir() + "/script");
        script << "perl -e 'kill INT => $$'\n"
               << "echo went on $?\n"
               << "sleep 10\n"
               << "echo not\"run\"\n";
    }
    s.type(std::string(VX_SHELL_BIN) + " script\r");
    ASSERT_TRUE(s.expect("went on 130\r\n")) << "the script did not go on; screen:\n" << s.all();
    const pid_t script = s.wait_for_child("vandrilox-shell");
    ASSERT_GT(script, 0) << "the script did not start; screen:\n" << s.all();
    ASSERT_TRUE(wait_for_grandchild(script, "sleep")) << "sleep did not start in the script";
    s.type("\x03");
    ASSERT_TRUE(s.expect("$ ")) << "no prompt after the interrupted script; screen:\n"
                                << s.context();
    expect_status(s, 130);
    EXPECT_EQ(s.screen().find("notrun"), std::string::npos) << s.all();
}

} // namespace
