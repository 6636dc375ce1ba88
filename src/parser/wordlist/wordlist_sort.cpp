// Sorting a word list by byte order, in O(n log n) with bounded recursion.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "libvx.h"
#include "vx_merge_sort.h"
#include "wordlist.h"
#include "wordlist_internal.h"

namespace {

// Ascending by unsigned byte value; a missing descriptor or word sorts first, so that the
// ordering stays strict and weak whatever the list holds.
bool text_less(const char *a, const char *b) {
    if (a == nullptr)
        return b != nullptr;
    // The C library's comparison is the same unsigned byte order, a word at a time.
    return b != nullptr && strcmp(a, b) < 0;
}

bool word_less(const t_worddesc *a, const t_worddesc *b) {
    return text_less(a != nullptr ? a->word : nullptr, b != nullptr ? b->word : nullptr);
}

} // namespace

void wordlist_sort_without_memory(t_wordlist *first, size_t count) {
    for (; count > 1; --count, first = first->next) {
        t_wordlist *min = first;
        t_wordlist *node = first->next;
        for (size_t i = 1; i < count; ++i, node = node->next)
            if (word_less(node->word, min->word))
                min = node;
        t_worddesc *const word = first->word; // packed: the fields are not bound by reference
        first->word = min->word;
        min->word = word;
    }
}

namespace {

// Each entry carries its text beside the descriptor, so that a comparison reads the two
// texts and nothing else: with many names, memory traffic is what the sort costs.
struct s_sort_entry {
    const char *text;
    t_worddesc *word;
};

bool entry_less(const s_sort_entry &a, const s_sort_entry &b) {
    return text_less(a.text, b.text);
}

} // namespace

// Nodes stay where they are and only their descriptors move, so every node pointer held
// elsewhere (the head included) stays valid. The descriptors are sorted in a flat array
// (vx_sort); without memory for one, in the list itself.
t_wordlist *wordlist_quicksort(t_wordlist *list, int start, int end) {
    if (list == nullptr || start < 0 || start >= end)
        return list;
    t_wordlist *first = wordlist_get_elem(list, start);
    const size_t wanted = static_cast<size_t>(end - start) + 1;
    size_t count = 0;
    for (t_wordlist *node = first; node != nullptr && count < wanted; node = node->next)
        ++count;
    if (count < 2)
        return list;
    auto *entries = static_cast<s_sort_entry *>(vx_calloc(count, sizeof(s_sort_entry)));
    if (entries == nullptr) {
        wordlist_sort_without_memory(first, count);
        return list;
    }
    t_wordlist *node = first;
    for (size_t i = 0; i < count; ++i, node = node->next)
        entries[i] = {node->word != nullptr ? node->word->word : nullptr, node->word};
    vx_sort(entries, count, entry_less);
    node = first;
    for (size_t i = 0; i < count; ++i, node = node->next)
        node->word = entries[i].word;
    free(entries);
    return list;
}

t_wordlist *wordlist_quicksort_full(t_wordlist *list) {
    return wordlist_quicksort(list, 0, wordlist_size(list) - 1);
}
