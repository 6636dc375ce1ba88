// The shell at a terminal: prompt, history, and the keyboard signals at the prompt, while a
// program runs and while a here-document body is read.
#include "pty_session.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

using vxpty::expect_status;
using vxpty::Session;
using vxpty::start_at_prompt;

// The commands echo texts whose output differs from what was typed (echo a"b" shows ab), so a
// match on the screen is the command's output and never the terminal's echo of the keystrokes.

bool exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

TEST(Terminal, PromptAndACommand) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start_at_prompt(s));
    s.type("echo pro\"mpt\"\r");
    EXPECT_TRUE(s.expect("prompt\r\n")) << s.context();
    EXPECT_TRUE(s.expect("$ ")) << "no prompt after the command; screen:\n" << s.context();
}

// Readline drives an xterm with escape sequences and a dumb terminal without; both must work.
class TerminalKinds : public testing::TestWithParam<const char *> {};

TEST_P(TerminalKinds, UpArrowRunsThePreviousLineAgain) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start_at_prompt(s, GetParam()));
    s.type("echo hist\"ory\"\r");
    ASSERT_TRUE(s.expect("history\r\n")) << s.context();
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    s.type("\x1b[A");
    ASSERT_TRUE(s.expect("hist\"ory\"")) << "the recalled line is not shown; screen:\n"
                                         << s.context();
    s.type("\r");
    EXPECT_TRUE(s.expect("history\r\n")) << "the recalled line did not run; screen:\n"
                                         << s.context();
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalKinds, testing::Values("dumb", "xterm"));

TEST(Terminal, InterruptAtThePromptDiscardsTheLine) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start_at_prompt(s));
    s.type("echo half\"typed\"");
    ASSERT_TRUE(s.expect("typed\"")) << s.context();
    s.type("\x03");
    ASSERT_TRUE(s.expect("$ ")) << "no fresh prompt after the interrupt; screen:\n" << s.context();
    s.type("echo fresh\"line\"\r");
    // Had the line been kept, the output would be "halftypedecho freshline" on one line.
    EXPECT_TRUE(s.expect("\nfreshline\r\n")) << s.context();
    EXPECT_EQ(s.screen().find("halftyped"), std::string::npos) << s.all();
    expect_status(s, 0);
}

TEST(Terminal, QuitAtThePromptChangesNothing) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start_at_prompt(s));
    s.type("echo a\"b\"");
    ASSERT_TRUE(s.expect("a\"b\"")) << s.context();
    s.type("\x1c");
    s.type("c\r");
    EXPECT_TRUE(s.expect("abc\r\n")) << "the line was changed by the quit; screen:\n"
                                     << s.context();
    EXPECT_TRUE(s.expect("$ ")) << s.context();
}

// -e at a terminal: an interrupt at the prompt runs no line, so its 130 ends nothing, and a
// failure on the left of && does not count; the first line that fails ends the shell.
TEST(Terminal, ErrexitEndsTheShellAtTheFirstFailingLine) {
    Session s;
    ASSERT_TRUE(s.start("dumb", false, {"NO_COLOR=1"}, {"-e"})) << "cannot start " << VX_SHELL_BIN;
    ASSERT_TRUE(s.expect("$ ")) << "no prompt; screen:\n" << s.all();
    s.type("\x03");
    ASSERT_TRUE(s.expect("$ ")) << "no prompt after the interrupt; screen:\n" << s.context();
    s.type("/bin/false && echo no\r");
    ASSERT_TRUE(s.expect("$ ")) << "ended at a failure left of &&; screen:\n" << s.context();
    s.type("echo still \"here\"\r");
    ASSERT_TRUE(s.expect("still here\r\n")) << s.context();
    s.type("/bin/sh -c \"exit 3\"\r");
    const int status = s.wait_exit();
    ASSERT_NE(status, -1) << "the shell did not end; screen:\n" << s.context();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "wait status " << status;
}

