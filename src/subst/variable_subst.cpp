// Variable expansion of one word in a single scan, text and marks built side by side.
#include <cerrno>
#include <cstdlib>

#include "buffer.h"
#include "env_manip.h"
#include "libvx.h"
#include "subst.h"
#include "vx_errno.h"
#include "vx_line_arena.h"

// The expanded word and its marker are built in one left-to-right pass: each `$NAME`
// costs the length of its name and value, so a word with many expansions stays linear.
// The result is the one that replacing each expansion in place would give.

namespace {

// The new text and marker under construction; created at the first expansion, so that a
// word without any costs nothing.
struct s_expansion {
    t_buffer *word;
    t_buffer *marker;
};

// Marks beyond a missing or short marker read as unquoted.
struct s_marks {
    const char *marker;
    size_t length;
    char at(size_t i) const { return i < length ? marker[i] : ' '; }
};

// Names shorter than this are looked up from a copy on the stack.
constexpr size_t k_local_name = 64;

// What one `$` stands for: its text (owned when `owned` is set) and how many characters of
// the word it replaces, the `$` included.
struct s_replacement {
    const char *text;
    char *owned;
    size_t range;
};

bool expansion_start(s_expansion *out) {
    out->word = vx_buffer_new();
    out->marker = vx_buffer_new();
    return out->word != nullptr && out->marker != nullptr;
}

void expansion_release(s_expansion *out) {
    vx_buffer_free(out->word);
    vx_buffer_free(out->marker);
    out->word = nullptr;
    out->marker = nullptr;
}

// Copies text[from, to) with its own marks.
bool expansion_copy(s_expansion *out, const char *text, const s_marks &marks, size_t from,
                    size_t to) {
    out->word = vx_buffer_push_buf(out->word, text + from, to - from);
    if (out->word == nullptr)
        return false;
    size_t i = from;
    const size_t have = marks.length < to ? marks.length : to;
    if (i < have) {
        out->marker = vx_buffer_push_buf(out->marker, marks.marker + i, have - i);
        if (out->marker == nullptr)
            return false;
        i = have;
    }
    if (i < to)
        out->marker = vx_buffer_push_repeat(out->marker, ' ', to - i);
    return out->marker != nullptr;
}

// Appends inserted text, every character of it marked `mark`.
bool expansion_insert(s_expansion *out, const char *text, char mark) {
    const size_t len = vx_strlen(text);
    out->word = vx_buffer_push_buf(out->word, text, len);
    if (out->word == nullptr)
        return false;
    out->marker = vx_buffer_push_repeat(out->marker, mark, len);
    return out->marker != nullptr;
}

// The replacement for the `$` at `dollar`; false when an allocation fails.
bool replacement_for(const char *dollar, t_vandrilox *app, s_replacement *repl) {
    repl->owned = nullptr;
    const size_t name_len = vx_identifier_length(dollar + 1);
    if (name_len != 0) {
        // A usual name is copied on the stack: no allocation for each expansion.
        char local[k_local_name];
        char *const name = name_len < k_local_name ? local : vx_get_longest_identifier(dollar + 1);
        if (name == nullptr)
            return false;
        if (name == local) {
            vx_memcpy(local, dollar + 1, name_len);
            local[name_len] = '\0';
        }
        const char *const value = env_get_val(app != nullptr ? app->env : nullptr, name);
        repl->text = value != nullptr ? value : "";
        repl->range = 1 + name_len;
        if (name != local)
            free(name);
    } else if (dollar[1] == '?') {
        repl->owned = expand_question_mark(app);
        repl->text = repl->owned;
        repl->range = 2;
    } else {
        repl->text = "$";
        repl->range = 1;
    }
    return repl->text != nullptr;
}

// Every failure here is an allocation that could not be had.
t_worddesc *expansion_failed(s_expansion *out) {
    expansion_release(out);
    errno = ENOMEM;
    vx_errno(VX_EERRNO);
    return nullptr;
}

} // namespace

// On failure the descriptor is left as it was and stays with the caller.
t_worddesc *word_var_expansion(t_worddesc *word, t_vandrilox *app) {
    if (word == nullptr || word->word == nullptr)
        return word;
    const char *const text = word->word;
    const size_t len = vx_strlen(text);
    const s_marks marks{word->marker, vx_strlen(word->marker)};
    s_expansion out{nullptr, nullptr};
    size_t copied = 0;
    // The last character is never examined, so a final `$` stays literal.
    for (size_t i = 0; i + 1 < len;) {
        if (text[i] != '$' || marks.at(i) == '\'') {
            ++i;
            continue;
        }
        s_replacement repl{};
        if (out.word == nullptr && !expansion_start(&out))
            return expansion_failed(&out);
        if (!replacement_for(text + i, app, &repl))
            return expansion_failed(&out);
        const char mark = marks.at(i) == '"' ? '&' : '$';
        const bool ok =
            expansion_copy(&out, text, marks, copied, i) && expansion_insert(&out, repl.text, mark);
        free(repl.owned);
        if (!ok)
            return expansion_failed(&out);
        // Inserted text is never scanned again: scanning resumes after the replaced range.
        i += repl.range;
        copied = i;
    }
    if (out.word == nullptr)
        return word;
    if (!expansion_copy(&out, text, marks, copied, len))
        return expansion_failed(&out);
    if (out.word->length == 0) {
        expansion_release(&out);
        worddesc_destroy(word);
        return nullptr;
    }
    worddesc_release_word(word);
    worddesc_release_marker(word->marker);
    word->word = vx_buffer_to_charptr(out.word);
    word->marker = vx_buffer_to_charptr(out.marker);
    return word;
}
