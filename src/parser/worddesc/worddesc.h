// Word descriptors: a word's text with a parallel marker of quoting marks, and its token type.
#pragma once
#include <cstddef>

// One byte: it is the last field of every descriptor (see s_worddesc).
typedef enum e_token_type : signed char {
    NOT_TOKEN = 0,
    WORD_TOKEN = 1,
    OPEN_PARENTH_TOKEN = 2,
    CLOSE_PARENTH_TOKEN = 3,
    PIPE_TOKEN = 4,
    OR_TOKEN = 5,
    AND_TOKEN = 6,
    OUT_TRUNC_REDIR_TOKEN = 7,
    OUT_APPEND_REDIR_TOKEN = 8,
    IN_REDIR_TOKEN = 9,
    HERE_DOC_REDIR_TOKEN = 10,
} t_token_type;

enum e_word_flags : char {
    WORD_DOLLARFLAG = 1,
    WORD_QUOTEDFLAG = 2,
    WORD_DQUOTEDFLAG = 0x20,
};

// Packed, so that the four fields take 18 bytes with no padding between or after them: a
// descriptor made with its text keeps that text in the same block just before the record (the
// tokenizer's words: a short word's block is 24 bytes). Every descriptor's block has at least
// one byte there, whose value gives the block's size, so a text of its own never ends at that
// address. Nothing takes the address of a field (the compiler refuses one to a packed member).
typedef struct __attribute__((packed)) s_worddesc {
    char *word;
    char flags;
    char *marker;
    t_token_type token_type;
} t_worddesc;

// The marker of a word without quotes is all spaces: such words share one read-only run of
// spaces (a marker of n marks is its last n), so that a plain token costs no marker of its
// own. Null when the word is longer than the run (it then needs a marker of its own). Readers
// see an ordinary marker; only its releasers and writers must know it, and a write to it
// faults instead of changing every other word's marks.
[[nodiscard]] char *worddesc_unquoted_marker(size_t length);
[[nodiscard]] bool worddesc_marker_is_shared(const char *marker);
// Releases a marker owned by a descriptor (null and the shared one are accepted).
void worddesc_release_marker(char *marker);

// Takes ownership of word and marker. Null word gives null (nothing released); if the
// record cannot be allocated, word is released, marker stays with the caller.
[[nodiscard]] t_worddesc *worddesc_create(char *word, char flags, char *marker, t_token_type type);
// A descriptor holding a copy of the n bytes of text in its own block (the text gets its
// terminator); takes ownership of marker. Null on allocation failure, marker then stays with
// the caller.
[[nodiscard]] t_worddesc *worddesc_create_inline(const char *text, size_t n, char flags,
                                                 char *marker, t_token_type type);
// Releases the descriptor's text, unless it is the one kept in the descriptor's block (which
// goes with the record); the caller then gives the descriptor another text. Whoever gives a
// descriptor another text calls this first.
void worddesc_release_word(t_worddesc *worddesc);
// Releases word (unless it is the text kept in the descriptor's block), marker and the record.
void worddesc_destroy(t_worddesc *worddesc);
// Deep copy of word, marker and flags; the copy's token type is NOT_TOKEN.
[[nodiscard]] t_worddesc *worddesc_copy(t_worddesc *worddesc);
