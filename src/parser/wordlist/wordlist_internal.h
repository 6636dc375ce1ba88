// Private to the word list module: the allocation-free sort used when the quicksort cannot
// get its pointer array (exposed so that tests can exercise that path directly).
#pragma once
#include <cstddef>

#include "wordlist.h"

// Sorts the descriptors of `count` nodes starting at `first` ascending by byte value, moving
// only the descriptor pointers. Quadratic: reserved for the out-of-memory case.
void wordlist_sort_without_memory(t_wordlist *first, size_t count);
