// Tokenizer building blocks: the current token's text and marker buffers, operator types,
// and the hand-over of a finished token to the list.
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "libvx.h"
#include "vx_line_arena.h"
#include "matchers.h"
#include "vx_errno.h"
#include "wordsplit_internal.h"

namespace {

void token_build_fail(t_token_build *state) {
    state->failed = true;
    vx_errno(VX_ENOMEM);
}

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
    return operator_type(state->cur_token->buffer, state->cur_token->length);
}

namespace {

// Creates the token and marker buffers when no token is being built yet.
bool token_buffers_ready(t_token_build *state) {
    if (state->failed)
        return false;
    if (state->cur_token == nullptr) {
        state->token_start = state->idx; // every rule pushes before it moves on
        state->cur_token = state->spare_token != nullptr ? state->spare_token : vx_buffer_new();
        state->spare_token = nullptr;
    }
    if (state->cur_marker == nullptr) {
        state->cur_marker = state->spare_marker != nullptr ? state->spare_marker : vx_buffer_new();
        state->spare_marker = nullptr;
    }
    if (state->cur_token == nullptr || state->cur_marker == nullptr) {
        token_build_fail(state);
        return false;
    }
    return true;
}

constexpr size_t k_mark_block = 64;

constexpr std::array<char, k_mark_block> mark_block(char mark) {
    std::array<char, k_mark_block> block{};
    for (char &c : block)
        c = mark;
    return block;
}

constexpr std::array<char, k_mark_block> k_unquoted_marks = mark_block(' ');
constexpr std::array<char, k_mark_block> k_single_marks = mark_block('\'');
constexpr std::array<char, k_mark_block> k_double_marks = mark_block('"');

} // namespace

void push_char(t_token_build *state, char ch) {
    if (!token_buffers_ready(state))
        return;
    const char mark = quote_mark(state->quote, ch);
    state->cur_marker = vx_buffer_pushchar(state->cur_marker, mark);
    if (state->cur_marker == nullptr) {
        token_build_fail(state);
        return;
    }
    state->cur_token = vx_buffer_pushchar(state->cur_token, ch);
    if (state->cur_token == nullptr)
        token_build_fail(state);
}

size_t word_run_length(const t_token_build *state, const char *s) {
    size_t n = 0;
    for (;; ++n) {
        const char c = s[n];
        if (c == '\0' || is_quote(c) || (c == '$' && state->quote != '\''))
            return n;
        if (state->quote == '\0' && (is_operator_start(c) || is_blank(c)))
            return n;
    }
}

void push_run(t_token_build *state, const char *s, size_t n) {
    if (n == 0 || !token_buffers_ready(state))
        return;
    state->cur_token = vx_buffer_push_buf(state->cur_token, s, n);
    if (state->cur_token == nullptr) {
        token_build_fail(state);
        return;
    }
    const char *marks = state->quote == '\0'   ? k_unquoted_marks.data()
                        : state->quote == '\'' ? k_single_marks.data()
                                               : k_double_marks.data();
    for (size_t done = 0; done < n && state->cur_marker != nullptr; done += k_mark_block) {
        const size_t chunk = n - done < k_mark_block ? n - done : k_mark_block;
        state->cur_marker = vx_buffer_push_buf(state->cur_marker, marks, chunk);
    }
    if (state->cur_marker == nullptr)
        token_build_fail(state);
}

void new_word(t_token_build *state, char ch) {
    push_char(state, ch);
    state->currently_in_word = true;
}

// The quote state changes before the push, so an opening and a closing quote both get a
// space as their mark, and a quote of the other kind inside quotes gets the open quote.
void quote_flip(t_token_build *state, char ch) {
    if (state->quote == '\0') {
        state->quote = ch;
        state->quote_start = state->idx;
    } else if (state->quote == ch)
        state->quote = '\0';
    push_char(state, ch);
}

void operator_start(t_token_build *state, char ch) {
    delimit(state);
    push_char(state, ch);
    state->currently_in_word = true;
    state->currently_in_operator = true;
}

