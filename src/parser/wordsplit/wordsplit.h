// The tokenizer: splits a command line into typed words and operators with quoting markers.
#pragma once
#include "wordlist.h"

[[nodiscard]] t_wordlist *vandrilox_wordsplit(const char *line);
// The same, and on failure (an unclosed quote, an allocation) the tokens completed before
// it in *found (null otherwise), for the caller to release.
[[nodiscard]] t_wordlist *vandrilox_wordsplit_found(const char *line, t_wordlist **found);
