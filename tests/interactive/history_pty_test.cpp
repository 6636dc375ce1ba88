// The history file of a terminal session: a session starting on a full file keeps its lines,
// and an empty line is not kept.
#include "pty_session.h"

#include <algorithm>
#include <fstream>

namespace {

using vxpty::Session;

TEST(TerminalHistory, ASessionStartingOnAFullFileKeepsItsLines) {
    char dir[] = "/tmp/vx_hist_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/hist";
    {
        std::ofstream out(file);
        for (int i = 1; i <= 1500; i++)
            out << "echo old " << i << "\n";
    }
    Session s;
    ASSERT_TRUE(s.start("dumb", false, {"HISTFILE=" + file}));
    ASSERT_TRUE(s.expect("$ ")) << s.all();
    s.type("echo ty\"ped\"\r");
    ASSERT_TRUE(s.expect("typed\r\n")) << s.context();
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    // Already in the file while the session runs, and still there after its end.
    EXPECT_NE(vxpty::slurp(file).find("\necho ty\"ped\"\n"), std::string::npos);
    s.type("\x04");
    ASSERT_NE(s.wait_exit(), -1) << s.context();
    const std::string content = vxpty::slurp(file);
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 1000);
    const std::string tail = "echo old 1500\necho ty\"ped\"\n";
    ASSERT_GE(content.size(), tail.size());
    EXPECT_EQ(content.substr(content.size() - tail.size()), tail);
    vxpty::remove_tree(dir);
}

// An empty line runs nothing and is no history line: neither in the file nor for the Up arrow,
// which after one recalls the command before it.
TEST(TerminalHistory, AnEmptyLineIsNotKept) {
    Session s;
    const std::string file = s.dir() + "/hist";
    ASSERT_TRUE(s.start("dumb", false, {"HISTFILE=" + file}));
    ASSERT_TRUE(s.expect("$ ")) << s.all();
    for (const char *line : {"echo o\"ne\"\r", "\r", "echo t\"wo\"\r", "\r"}) {
        s.type(line);
        ASSERT_TRUE(s.expect("$ ")) << s.context();
    }
    EXPECT_EQ(vxpty::slurp(file), "echo o\"ne\"\necho t\"wo\"\n");
    s.type("\x1b[A\r");
    EXPECT_TRUE(s.expect("two\r\n")) << "one Up did not recall the last command:\n" << s.context();
}

} // namespace
