// The line view: the kind of each character of a line, the habits found in it, the column a
// syntax error points at, its tokens against the tokenizer's, and the redraw's cursor moves.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "lineview.h"
#include "vx_line_arena.h"
#include "wordlist.h"
#include "wordsplit.h"

namespace {

// One letter a kind, so that a line's classification reads under the line itself.
char letter(lv_kind k) {
    switch (k) {
    case lv_kind::plain:
        return '.';
    case lv_kind::builtin:
        return 'B';
    case lv_kind::found:
        return 'F';
    case lv_kind::missing:
        return 'M';
    case lv_kind::op:
        return 'o';
    case lv_kind::redirect:
        return 'r';
    case lv_kind::target:
        return 't';
    case lv_kind::quoted:
        return 'q';
    case lv_kind::expansion:
        return 'e';
    case lv_kind::unclosed:
        return 'u';
    case lv_kind::habit:
        return 'h';
    }
    return '?';
}

lv_command resolve(std::string_view word, void *) {
    if (word == "echo" || word == "cd")
        return lv_command::builtin;
    if (word == "ls" || word == "/bin/cat")
        return lv_command::found;
    return lv_command::missing;
}

std::string classify(const std::string &line) {
    std::string kinds_text;
    lv_kind kinds[512];
    lv_classify(line, kinds, resolve, nullptr);
    for (size_t i = 0; i < line.size(); i++)
        kinds_text += line[i] == ' ' && kinds[i] == lv_kind::plain ? ' ' : letter(kinds[i]);
    return kinds_text;
}

struct KindCase {
    const char *line;
    const char *kinds;
};

TEST(LineView, EveryCharacterGetsTheKindOfWhatTheGrammarMakesOfIt) {
    const KindCase cases[] = {
        {"echo hi", "BBBB .."},
        {"ls -l | nope x", "FF .. o MMMM ."},
        {"/bin/cat < in >> out", "FFFFFFFF r tt rr ttt"},
        {"> out ls", "r ttt FF"},
        {"echo 'a b' \"x$HOME\" $?", "BBBB qqqqq qqeeeeeq ee"},
        {"echo $ $1 a$B_2c", "BBBB . .. .eeeee"},
        {"(ls) && echo || ls", "oFFo oo BBBB oo FF"},
        {"\"ls\" x", "qqqq ."},
        {"echo 'open", "BBBB uuuuu"},
        {"echo a\"b c", "BBBB .uuuu"},
        // The habits over whatever else their characters are.
        {"echo a;b", "BBBB .h."},
        {"echo 'a;b' \"#x\" '~'", "BBBB qqqqq qqqq qqq"},
        {"ls 2>/dev/null", "FF hhttttttttt"},
        {"ls 2>&1 x", "FF hhhh ."},
        {"ls 2 > x", "FF . r t"},
        {"ls &", "FF h"},
        {"echo #note and", "BBBB hhhhh ..."},
        {"cd ~/x", "BB h.."},
        {"A=1 ls", "hhh .."},
        {"echo A=1", "BBBB ..."},
        {"echo ${HOME} \"${X}\"", "BBBB hh..... qhhqqq"},
        {"echo $(ls) `ls` \"`x`\"", "BBBB hhFFo hMMh qhqhq"},
        {"echo '$(x) `y`'", "BBBB qqqqqqqqqq"},
    };
    for (const KindCase &c : cases)
        EXPECT_EQ(classify(c.line), c.kinds) << "line: " << c.line;
}

struct HabitCase {
    const char *line;
    lv_construct construct;
    size_t offset;
    size_t length;
};

TEST(LineView, TheFirstHabitOfALineIsFoundWithItsPlace) {
    const HabitCase cases[] = {
        {"rm -rf build; make", lv_construct::semicolon, 12, 1},
        {"ls /nope 2>/dev/null", lv_construct::descriptor, 9, 2},
        {"cmd 2>&1 | wc -l", lv_construct::descriptor, 4, 4},
        {"echo x 1>out", lv_construct::descriptor, 7, 2},
        {"echo x 2>>log", lv_construct::descriptor, 7, 3},
        {"sleep 1 &", lv_construct::ampersand, 8, 1},
        {"a & b", lv_construct::ampersand, 2, 1},
        {"echo err >&2", lv_construct::descriptor, 9, 3},
        {"echo x >& y", lv_construct::descriptor, 7, 2},
        {"echo hi # note", lv_construct::comment, 8, 1},
        {"echo ${HOME}", lv_construct::brace, 5, 2},
        {"cd ~", lv_construct::tilde, 3, 1},
        {"FOO=bar make", lv_construct::assignment, 0, 7},
        {"ls | X=1 env", lv_construct::assignment, 5, 3},
        {"echo $(date)", lv_construct::substitution, 5, 2},
        {"echo \"$(date)\"", lv_construct::substitution, 6, 2},
        {"echo `date`", lv_construct::backquote, 5, 1},
        {"echo hi; ls &", lv_construct::semicolon, 7, 1},
        // None: quoted, in the middle of a word, or not where it would mean something else.
        {"echo 'a;b' '2>' '&' '#' '~' '${x}' '$(x)' '`'", lv_construct::none, 0, 0},
        {"echo \"a;b ~ # &\"", lv_construct::none, 0, 0},
        {"echo a#b a~b 2 > x", lv_construct::none, 0, 0},
        {"export A=1 && echo $A", lv_construct::none, 0, 0},
        {"", lv_construct::none, 0, 0},
    };
    for (const HabitCase &c : cases) {
        const lv_habit h = lv_first_habit(c.line);
        EXPECT_EQ(h.construct, c.construct) << "line: " << c.line;
        if (c.construct != lv_construct::none) {
            EXPECT_EQ(h.offset, c.offset) << "line: " << c.line;
            EXPECT_EQ(h.length, c.length) << "line: " << c.line;
            EXPECT_STRNE(lv_construct_info(h.construct).hint, "") << "line: " << c.line;
        }
    }
}

// Each hint is one line of an 80-column terminal, as the shell writes it (a descriptor is
// named as written: `2>&1` is the long one people type).
TEST(LineView, EveryHintFitsOneLine) {
    for (size_t i = 0; i < static_cast<size_t>(lv_construct::none); i++) {
        const lv_construct c = static_cast<lv_construct>(i);
        const lv_construct_text &info = lv_construct_info(c);
        const std::string name = c == lv_construct::descriptor ? "2>&1" : info.name;
        const std::string line = "vandrilox: hint: `" + name + "` " + info.hint;
        EXPECT_LE(line.size(), 80u) << line;
    }
}

TEST(LineView, SyntaxErrorColumnIsTheOffendingTokenOrTheEnd) {
    struct {
        const char *line;
        size_t tokens_left;
        size_t column;
    } cases[] = {
        {"echo ( a", 2, 5},   // `(' and what follows it are left
        {"echo a |", 0, 8},   // newline: after the last character
        {"| ls", 2, 0},       // the first token
        {"ls && && x", 2, 6}, // the second `&&'
        {"echo 'abc", 0, 5},  // an unclosed quote: its opening quote
        {"echo a\"b c", 0, 6},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lv_error_column(c.line, c.tokens_left), c.column) << "line: " << c.line;
}

// The caret finds the offending token by counting tokens: the count must be the tokenizer's.
TEST(LineView, TokensAreTheTokenizersOwn) {
    const char *lines[] = {
        "echo a",
        "  a  b\t c ",
        "a|b||c&&d&e",
        "x<<y>>z<w>v",
        "((a))",
        "a\"b c\"d 'e f'g",
        "$A$B \"$C\" '$D'",
        "a & b",
        "echo 2>&1",
        "",
        "   ",
    };
    const auto tokenizer_count = [](const std::string &line) {
        t_wordlist *tokens = vandrilox_wordsplit(line.c_str());
        size_t n = 0;
        for (t_wordlist *t = tokens; t != nullptr; t = t->next)
            n++;
        wordlist_destroy(tokens);
        vx_line_reset();
        return n;
    };
    for (const char *line : lines)
        EXPECT_EQ(lv_token_count(line), tokenizer_count(line)) << "line: " << line;
    // Every byte between two words and doubled at the end: the view's character classes are
    // the tokenizer's (a quote alone would be left open, which the lines above cover).
    for (int c = 1; c < 256; c++) {
        if (c == '"' || c == '\'')
            continue;
        const std::string one(1, static_cast<char>(c));
        const std::string line = "a" + one + "b " + one + one;
        EXPECT_EQ(lv_token_count(line), tokenizer_count(line)) << "byte " << c;
    }
}

std::string compose(std::string_view line, size_t point, size_t columns,
                    std::string_view suggestion) {
    lv_out out = {nullptr, 0, 0, false};
    const lv_frame f = {line,  point, 2,       columns, suggestion,
                        false, false, nullptr, nullptr, nullptr};
    EXPECT_TRUE(lv_compose(&out, f));
    std::string s(out.data, out.length);
    lv_out_release(&out);
    return s;
}

// From the cursor back to where the line starts, and from the end of what is drawn back to the
// cursor, across rows; text that ends at the margin is pushed to the next row.
TEST(LineView, RedrawMovesTheCursorBackWhereReadlineLeftIt) {
    EXPECT_EQ(compose("ls", 2, 80, ""), "\r\x1b[2C\x1b[Jls\r\x1b[4C");
    EXPECT_EQ(compose("echo 123456", 11, 10, "78"), // ends at cell 15: row 1
              "\r\x1b[1A\x1b[2C\x1b[Jecho 123456\x1b[0;2m78\x1b[0m\r\x1b[3C");
    EXPECT_EQ(
        compose("echo 123", 0, 10, ""), // the cursor on the prompt's row, the end at the margin
        "\r\x1b[2C\x1b[Jecho 123 \r\x1b[1A\x1b[2C");
    lv_out out = {nullptr, 0, 0, false};
    const lv_frame control = {"a\tb", 3, 2, 80, "", false, false, nullptr, nullptr, nullptr};
    EXPECT_FALSE(lv_compose(&out, control)) << "a tab's place is Readline's to decide";
    lv_out_release(&out);
}

} // namespace
