// What reaches the terminal ahead of the prompt: a paste of several lines (marked by the
// terminal or not) runs line by line as if typed, a held line keeps what follows it waiting,
// and a line that does not parse leaves what is typed next to be read as commands.
#include "pty_session.h"

namespace {

using vxpty::Session;

void start(Session &s) {
    ASSERT_NO_FATAL_FAILURE(vxpty::start_at_prompt(s));
}

// The history file once the shell has ended (Ctrl-D), a line each.
std::vector<std::string> history_after_exit(Session &s) {
    s.type("\x04");
    EXPECT_NE(s.wait_exit(), -1) << s.context();
    std::vector<std::string> lines;
    std::istringstream in(vxpty::slurp(s.dir() + "/.vandrilox_history"));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

struct PasteCase {
    const char *name;
    const char *file;  // made before the paste ("": none)
    const char *paste; // the text pasted, line ends as the terminal sends them
    const char *typed; // typed after the paste
    std::vector<std::string> shown;
    std::vector<std::string> history;
};

class Pastes : public testing::TestWithParam<PasteCase> {};

TEST_P(Pastes, RunLineByLineAsTyped) {
    const PasteCase &c = GetParam();
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s));
    if (c.file[0] != '\0')
        std::ofstream(s.dir() + "/" + c.file) << "";
    s.paste(c.paste);
    s.type(c.typed);
    for (const std::string &text : c.shown)
        ASSERT_TRUE(s.expect(text)) << "wanted " << vxpty::show(text) << "; screen:\n"
                                    << s.context();
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    EXPECT_EQ(history_after_exit(s), c.history);
}

INSTANTIATE_TEST_SUITE_P(
    Paste, Pastes,
    testing::Values(
        // No file is made with a newline in its name: the two commands run.
        PasteCase{"TwoCommands",
                  "notes.md",
                  "mv notes.md notes.txt\rls\r",
                  "",
                  {"mv notes.md notes.txt\r\n", "$ ls\r\n", "notes.txt\r\n"},
                  {"mv notes.md notes.txt", "ls"}},
        PasteCase{"HereDocument",
                  "",
                  "cat << END\rbody \"one\" $HOME\rEND\recho af\"ter\"\r",
                  "",
                  {"> body \"one\" $HOME\r\n", "> END\r\n", "body \"one\" /", "after\r\n"},
                  {"cat << END", "echo af\"ter\""}},
        PasteCase{"CarriageReturnLineFeed",
                  "",
                  "echo o\"ne\"\r\necho t\"wo\"\r\n",
                  "",
                  {"one\r\n", "two\r\n"},
                  {"echo o\"ne\"", "echo t\"wo\""}},
        // A last line without its line end waits for Enter, and can be edited first.
        PasteCase{"LastLineIsLeftToEdit",
                  "",
                  "echo o\"ne\"\recho t",
                  "wo\r",
                  {"one\r\n", "$ echo t", "two\r\n"},
                  {"echo o\"ne\"", "echo two"}}),
    [](const testing::TestParamInfo<PasteCase> &info) { return std::string(info.param.name); });

struct HeldCase {
    const char *name;
    bool marked; // a paste the terminal marks; otherwise the keys arrive as typed at once
    bool enter;  // Enter on the held line; otherwise Ctrl-C
};

class HeldPastes : public testing::TestWithParam<HeldCase> {};

// The lines after a held line wait behind it: Enter runs it, then them; Ctrl-C drops it
// and them, as an interrupt drops what was typed ahead.
TEST_P(HeldPastes, WaitBehindTheHeldLine) {
    const HeldCase &c = GetParam();
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s));
    const std::string text = "echo two; echo three\recho f\"our\"\r";
    if (c.marked)
        s.paste(text);
    else
        s.type(text);
    ASSERT_TRUE(s.expect("hint: `;`")) << s.context();
    ASSERT_TRUE(s.expect("\n$ echo two; echo three")) << s.context();
    const std::string held = s.rest();
    EXPECT_EQ(held.find("four"), std::string::npos) << "ran before its turn:\n" << s.context();
    EXPECT_EQ(held.find("echo f"), std::string::npos) << "joined the held line:\n" << s.context();
    if (c.enter) {
        s.type("\r");
        ASSERT_TRUE(s.expect("two; echo three\r\n")) << s.context();
        ASSERT_TRUE(s.expect("$ echo f\"our\"\r\n")) << s.context();
        ASSERT_TRUE(s.expect("four\r\n")) << s.context();
        ASSERT_TRUE(s.expect("$ ")) << s.context();
        EXPECT_EQ(history_after_exit(s),
                  (std::vector<std::string>{"echo two; echo three", "echo f\"our\""}));
    } else {
        s.type("\x03");
        ASSERT_TRUE(s.expect("$ ")) << s.context();
        vxpty::expect_status(s, 130);
        EXPECT_EQ(s.screen().find("four"), std::string::npos) << s.all();
        EXPECT_EQ(history_after_exit(s), (std::vector<std::string>{"echo st$?us"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Paste, HeldPastes,
                         testing::Values(HeldCase{"MarkedThenEnter", true, true},
                                         HeldCase{"MarkedThenInterrupt", true, false},
                                         HeldCase{"TypedAheadThenEnter", false, true},
                                         HeldCase{"TypedAheadThenInterrupt", false, false}),
                         [](const testing::TestParamInfo<HeldCase> &info) {
                             return std::string(info.param.name);
                         });

// A pasted line after the first is held in its turn, and the lines after it wait.
TEST(Paste, ALaterLineIsHeldInItsTurn) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s));
    s.paste("echo o\"ne\"\recho two; echo three\recho f\"our\"\r");
    ASSERT_TRUE(s.expect("one\r\n")) << s.context();
    ASSERT_TRUE(s.expect("hint: `;`")) << s.context();
    ASSERT_TRUE(s.expect("\n$ echo two; echo three")) << s.context();
    EXPECT_EQ(s.rest().find("four"), std::string::npos) << "ran before its turn:\n" << s.context();
    s.type("\r");
    ASSERT_TRUE(s.expect("two; echo three\r\n")) << s.context();
    ASSERT_TRUE(s.expect("four\r\n")) << s.context();
}

// A line that does not parse reads no here-document body: the next line typed is a command.
class UnparsedHereDocuments : public testing::TestWithParam<const char *> {};

TEST_P(UnparsedHereDocuments, ReadNoBody) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s));
    s.type(std::string(GetParam()) + "\r");
    ASSERT_TRUE(s.expect("vandrilox: ")) << s.context();
    ASSERT_TRUE(s.expect("^\r\n$ ")) << "no prompt for a command:\n" << s.context();
    s.type("echo af\"ter\"\r");
    EXPECT_TRUE(s.expect("after\r\n")) << s.context();
    EXPECT_TRUE(s.expect("$ ")) << s.context();
    vxpty::expect_status(s, 0);
}

INSTANTIATE_TEST_SUITE_P(Paste, UnparsedHereDocuments,
                         testing::Values("cat << 'EOF", "cat << EOF | |"));

} // namespace
