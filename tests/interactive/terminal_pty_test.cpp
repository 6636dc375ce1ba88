// The line view at a terminal: other shells' habits held at the first Enter, the caret under a
// syntax error, colours only where they are wanted, the suggestion from history.
#include "pty_session.h"

#include "lineview.h"

#include <sys/stat.h>

namespace {

using vxpty::Session;

void start(Session &s, const std::string &term, const std::vector<std::string> &env = {}) {
    ASSERT_TRUE(s.start(term, false, env)) << "cannot start " << VX_SHELL_BIN;
    ASSERT_TRUE(s.expect("$ ")) << "no prompt; screen:\n" << s.all();
}

// Whether the terminal was sent a colour: an SGR sequence with a foreground or background
// colour among its parameters (bold, dim and underline are no colours).
bool has_colour(const std::string &screen) {
    for (size_t i = screen.find("\x1b["); i != std::string::npos; i = screen.find("\x1b[", i + 1)) {
        size_t j = i + 2;
        std::vector<int> params(1, 0);
        for (; j < screen.size() &&
               (isdigit(static_cast<unsigned char>(screen[j])) || screen[j] == ';');
             ++j) {
            if (screen[j] == ';')
                params.push_back(0);
            else
                params.back() = params.back() * 10 + (screen[j] - '0');
        }
        if (j >= screen.size() || screen[j] != 'm')
            continue;
        for (int p : params)
            if ((p >= 30 && p <= 37) || (p >= 40 && p <= 47) || (p >= 90 && p <= 97) ||
                (p >= 100 && p <= 107))
                return true;
    }
    return false;
}

struct HabitCase {
    const char *name;
    const char *line; // typed, then Enter twice
    const char *hint; // the construct as the hint names it, in its quotes
    const char *ran;  // what the line shows once it runs (empty: see file)
    const char *file; // a file the line makes when it runs
};

class Habits : public testing::TestWithParam<HabitCase> {};

// The first Enter writes the hint and gives the same line back without running it; the
// second runs it as written.
TEST_P(Habits, HeldOnceWithAHintThenRunAsWritten) {
    const HabitCase &c = GetParam();
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s, "dumb"));
    s.type(std::string(c.line) + "\r");
    const std::string hint = std::string("\nvandrilox: hint: ") + c.hint + " ";
    ASSERT_TRUE(s.expect(hint)) << s.context();
    ASSERT_TRUE(s.expect(std::string("\n$ ") + c.line)) << "the line is not given back; screen:\n"
                                                        << s.context();
    std::string before = s.rest();
    EXPECT_EQ(before.find('\n'), std::string::npos) << "the line is not given back alone:\n"
                                                    << s.all();
    if (c.ran[0] != '\0') {
        EXPECT_EQ(s.screen().find(c.ran), std::string::npos) << "ran at once:\n" << s.all();
    }
    if (c.file[0] != '\0') {
        struct stat st;
        EXPECT_NE(lstat((s.dir() + "/" + c.file).c_str(), &st), 0) << "ran at once";
    }
    s.type("\r");
    if (c.ran[0] != '\0') {
        EXPECT_TRUE(s.expect(c.ran)) << "the second Enter did not run it; screen:\n" << s.context();
    }
    EXPECT_TRUE(s.expect("$ ")) << s.context();
    if (c.file[0] != '\0') {
        struct stat st;
        EXPECT_EQ(lstat((s.dir() + "/" + c.file).c_str(), &st), 0)
            << "the second Enter did not run it; screen:\n"
            << s.all();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, Habits,
    testing::Values(HabitCase{"Semicolon", "echo ru\"n\"1; echo b", "`;`", "run1; echo b\r\n", ""},
                    HabitCase{"DescriptorBeforeARedirection", "echo ru\"n\"2 2</dev/null", "`2<`",
                              "run2 2\r\n", ""},
                    HabitCase{"DescriptorDuplication", "echo ru\"n\"3 2>&1", "`2>&1`", "", "&"},
                    HabitCase{"DescriptorOne", "echo ru\"n\"3 1>out", "`1>`", "", "out"},
                    HabitCase{"TrailingAmpersand", "echo ru\"n\"4 &", "`&`", "run4 &\r\n", ""},
                    HabitCase{"Comment", "echo ru\"n\"5 # note", "`#`", "run5 # note\r\n", ""},
                    HabitCase{"Braces", "echo ru\"n\"6 ${HOME}", "`${`", "run6 ${HOME}\r\n", ""},
                    HabitCase{"Tilde", "echo ru\"n\"7 ~", "`~`", "run7 ~\r\n", ""},
                    HabitCase{"AssignmentFirst", "X=ru\"n\"8 echo", "`X=ru\"n\"8`",
                              "X=run8: command not found", ""},
                    HabitCase{"CommandSubstitution", "echo $(echo ru\"n\"9)", "`$(`",
                              "syntax error near unexpected token `('", ""},
                    HabitCase{"Backquotes", "echo ru\"n\"10 `x`", "'`'", "run10 `x`\r\n", ""},
                    HabitCase{"Backslash", "echo ru\"n\"11 a\\ b", "`\\`", "run11 a\\ b\r\n", ""},
                    HabitCase{"Parameter", "echo ru\"n\"12 $1", "`$1`", "run12 $1\r\n", ""},
                    HabitCase{"BothOutputs", "echo ru\"n\"13 &> out", "`&>`", "", "out"}),
    [](const testing::TestParamInfo<HabitCase> &info) { return std::string(info.param.name); });

