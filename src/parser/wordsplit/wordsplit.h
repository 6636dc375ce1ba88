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

// The tokens of a line its caller gives up (as with vandrilox_wordsplit_consuming), handed
// out a batch at a time so that the grammar consumes them while the rest of the line is still
// text: the tokens of a very long line are never all in memory at once. False, with nothing
// started, when a quote is left open at the end of the line (the line is then cut at once,
// which reports it before anything else).
[[nodiscard]] bool wordsplit_stream_start(char *line);
// The next tokens of the line: null once it is done or the tokenizer failed. A batch that
// holds a here-document operator runs to the end of the line.
[[nodiscard]] t_wordlist *wordsplit_stream_next(void);
[[nodiscard]] bool wordsplit_stream_active(void);
// Ends the stream (the caller still frees the line): VX_ESUCCESS, or the tokenizer's failure
// with, in *found, the tokens of the failing batch completed before it (for the caller to
// release). A stream ended before the line was done releases what it was building.
[[nodiscard]] t_errno wordsplit_stream_end(t_wordlist **found);
