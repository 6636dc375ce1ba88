// The tokenizer: splits a command line into typed words and operators with quoting markers.
#pragma once
#include "token_scan.h"
#include "vx_errno.h"
#include "wordlist.h"

[[nodiscard]] t_wordlist *vandrilox_wordsplit(const char *line);

// Where the tokens of a line stand in it: the offset of each token's first byte, in token
// order, and the offset of the quote that a line ending inside quotes left open (none:
// k_no_place). The room is kept from one line to the next; token_places_release frees it.
typedef struct s_token_places {
    unsigned int *offsets;
    size_t count;
    size_t room;
    size_t unclosed;
} t_token_places;
void token_places_release(t_token_places *places);
// As vandrilox_wordsplit_found, and with places not null, the tokens' places are noted there
// (an allocation failure for them fails the tokenizer as any other does).
[[nodiscard]] t_wordlist *vandrilox_wordsplit_placed(const char *line, t_wordlist **found,
                                                     t_token_places *places);
// The same, and on failure (an unclosed quote, an allocation) the tokens completed before
// it in *found (null otherwise), for the caller to release.
[[nodiscard]] t_wordlist *vandrilox_wordsplit_found(const char *line, t_wordlist **found);
// As vandrilox_wordsplit_found, for a line its caller gives up once it is cut into tokens
// (and then frees): the whole pages of it the tokenizer has passed go back to the system as
// it goes, and read as zeros after. A very large line is then never in memory whole together
// with all of its tokens.
[[nodiscard]] t_wordlist *vandrilox_wordsplit_consuming(char *line, t_wordlist **found);