// Every construct of the table, through its own example line: the hint as the table and the
// line make it (the same text a script's refusal gives), then what the next keys do, then
// the line given back. Ctrl-C drops it.
TEST(Terminal, EveryConstructOfTheTableIsHeldWithItsHint) {
    for (size_t i = 0; i < static_cast<size_t>(lv_construct::none); i++) {
        const lv_construct_text &info = lv_construct_info(static_cast<lv_construct>(i));
        const std::string line = info.example;
        lv_out out = {nullptr, 0, 0, false};
        lv_push_hint(&out, line, lv_first_habit(line));
        ASSERT_FALSE(out.failed);
        const std::string hint(out.data, out.length);
        lv_out_release(&out);
        Session s;
        ASSERT_NO_FATAL_FAILURE(start(s, "dumb"));
        s.type(line + "\r");
        ASSERT_TRUE(s.expect("\r\nvandrilox: hint: " + hint + "\r\n")) << s.context();
        ASSERT_TRUE(s.expect("(Enter runs it as written, Ctrl-C drops it)\r\n")) << s.context();
        ASSERT_TRUE(s.expect("$ " + line)) << "the line is not given back; screen:\n"
                                           << s.context();
        s.type("\x03");
        EXPECT_TRUE(s.expect("$ ")) << s.context();
    }
}

// Quoted, these mean to other shells what they mean here: no hint, the line runs at once.
TEST(Terminal, QuotedConstructsRunAtTheFirstEnter) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s, "dumb"));
    s.type("echo 'a;b' \"~ # &\" '$(x)' do\"ne\"\r");
    EXPECT_TRUE(s.expect("a;b ~ # & $(x) done\r\n")) << s.context();
    EXPECT_EQ(s.screen().find("hint"), std::string::npos) << s.all();
}

// A line edited after its hint is a new line: its habit is held again.
TEST(Terminal, AnEditedLineIsHeldAgain) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s, "dumb"));
    s.type("echo ed\"it\" &\r");
    ASSERT_TRUE(s.expect("hint: `&`")) << s.context();
    ASSERT_TRUE(s.expect("$ echo ed\"it\" &")) << s.context();
    s.type(" x\r");
    ASSERT_TRUE(s.expect("hint: `&`")) << s.context();
    ASSERT_TRUE(s.expect("$ echo ed\"it\" & x")) << s.context();
    s.type("\r");
    EXPECT_TRUE(s.expect("edit & x\r\n")) << s.context();
}

