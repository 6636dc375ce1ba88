// Character classes of the lexer and the identifier rule.
#include "matchers.h"

#include "libvx.h"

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
