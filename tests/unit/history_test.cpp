// The history file: cut to its last 1000 lines in place, at start and at the end, and every
// line entered appended to whatever file the path names, by one session or by several.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "env.h"
#include "env_convert.h"
#include "history.h"
#include "line_editor.h"

namespace {

std::string numbered_lines(int from, int to, const std::string &pad = "") {
    std::string out;
    for (int i = from; i <= to; i++)
        out += "line " + std::to_string(i) + pad + "\n";
    return out;
}

class HistoryFile : public testing::Test {
  protected:
    void SetUp() override {
        // The history is Readline's, which an interactive shell loads before it starts.
        ASSERT_TRUE(line_editor_load());
        char tmpl[] = "/tmp/vx_history_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/hist";
        std::string entry = "HISTFILE=" + path_;
        char *envp[] = {entry.data(), nullptr};
        app_.env = env_from_process(envp);
        ASSERT_NE(app_.env, nullptr);
    }
    void TearDown() override {
        env_destroy(app_.env);
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    void write_file(const std::string &text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string read_file() {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    ino_t inode() {
        struct stat st {};
        return stat(path_.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    std::string dir_;
    std::string path_;
    t_vandrilox app_ = {};
};

TEST_F(HistoryFile, StartCutsToTheLastThousandLinesInPlace) {
    // Lines of 40 bytes, so that the cut crosses the reading blocks.
    const std::string pad(32, '.');
    struct Case {
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"", ""},
        {numbered_lines(1, 1000), numbered_lines(1, 1000)},
        {numbered_lines(1, 1500), numbered_lines(501, 1500)},
        {numbered_lines(1, 1001, pad), numbered_lines(2, 1001, pad)},
        // A last line without its newline is a line.
        {numbered_lines(1, 1000) + "last", numbered_lines(2, 1000) + "last"},
    };
    for (const Case &c : cases) {
        write_file(c.before);
        const ino_t before = inode();
        history_start(&app_);
        history_finish();
        EXPECT_EQ(read_file(), c.after) << c.before.size() << " bytes before";
        EXPECT_EQ(inode(), before) << "the file was replaced, not cut in place";
    }
}

// A session that starts on a full file keeps every line it enters, during the session and
// after its end.
TEST_F(HistoryFile, LinesEnteredAfterTheCutAreKept) {
    write_file(numbered_lines(1, 1500));
    history_start(&app_);
    history_note_line("echo one");
    history_note_line("echo two");
    EXPECT_EQ(read_file(), numbered_lines(501, 1500) + "echo one\necho two\n");
    history_finish();
    EXPECT_EQ(read_file(), numbered_lines(503, 1500) + "echo one\necho two\n");
}

// Two sessions side by side (the second one in a child process): when one ends and cuts the
// file, the other's later lines still reach it.
TEST_F(HistoryFile, TwoSessionsInterleavedLoseNoLine) {
    write_file(numbered_lines(1, 1500));
    history_start(&app_);
    history_note_line("echo first session 1");
    int to_child[2];
    int to_parent[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(to_parent), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    char token = 0;
    if (pid == 0) {
        // A fresh session of its own: nothing inherited from the first one's state.
        history_finish();
        history_start(&app_);
        history_note_line("echo second session 1");
        (void)write(to_parent[1], "a", 1);
        (void)read(to_child[0], &token, 1);
        history_note_line("echo second session 2");
        history_finish();
        (void)write(to_parent[1], "b", 1);
        _exit(0);
    }
    ASSERT_EQ(read(to_parent[0], &token, 1), 1);
    history_note_line("echo first session 2");
    ASSERT_EQ(write(to_child[1], "c", 1), 1);
    ASSERT_EQ(read(to_parent[0], &token, 1), 1);
    history_note_line("echo first session 3");
    int status = 0;
    waitpid(pid, &status, 0);
    history_finish();
    EXPECT_EQ(read_file(), numbered_lines(506, 1500) + "echo first session 1\n"
                                                       "echo second session 1\n"
                                                       "echo first session 2\n"
                                                       "echo second session 2\n"
                                                       "echo first session 3\n");
    for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]})
        close(fd);
}

// A lock that another program keeps gives no hang: after a while the session goes on, appends
// its line all the same, and leaves the file uncut rather than cut under another's writes.
TEST_F(HistoryFile, ALockHeldElsewhereIsGivenUpOn) {
    write_file(numbered_lines(1, 1001));
    const int holder = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // Another open file description: its lock excludes this process's own opens too.
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    history_start(&app_);
    history_note_line("echo typed");
    history_finish();
    close(holder);
    EXPECT_EQ(read_file(), numbered_lines(1, 1001) + "echo typed\n");
}

} // namespace
