// Character classes of the lexer and the identifier rule.
#include "matchers.h"

#include <array>

#include "libvx.h"

namespace {

// The characters of `members` as a vx_strchr lookup sees them: the terminating NUL is a
// member too, which the tokenizer relies on. Built at compile time, since the tokenizer asks
// about every input byte.
constexpr std::array<bool, 256> char_set(const char *members) {
    std::array<bool, 256> set{};
    for (;; ++members) {
        set[static_cast<unsigned char>(*members)] = true;
        if (*members == '\0')
            return set;
    }
}

constexpr std::array<bool, 256> k_blanks = char_set(" \t");
constexpr std::array<bool, 256> k_operator_starts = char_set("<>|&()");
static_assert(k_blanks[0] && k_blanks[' '] && k_blanks['\t'] && !k_blanks['\n']);
static_assert(k_operator_starts[0] && k_operator_starts['('] && !k_operator_starts['a']);

} // namespace

bool is_blank(char c) {
    return k_blanks[static_cast<unsigned char>(c)];
}

bool is_quote(char c) {
    return c == '"' || c == '\'';
}

bool is_operator_start(char c) {
    return k_operator_starts[static_cast<unsigned char>(c)];
}

// Only these four double up into an operator ("<<", ">>", "||", "&&").
bool is_operator_combo(const char *start, char ch) {
    if (start == nullptr || start[0] == '\0' || start[1] != '\0' || start[0] != ch)
        return false;
    return ch == '>' || ch == '<' || ch == '|' || ch == '&';
}

bool is_metacharacter(char c) {
    return c != '\0' && vx_strchr(" \t\n|&()<>", c) != nullptr;
}

bool is_pipe(t_worddesc *word) {
    return word != nullptr && word->word != nullptr && vx_strcmp(word->word, "|") == 0;
}

bool is_identifier(const char *s) {
    if (s == nullptr || !(vx_isalpha(s[0]) || s[0] == '_'))
        return false;
    for (++s; *s != '\0'; ++s)
        if (!(vx_isalnum(*s) || *s == '_'))
            return false;
    return true;
}
