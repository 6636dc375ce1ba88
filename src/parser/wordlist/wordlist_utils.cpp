// Word list helpers beyond the basic list: copies, indexed access and sizes.
#include "wordlist.h"

#include <cstdlib>

#include "libvx.h"
#include "vx_line_arena.h"
#include "vx_errno.h"

// Copies lists and finds, removes or counts nodes by walking the next links from the head, so
// reaching an index takes that many steps. Indexes start at 0; a negative one, or one past the
// end, yields null. A copy shares no node or descriptor with its source, and a failure midway
// releases what was built.
t_wordlist *wordlist_copy(const t_wordlist *wordlist) {
    t_wordlist *copy = nullptr;
    t_wordlist *tail = nullptr;
    for (; wordlist != nullptr; wordlist = wordlist->next) {
        t_worddesc *desc = nullptr;
        // A node without a descriptor is copied as one, so positions match the source.
        if (wordlist->word != nullptr) {
            desc = worddesc_copy(wordlist->word);
            if (desc == nullptr) {
                wordlist_destroy(copy);
                return nullptr;
            }
        }
        if (!wordlist_append(&copy, &tail, desc)) {
            // A failed append leaves desc outside the copy, so it is released separately.
            worddesc_destroy(desc);
            wordlist_destroy(copy);
            return nullptr;
        }
    }
    return copy;
}

t_wordlist *wordlist_independant_create(t_worddesc *word) {
    if (word == nullptr)
        return nullptr;
    t_worddesc *desc = worddesc_copy(word);
    if (desc == nullptr) {
        vx_errno(VX_ENOMEM);
        return nullptr;
    }
    t_wordlist *node = wordlist_create(desc);
    if (node == nullptr) {
        worddesc_destroy(desc);
        vx_errno(VX_ENOMEM);
        return nullptr;
    }
    return node;
}

t_worddesc *wordlist_pop_idx(t_wordlist **wordlist, int idx) {
    if (wordlist == nullptr || idx < 0 || *wordlist == nullptr)
        return nullptr;
    if (idx == 0)
        return wordlist_pop(wordlist);
    t_wordlist *prev = wordlist_get_elem(*wordlist, idx - 1);
    // With three nodes, index 3 finds the last node as prev, whose next is null: nothing is
    // removed.
    if (prev == nullptr || prev->next == nullptr)
        return nullptr;
    t_wordlist *node = prev->next;
    t_worddesc *word = node->word;
    prev->next = node->next;
    vx_line_release(node);
    return word;
}

void wordlist_destroy_idx(t_wordlist **wordlist, int idx) {
    // When nothing was popped, the null result is accepted by worddesc_destroy.
    worddesc_destroy(wordlist_pop_idx(wordlist, idx));
}

int wordlist_size(t_wordlist *wordlist) {
    int size = 0;
    for (; wordlist != nullptr; wordlist = wordlist->next)
        ++size;
    return size;
}

t_wordlist *wordlist_last(t_wordlist *list) {
    if (list == nullptr)
        return nullptr;
    while (list->next != nullptr)
        list = list->next;
    return list;
}

t_wordlist *wordlist_get_elem(t_wordlist *list, int idx) {
    if (idx < 0)
        return nullptr;
    while (list != nullptr && idx > 0) {
        list = list->next;
        --idx;
    }
    return list;
}
