// Character classes of the lexer, as tables.
#include <gtest/gtest.h>

#include <string>

#include "matchers.h"

namespace {

// Checks the lexer's tests on single characters, on operators of two characters, on pipe tokens
// and on identifiers. Expected results sit mostly in tables that a loop runs through, with a trace
// naming the failing row. The functions are called directly on hand-built input, so the tokenizer
// is not run and no state passes between tests.
struct CharRow {
    char c;
    bool blank, quote, operator_start, metacharacter;
};

// The NUL row shows the lookups that the tokenizer never asks about NUL for.
constexpr CharRow k_chars[] = {
    {' ', true, false, false, true},      {'\t', true, false, false, true},
    {'\0', true, false, true, false},     {'\n', false, false, false, true},
    {'"', false, true, false, false},     {'\'', false, true, false, false},
    {'<', false, false, true, true},      {'>', false, false, true, true},
    {'|', false, false, true, true},      {'&', false, false, true, true},
    {'(', false, false, true, true},      {')', false, false, true, true},
    {'a', false, false, false, false},    {';', false, false, false, false},
    {'$', false, false, false, false},    {'\\', false, false, false, false},
    {'\x0b', false, false, false, false}, {'\xff', false, false, false, false},
};

TEST(Matchers, CharacterClasses) {
    for (const CharRow &r : k_chars) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(r.c)));
        EXPECT_EQ(is_blank(r.c), r.blank);
        EXPECT_EQ(is_quote(r.c), r.quote);
        EXPECT_EQ(is_operator_start(r.c), r.operator_start);
        // Newline is a metacharacter without being a blank or starting an operator, so this result
        // does not follow from the other three.
        EXPECT_EQ(is_metacharacter(r.c), r.metacharacter);
    }
}

TEST(Matchers, OperatorCombo) {
    struct Row {
        const char *start;
        char ch;
        bool combo;
    };
    // Only a single `>`, `<`, `|` or `&` followed by itself combines; `>>` takes no third `>`, and
    // parentheses stay single.
    const Row rows[] = {
        {">", '>', true},   {"<", '<', true},   {"|", '|', true},  {"&", '&', true},
        {"(", '(', false},  {")", ')', false},  {">", '<', false}, {"<", '>', false},
        {">>", '>', false}, {"&&", '&', false}, {"", '&', false},  {nullptr, '&', false},
        {"a", 'a', false},  {">", '\0', false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.start ? r.start : "(null)") + " + " + r.ch);
        EXPECT_EQ(is_operator_combo(r.start, r.ch), r.combo);
    }
}

TEST(Matchers, IsPipe) {
    char pipe[] = "|", dpipe[] = "||", quoted[] = "'|'";
    // `a` and `c` have the same token type, so the type alone cannot tell a bare `|` from a quoted
    // one.
    t_worddesc a{pipe, 0, nullptr, WORD_TOKEN};
    t_worddesc b{dpipe, 0, nullptr, OR_TOKEN};
    t_worddesc c{quoted, 2, nullptr, WORD_TOKEN};
    t_worddesc d{nullptr, 0, nullptr, NOT_TOKEN};
    EXPECT_TRUE(is_pipe(&a));
    EXPECT_FALSE(is_pipe(&b));
    EXPECT_FALSE(is_pipe(&c));
    EXPECT_FALSE(is_pipe(&d));
    EXPECT_FALSE(is_pipe(nullptr));
}

TEST(Matchers, IsIdentifier) {
    // The whole string must qualify: a letter or underscore first, digits allowed after it, all in
    // ASCII, so the UTF-8 bytes of an accented letter fail at either place.
    const std::pair<const char *, bool> rows[] = {
        {"a", true},    {"_", true},         {"_a1", true},        {"PATH", true}, {"A_b9", true},
        {"", false},    {nullptr, false},    {"1a", false},        {"a-b", false}, {"a b", false},
        {"a=b", false}, {"\xc3\xa9", false}, {"a\xc3\xa9", false}, {"$a", false},
    };
    for (const auto &[s, ok] : rows) {
        SCOPED_TRACE(s ? s : "(null)");
        EXPECT_EQ(is_identifier(s), ok);
    }
}

} // namespace