TEST(Terminal, InterruptWhileAProgramRunsGives130) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start_at_prompt(s));
    s.type("sleep 10\r");
    ASSERT_GT(s.wait_for_child("sleep"), 0) << "sleep did not start; screen:\n" << s.all();
    s.type("\x03");
    ASSERT_TRUE(s.expect("$ ")) << "no prompt after the interrupted program; screen:\n"
                                << s.context();
    expect_status(s, 130);
    // The shell goes on.
    s.type("echo go\"on\"\r");
    EXPECT_TRUE(s.expect("goon\r\n")) << s.context();
    expect_status(s, 0);
}

TEST(Terminal, QuitWhileAProgramRunsGives131) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start_at_prompt(s));
    s.type("sleep 10\r");
    ASSERT_GT(s.wait_for_child("sleep"), 0) << "sleep did not start; screen:\n" << s.all();
    s.type("\x1c");
    EXPECT_TRUE(s.expect("Quit\r\n")) << s.context();
    ASSERT_TRUE(s.expect("$ ")) << "no prompt after the quit program; screen:\n" << s.context();
    expect_status(s, 131);
}

TEST(Terminal, InterruptInAHereDocumentGives130AndLeavesNoFile) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start_at_prompt(s));
    s.type("cat << EOF\r");
    ASSERT_TRUE(s.wait_reading_here_doc()) << "the shell is not reading a here-document; screen:\n"
                                           << s.all();
    s.type("partial line\r");
    ASSERT_TRUE(s.expect("partial line")) << s.context();
    ASSERT_TRUE(s.wait_reading_here_doc()) << s.context();
    // A body in memory has no file yet; a file in /tmp or a memory file is the only one.
    std::vector<std::string> files = s.open_here_doc_files();
    ASSERT_LE(files.size(), 1u) << "the shell should hold at most one here-document file open";
    const bool in_tmp = !files.empty() && files[0].rfind("/tmp/", 0) == 0;
    ASSERT_TRUE(!in_tmp || exists(files[0]));
    s.type("\x03");
    ASSERT_TRUE(s.expect("$ ")) << "no prompt after the interrupt; screen:\n" << s.context();
    expect_status(s, 130);
    EXPECT_FALSE(in_tmp && exists(files[0])) << files[0] << " was left behind";
    EXPECT_TRUE(s.open_here_doc_files().empty());
}

TEST(Terminal, HereDocumentEndedByEndOfInputAfterAnInterruptedProgram) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start_at_prompt(s));
    s.type("sleep 10\r");
    ASSERT_GT(s.wait_for_child("sleep"), 0) << "sleep did not start; screen:\n" << s.all();
    s.type("\x03");
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    // The interrupt recorded while sleep ran must not count against this here-document.
    s.type("cat << EOF\r");
    ASSERT_TRUE(s.wait_reading_here_doc()) << "the shell is not reading a here-document; screen:\n"
                                           << s.all();
    s.type("the body\r");
    ASSERT_TRUE(s.expect("the body")) << s.context(); // the terminal's echo
    ASSERT_TRUE(s.wait_reading_here_doc()) << s.context();
    s.type("\x04");
    EXPECT_TRUE(s.expect("vandrilox: warning: here-document delimited by end-of-file "
                         "(wanted `EOF')"))
        << s.context();
    EXPECT_TRUE(s.expect("the body\r\n")) << "cat did not print the body; screen:\n" << s.context();
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    expect_status(s, 0);
}

TEST(Terminal, EndOfInputAtThePromptPrintsExitWithTheLastStatus) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start_at_prompt(s));
    s.type("/bin/sh -c \"exit 7\"\r");
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    s.type("\x04");
    EXPECT_TRUE(s.expect("exit")) << s.context();
    int st = s.wait_exit();
    ASSERT_NE(st, -1) << "the shell did not end; screen:\n" << s.context();
    ASSERT_TRUE(WIFEXITED(st)) << "wait status " << st;
    EXPECT_EQ(WEXITSTATUS(st), 7);
}

