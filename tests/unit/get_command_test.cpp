// The command-line reader and the command loop, on a standard input that is not a terminal.
#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include "capture.h"
#include "command_loop.h"
#include "env.h"
#include "env_convert.h"
#include "get_command.h"
#include "sig.h"

namespace {

TEST(StripNewlineCmd, RemovesOneTrailingNewline) {
    struct Case {
        const char *input;
        const char *expected;
    };
    const Case cases[] = {
        {"echo hi\n", "echo hi"}, {"echo hi", "echo hi"}, {"\n", ""}, {"a\n\n", "a\n"}, {"", ""},
    };
    for (const Case &c : cases) {
        // The function edits the buffer it is given, so each case works on a writable copy instead
        // of the string literal.
        std::string buf = c.input;
        EXPECT_STREQ(strip_newline_cmd(buf.data()), c.expected) << "input [" << c.input << "]";
    }
    // A null line comes back as null, so a caller can pass on the result of a read that found no
    // more input.
    EXPECT_EQ(strip_newline_cmd(nullptr), nullptr);
}

TEST(StripNewlineCmd, NeverLooksBeforeAnEmptyString) {
    // The byte before the empty line is a newline: a reader that steps back would erase it.
    char buf[] = {'\n', '\0', 'x', '\n', '\0'};
    // buf + 1 points at the first NUL, so the line is empty, with one newline just before it and
    // another beyond its end. Both must survive.
    EXPECT_STREQ(strip_newline_cmd(buf + 1), "");
    EXPECT_EQ(buf[0], '\n');
    EXPECT_EQ(buf[3], '\n') << "bytes after a NUL are not part of the line";
}

TEST(HandleSpecialCommand, ControlLinesToggleAndEmptyTheLine) {
    t_vandrilox app = {};
    std::string line = ".debug";
    std::string out = vxtest::capture_fd(1, [&] { handle_special_command(line.data(), &app); });
    EXPECT_EQ(out, "[dbg: 1]\n");
    EXPECT_TRUE(app.debug);
    // The call can only write into the buffer, so line.size() stays 6. Comparing through c_str()
    // stops at the NUL written at the front.
    EXPECT_STREQ(line.c_str(), "");
    // The previous call emptied the text, so it has to be set again before the second toggle.
    line = ".debug";
    out = vxtest::capture_fd(1, [&] { handle_special_command(line.data(), &app); });
    EXPECT_EQ(out, "[dbg: 0]\n");
    EXPECT_FALSE(app.debug);
    line = ".exec";
    out = vxtest::capture_fd(1, [&] { handle_special_command(line.data(), &app); });
    EXPECT_EQ(out, "[exec: 1]\n");
    EXPECT_TRUE(app.exec);
}

TEST(HandleSpecialCommand, OnlyTheWholeLineCounts) {
    t_vandrilox app = {};
    for (const char *text : {" .debug", ".debug ", ".exec x", ".DEBUG", "debug"}) {
        std::string line = text;
        std::string out = vxtest::capture_fd(1, [&] { handle_special_command(line.data(), &app); });
        EXPECT_EQ(out, "") << text;
        // Comparing the std::string covers its full length, so a NUL written anywhere in the
        // refused line would show up.
        EXPECT_EQ(line, text);
    }
    EXPECT_FALSE(app.debug);
    EXPECT_FALSE(app.exec);
}

// Every line get_command returns for the given input, "<null>" marking the end.
std::vector<std::string> read_all(const std::string &input, t_vandrilox *app, std::string *out) {
    std::vector<std::string> lines;
    *out = vxtest::capture_fd(1, [&] {
        vxtest::with_input(input, [&] {
            for (;;) {
                char *line = get_command(app);
                // Only null ends the loop. An empty string is an ordinary result, given for a
                // blank line.
                if (line == nullptr) {
                    lines.emplace_back("<null>");
                    break;
                }
                lines.emplace_back(line);
                // The returned line belongs to the caller, so it is freed once the vector holds a
                // copy.
                free(line);
            }
        });
    });
    return lines;
}

TEST(GetCommand, ReadsLinesWithoutTheirNewline) {
    t_vandrilox app = {};
    std::string out;
    auto lines = read_all("echo hi\n\n.exec\nlast", &app, &out);
    // The blank line and the consumed ".exec" both arrive as "", and "last" is returned although
    // no newline follows it.
    EXPECT_EQ(lines, (std::vector<std::string>{"echo hi", "", "", "last", "<null>"}));
    EXPECT_EQ(out, "[exec: 1]\n");
}

TEST(GetCommand, LeavesTheRestOfTheInputUnread) {
    t_vandrilox app = {};
    vxtest::with_input("first\nsecond\n", [&] {
        char *line = get_command(&app);
        ASSERT_NE(line, nullptr);
        EXPECT_STREQ(line, "first");
        free(line);
        char rest[16] = {};
        // Reading directly from descriptor 0 shows where the reader stopped: the 7 bytes of
        // "second\n" are still there. Asking for 15 bytes leaves the last byte of rest as the
        // terminating NUL.
        EXPECT_EQ(read(0, rest, sizeof rest - 1), 7);
        EXPECT_STREQ(rest, "second\n");
    });
}

TEST(GetCommand, NoPidLineWithoutATerminal) {
    t_vandrilox app = {};
    app.debug = true;
    std::string out;
    auto lines = read_all("x\n", &app, &out);
    EXPECT_EQ(lines, (std::vector<std::string>{"x", "<null>"}));
    EXPECT_EQ(out, "");
}

// A memfd holding text, at offset 0.
int text_fd(const std::string &text) {
    const int fd = memfd_create("input", MFD_CLOEXEC);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // Writing leaves the offset at the end of the text, so without this rewind the first read
    // would find nothing.
    EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0);
    return fd;
}

