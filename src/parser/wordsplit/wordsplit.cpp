// The tokenizer's driver: one pass of the rules over a line, building the token list.
#include "wordsplit.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "token_scan.h"
#include "vx_errno.h"
#include "wordsplit_internal.h"
#include "wordsplit_testing.h"

namespace {

// Tried in this order at every input character; the first that applies ends the step.
constexpr std::array<t_token_rule, 9> k_rules{
    rule_eof,           rule_combine_operator, rule_operator_end,
    rule_quote,         rule_var_substitution, rule_new_operator,
    rule_delimit_blank, rule_combine_word,     rule_new_word,
};
static_assert(k_rules[0] == rule_eof, "the main loop ends when the first rule applies");

// Applies the first rule that fits and returns its position in the chain.
size_t token_build_step(t_token_build *state, const char *line) {
    size_t i = 0;
    while (!k_rules[i](state, line))
        ++i;
    return i;
}

// The emptied spare buffers outlive the line when they are small, so that a script of short
// lines does not make them again for every line.
struct s_kept_spares {
    t_buffer *token;
    t_buffer *marker;
};
s_kept_spares g_kept = {nullptr, nullptr};
constexpr size_t k_kept_capacity = 4096;

void keep_or_free(t_buffer **kept, t_buffer *spare) {
    if (spare != nullptr && *kept == nullptr && spare->capacity <= k_kept_capacity &&
        spare->length == 0) {
        *kept = spare;
        return;
    }
    vx_buffer_free(spare);
}

void take_kept_spares(t_token_build *state) {
    state->spare_token = g_kept.token;
    state->spare_marker = g_kept.marker;
    g_kept = {nullptr, nullptr};
}

void release_spares(t_token_build *state) {
    keep_or_free(&g_kept.token, state->spare_token);
    keep_or_free(&g_kept.marker, state->spare_marker);
    state->spare_token = nullptr;
    state->spare_marker = nullptr;
}

// After a failure nothing is kept: every byte the tokenizer holds goes back.
void token_build_release(t_token_build *state) {
    vx_buffer_free(state->cur_token);
    vx_buffer_free(state->cur_marker);
    vx_buffer_free(state->spare_token);
    vx_buffer_free(state->spare_marker);
    state->spare_token = nullptr;
    state->spare_marker = nullptr;
    wordlist_destroy(state->wordlist);
    state->cur_token = nullptr;
    state->cur_marker = nullptr;
    state->wordlist = nullptr;
}

} // namespace

t_wordlist *vandrilox_wordsplit(const char *line) {
    t_wordlist *found = nullptr;
    t_wordlist *tokens = vandrilox_wordsplit_found(line, &found);
    wordlist_destroy(found);
    return tokens;
}

namespace {

// Between tokens (nothing being built, no quote open), the rules would make of a run of
// blanks and the complete token after it what the scan finds: take it at once, with no buffer
// and no pass down the chain per character. A quote left open at the end of the line is left
// to the rules, which report it.
bool token_shortcut(t_token_build *state, const char *line) {
    if (state->cur_token != nullptr || state->quote != '\0' || state->failed)
        return false;
    size_t pos = state->idx;
    t_token_span t;
    if (!token_scan_next_in(line, &pos, &t)) {
        state->idx = pos; // at the end: the rules end the line
        return false;
    }
    if (t.unclosed != k_no_place) {
        state->idx = t.start;
        return false;
    }
    state->idx = t.start; // where the token is noted to stand
    append_plain_token(state, line + t.start, t.end - t.start, t.type, t.flags);
    state->idx = t.end;
    return true;
}

enum class t_shortcuts { taken, not_taken };

// A line given up by its caller: the part behind the tokenizer goes back to the system in
// steps of this size. No rule reads behind its position (a token being built is in its
// buffer), and one step is kept behind anyway.
constexpr size_t k_drop_step = size_t{64} << 10;

struct s_consumed {
    char *line; // null: the caller keeps the line
    size_t dropped;
};

void drop_behind(s_consumed *consumed, size_t idx) {
    if (consumed->line == nullptr || idx - consumed->dropped < 2 * k_drop_step)
        return;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(consumed->line);
    const uintptr_t from = (start + consumed->dropped + page - 1) / page * page;
    const uintptr_t to = (start + idx - k_drop_step) / page * page;
    if (to <= from) { // pages larger than a step: try again a step later
        consumed->dropped = idx - k_drop_step;
        return;
    }
    // Only a hint: where it is refused the pages simply stay until the line is freed.
    (void)madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
    consumed->dropped = to - start; // the next step starts at this page boundary
}

// Runs the tokenizer over the line; the state holds the result.
void tokenize(t_token_build *state, const char *line, t_shortcuts shortcuts, s_consumed *consumed) {
    take_kept_spares(state);
    // rule_new_word always applies, so every step ends; only rule_eof (position 0) ends the
    // loop, unless an allocation failed.
    for (;;) {
        drop_behind(consumed, state->idx);
        if (shortcuts == t_shortcuts::taken && token_shortcut(state, line))
            continue;
        if (token_build_step(state, line) == 0 || state->failed)
            return;
    }
}

t_wordlist *tokens_or_failure(t_token_build *state, t_wordlist **found) {
    if (state->failed || state->quote != '\0') {
        *found = state->wordlist;
        state->wordlist = nullptr;
    }
    if (state->failed) {
        token_build_release(state);
        vx_errno(VX_ENOMEM);
        return nullptr;
    }
    if (state->quote != '\0') {
        if (state->places != nullptr)
            state->places->unclosed = state->quote_start;
        token_build_release(state);
        vx_errno(state->quote == '"' ? VX_EUNCLOSED_DBLE_QUOTE : VX_EUNCLOSED_SMPL_QUOTE);
        return nullptr;
    }
    release_spares(state);
    return state->wordlist;
}

t_wordlist *wordsplit_with(const char *line, t_wordlist **found, t_shortcuts shortcuts,
                           char *consumed_line, t_token_places *places = nullptr) {
    t_token_build state{};
    *found = nullptr;
    if (line == nullptr)
        return nullptr;
    if (places != nullptr) {
        places->count = 0;
        places->unclosed = k_no_place;
    }
    state.places = places;
    s_consumed consumed = {consumed_line, 0};
    tokenize(&state, line, shortcuts, &consumed);
    return tokens_or_failure(&state, found);
}

} // namespace

t_wordlist *vandrilox_wordsplit_found(const char *line, t_wordlist **found) {
    return wordsplit_with(line, found, t_shortcuts::taken, nullptr);
}

t_wordlist *vandrilox_wordsplit_placed(const char *line, t_wordlist **found,
                                       t_token_places *places) {
    return wordsplit_with(line, found, t_shortcuts::taken, nullptr, places);
}

t_wordlist *vandrilox_wordsplit_consuming(char *line, t_wordlist **found) {
    return wordsplit_with(line, found, t_shortcuts::taken, line);
}

t_wordlist *wordsplit_by_rules(const char *line, t_wordlist **found, t_token_places *places) {
    return wordsplit_with(line, found, t_shortcuts::not_taken, nullptr, places);
}
