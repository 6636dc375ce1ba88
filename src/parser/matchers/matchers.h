// Character classes of the lexer.
#pragma once
#include "worddesc.h"

bool is_blank(char c);
bool is_quote(char c);
bool is_operator_start(char c);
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
