// Singly linked lists of word descriptors; each node owns its descriptor.
#pragma once
#include "worddesc.h"

// Packed like the descriptors and the tree's nodes: the line arena then bumps every record of a
// line byte to byte, with no pad before a node. Nothing takes the address of a field.
typedef struct __attribute__((packed)) s_wordlist {
    struct s_wordlist *next;
    t_worddesc *word;
} t_wordlist;
static_assert(sizeof(t_wordlist) == 16 && alignof(t_wordlist) == 1);

[[nodiscard]] t_wordlist *wordlist_create(t_worddesc *word);
void wordlist_destroy(t_wordlist *wordlist);
t_worddesc *wordlist_get(t_wordlist *wordlist, int idx);
// Appends after the last node and returns the first. On node allocation failure the
// whole list is released and null returned; the pushed descriptor stays with the caller.
[[nodiscard]] t_wordlist *wordlist_push(t_wordlist *wordlist, t_worddesc *word);
// Unlinks the first node and returns its descriptor, now owned by the caller.
[[nodiscard]] t_worddesc *wordlist_pop(t_wordlist **wordlist);

[[nodiscard]] t_wordlist *wordlist_copy(const t_wordlist *wordlist);
[[nodiscard]] t_wordlist *wordlist_independant_create(t_worddesc *word);
[[nodiscard]] t_worddesc *wordlist_pop_idx(t_wordlist **wordlist, int idx);
void wordlist_destroy_idx(t_wordlist **wordlist, int idx);
int wordlist_size(t_wordlist *wordlist);
t_wordlist *wordlist_last(t_wordlist *list);
t_wordlist *wordlist_get_elem(t_wordlist *list, int idx);
t_wordlist *wordlist_quicksort(t_wordlist *list, int start, int end);
t_wordlist *wordlist_quicksort_full(t_wordlist *list);

// O(1) append for callers that build a list front to back and keep its last node in
// *tail (null for an empty list). Returns false on node allocation failure, leaving the
// list and the descriptor with the caller.
[[nodiscard]] bool wordlist_append(t_wordlist **list, t_wordlist **tail, t_worddesc *word);