struct CaretCase {
    const char *name;
    const char *line;
    const char *caret; // the line under the message, then the caret line
    const char *lc_all;
};

class Carets : public testing::TestWithParam<CaretCase> {};

TEST_P(Carets, CaretUnderTheOffendingToken) {
    const CaretCase &c = GetParam();
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s, "dumb", {std::string("LC_ALL=") + c.lc_all}));
    s.type(std::string(c.line) + "\r");
    ASSERT_TRUE(s.expect("vandrilox: ")) << s.context();
    ASSERT_TRUE(s.expect("'\r\n")) << "the message is not on its own line:\n" << s.context();
    EXPECT_TRUE(s.expect(c.caret)) << s.context();
    EXPECT_TRUE(s.expect("$ ")) << s.context();
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, Carets,
    testing::Values(
        CaretCase{"Parenthesis", "echo ( a", "  echo ( a\r\n       ^\r\n", "C"},
        CaretCase{"NewlineAfterTheLastCharacter", "echo a |", "  echo a |\r\n          ^\r\n", "C"},
        CaretCase{"FirstToken", "| ls", "  | ls\r\n  ^\r\n", "C"},
        CaretCase{"SecondOperator", "ls && && x", "  ls && && x\r\n        ^\r\n", "C"},
        CaretCase{"UnclosedQuote", "echo a 'bc", "  echo a 'bc\r\n         ^\r\n", "C"},
        CaretCase{"UnclosedDoubleQuote", "echo \"x y", "  echo \"x y\r\n       ^\r\n", "C"},
        // Each of these characters takes two cells on the screen.
        CaretCase{"WideCharacters", "echo \u65e5\u672c\u8a9e | | b",
                  "  echo \u65e5\u672c\u8a9e | | b\r\n                ^\r\n", "C.UTF-8"}),
    [](const testing::TestParamInfo<CaretCase> &info) { return std::string(info.param.name); });

struct ColourCase {
    const char *name;
    const char *term;
    std::vector<std::string> env;
    bool colour;
};

class Colours : public testing::TestWithParam<ColourCase> {};

TEST_P(Colours, ColourOnlyWhereWanted) {
    const ColourCase &c = GetParam();
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s, c.term, c.env));
    s.type("echo co\"lour\" $HOME | nosuchprogram > out");
    s.type("\x01\r"); // the line drawn once more with the cursor at its start
    ASSERT_TRUE(s.expect("nosuchprogram: command not found")) << s.context();
    EXPECT_TRUE(s.expect("$ ")) << s.context();
    EXPECT_EQ(has_colour(s.screen()), c.colour) << s.all();
}

INSTANTIATE_TEST_SUITE_P(Terminal, Colours,
                         testing::Values(ColourCase{"Xterm", "xterm", {}, true},
                                         ColourCase{"EmptyNoColour", "xterm", {"NO_COLOR="}, true},
                                         ColourCase{"NoColour", "xterm", {"NO_COLOR=1"}, false},
                                         ColourCase{"Dumb", "dumb", {}, false},
                                         // No colours in its terminfo description.
                                         ColourCase{"Vt100", "vt100", {}, false}),
                         [](const testing::TestParamInfo<ColourCase> &info) {
                             return std::string(info.param.name);
                         });

// The command word by what it names, drawn as it is typed.
TEST(Terminal, CommandWordsAreDrawnByWhatTheyName) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s, "xterm"));
    s.type("echo x | ls | nosuchprogram");
    EXPECT_TRUE(s.expect("\x1b[0;1;32mecho")) << "builtin; screen:\n" << s.context();
    EXPECT_TRUE(s.expect("\x1b[0;32mls")) << "found through PATH; screen:\n" << s.context();
    EXPECT_TRUE(s.expect("\x1b[0;31mnosuchprogram")) << "not found; screen:\n" << s.context();
}

