// Wildcard patterns: fresh quoting marks for expanded words, pattern recognition and the
// cutting of delimiting quote characters.
#include <cstdlib>

#include "libvx.h"
#include "matchers.h"
#include "subst.h"

t_worddesc *deal_with_potential_pattern_marker(t_worddesc *file_pattern) {
    t_worddesc *copy = worddesc_copy(file_pattern);
    if (copy == nullptr || !(copy->flags & WORD_DOLLARFLAG))
        return copy;
    const size_t len = vx_strlen(copy->word);
    if (copy->marker == nullptr) {
        copy->marker = static_cast<char *>(vx_calloc(len + 1, 1));
        if (copy->marker == nullptr) {
            worddesc_destroy(copy);
            return nullptr;
        }
    }
    // The tokenizer's marking rules applied to the expanded text, so that quote characters
    // that came from a variable's value act as quotes for matching.
    marks_as_written(copy->word, len, copy->marker);
    return copy;
}

int ispattern(t_worddesc *desc) {
    if (desc == nullptr || desc->word == nullptr || desc->marker == nullptr)
        return 0;
    for (size_t i = 0; desc->word[i] != '\0'; i++) {
        const char ch = desc->word[i];
        if ((ch == '*' || ch == '?') && !is_quoted_mark(desc->marker[i]))
            return 1;
    }
    return 0;
}

// Compacts text and marks in place in one pass (no allocation, so cleaning cannot fail and
// stays linear however many quote characters the pattern holds).
void clean_pattern(t_worddesc *file_pattern) {
    if (file_pattern == nullptr || file_pattern->word == nullptr || file_pattern->marker == nullptr)
        return;
    char *word = file_pattern->word;
    char *marker = file_pattern->marker;
    size_t kept = 0;
    for (size_t i = 0; word[i] != '\0'; i++) {
        if ((word[i] == '\'' || word[i] == '"') && !is_quoted_mark(marker[i]))
            continue;
        word[kept] = word[i];
        marker[kept] = marker[i];
        kept++;
    }
    word[kept] = '\0';
    marker[kept] = '\0';
}
