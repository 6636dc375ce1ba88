// Where the tokenizer cuts a line: the next token's place, type and quoting, found without
// making its records. The tokenizer takes every complete token through it, and the line view
// reads the line through it, so that what the terminal colours and what a script is checked
// for are the tokens the parse gets. Inline: the tokenizer asks it for every token.
#pragma once
#include <array>
#include <cstddef>

#include "matchers.h"
#include "worddesc.h"

// What stands in place of an offset where there is none.
inline constexpr size_t k_no_place = static_cast<size_t>(-1);

struct t_token_span {
    size_t start;
    size_t end;
    t_token_type type; // an operator's, or WORD_TOKEN (a lone `&` too)
    bool op;           // operator characters, a lone `&` included
    char flags;        // of a word: the quote and `$` flags the tokenizer's rules give it
    size_t unclosed;   // the quote a word leaves open to the end of the line, or k_no_place
};

namespace vx_token_scan {
// What a word's scan stops at outside quotes: the end, a quote, a `$`, a blank or an
// operator character; every other byte is an unquoted word character.
inline constexpr std::array<bool, 256> k_special = vx_matchers::char_set("'\"$ \t<>|&()");
static_assert(k_special[0] && k_special['$'] && k_special['('] && !k_special['a']);

constexpr char quote_flags(char quote) {
    return quote == '"' ? WORD_QUOTEDFLAG | WORD_DQUOTEDFLAG : WORD_QUOTEDFLAG;
}
} // namespace vx_token_scan

// The operator's type, for the text of a finished operator token.
[[nodiscard]] constexpr t_token_type operator_type(const char *text, size_t n) {
    if (n == 1) {
        switch (text[0]) {
        case '<':
            return IN_REDIR_TOKEN;
        case '>':
            return OUT_TRUNC_REDIR_TOKEN;
        case '|':
            return PIPE_TOKEN;
        case '(':
            return OPEN_PARENTH_TOKEN;
        case ')':
            return CLOSE_PARENTH_TOKEN;
        default:
            break;
        }
    } else if (n == 2 && text[0] == text[1]) {
        switch (text[0]) {
        case '<':
            return HERE_DOC_REDIR_TOKEN;
        case '>':
            return OUT_APPEND_REDIR_TOKEN;
        case '&':
            return AND_TOKEN;
        case '|':
            return OR_TOKEN;
        default:
            break;
        }
    }
    // The only other operator text is a lone "&", which is an ordinary word.
    return WORD_TOKEN;
}

namespace vx_token_scan {
// The scan below; k_to_nul: the line has no length and ends at its NUL (the tokenizer's), so
// that no byte is also checked against a length.
template <bool k_to_nul, typename F>
[[nodiscard]] inline bool next(const char *s, size_t n, size_t *pos, t_token_span *t, F each_byte) {
    const auto within = [n](size_t j) {
        if constexpr (k_to_nul)
            return true;
        else
            return j < n;
    };
    size_t i = *pos;
    while (within(i) && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    *pos = i;
    if (!within(i) || s[i] == '\0')
        return false;
    if (is_operator_start(s[i])) {
        const char c = s[i];
        const bool twice = within(i + 1) && s[i + 1] == c && c != '(' && c != ')';
        const size_t len = twice ? 2 : 1;
        *t = {i, i + len, operator_type(s + i, len), true, 0, k_no_place};
        *pos = i + len;
        return true;
    }
    char flags = 0;
    char quote = '\0';
    size_t opened = k_no_place;
    size_t j = i;
    for (; within(j); ++j) {
        const char c = s[j];
        if (quote == '\0') {
            if (!k_special[static_cast<unsigned char>(c)]) {
                each_byte(c);
                continue;
            }
            if (is_blank(c) || is_operator_start(c)) // a NUL is both
                break;
            each_byte(c);
            if (c == '$') {
                flags |= WORD_DOLLARFLAG;
                continue;
            }
            quote = c;
            opened = j;
            flags |= quote_flags(c);
            continue;
        }
        if (c == '\0')
            break;
        each_byte(c);
        if (c == quote)
            quote = '\0';
        else if (is_quote(c))
            flags |= quote_flags(quote);
        else if (c == '$' && quote == '"')
            flags |= WORD_DOLLARFLAG;
    }
    *t = {i, j, WORD_TOKEN, false, flags, quote != '\0' ? opened : k_no_place};
    *pos = j;
    return true;
}
} // namespace vx_token_scan

// The next token of the line s (n bytes, or fewer up to a NUL, which ends a line as it ends the
// text the tokenizer is given) from *pos on, as the tokenizer cuts it, *pos then just after it;
// false at the end of the line (*pos past the blanks before it). Each byte of a word is shown
// to each_byte as the scan passes it, so that a reader who wants more of a word than its span
// needs no pass of its own.
template <typename F>
[[nodiscard]] inline bool token_scan_next_with(const char *s, size_t n, size_t *pos,
                                               t_token_span *t, F each_byte) {
    return vx_token_scan::next<false>(s, n, pos, t, each_byte);
}

// The same over a text that ends at its NUL: the tokenizer's.
[[nodiscard]] inline bool token_scan_next_in(const char *s, size_t *pos, t_token_span *t) {
    return vx_token_scan::next<true>(s, 0, pos, t, [](char) {});
}