void run_once(Session &s) {
    s.type("echo sugges\"tion\"\r");
    ASSERT_TRUE(s.expect("suggestion\r\n")) << s.context();
    ASSERT_TRUE(s.expect("$ ")) << s.context();
}

TEST(Terminal, SuggestionFromHistoryIsTakenByRightArrow) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s, "xterm", {"NO_COLOR=1"}));
    ASSERT_NO_FATAL_FAILURE(run_once(s));
    s.type("echo sug");
    ASSERT_TRUE(s.expect("\x1b[0;2mges\"tion\"")) << "no dimmed suggestion; screen:\n"
                                                  << s.context();
    s.type("\x1b[C\r");
    EXPECT_TRUE(s.expect("\rsuggestion\r\n")) << s.context();
    EXPECT_TRUE(s.expect("$ ")) << s.context();
}

TEST(Terminal, SuggestionIsNotTakenByEnterAndGoesWhenTheTextStopsMatching) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s, "xterm", {"NO_COLOR=1"}));
    ASSERT_NO_FATAL_FAILURE(run_once(s));
    s.type("echo sug");
    ASSERT_TRUE(s.expect("\x1b[0;2mges\"tion\"")) << s.context();
    s.type("x");
    ASSERT_TRUE(s.expect("x")) << s.context();
    EXPECT_EQ(s.rest().find("\x1b[0;2m"), std::string::npos) << "still suggested:\n" << s.context();
    s.type("\x7f\r"); // back to "echo sug", whose suggestion Enter leaves alone
    EXPECT_TRUE(s.expect("\rsug\r\n")) << s.context();
    EXPECT_TRUE(s.expect("$ ")) << s.context();
}

// The rows the terminal holds after output, scrollback included, and the first row of the
// screen among them: enough of a terminal for the shell's own drawing (printing characters,
// CR, LF, backspace, the cursor moves and the erasures); every other sequence changes nothing
// here. With a height, the screen holds that many rows: output past its last row scrolls it,
// and the cursor cannot move above its first. At each resize (of a screen without a height) the
// rows that wrapped into each other are wrapped again at the new width, the cursor moving
// with its character, as terminals that rewrap their rows do.
struct Shown {
    std::vector<std::string> rows;
    size_t top = 0;
    size_t row = 0; // the cursor
    size_t column = 0;
};

using Resizes = std::vector<Session::Resize>;