TEST(ShellInput, CountsCommandLinesBodyLinesAndAFirstInterpreterLine) {
    t_vandrilox app = {};
    const int fd = text_fd("#!/bin/x\na\nbody\n.exec\nlast");
    shell_input_set(fd);
    shell_input_skip_interpreter_line();
    // The count after each step is 1 for "#!/bin/x", 2 for "a", 3 for "body", 4 for ".exec" and 5
    // for "last".
    EXPECT_EQ(shell_input_lines(), 1u);
    char *line = get_command(&app);
    EXPECT_STREQ(line, "a");
    free(line);
    // A body line keeps its newline, unlike one from get_command, but it advances the same line
    // count.
    line = read_body_line(fd);
    EXPECT_STREQ(line, "body\n");
    free(line);
    EXPECT_EQ(shell_input_lines(), 3u);
    line = shell_input_read_line(); // no control line here: ".exec" is a line like any other
    EXPECT_STREQ(line, ".exec");
    free(line);
    EXPECT_FALSE(app.exec);
    line = shell_input_read_line();
    EXPECT_STREQ(line, "last");
    free(line);
    EXPECT_EQ(shell_input_read_line(), nullptr);
    EXPECT_EQ(shell_input_lines(), 5u) << "the end of the input is no line";
    // Without "#!" nothing is skipped, and setting an input starts the count again.
    const int other = text_fd("#not\n");
    shell_input_set(other);
    shell_input_skip_interpreter_line();
    EXPECT_EQ(shell_input_lines(), 0u);
    line = shell_input_read_line();
    // Checking for "#!" must not lose what it looked at: the line comes back whole, starting with
    // its "#".
    EXPECT_STREQ(line, "#not");
    free(line);
    // The input setting outlives this test, so it goes back to standard input before the two
    // descriptors are closed.
    shell_input_set(0);
    close(fd);
    close(other);
}

// Runs the loop on the given input with builtins only (nothing forks) and returns its status.
int run_loop(const std::string &input, std::string *err, int signum_before = 0) {
    t_vandrilox app = {};
    app.exec = true;
    int status = -1;
    const t_shell_start standard_input = {nullptr, false, -1, nullptr};
    *err = vxtest::capture_fd(2, [&] {
        vxtest::with_input(input, [&] {
            // Set just before the call, so the loop starts with this signal already recorded.
            g_signum = signum_before;
            status = command_loop(&app, &standard_input);
        });
    });
    env_destroy(app.env);
    // g_signum is global. Clearing it keeps one run's signal out of the tests that follow.
    g_signum = 0;
    return status;
}

TEST(CommandLoop, EndOfInputGivesTheLastStatus) {
    std::string err;
    // With two arguments exit fails with status 1 and the loop goes on. The end of input then
    // returns that status.
    EXPECT_EQ(run_loop("exit 1 2\n", &err), 1);
    EXPECT_EQ(err, "vandrilox: exit: too many arguments\n");
    EXPECT_EQ(run_loop("", &err), 0);
    EXPECT_EQ(run_loop("echo a |\n", &err), 2);
}

TEST(CommandLoop, ExitEndsWithTheLowEightBits) {
    std::string err;
    // 300 is 256 + 44, so the status is 44. Had the loop gone on to the second line, it would be
    // 1.
    EXPECT_EQ(run_loop("exit 300\nexit 1\n", &err), 44);
    // The low eight bits of -1 are all set, which gives 255.
    EXPECT_EQ(run_loop("exit -1\n", &err), 255);
}

TEST(CommandLoop, AnEarlierInterruptDoesNotInterruptALaterHereDocument) {
    // An interrupt left recorded from before must not make a here-document that meets
    // the end of input count as interrupted (which would give 130).
    std::string err;
    // The input ends before a line "EOF" appears. The body read so far is still used and echo
    // succeeds, so the status is 0 despite the warning.
    EXPECT_EQ(run_loop("echo x << EOF > /dev/null\nbody\n", &err, SIGINT), 0);
    EXPECT_EQ(err, "vandrilox: warning: here-document delimited by end-of-file (wanted `EOF')\n");
}

TEST(CommandLoop, AnEarlierInterruptDoesNotStopALaterList) {
    std::string err;
    // Status 5 can only come from the right side of &&, so the list went on after echo.
    EXPECT_EQ(run_loop("echo a > /dev/null && exit 5\n", &err, SIGINT), 5);
    EXPECT_EQ(err, "");
}

TEST(EnvFromProcess, EntriesWithoutANameOrAnEqualSignAreSkipped) {
    std::vector<std::string> texts = {"A=1", "", "=x", "B", "C=x=y", "=", "A=2"};
    // These pointers refer to the buffers inside texts, which must stay unchanged while envp is in
    // use.
    std::vector<char *> envp;
    for (auto &t : texts)
        envp.push_back(t.data());
    // The array carries no length, so the null pointer marks its end.
    envp.push_back(nullptr);
    t_env *env = nullptr;
    std::string err = vxtest::capture_fd(2, [&] { env = env_from_process(envp.data()); });
    EXPECT_EQ(err, "");
    std::vector<std::string> got;
    for (t_env *n = env; n != nullptr; n = n->next)
        got.push_back(std::string(n->key) + "=" + n->value);
    // The second A replaces the value of the first, leaving one entry. "C=x=y" is split at its
    // first equal sign, so the value keeps the other one.
    EXPECT_EQ(got, (std::vector<std::string>{"A=2", "C=x=y"}));
    env_destroy(env);
    EXPECT_EQ(env_from_process(nullptr), nullptr);
}

} // namespace
