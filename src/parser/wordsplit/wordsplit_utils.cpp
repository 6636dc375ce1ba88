#include <array>
#include <cstdlib>

#include "libvx.h"
#include "matchers.h"
#include "vx_errno.h"
#include "wordsplit_internal.h"

namespace {

void token_build_fail(t_token_build *state) {
    state->failed = true;
    vx_errno(VX_ENOMEM);
}

struct s_operator_type {
    const char *text;
    t_token_type type;
};

// Longer operators first, so that "<<" is never taken for "<".
constexpr std::array<s_operator_type, 9> k_operator_types{{
    {"<<", HERE_DOC_REDIR_TOKEN},
    {"<", IN_REDIR_TOKEN},
    {">>", OUT_APPEND_REDIR_TOKEN},
    {">", OUT_TRUNC_REDIR_TOKEN},
    {"&&", AND_TOKEN},
    {"||", OR_TOKEN},
    {"|", PIPE_TOKEN},
    {")", CLOSE_PARENTH_TOKEN},
    {"(", OPEN_PARENTH_TOKEN},
}};

} // namespace

bool unquoted(const t_token_build *state) {
    return state->quote == '\0';
}

bool unquoted_operator(const t_token_build *state) {
    return unquoted(state) && state->currently_in_operator;
}

bool operator_combo(const t_token_build *state, char ch) {
    return state->cur_token != nullptr && is_operator_combo(state->cur_token->buffer, ch);
}

t_token_type get_token_type(const t_token_build *state) {
    if (!state->currently_in_operator || state->cur_token == nullptr)
        return WORD_TOKEN;
    for (const s_operator_type &op : k_operator_types)
        if (vx_strcmp(state->cur_token->buffer, op.text) == 0)
            return op.type;
    // The only other operator text is a lone "&", which is an ordinary word.
    return WORD_TOKEN;
}

void push_char(t_token_build *state, char ch) {
    if (state->failed)
        return;
    if (state->cur_token == nullptr)
        state->cur_token = vx_buffer_new();
    if (state->cur_marker == nullptr)
        state->cur_marker = vx_buffer_new();
    if (state->cur_token == nullptr || state->cur_marker == nullptr) {
        token_build_fail(state);
        return;
    }
    const char mark = (state->quote != '\0' && ch != state->quote) ? state->quote : ' ';
    state->cur_marker = vx_buffer_pushchar(state->cur_marker, mark);
    if (state->cur_marker == nullptr) {
        token_build_fail(state);
        return;
    }
    state->cur_token = vx_buffer_pushchar(state->cur_token, ch);
    if (state->cur_token == nullptr)
        token_build_fail(state);
}

void new_word(t_token_build *state, char ch) {
    push_char(state, ch);
    state->currently_in_word = true;
}

// The quote state changes before the push, so an opening and a closing quote both get a
// space as their mark, and a quote of the other kind inside quotes gets the open quote.
void quote_flip(t_token_build *state, char ch) {
    if (state->quote == '\0')
        state->quote = ch;
    else if (state->quote == ch)
        state->quote = '\0';
    push_char(state, ch);
}

void operator_start(t_token_build *state, char ch) {
    delimit(state);
    push_char(state, ch);
    state->currently_in_word = true;
    state->currently_in_operator = true;
}

void delimit(t_token_build *state) {
    if (state->failed || state->cur_token == nullptr)
        return;
    const t_token_type type = get_token_type(state);
    char *word = vx_buffer_to_charptr(state->cur_token);
    char *marker = vx_buffer_to_charptr(state->cur_marker);
    state->cur_token = nullptr;
    state->cur_marker = nullptr;
    t_worddesc *desc = worddesc_create(word, state->cur_flags, marker, type);
    if (desc == nullptr) {
        free(marker);
        token_build_fail(state);
        return;
    }
    if (!wordlist_append(&state->wordlist, &state->tail, desc)) {
        worddesc_destroy(desc);
        token_build_fail(state);
        return;
    }
    state->cur_flags = 0;
    state->currently_in_word = false;
    state->currently_in_operator = false;
}