Shown screen_shown(const std::string &out, size_t columns = 80, size_t height = 0,
                   const Resizes &resizes = {}) {
    Shown shown;
    std::vector<std::string> &rows = shown.rows;
    std::vector<bool> wrapped(1, false); // the row goes on in the next one
    rows.resize(1);
    size_t r = 0;
    size_t c = 0;
    size_t next_resize = 0;
    const auto at = [&](size_t row) -> std::string & {
        if (row >= rows.size()) {
            rows.resize(row + 1);
            wrapped.resize(row + 1, false);
        }
        return rows[row];
    };
    const auto rewrap = [&](size_t width) {
        std::vector<std::string> lines;
        size_t cursor_line = 0;
        size_t cursor_offset = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i == 0 || !wrapped[i - 1])
                lines.emplace_back();
            if (i == r) {
                cursor_line = lines.size() - 1;
                cursor_offset = lines.back().size() + c;
            }
            std::string row = rows[i];
            if (wrapped[i])
                row.resize(columns, ' ');
            lines.back() += row;
        }
        rows.clear();
        wrapped.clear();
        for (size_t l = 0; l < lines.size(); ++l) {
            const std::string &line = lines[l];
            const size_t first = rows.size();
            for (size_t k = 0; k == 0 || k < line.size(); k += width) {
                rows.push_back(line.substr(k, width));
                wrapped.push_back(k + width < line.size());
            }
            if (l == cursor_line) {
                r = first + cursor_offset / width;
                c = cursor_offset % width;
                at(r);
            }
        }
        columns = width;
    };
    const auto down = [&](size_t n) {
        r += n;
        if (height > 0 && r >= shown.top + height)
            shown.top = r - height + 1;
    };
    for (size_t i = 0; i < out.size(); ++i) {
        while (next_resize < resizes.size() && resizes[next_resize].at <= i)
            rewrap(resizes[next_resize++].columns);
        const unsigned char ch = static_cast<unsigned char>(out[i]);
        if (ch == '\r') {
            c = 0;
        } else if (ch == '\n') {
            down(1);
        } else if (ch == '\b') {
            c = c > 0 ? c - 1 : 0;
        } else if (ch == 0x1b && i + 1 < out.size() && out[i + 1] == '[') {
            size_t j = i + 2;
            while (j < out.size() && (out[j] == '?' || out[j] == ';' || isdigit(out[j])))
                ++j;
            if (j >= out.size())
                break;
            const std::string params = out.substr(i + 2, j - i - 2);
            const size_t n = params.empty() || !isdigit(params[0]) ? 1 : std::stoul(params);
            switch (out[j]) {
            case 'A':
                r = r >= shown.top + n ? r - n : shown.top;
                break;
            case 'B':
                r += n;
                if (height > 0 && r >= shown.top + height)
                    r = shown.top + height - 1;
                break;
            case 'C':
                c = std::min(c + n, columns - 1);
                break;
            case 'D':
                c = c >= n ? c - n : 0;
                break;
            case 'J': // from the cursor to the end of the screen
                if (params.empty()) {
                    at(r).resize(std::min(at(r).size(), c));
                    rows.resize(r + 1);
                    wrapped.resize(r + 1);
                    wrapped[r] = false;
                }
                break;
            case 'K':
                if (params.empty()) {
                    at(r).resize(std::min(at(r).size(), c));
                    wrapped[r] = false;
                }
                break;
            default:
                break;
            }
            i = j;
        } else if (ch == 0x1b) {
            ++i; // a two-character sequence (keypad modes)
        } else if (ch >= 0x20 && ch != 0x7f) {
            if (c >= columns) {
                at(r);
                wrapped[r] = true;
                down(1);
                c = 0;
            }
            std::string &row = at(r);
            if (row.size() <= c)
                row.resize(c + 1, ' ');
            row[c++] = static_cast<char>(ch);
        }
    }
    while (next_resize < resizes.size())
        rewrap(resizes[next_resize++].columns);
    rows.resize(std::max(rows.size(), r + 1));
    for (std::string &row : rows)
        row.erase(row.find_last_not_of(' ') + 1);
    shown.row = r;
    shown.column = c;
    return shown;
}

std::vector<std::string> rows_shown(const std::string &out, size_t columns = 80) {
    return screen_shown(out, columns).rows;
}

std::string joined(const std::vector<std::string> &rows) {
    std::string all;
    for (const std::string &row : rows)
        all += row + "\n";
    return all;
}

// Ctrl-C drops the line and its suggestion together: no dimmed rest stays behind on the
// screen or in the scrollback, on the line's row or on the rows a long suggestion wraps onto.
class InterruptedSuggestion : public testing::TestWithParam<size_t> {};

