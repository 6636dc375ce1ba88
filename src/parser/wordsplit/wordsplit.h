// The tokenizer: splits a command line into typed words and operators with quoting markers.
#pragma once
#include "vx_errno.h"
#include "wordlist.h"

[[nodiscard]] t_wordlist *vandrilox_wordsplit(const char *line);
// The same, and on failure (an unclosed quote, an allocation) the tokens completed before
// it in *found (null otherwise), for the caller to release.
[[nodiscard]] t_wordlist *vandrilox_wordsplit_found(const char *line, t_wordlist **found);
// As vandrilox_wordsplit_found, for a line its caller gives up once it is cut into tokens
// (and then frees): the whole pages of it the tokenizer has passed go back to the system as
// it goes, and read as zeros after. A very large line is then never in memory whole together
// with all of its tokens.
[[nodiscard]] t_wordlist *vandrilox_wordsplit_consuming(char *line, t_wordlist **found);
