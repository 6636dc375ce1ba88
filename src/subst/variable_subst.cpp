// Variable expansion of one word in a single scan, text and marks built side by side.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "env_manip.h"
#include "libvx.h"
#include "subst.h"
#include "vx_errno.h"
#include "vx_line_arena.h"

// The expanded word and its marker are built in one left-to-right pass: each `$NAME`
// costs the length of its name and value, so a word with many expansions stays linear.
// The result is the one that replacing each expansion in place would give.

namespace {

// Most expanded words fit on the stack; a longer one moves to a block of the C library's
// that grows geometrically.
constexpr size_t k_local_room = 256;

// The new text and marker under construction, always of the same length (no terminators
// until the end).
struct s_expansion {
    char *text;
    char *marks;
    size_t length;
    size_t room;
    char *heap; // the block of text and marks once they outgrow the stack, or null
    char local_text[k_local_room];
    char local_marks[k_local_room];
};

void expansion_start(s_expansion *out) {
    out->text = out->local_text;
    out->marks = out->local_marks;
    out->length = 0;
    out->room = k_local_room;
    out->heap = nullptr;
}

void expansion_release(s_expansion *out) {
    free(out->heap);
    out->heap = nullptr;
}

// Room for n more characters; false when it cannot be had (the expansion keeps what it
// has, to be released).
bool expansion_reserve(s_expansion *out, size_t n) {
    if (n <= out->room - out->length)
        return true;
    size_t room = out->room;
    while (n > room - out->length) {
        if (room > SIZE_MAX / 4)
            return false;
        room *= 2;
    }
    auto *block = static_cast<char *>(malloc(2 * room));
    if (block == nullptr)
        return false;
    memcpy(block, out->text, out->length);
    memcpy(block + room, out->marks, out->length);
    free(out->heap);
    out->heap = block;
    out->text = block;
    out->marks = block + room;
    out->room = room;
    return true;
}

// Marks beyond a missing or short marker read as unquoted.
struct s_marks {
    const char *marker;
    size_t length;
    char at(size_t i) const { return i < length ? marker[i] : ' '; }
};

// What one `$` stands for: its text and length (`$?` formatted into `status`), and how many
// characters of the word it replaces, the `$` included.
struct s_replacement {
    const char *text;
    size_t length;
    size_t range;
    char status[k_decimal_room];
};

// Copies text[from, to) with its own marks.
bool expansion_copy(s_expansion *out, const char *text, const s_marks &marks, size_t from,
                    size_t to) {
    if (from == to) // two expansions side by side, or one at the end
        return true;
    if (!expansion_reserve(out, to - from))
        return false;
    memcpy(out->text + out->length, text + from, to - from);
    char *const m = out->marks + out->length;
    const size_t have = marks.length < to ? (marks.length > from ? marks.length : from) : to;
    if (have > from)
        memcpy(m, marks.marker + from, have - from);
    memset(m + (have - from), ' ', to - have);
    out->length += to - from;
    return true;
}

// Appends inserted text, every character of it marked `mark`.
bool expansion_insert(s_expansion *out, const s_replacement &repl, char mark) {
    if (!expansion_reserve(out, repl.length))
        return false;
    memcpy(out->text + out->length, repl.text, repl.length);
    memset(out->marks + out->length, mark, repl.length);
    out->length += repl.length;
    return true;
}

// The replacement for the `$` at `dollar`. The name is looked up where it stands in the word.
void replacement_for(const char *dollar, t_vandrilox *app, s_replacement *repl) {
    const size_t name_len = vx_identifier_length(dollar + 1);
    if (name_len != 0) {
        const t_env *const node =
            env_find_node_byname(app != nullptr ? app->env : nullptr, dollar + 1, name_len);
        repl->text = node != nullptr ? node->value : "";
        repl->length = strlen(repl->text);
        repl->range = 1 + name_len;
    } else if (dollar[1] == '?') {
        repl->length = format_decimal(app != nullptr ? app->last_return_value : 0, repl->status);
        repl->text = repl->status;
        repl->range = 2;
    } else {
        repl->text = "$";
        repl->length = 1;
        repl->range = 1;
    }
}

// The expanded text or marks as a string: in the line arena beside the word's own text, or
// from the C library where the word's text came from there (a here-document's body line,
// whose reader frees it).
char *expansion_string(const char *from, size_t length, bool in_arena) {
    auto *s = static_cast<char *>(in_arena ? vx_line_alloc_text(length + 1) : malloc(length + 1));
    if (s == nullptr)
        return nullptr;
    memcpy(s, from, length);
    s[length] = '\0';
    return s;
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
    const size_t len = strlen(text);
    const s_marks marks{word->marker, word->marker != nullptr ? strlen(word->marker) : 0};
    s_expansion out;
    bool started = false;
    size_t copied = 0;
    // The last character is never examined, so a final `$` stays literal.
    for (size_t i = 0; i + 1 < len;) {
        if (text[i] != '$' || marks.at(i) == '\'') {
            ++i;
            continue;
        }
        if (!started) {
            expansion_start(&out);
            started = true;
        }
        s_replacement repl;
        replacement_for(text + i, app, &repl);
        const char mark = marks.at(i) == '"' ? '&' : '$';
        if (!expansion_copy(&out, text, marks, copied, i) || !expansion_insert(&out, repl, mark))
            return expansion_failed(&out);
        // Inserted text is never scanned again: scanning resumes after the replaced range.
        i += repl.range;
        copied = i;
    }
    if (!started)
        return word;
    if (!expansion_copy(&out, text, marks, copied, len))
        return expansion_failed(&out);
    if (out.length == 0) {
        expansion_release(&out);
        worddesc_destroy(word);
        return nullptr;
    }
    const bool in_arena = vx_line_owns(text);
    char *const new_text = expansion_string(out.text, out.length, in_arena);
    char *const new_marks =
        new_text != nullptr ? expansion_string(out.marks, out.length, in_arena) : nullptr;
    if (new_marks == nullptr) {
        vx_line_release_text(new_text);
        return expansion_failed(&out);
    }
    expansion_release(&out);
    worddesc_release_word(word);
    worddesc_release_marker(word->marker);
    word->word = new_text;
    word->marker = new_marks;
    return word;
}
