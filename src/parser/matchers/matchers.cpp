// Character classes of the lexer and the identifier rule.
#include "matchers.h"

#include "libvx.h"

// Only these four double up into an operator ("<<", ">>", "||", "&&").
bool is_operator_combo(const char *start, char ch) {
    // start must be exactly one character equal to ch: "<" followed by '<' passes, but "<<"
    // followed by '<' does not, so an operator stops at two characters.
    if (start == nullptr || start[0] == '\0' || start[1] != '\0' || start[0] != ch)
        return false;
    return ch == '>' || ch == '<' || ch == '|' || ch == '&';
}

void marks_as_written(const char *text, size_t n, char *marks) {
    char quote = '\0';
    for (size_t i = 0; i < n; i++) {
        // The quote state changes before the mark is written, so both delimiters get a space: in
        // `"b'"` the marks are space, `"`, `"`, space.
        if (text[i] == quote)
            quote = '\0';
        else if (quote == '\0' && is_quote(text[i]))
            quote = text[i];
        marks[i] = quote_mark(quote, text[i]);
    }
}

bool is_metacharacter(char c) {
    // The NUL test is needed because a strchr search also matches the terminator.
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
