// Tokenizer entry points only the tests call.
#pragma once
#include "wordlist.h"
#include "wordsplit.h"

// The rules alone, one step at a time, without the shortcuts the tokenizer takes between
// tokens (and, with places, where they stand); the tests compare the two.
[[nodiscard]] t_wordlist *wordsplit_by_rules(const char *line, t_wordlist **found,
                                             t_token_places *places);