TEST_P(InterruptedSuggestion, GoesWithTheLine) {
    const std::string words = "echo " + std::string(GetParam(), 'a') + "sug";
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s, "xterm", {"NO_COLOR=1"}));
    s.type(words + "ges\"tion\"\r");
    ASSERT_TRUE(s.expect("gestion\r\n")) << s.context();
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    s.type(words);
    ASSERT_TRUE(s.expect("\x1b[0;2mges\"tion\"")) << s.context();
    s.type("\x03");
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    (void)s.rest(); // the screen once the shell is quiet
    std::vector<std::string> rows = rows_shown(s.screen());
    std::string shown;
    for (std::string &row : rows) {
        row.erase(row.find_last_not_of(' ') + 1);
        shown += row + "\n";
    }
    // The dropped line as typed (with the interrupt's echo, which may cross the margin), and
    // the new prompt on a row clear of anything else.
    size_t first = rows.size() - 1;
    while (first > 0 && rows[first].rfind("$ echo", 0) != 0)
        --first;
    std::string dropped;
    for (size_t i = first; i + 1 < rows.size(); ++i)
        dropped += rows[i];
    EXPECT_TRUE(dropped == "$ " + words || dropped == "$ " + words + "^C")
        << "the suggestion stayed:\n"
        << shown;
    EXPECT_EQ(rows.back(), "$") << shown;
}

// The suggestion on the line's row, one that wraps past the margin (80 columns), and the
// interrupt's echo ending at the margin and crossing it.
INSTANTIATE_TEST_SUITE_P(Terminal, InterruptedSuggestion, testing::Values(0, 66, 68, 69));

TEST(Terminal, AltFTakesTheSuggestionsNextWord) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s, "xterm", {"NO_COLOR=1"}));
    s.type("echo o\"ne\" two\r");
    ASSERT_TRUE(s.expect("one two\r\n")) << s.context();
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    s.type("ec");
    ASSERT_TRUE(s.expect("\x1b[0;2mho o\"ne\" two")) << s.context();
    s.type("\x1b"
           "f\x1b"
           "f\r");
    EXPECT_TRUE(s.expect("\rone\r\n")) << s.context();
}

// Output that does not end its row stays on the screen: the prompt starts on the next row,
// after a mark, and typing draws the line there.
struct UnendedRowCase {
    const char *name;
    const char *run;   // typed, with its Enter
    const char *child; // a program to wait for before the next keys ("": none)
    const char *then;  // typed while it runs
    const char *row;   // the row the output leaves, with the mark
};

class UnendedRows : public testing::TestWithParam<UnendedRowCase> {};

TEST_P(UnendedRows, StayOnTheScreenAboveThePrompt) {
    const UnendedRowCase &c = GetParam();
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s, "xterm", {"NO_COLOR=1"}));
    s.type(c.run);
    if (c.child[0] != '\0') {
        ASSERT_GT(s.wait_for_child(c.child), 0) << s.context();
        s.type(c.then);
    }
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    s.type("echo x");
    ASSERT_TRUE(s.expect("x")) << s.context();
    (void)s.rest();
    const std::vector<std::string> rows = rows_shown(s.screen());
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows.back(), "$ echo x") << joined(rows);
    EXPECT_EQ(rows[rows.size() - 2], c.row) << joined(rows);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, UnendedRows,
    testing::Values(
        UnendedRowCase{"OutputWithoutANewline", "printf TOKEN-abc123\r", "", "", "TOKEN-abc123%"},
        // The terminal echoes the stop character, which stops nothing here.
        UnendedRowCase{"StopEchoedWhileAProgramRuns", "/bin/sleep 1\r", "sleep", "\x1a", "^Z%"}),
    [](const testing::TestParamInfo<UnendedRowCase> &info) {
        return std::string(info.param.name);
    });

