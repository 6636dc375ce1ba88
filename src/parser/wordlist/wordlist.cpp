// The word list: creation, release, push, pop and O(1) append at a kept tail.
#include "wordlist.h"

#include <cstdlib>

#include "libvx.h"
#include "vx_line_arena.h"

t_wordlist *wordlist_create(t_worddesc *word) {
    auto *node = vx_line_new<t_wordlist>();
    if (node == nullptr)
        return nullptr;
    node->word = word;
    return node;
}

void wordlist_destroy(t_wordlist *wordlist) {
    while (wordlist != nullptr) {
        t_wordlist *next = wordlist->next;
        worddesc_destroy(wordlist->word);
        vx_line_release(wordlist);
        wordlist = next;
    }
}

t_worddesc *wordlist_get(t_wordlist *wordlist, int idx) {
    t_wordlist *node = wordlist_get_elem(wordlist, idx);
    if (node == nullptr)
        return nullptr;
    return node->word;
}

t_wordlist *wordlist_push(t_wordlist *wordlist, t_worddesc *word) {
    t_wordlist *node = wordlist_create(word);
    if (node == nullptr) {
        wordlist_destroy(wordlist);
        return nullptr;
    }
    if (wordlist == nullptr)
        return node;
    wordlist_last(wordlist)->next = node;
    return wordlist;
}

t_worddesc *wordlist_pop(t_wordlist **wordlist) {
    if (wordlist == nullptr || *wordlist == nullptr)
        return nullptr;
    t_wordlist *head = *wordlist;
    t_worddesc *word = head->word;
    *wordlist = head->next;
    vx_line_release(head);
    return word;
}

bool wordlist_append(t_wordlist **list, t_wordlist **tail, t_worddesc *word) {
    t_wordlist *node = wordlist_create(word);
    if (node == nullptr)
        return false;
    if (*list == nullptr) {
        *list = node;
    } else {
        // A caller that starts from a non-empty list without its tail pays one walk here;
        // every later append is constant time.
        if (*tail == nullptr)
            *tail = wordlist_last(*list);
        (*tail)->next = node;
    }
    *tail = node;
    return true;
}
