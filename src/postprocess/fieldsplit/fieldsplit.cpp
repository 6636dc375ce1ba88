// Field splitting of a command's words: cut at the blanks that an unquoted variable
// expansion produced (marked '$'), and only there.
#include <cstdlib>
#include <cstring>

#include "buffer.h"
#include "libvx.h"
#include "matchers.h"
#include "postprocess.h"
#include "vx_errno.h"
#include "vx_line_arena.h"

namespace {

bool is_separator(const t_worddesc *word, size_t i) {
    return word->marker != nullptr && word->marker[i] == '$' && is_blank(word->word[i]);
}

// Releases the fields gathered so far after an allocation failure, so that the caller sees
// an empty list and the code VX_ENOMEM.
void fieldsplit_fail(t_wordlist **outlist) {
    wordlist_destroy(*outlist);
    *outlist = nullptr;
    vx_errno(VX_ENOMEM);
}

// Turns the two buffers into one field appended at *tail. Empty text adds nothing. False on
// allocation failure; the buffers are consumed either way.
bool delimit_into(t_buffer *text, t_buffer *marks, const t_worddesc *original, t_wordlist **outlist,
                  t_wordlist **tail) {
    if (text == nullptr || text->length == 0) {
        vx_buffer_free(text);
        vx_buffer_free(marks);
        return true;
    }
    char *word = vx_buffer_to_charptr(text);
    char *marker = vx_buffer_to_charptr(marks);
    t_worddesc *field = worddesc_create(word, original->flags, marker, WORD_TOKEN);
    if (field == nullptr) {
        vx_line_release_text(marker);
        return false;
    }
    if (!wordlist_append(outlist, tail, field)) {
        worddesc_destroy(field);
        return false;
    }
    return true;
}

// The characters [start, end) of the word, with their marks, as a new field: its text in the
// descriptor's own block, its marks beside it in the line arena.
bool push_field(const t_worddesc *word, size_t start, size_t end, t_wordlist **outlist,
                t_wordlist **tail) {
    const size_t n = end - start;
    char *marks = nullptr;
    if (word->marker != nullptr) {
        marks = static_cast<char *>(vx_line_alloc_text(n + 1));
        if (marks == nullptr)
            return false;
        memcpy(marks, word->marker + start, n);
        marks[n] = '\0';
    }
    t_worddesc *field =
        worddesc_create_inline(word->word + start, n, word->flags, marks, WORD_TOKEN);
    if (field == nullptr) {
        vx_line_release_text(marks);
        return false;
    }
    if (!wordlist_append(outlist, tail, field)) {
        worddesc_destroy(field);
        return false;
    }
    return true;
}

// Appends the fields of word at *tail, left to right. One pass over the word, each field
// copied once, so the cost is linear in the word's length whatever the number of fields.
bool split_into(const t_worddesc *word, t_wordlist **outlist, t_wordlist **tail) {
    if (word == nullptr || word->word == nullptr)
        return true;
    size_t i = 0;
    while (word->word[i] != '\0') {
        if (is_separator(word, i)) {
            i++;
            continue;
        }
        const size_t start = i;
        while (word->word[i] != '\0' && !is_separator(word, i))
            i++;
        if (!push_field(word, start, i, outlist, tail))
            return false;
    }
    return true;
}

} // namespace

void fieldsplit_delimit(t_buffer *word, t_buffer *marker, t_worddesc *original,
                        t_wordlist **outlist) {
    t_wordlist *tail = nullptr;
    if (!delimit_into(word, marker, original, outlist, &tail))
        fieldsplit_fail(outlist);
}

// On allocation failure the whole list is released: *outlist and the result are null and
// the code is VX_ENOMEM (set VX_ESUCCESS first to tell it from a word without fields).
t_wordlist *vandrilox_fieldsplit(t_worddesc *word, t_wordlist **outlist) {
    t_wordlist *tail = nullptr;
    if (!split_into(word, outlist, &tail))
        fieldsplit_fail(outlist);
    return *outlist;
}

// Words that yield no field vanish wherever they stand ([$BL echo hi] runs [echo hi]).
t_pass_result fieldsplit_word(t_worddesc *word, t_wordlist **out, t_wordlist **tail,
                              t_vandrilox *) {
    // A word with no separator and some text is its own single field: kept, not copied.
    // Only a blank can separate, so the search jumps from blank to blank (a long expanded
    // value without any is passed over at the speed of strpbrk).
    bool has_separator = false;
    if (word->word != nullptr && word->marker != nullptr)
        for (const char *p = strpbrk(word->word, " \t"); p != nullptr && !has_separator;
             p = strpbrk(p + 1, " \t"))
            has_separator = is_separator(word, static_cast<size_t>(p - word->word));
    if (!has_separator && word->word != nullptr && word->word[0] != '\0') {
        if (wordlist_append(out, tail, word))
            return t_pass_result::ok;
        worddesc_destroy(word);
        vx_errno(VX_ENOMEM);
        return t_pass_result::failed_report_it;
    }
    const bool split = split_into(word, out, tail);
    worddesc_destroy(word);
    if (split)
        return t_pass_result::ok;
    vx_errno(VX_ENOMEM);
    return t_pass_result::failed_report_it;
}