// Keys typed ahead while Readline edits the first line arrive in its raw mode; the Enter
// keys among them must still end the here-document's body lines.
TEST(Terminal, HereDocumentTypedAheadOfThePrompt) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start_at_prompt(s));
    s.type("cat << EOF\r\"he\"$UNSET_X\"re\"\rEOF\r");
    EXPECT_TRUE(s.expect("\"he\"\"re\"\r\n")) << "the body did not end; screen:\n" << s.context();
    EXPECT_TRUE(s.expect("$ ")) << "no prompt after the here-document; screen:\n" << s.context();
}

// Ctrl-Z stops a program, never the shell: the program is continued at once, with one line
// of explanation, and the shell waits for it as before.
TEST(Terminal, StopFromTheKeyboardContinuesTheProgram) {
    Session s;
    ASSERT_TRUE(s.start("dumb", true)) << "cannot start " << VX_SHELL_BIN;
    ASSERT_TRUE(s.expect("$ ")) << "no prompt; screen:\n" << s.all();
    s.type("\x1a");
    s.type("echo no\"stop\"\r");
    ASSERT_TRUE(s.expect("nostop\r\n")) << "Ctrl-Z at the prompt stopped the shell:\n"
                                        << s.context();
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    s.type("/bin/sleep 1 && echo sl\"ept\"\r");
    vxpty::pause_ms(400);
    s.type("\x1a");
    EXPECT_TRUE(s.expect("vandrilox: no job control: continued\r\n")) << s.context();
    EXPECT_TRUE(s.expect("slept\r\n")) << "the program was not continued:\n" << s.context();
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    expect_status(s, 0);
}

// The prompt after a program killed from the keyboard starts a line of its own.
TEST(Terminal, PromptOnAFreshLineAfterAProgramKilledFromTheKeyboard) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start_at_prompt(s));
    s.type("sleep 10\r");
    ASSERT_GT(s.wait_for_child("sleep"), 0) << "sleep did not start; screen:\n" << s.all();
    s.type("\x03");
    ASSERT_TRUE(s.expect("\n$ ")) << "the prompt is not on a line of its own:\n" << s.context();
    s.type("sleep 10\r");
    ASSERT_GT(s.wait_for_child("sleep"), 0) << "sleep did not start; screen:\n" << s.all();
    s.type("\x1c");
    EXPECT_TRUE(s.expect("Quit\r\n$ ")) << s.context();
}

// Two sessions one after the other keep both their lines, in a file only the user can read;
// a third recalls them.
TEST(Terminal, HistoryPersistsAcrossSessions) {
    char dir[] = "/tmp/vx_hist_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/hist";
    const std::vector<std::string> env = {"HISTFILE=" + file};
    for (const char *line : {"echo fir\"st\"\r", "echo sec\"ond\"\r"}) {
        Session s;
        ASSERT_TRUE(s.start("dumb", false, env));
        ASSERT_TRUE(s.expect("$ ")) << s.all();
        s.type(line);
        ASSERT_TRUE(s.expect("$ ")) << s.context();
        s.type("\x04");
        ASSERT_NE(s.wait_exit(), -1) << s.context();
    }
    std::ifstream in(file);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "echo fir\"st\"\necho sec\"ond\"\n");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Session s;
    ASSERT_TRUE(s.start("dumb", false, env));
    ASSERT_TRUE(s.expect("$ ")) << s.all();
    s.type("\x10\x10\r"); // Ctrl-P twice: the first session's line
    EXPECT_TRUE(s.expect("first\r\n")) << s.context();
    s.type("\x04");
    (void)s.wait_exit();
    vxpty::remove_tree(dir);
}

// A history file that cannot be written gives one warning, and the shell carries on.
TEST(Terminal, HistoryFileThatCannotBeWrittenWarnsOnce) {
    Session s;
    ASSERT_TRUE(s.start("dumb", false, {"HISTFILE=/nonexistent/dir/hist"}));
    EXPECT_TRUE(s.expect("vandrilox: history: /nonexistent/dir/hist: No such file or directory"))
        << s.all();
    ASSERT_TRUE(s.expect("$ ")) << s.all();
    expect_status(s, 0);
}