// A suggestion that would not fit on the screen stops before its last cell, with a mark, so
// that the cursor can still go back up to the line; typing on then draws the line in place.
TEST(Terminal, ASuggestionLongerThanTheScreenIsCut) {
    constexpr size_t columns = 80;
    constexpr size_t height = 24;
    const std::string long_word(3000, 'a');
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s, "xterm", {"NO_COLOR=1"}));
    s.type("echo " + long_word + "\r");
    ASSERT_TRUE(s.expect(long_word + "\r\n")) << "no output";
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    s.type("echo a");
    ASSERT_TRUE(s.expect("\x1b[0;2m")) << "no suggestion";
    (void)s.rest();
    Shown shown = screen_shown(s.screen(), columns, height);
    ASSERT_GE(shown.rows.size(), shown.top + 1);
    EXPECT_EQ(shown.rows[shown.top].rfind("$ echo a", 0), 0u)
        << "the prompt's row left the screen:\n"
        << joined(shown.rows);
    EXPECT_EQ(shown.rows.size() - shown.top, height) << joined(shown.rows);
    EXPECT_EQ(shown.rows.back(), std::string(columns - 2, 'a') + ">") << joined(shown.rows);
    s.type("X");
    ASSERT_TRUE(s.expect("X")) << s.context();
    (void)s.rest();
    shown = screen_shown(s.screen(), columns, height);
    EXPECT_EQ(shown.rows.back(), "$ echo aX") << joined(shown.rows);
}

// A suggestion is dimmed, so a terminal without dim text shows none.
TEST(Terminal, NoSuggestionWhereTheTerminalHasNoDim) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s, "vt100", {"NO_COLOR=1"}));
    ASSERT_NO_FATAL_FAILURE(run_once(s));
    s.type("echo sug");
    ASSERT_TRUE(s.expect("sug")) << s.context();
    EXPECT_EQ(s.rest().find("ges"), std::string::npos) << s.context();
    s.type("\x1b[C\r"); // Right has nothing to take: the line runs as typed
    EXPECT_TRUE(s.expect("\rsug\r\n")) << s.context();
}

// The same line after an interrupt is a new line: its habit is held again.
TEST(Terminal, AnInterruptDropsTheHeldLine) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s, "dumb"));
    s.type("echo a\"b\"; ls\r");
    ASSERT_TRUE(s.expect("hint: `;`")) << s.context();
    ASSERT_TRUE(s.expect("$ echo a\"b\"; ls")) << s.context();
    s.type("\x03");
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    s.type("echo a\"b\"; ls\r");
    EXPECT_TRUE(s.expect("hint: `;`")) << "not held again:\n" << s.context();
    ASSERT_TRUE(s.expect("$ echo a\"b\"; ls")) << s.context();
    EXPECT_EQ(s.rest().find("ab; ls"), std::string::npos) << "ran:\n" << s.context();
    s.type("\r");
    EXPECT_TRUE(s.expect("ab; ls\r\n")) << s.context();
}

// After Ctrl-C, Up starts again from the newest line, as when a line is entered.
TEST(Terminal, AnInterruptGoesBackToTheNewestHistoryLine) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s, "dumb"));
    for (const char *line : {"echo fi\"rst\"\r", "echo sec\"ond\"\r", "echo th\"ird\"\r"}) {
        s.type(line);
        ASSERT_TRUE(s.expect("\r\n$ ")) << s.context();
    }
    s.type("\x1b[A\x1b[A\x1b[A");
    ASSERT_TRUE(s.expect("fi\"rst\"")) << s.context();
    s.type("\x03");
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    s.type("\x1b[A\r");
    EXPECT_TRUE(s.expect("third\r\n")) << s.context();
    s.type("\x1b[A\x1b[A\x1b[B\r"); // and Down comes back to it
    EXPECT_TRUE(s.expect("third\r\n")) << s.context();
}

// What a command word names is asked again after Ctrl-C: a program installed meanwhile shows.
TEST(Terminal, AProgramInstalledMeanwhileIsFoundAfterAnInterrupt) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s, "xterm"));
    const std::string bin = s.dir() + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    s.type("export PATH=" + bin + ":/usr/bin:/bin\r");
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    s.type("vxnewprog");
    ASSERT_TRUE(s.expect("\x1b[0;31mvxnewprog")) << "not drawn as missing:\n" << s.context();
    const std::string prog = bin + "/vxnewprog";
    {
        std::ofstream f(prog);
        f << "#!/bin/sh\n";
    }
    ASSERT_EQ(chmod(prog.c_str(), 0755), 0);
    s.type("\x03");
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    s.type("vxnewprog");
    EXPECT_TRUE(s.expect("\x1b[0;32mvxnewprog")) << "not drawn as found:\n" << s.context();
}

