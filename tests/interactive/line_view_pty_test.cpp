// The line view as typing meets it: nothing but the typed bytes on a dumb terminal, and the
// suggestion from the newest history line that begins with what was typed.
#include "pty_session.h"

namespace {

using vxpty::Session;

// Runs line at the prompt and waits for its output and the next prompt.
void run(Session &s, const std::string &line, const std::string &output) {
    s.type(line + "\r");
    ASSERT_TRUE(s.expect(output + "\r\n")) << s.context();
    ASSERT_TRUE(s.expect("$ ")) << s.context();
}

// At TERM=dumb the terminal gets back the typed bytes alone: no redraw, no colour and no
// suggestion, though a history line begins with what was typed (and colour is not refused).
TEST(LineView, ADumbTerminalGetsTheTypedBytesAlone) {
    Session s;
    ASSERT_TRUE(s.start("dumb")) << "cannot start " << VX_SHELL_BIN;
    ASSERT_TRUE(s.expect("$ ")) << s.all();
    ASSERT_NO_FATAL_FAILURE(run(s, "echo sugges\"ted\"", "suggested"));
    s.type("ec");
    ASSERT_TRUE(s.expect("ec")) << s.context();
    EXPECT_EQ(s.rest(), "") << "more than the typed bytes:\n" << s.all();
    s.type("ho pl\"ain\"");
    ASSERT_TRUE(s.expect("ho pl\"ain\"")) << s.context();
    EXPECT_EQ(s.rest(), "") << "more than the typed bytes:\n" << s.all();
    s.type("\r");
    EXPECT_TRUE(s.expect("plain\r\n")) << s.context();
    EXPECT_EQ(s.screen().find('\x1b'), std::string::npos) << s.all();
}

struct NewestCase {
    const char *name;
    const char *typed;
    const char *rest;   // what is suggested after the typed text
    const char *output; // of the line once the suggestion is taken
};

class NewestSuggestion : public testing::TestWithParam<NewestCase> {};

// With the history echo a"a", echo b"b": the suggestion, and the Right arrow, give the newest
// line with the typed beginning.
TEST_P(NewestSuggestion, IsTheLatestLineWithThatBeginning) {
    const NewestCase &c = GetParam();
    Session s;
    ASSERT_TRUE(s.start("xterm", false, {"NO_COLOR=1"})) << "cannot start " << VX_SHELL_BIN;
    ASSERT_TRUE(s.expect("$ ")) << s.all();
    ASSERT_NO_FATAL_FAILURE(run(s, "echo a\"a\"", "aa"));
    ASSERT_NO_FATAL_FAILURE(run(s, "echo b\"b\"", "bb"));
    s.type(c.typed);
    EXPECT_TRUE(s.expect(c.rest)) << "not suggested: " << c.rest << "; screen:\n" << s.context();
    s.type("\x1b[C\r");
    EXPECT_TRUE(s.expect(std::string(c.output) + "\r\n")) << s.context();
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, NewestSuggestion,
    testing::Values(NewestCase{"BothMatch", "echo ", "b\"b\"", "bb"},
                    NewestCase{"OnlyTheOlderMatches", "echo a", "\"a\"", "aa"}),
    [](const testing::TestParamInfo<NewestCase> &info) { return std::string(info.param.name); });

} // namespace
