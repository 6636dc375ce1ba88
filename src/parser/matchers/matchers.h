// Character classes of the lexer.
#pragma once
#include <array>
#include <cstddef>

#include "worddesc.h"

namespace vx_matchers {
// The characters of `members` as a strchr lookup sees them: the terminating NUL is a member
// too, which the tokenizer relies on. Built at compile time and inlined, since the tokenizer
// asks about every input byte.
constexpr std::array<bool, 256> char_set(const char *members) {
    std::array<bool, 256> set{};
    for (;; ++members) {
        set[static_cast<unsigned char>(*members)] = true;
        if (*members == '\0')
            return set;
    }
}
inline constexpr std::array<bool, 256> k_blanks = char_set(" \t");
inline constexpr std::array<bool, 256> k_operator_starts = char_set("<>|&()");
static_assert(k_blanks[0] && k_blanks[' '] && k_blanks['\t'] && !k_blanks['\n']);
static_assert(k_operator_starts[0] && k_operator_starts['('] && !k_operator_starts['a']);
} // namespace vx_matchers

constexpr inline bool is_blank(char c) {
    return vx_matchers::k_blanks[static_cast<unsigned char>(c)];
}
constexpr inline bool is_quote(char c) {
    return c == '"' || c == '\'';
}
constexpr inline bool is_operator_start(char c) {
    return vx_matchers::k_operator_starts[static_cast<unsigned char>(c)];
}
bool is_operator_combo(const char *start, char ch);
bool is_metacharacter(char c);
bool is_pipe(t_worddesc *word);
bool is_identifier(const char *s);

// The mark of character ch read inside quote (0 outside quotes): a quote character that
// opens or closes a section, and any unquoted character, get a space; a character inside
// quotes gets the open quote.
constexpr char quote_mark(char quote, char ch) {
    return (quote != '\0' && ch != quote) ? quote : ' ';
}
// Marks of characters that were quoted, or produced by an expansion inside double quotes:
// a '*' or '?' carrying one of them is an ordinary character.
constexpr bool is_quoted_mark(char mark) {
    return mark == '"' || mark == '\'' || mark == '&';
}
static_assert(quote_mark('\0', 'a') == ' ' && quote_mark('"', '"') == ' ' &&
              quote_mark('"', '\'') == '"');
// The marks of n characters of text read as written, each quote section closed or open to
// the end: what the tokenizer writes for them (no NUL is added).
void marks_as_written(const char *text, size_t n, char *marks);