// The control lines work: they are drawn as builtins are.
class ControlLines : public testing::TestWithParam<const char *> {};

TEST_P(ControlLines, AreDrawnAsBuiltins) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s, "xterm"));
    s.type(GetParam());
    EXPECT_TRUE(s.expect(std::string("\x1b[0;1;32m") + GetParam())) << s.context();
    s.type(" x"); // no longer the control line: a command that is not found
    EXPECT_TRUE(s.expect("\x1b[0;31m" + std::string(GetParam()))) << s.context();
}

INSTANTIATE_TEST_SUITE_P(Terminal, ControlLines, testing::Values(".debug", ".exec"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param + 1);
                         });

TEST(Terminal, UnsettingTermDropsColour) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s, "xterm"));
    s.type("unset TERM\r");
    ASSERT_TRUE(s.expect("\r\n")) << s.context();
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    const size_t from = s.screen().size();
    s.type("echo co\"lour\" | nosuchprogram");
    s.type("\x01\r");
    ASSERT_TRUE(s.expect("nosuchprogram: command not found")) << s.context();
    EXPECT_FALSE(has_colour(s.screen().substr(from))) << s.all();
}

// After `exec > file` the prompt and the line typed stay on the terminal; the file gets only
// what the commands write.
TEST(Terminal, TheLineEditorKeepsToTheTerminalAfterExecRedirectsOutput) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s, "xterm", {"NO_COLOR=1"}));
    s.type("exec > out.log\r");
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    s.type("echo vis\"ible\"\r");
    EXPECT_TRUE(s.expect("echo vis\"ible\"\r\n")) << "the line is not shown:\n" << s.context();
    EXPECT_TRUE(s.expect("$ ")) << "no prompt after it:\n" << s.context();
    s.type("\x04");
    ASSERT_NE(s.wait_exit(), -1);
    EXPECT_EQ(vxpty::slurp(s.dir() + "/out.log"), "visible\n");
}

// A line that wraps, on a terminal that wraps its rows again when it narrows: the line is drawn
// again from its first row, none of its old rows left behind.
TEST(Terminal, AWrappedLineIsDrawnOnceAfterTheTerminalNarrows) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(start(s, "xterm", {"NO_COLOR=1"}));
    s.type("echo h\"i\"\r");
    ASSERT_TRUE(s.expect("hi\r\n")) << s.context();
    ASSERT_TRUE(s.expect("$ ")) << s.context();
    std::string line = "echo";
    for (int i = 10; i < 40; ++i)
        line += " w" + std::to_string(i); // 124 characters: two rows of 80, three of 50
    s.type(line);
    ASSERT_TRUE(s.expect("w39")) << s.context();
    s.answer_cursor_queries([&s](const std::string &shown) {
        const Shown now = screen_shown(shown, 80, 0, s.resizes());
        return "\x1b[" + std::to_string(now.row + 1) + ";" + std::to_string(now.column + 1) + "R";
    });
    s.resize(24, 50);
    s.type("x");
    ASSERT_TRUE(s.expect("x")) << s.context();
    (void)s.rest();
    const Shown shown = screen_shown(s.screen(), 80, 0, s.resizes());
    std::vector<std::string> want = {"hi"};
    const std::string drawn = "$ " + line + "x";
    for (size_t k = 0; k < drawn.size(); k += 50)
        want.push_back(drawn.substr(k, 50));
    ASSERT_GE(shown.rows.size(), want.size());
    const std::vector<std::string> last(shown.rows.end() - static_cast<long>(want.size()),
                                        shown.rows.end());
    EXPECT_EQ(last, want) << joined(shown.rows);
}

} // namespace
