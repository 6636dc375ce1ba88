// The line view: the kind of each character of a line, the habits found in it, its tokens
// against the tokenizer's, and the redraw's cursor moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <clocale>

#include "lineview.h"
#include "lineview_testing.h"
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
        {"echo $ $1 a$B_2c", "BBBB . hh .eeeee"},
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
        {"ls a\\ b \"\\$x\"", "FF .h . qheeq"},
        {"ls src/*.c *.[ch] x", "FF hhhhhhh ..hhhh ."},
        {"! ls x |& ls", "h .. . hh .."},
        {"env X=1 ls", "hhh ... .."},
    };
    for (const KindCase &c : cases)
        EXPECT_EQ(classify(c.line), c.kinds) << "line: " << c.line;
}

// The view reads a line as far as it is given, not to a terminator: a prefix of a longer text
// is the line it is (each in a block of its very size, so an over-read is reported under the
// sanitizer), and a NUL ends the line as it ends the text the tokenizer gets.
TEST(LineView, ALineIsReadToItsEndOrItsFirstNul) {
    const struct {
        std::string_view text;
        size_t given;
        const char *kinds;
        lv_construct first;
    } cases[] = {
        {"echo 'ab' x", 8, "BBBB uuu", lv_construct::none},
        {"echo ab; x", 7, "BBBB ..", lv_construct::none},
        {"echo ab; x", 8, "BBBB ..h", lv_construct::semicolon},
        {"ls 2>&1", 4, "FF .", lv_construct::none},
        {"ls a|b", 5, "FF .o", lv_construct::none},
        {std::string_view("echo a\0; x", 10), 10, "BBBB ... .", lv_construct::none},
    };
    for (const auto &c : cases) {
        const std::vector<char> block(c.text.begin(), c.text.begin() + c.given);
        const std::string_view line(block.data(), block.size());
        std::vector<lv_kind> kinds(line.size());
        lv_classify(line, kinds.data(), resolve, nullptr);
        std::string text;
        for (size_t i = 0; i < line.size(); i++)
            text += line[i] == ' ' && kinds[i] == lv_kind::plain ? ' ' : letter(kinds[i]);
        EXPECT_EQ(text, c.kinds) << "line: " << std::string(line);
        EXPECT_EQ(lv_first_habit(line).construct, c.first) << "line: " << std::string(line);
    }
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
        {"cmd 2>&1 | wc -l", lv_construct::duplication, 4, 4},
        {"echo x 1>out", lv_construct::descriptor, 7, 2},
        {"echo x 2>>log", lv_construct::descriptor, 7, 3},
        {"sleep 1 &", lv_construct::ampersand, 8, 1},
        {"a & b", lv_construct::ampersand, 2, 1},
        {"echo err >&2", lv_construct::duplication, 9, 3},
        {"echo x >& y", lv_construct::duplication, 7, 2},
        {"echo hi # note", lv_construct::comment, 8, 1},
        {"echo ${HOME}", lv_construct::brace, 5, 2},
        {"cd ~", lv_construct::tilde, 3, 1},
        {"FOO=bar make", lv_construct::assignment, 0, 7},
        {"ls | X=1 env", lv_construct::assignment, 5, 3},
        {"echo $(date)", lv_construct::substitution, 5, 2},
        {"echo \"$(date)\"", lv_construct::substitution, 6, 2},
        {"echo `date`", lv_construct::backquote, 5, 1},
        {"echo hi; ls &", lv_construct::semicolon, 7, 1},
        {"echo hi &> out", lv_construct::both_outputs, 8, 2},
        {"echo hi &>> out", lv_construct::both_outputs, 8, 3},
        {"echo hi >| out", lv_construct::clobber, 8, 2},
        {"echo hi |& cat", lv_construct::pipe_both, 8, 2},
        {"rm my\\ file.txt", lv_construct::backslash, 5, 1},
        {"find . -name \\*.c", lv_construct::backslash, 13, 1},
        {"find . -exec rm {} \\;", lv_construct::backslash, 19, 1},
        {"echo \"a\\$b\"", lv_construct::backslash, 7, 1},
        {"echo \"a\\\"b\"", lv_construct::backslash, 7, 1},
        {"rm -f build/*.o", lv_construct::path_pattern, 6, 9},
        {"ls */", lv_construct::path_pattern, 3, 2},
        {"ls \"src\"/?.c", lv_construct::path_pattern, 3, 9},
        {"ls src/[ab].c", lv_construct::path_pattern, 3, 10},
        {"rm *.[oa]", lv_construct::bracket, 5, 4},
        {"tr [a-z] x", lv_construct::bracket, 3, 5},
        {"export PATH=$PATH:~/bin", lv_construct::tilde, 18, 1},
        {"export PREFIX=~/.local", lv_construct::tilde, 14, 1},
        {"PATH=$PATH:~/bin make", lv_construct::assignment, 0, 16},
        {"grep x $1", lv_construct::parameter, 7, 2},
        {"echo \"$@\" $#", lv_construct::parameter, 6, 2},
        {"kill $$ $! $- $*", lv_construct::parameter, 5, 2},
        {"! grep -q x f && echo no", lv_construct::negation, 0, 1},
        {"ls && ! false", lv_construct::negation, 6, 1},
        {"env FOO=1 make", lv_construct::env_arguments, 0, 3},
        {"env > out -i", lv_construct::env_arguments, 0, 3},
        {"ls | env -i ls", lv_construct::env_arguments, 5, 3},
        // Where a construct hangs on its neighbours.
        {"> out X=1 ls", lv_construct::assignment, 6, 3},
        {"ls && X=1 ls", lv_construct::assignment, 6, 3},
        {"echo hi |&& cat", lv_construct::pipe_both, 8, 2},
        {"ls '/a b'*", lv_construct::path_pattern, 3, 7},
        {"ls x&&&y", lv_construct::ampersand, 6, 1},
        {"e\"nv\" X=1 make", lv_construct::env_arguments, 0, 5},
        // None: quoted, in the middle of a word, or not where it would mean something else.
        {"echo 'a;b' '2>' '&' '#' '~' '${x}' '$(x)' '`'", lv_construct::none, 0, 0},
        {"echo \"a;b ~ # &\"", lv_construct::none, 0, 0},
        {"echo a#b a~b 2 > x", lv_construct::none, 0, 0},
        {"export A=1 && echo $A", lv_construct::none, 0, 0},
        // Read here as dash reads them: brace lists, `~` in a word that assigns nothing, a
        // backslash that double quotes keep, a lone `[`, patterns of this directory.
        {"mkdir -p p/{src,docs} f{1..3}", lv_construct::none, 0, 0},
        {"make PREFIX=~/x a:~/y", lv_construct::none, 0, 0},
        {"export A=x~ \"B=~\"", lv_construct::none, 0, 0},
        {"echo \"a\\b\" 'a\\$x' \"$?\" $? x!", lv_construct::none, 0, 0},
        {"[ -f a ] && echo *.c .* a[] a] '[x]'", lv_construct::none, 0, 0},
        {"echo '*/' \"src/*\" '$1' ok/!", lv_construct::none, 0, 0},
        {"env > out && echo env x && '\"'env x && envy x", lv_construct::none, 0, 0},
        {"echo ! x '!'", lv_construct::none, 0, 0},
        {"echo x2 > /dev/null && ls a=b | wc \"$HOME\" $? '(*)' < in", lv_construct::none, 0, 0},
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

// Each hint is one line of an 80-column terminal, as the terminal writes it and as a script's
// message, with the longest name it can show (the line's own text, up to `written`).
TEST(LineView, EveryHintFitsOneLine) {
    for (size_t i = 0; i < static_cast<size_t>(lv_construct::none); i++) {
        const lv_construct c = static_cast<lv_construct>(i);
        const lv_construct_text &info = lv_construct_info(c);
        const std::string longest = std::max(
            std::string(info.name), std::string(info.written, 'x'),
            [](const std::string &a, const std::string &b) { return a.size() < b.size(); });
        const lv_habit h = {c, 0, longest.size()};
        lv_out out = {nullptr, 0, 0, false};
        lv_push_hint(&out, longest, h);
        ASSERT_FALSE(out.failed);
        const std::string text(out.data, out.length);
        lv_out_release(&out);
        for (const std::string prefix : {"vandrilox: hint: ", "vandrilox: -c: line 1: "}) {
            EXPECT_LE((prefix + text).size(), 80u) << prefix << text;
        }
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    }
}

// The table drives the tests of every tier: each construct's example line holds it first.
TEST(LineView, EachConstructsExampleHoldsItFirst) {
    for (size_t i = 0; i < static_cast<size_t>(lv_construct::none); i++) {
        const lv_construct c = static_cast<lv_construct>(i);
        const lv_construct_text &info = lv_construct_info(c);
        EXPECT_EQ(info.construct, c);
        EXPECT_STRNE(info.hint, "");
        EXPECT_EQ(lv_first_habit(info.example).construct, c) << "example: " << info.example;
        // Quoted whole, the example is one ordinary word.
        EXPECT_EQ(lv_first_habit(std::string("'") + info.example + "'").construct,
                  lv_construct::none)
            << "example: " << info.example;
    }
}

// The integration cases of the constructs hold a refusal by every construct of the table, so
// that a construct added to the table comes with its case.
TEST(LineView, EveryConstructHasItsIntegrationCase) {
    std::ifstream in(std::string(VX_CASES_DIR) + "/constructs.cases");
    ASSERT_TRUE(in) << VX_CASES_DIR << "/constructs.cases";
    const std::string cases((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t i = 0; i < static_cast<size_t>(lv_construct::none); i++) {
        const lv_construct_text &info = lv_construct_info(static_cast<lv_construct>(i));
        EXPECT_NE(cases.find(std::string(" ") + info.hint + "\n"), std::string::npos)
            << "no case refuses `" << info.name << "`";
    }
}

// The hint names the construct as it was typed where that is short, else by its name; a
// name holding a backquote is quoted with single quotes.
TEST(LineView, TheHintNamesTheConstructAsWritten) {
    const struct {
        const char *line;
        const char *text; // the start of the hint
    } cases[] = {
        {"ls x 2>>log", "`2>>` digits"},
        {"ls x 10>log", "`10>` digits"},
        {"ls x 100>log", "`2>` digits"},
        {"cmd 1>&2", "`1>&2` uses"},
        {"cmd >&2", "`>&2` uses"},
        {"echo hi &>> f", "`&>>` makes"},
        {"CC=gcc make", "`CC=gcc` is the command"},
        {"PREFIX=/usr/local make", "`NAME=value` is the command"},
        {"grep x $@", "`$@` stays"},
        {"ls src/*.c", "`src/*.c` stays"},
        {"ls src/include/*.h", "`dir/*` stays"},
        {"ls *.[ch]", "`[ch]` is ordinary"},
        {"ls *.[chso]", "`[...]` is ordinary"},
        {"echo `date`", "'`' is ordinary"},
        {"echo hi; ls", "`;` is part"},
    };
    for (const auto &c : cases) {
        const lv_habit h = lv_first_habit(c.line);
        lv_out out = {nullptr, 0, 0, false};
        lv_push_hint(&out, c.line, h);
        const std::string text(out.data, out.length);
        lv_out_release(&out);
        EXPECT_EQ(text.rfind(c.text, 0), 0u) << "line: " << c.line << "\nhint: " << text;
    }
}

// -n lists every construct of a line once, in order, none inside another, none after a
// comment (other shells read no further).
TEST(LineView, EachHabitIsListedOnceInOrder) {
    const struct {
        const char *line;
        std::vector<std::pair<lv_construct, size_t>> habits; // construct, offset
    } cases[] = {
        {"rm -rf build; echo $1 &",
         {{lv_construct::semicolon, 12},
          {lv_construct::parameter, 19},
          {lv_construct::ampersand, 22}}},
        {"cmd 2>&1 | x", {{lv_construct::duplication, 4}}},
        {"a |& b", {{lv_construct::pipe_both, 2}}},
        {"X=~/a;b cmd", {{lv_construct::assignment, 0}}},
        {"echo a # b; c ${x}", {{lv_construct::comment, 7}}},
        {"echo \\; ${HOME}", {{lv_construct::backslash, 5}, {lv_construct::brace, 8}}},
        {"echo 'a;b'", {}},
    };
    for (const auto &c : cases) {
        std::vector<std::pair<lv_construct, size_t>> found;
        lv_each_habit(
            c.line,
            [](const lv_habit &h, void *ctx) {
                static_cast<std::vector<std::pair<lv_construct, size_t>> *>(ctx)->push_back(
                    {h.construct, h.offset});
            },
            &found);
        EXPECT_EQ(found, c.habits) << "line: " << c.line;
    }
}

// The view's tokens, which it colours, must be the tokenizer's.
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
    const lv_frame f = {line,  point,   2,       columns, suggestion, false,
                        false, nullptr, nullptr, nullptr, 0};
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
    const lv_frame control = {"a\tb", 3, 2, 80, "", false, false, nullptr, nullptr, nullptr, 0};
    EXPECT_FALSE(lv_compose(&out, control)) << "a tab's place is Readline's to decide";
    lv_out_release(&out);
}

// The suggestion on a screen of a given height: drawn as far as it fits before the screen's
// last cell, counted from the line's first row, with a mark where it is cut; a wide character
// crossing the margin drawn on the next row; a line taller than the screen left to Readline.
TEST(LineView, SuggestionFitsTheScreen) {
    struct {
        const char *name;
        bool utf8;
        std::string line;
        std::string suggestion;
        size_t columns;
        size_t rows;
        bool drawn;
        std::string dimmed; // what is drawn dimmed
        std::string ending; // how the cursor goes back to the end of the line
    } cases[] = {
        {"Fits", false, "ab", "cd", 10, 2, true, "cd", "\r\x1b[4C"},
        // Cells 4 to 17 for the suggestion, the mark on 18, the last cell (19) left alone.
        {"Cut", false, "ab", std::string(30, 'x'), 10, 2, true, std::string(14, 'x') + ">",
         "\r\x1b[1A\x1b[4C"},
        {"NoHeightKnown", false, "ab", std::string(30, 'x'), 10, 0, true, std::string(30, 'x'),
         "\r\x1b[3A\x1b[4C"},
        // The wide character would cross the margin at cell 9: it takes cells 10 and 11.
        {"WideAtTheMargin", true, "abcdefg", "\u65e5x", 10, 3, true, "\u65e5x", "\r\x1b[1A\x1b[9C"},
        // A character of no width cannot be placed: the suggestion is cut there.
        {"NoWidth", true, "ab", "cd\u0301e", 10, 3, true, "cd\u2026", "\r\x1b[4C"},
        {"LineTallerThanTheScreen", false, std::string(25, 'a'), "b", 10, 2, false, "", ""},
    };
    const char *saved = setlocale(LC_CTYPE, nullptr);
    const std::string previous = saved != nullptr ? saved : "C";
    for (const auto &c : cases) {
        if (c.utf8 && setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
            ADD_FAILURE() << "no C.UTF-8 locale";
            continue;
        }
        lv_out out = {nullptr, 0, 0, false};
        const lv_frame f = {c.line, c.line.size(), 2,       c.columns, c.suggestion, false,
                            c.utf8, nullptr,       nullptr, nullptr,   c.rows};
        const bool drawn = lv_compose(&out, f);
        const std::string s(out.data != nullptr ? out.data : "", out.length);
        lv_out_release(&out);
        setlocale(LC_CTYPE, previous.c_str());
        EXPECT_EQ(drawn, c.drawn) << c.name;
        if (!c.drawn)
            continue;
        EXPECT_NE(s.find("\x1b[0;2m" + c.dimmed + "\x1b[0m"), std::string::npos)
            << c.name << ": " << s;
        EXPECT_EQ(s.substr(s.size() - std::min(s.size(), c.ending.size())), c.ending)
            << c.name << ": " << s;
    }
}

} // namespace