namespace {

// Copies the buffer's content into a block of exactly its size and empties the buffer
// (zeroing what it held, which keeps the buffer's zero-tail invariant) for reuse.
char *take_exact_copy(t_buffer *buf) {
    char *copy = static_cast<char *>(vx_line_alloc_text(buf->length + 1));
    if (copy != nullptr) {
        memcpy(copy, buf->buffer, buf->length);
        copy[buf->length] = '\0';
    }
    memset(buf->buffer, 0, buf->length);
    buf->length = 0;
    return copy;
}

// The marker of a finished token: a word without quotes shares the all-spaces one.
char *take_marker(t_buffer *marks, char flags) {
    char *shared =
        (flags & WORD_QUOTEDFLAG) == 0 ? worddesc_unquoted_marker(marks->length) : nullptr;
    if (shared == nullptr)
        return take_exact_copy(marks);
    memset(marks->buffer, 0, marks->length);
    marks->length = 0;
    return shared;
}

// Notes where the token just appended starts. Offsets past what an unsigned int holds (never
// in the shell, whose lines are shorter) are noted as its largest value.
bool note_place(t_token_places *places, size_t start) {
    if (places->count == places->room) {
        const size_t room = places->room < 64 ? 64 : places->room * 2;
        void *grown = room > places->room && room <= SIZE_MAX / sizeof(unsigned int)
                          ? realloc(places->offsets, room * sizeof(unsigned int))
                          : nullptr;
        if (grown == nullptr)
            return false;
        places->offsets = static_cast<unsigned int *>(grown);
        places->room = room;
    }
    places->offsets[places->count++] =
        start < UINT_MAX ? static_cast<unsigned int>(start) : UINT_MAX;
    return true;
}

} // namespace

void token_places_release(t_token_places *places) {
    free(places->offsets);
    *places = {nullptr, 0, 0, k_no_place};
}

bool append_token(t_token_build *state, const char *text, size_t n, char flags, char *marker,
                  t_token_type type, size_t start) {
    // A token's records live in the line arena, next to each other: the descriptor with its
    // text in one block, then the list node. Their owners release them through the arena,
    // which gives their memory back whole when the line is done.
    t_worddesc *desc =
        marker != nullptr ? worddesc_create_inline(text, n, flags, marker, type) : nullptr;
    auto *node = desc != nullptr ? vx_line_new<t_wordlist>() : nullptr;
    if (node == nullptr) {
        if (desc != nullptr)
            worddesc_destroy(desc);
        else
            worddesc_release_marker(marker);
        token_build_fail(state);
        return false;
    }
    if (state->places != nullptr && !note_place(state->places, start)) {
        vx_line_release(node);
        worddesc_destroy(desc);
        token_build_fail(state);
        return false;
    }
    node->word = desc;
    if (state->tail == nullptr)
        state->wordlist = node;
    else
        state->tail->next = node;
    state->tail = node;
    return true;
}

void delimit(t_token_build *state) {
    if (state->failed || state->cur_token == nullptr)
        return;
    const t_token_type type = get_token_type(state);
    char *marker = take_marker(state->cur_marker, state->cur_flags);
    t_buffer *text = state->cur_token;
    const bool appended = append_token(state, text->buffer, text->length, state->cur_flags, marker,
                                       type, state->token_start);
    memset(text->buffer, 0, text->length);
    text->length = 0;
    state->spare_token = state->cur_token;
    state->spare_marker = state->cur_marker;
    state->cur_token = nullptr;
    state->cur_marker = nullptr;
    if (!appended)
        return;
    state->cur_flags = 0;
    state->currently_in_word = false;
    state->currently_in_operator = false;
}

void append_plain_token(t_token_build *state, const char *text, size_t n, t_token_type type,
                        char flags) {
    char *marker = (flags & WORD_QUOTEDFLAG) == 0 ? worddesc_unquoted_marker(n) : nullptr;
    if (marker == nullptr)
        marker = static_cast<char *>(vx_line_alloc_text(n + 1));
    if (marker != nullptr && !worddesc_marker_is_shared(marker)) {
        if ((flags & WORD_QUOTEDFLAG) == 0)
            memset(marker, ' ', n);
        else
            marks_as_written(text, n, marker);
        marker[n] = '\0';
    }
    append_token(state, text, n, flags, marker, type, state->idx); // text is the line's at idx
}
