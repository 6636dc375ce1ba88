// The history file of a terminal session: a session starting on a full file keeps its lines,
// and an empty line is not kept.
#include "pty_session.h"

#include <algorithm>
#include <fstream>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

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

// A history file that is not a regular file is never opened (a FIFO would block the line
// before it runs): one warning, and the session's history is kept in memory.
struct OddFile {
    const char *name;
    // Makes the thing at path; the path of the history file (a device is taken as it is).
    std::string (*make)(const std::string &path);
};

class TerminalHistoryOddFile : public ::testing::TestWithParam<OddFile> {};

TEST_P(TerminalHistoryOddFile, WarnsOnceAndKeepsTheHistoryInMemory) {
    Session s;
    const std::string file = GetParam().make(s.dir() + "/hist");
    ASSERT_FALSE(file.empty()) << "the " << GetParam().name << " could not be made";
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    ASSERT_TRUE(s.start("dumb", false, {"HISTFILE=" + file}));
    ASSERT_TRUE(s.expect("$ ")) << s.all();
    s.type("echo R\"AN\"\r");
    ASSERT_TRUE(s.expect("RAN\r\n")) << "the line did not run:\n" << s.context();
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    s.type("echo s\"econd\"\r");
    ASSERT_TRUE(s.expect("second\r\n")) << s.context();
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    s.type("\x1b[A\x1b[A\r");
    ASSERT_TRUE(s.expect("RAN\r\n")) << "two Ups did not recall the first line:\n" << s.context();
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    s.type("\x04");
    ASSERT_NE(s.wait_exit(), -1) << s.context();
    const std::string warning = "vandrilox: history: " + file +
                                ": not a regular file; the history is kept in memory for this "
                                "session";
    const std::string screen = s.all();
    const size_t first = screen.find(warning);
    EXPECT_NE(first, std::string::npos) << screen;
    EXPECT_EQ(screen.find(warning, first + 1), std::string::npos) << "warned twice:\n" << screen;
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << "the " << GetParam().name << " was replaced";
}

std::string make_fifo(const std::string &path) {
    return mkfifo(path.c_str(), 0600) == 0 ? path : "";
}

std::string make_directory(const std::string &path) {
    return mkdir(path.c_str(), 0700) == 0 ? path : "";
}

std::string make_socket(const std::string &path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof addr.sun_path)
        return "";
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const bool bound = bind(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) == 0;
    close(fd); // the name stays
    return bound ? path : "";
}

std::string the_null_device(const std::string &) {
    return "/dev/null";
}

INSTANTIATE_TEST_SUITE_P(Kinds, TerminalHistoryOddFile,
                         ::testing::Values(OddFile{"fifo", make_fifo},
                                           OddFile{"directory", make_directory},
                                           OddFile{"socket", make_socket},
                                           OddFile{"device", the_null_device}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
