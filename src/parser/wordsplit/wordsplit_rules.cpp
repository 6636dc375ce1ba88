// The tokenizer's rules, one function each, tried in order for every character.
#include "matchers.h"
#include "wordsplit_internal.h"

bool rule_eof(t_token_build *state, const char *line) {
    if (line[state->idx] != '\0')
        return false;
    delimit(state);
    return true;
}

bool rule_combine_operator(t_token_build *state, const char *line) {
    if (!unquoted_operator(state) || !operator_combo(state, line[state->idx]))
        return false;
    push_char(state, line[state->idx]);
    ++state->idx;
    return true;
}

// The character that ended the operator is examined again by the next step.
bool rule_operator_end(t_token_build *state, const char *line) {
    (void)line;
    if (!unquoted_operator(state))
        return false;
    delimit(state);
    return true;
}

bool rule_quote(t_token_build *state, const char *line) {
    const char ch = line[state->idx];
    if (!is_quote(ch))
        return false;
    quote_flip(state, ch);
    state->cur_flags |= WORD_QUOTEDFLAG;
    if (state->quote == '"')
        state->cur_flags |= WORD_DQUOTEDFLAG;
    ++state->idx;
    return true;
}

bool rule_var_substitution(t_token_build *state, const char *line) {
    if (line[state->idx] != '$' || state->quote == '\'')
        return false;
    push_char(state, '$');
    state->cur_flags |= WORD_DOLLARFLAG;
    ++state->idx;
    return true;
}

bool rule_new_operator(t_token_build *state, const char *line) {
    if (!unquoted(state) || !is_operator_start(line[state->idx]))
        return false;
    operator_start(state, line[state->idx]);
    ++state->idx;
    return true;
}

bool rule_delimit_blank(t_token_build *state, const char *line) {
    if (!unquoted(state) || !is_blank(line[state->idx]))
        return false;
    delimit(state);
    ++state->idx;
    return true;
}

// Takes ch together with the characters after it that would come back to this rule one by
// one, so that a long word costs one append rather than a pass down the chain per character.
bool rule_combine_word(t_token_build *state, const char *line) {
    if (!state->currently_in_word)
        return false;
    const size_t n = 1 + word_run_length(state, line + state->idx + 1);
    push_run(state, line + state->idx, n);
    state->idx += n;
    return true;
}

bool rule_new_word(t_token_build *state, const char *line) {
    new_word(state, line[state->idx]);
    ++state->idx;
    return true;
}