// Reverse search finds a line and one Enter runs it.
TEST(Terminal, ReverseSearchAndOneEnterRunsTheLine) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start_at_prompt(s));
    s.type("echo fou\"nd\"\r");
    ASSERT_TRUE(s.expect("found\r\n")) << s.context();
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    s.type("echo other\r");
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    s.type("\x12"
           "fou");
    ASSERT_TRUE(s.expect("fou\"nd\"")) << "the search did not find the line:\n" << s.context();
    s.type("\r");
    EXPECT_TRUE(s.expect("found\r\n")) << "one Enter did not run the line:\n" << s.context();
}

// A body typed at the terminal is edited at the prompt "> ", and stays out of the history.
TEST(Terminal, HereDocumentBodyIsEditedAtItsPrompt) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start_at_prompt(s));
    s.type("cat << EOF\r");
    ASSERT_TRUE(s.expect("> ")) << "no body prompt:\n" << s.context();
    s.type("edXX\x7f\x7fi\x01[\r"); // two backspaces, then Ctrl-A to insert at the start
    ASSERT_TRUE(s.expect("> ")) << s.context();
    s.type("EOF\r");
    EXPECT_TRUE(s.expect("[edi\r\n")) << "the edited line is not the body:\n" << s.context();
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    s.type("\x10");
    EXPECT_TRUE(s.expect("cat << EOF")) << "a body line went into the history:\n" << s.context();
}

// Completion inserts what the language reads as the completed name: each kind is completed
// and the line then run, so the test holds what the shell understood, not what was drawn.
class Completion : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(s.start("dumb", false, {"MYVAR_XYZ=var value"}));
        ASSERT_TRUE(s.expect("$ ")) << s.all();
        const std::string d = s.dir();
        std::ofstream(d + "/my file.txt") << "content of my file\n";
        std::ofstream(d + "/it's here.txt") << "content with a quote\n";
        mkdir((d + "/sub dir").c_str(), 0700);
        std::ofstream(d + "/sub dir/inner.txt") << "inner content\n";
        mkdir((d + "/bin").c_str(), 0700);
        std::ofstream(d + "/bin/my tool") << "#!/bin/sh\necho tool ran\n";
        chmod((d + "/bin/my tool").c_str(), 0700);
        s.type("export PATH=" + d + "/bin:/usr/bin:/bin\r");
        ASSERT_TRUE(s.expect("$ ")) << s.context();
    }
    Session s;
};

// Every builtin is offered as a first word, those that are no program on PATH too.
TEST_F(Completion, FirstWordCompletesToTheNewerBuiltins) {
    s.type("export PATH=" + s.dir() + "/bin\r");
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    s.type("tru\t&& echo A$MYVAR_XYZ\r");
    EXPECT_TRUE(s.expect("Avar value\r\n")) << s.context();
    s.type("fals\t|| echo B$?\r");
    EXPECT_TRUE(s.expect("B1\r\n")) << s.context();
}

struct CompletionCase {
    const char *name;
    const char *keys;     // typed at the prompt, Tab included, then Enter
    const char *expected; // what the completed line then prints
};

class CompletionKinds : public Completion, public testing::WithParamInterface<CompletionCase> {};

TEST_P(CompletionKinds, CompletedLineMeansTheName) {
    s.type(std::string(GetParam().keys) + "\r");
    EXPECT_TRUE(s.expect(GetParam().expected)) << s.context();
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, CompletionKinds,
    testing::Values(
        CompletionCase{"FileNameWithABlankIsQuoted", "/bin/cat my\t", "content of my file\r\n"},
        CompletionCase{"FileNameWithAQuoteUsesDoubleQuotes", "/bin/cat it\t",
                       "content with a quote\r\n"},
        CompletionCase{"DirectoryGetsItsSlashAndTheNameGoesOn", "/bin/cat sub\tin\t",
                       "inner content\r\n"},
        CompletionCase{"FirstWordCompletesToAProgramOnThePath", "my\t", "tool ran\r\n"},
        CompletionCase{"DollarWordCompletesToAVariable", "echo $MYVAR_X\t", "var value\r\n"},
        CompletionCase{"TildeIsSpelledOutAsTheHomeDirectory", "/bin/cat ~/my\t",
                       "content of my file\r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
