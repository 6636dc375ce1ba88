// Word descriptors: a word's text with a parallel marker of quoting marks, and its token type.
#pragma once

typedef enum e_token_type {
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

typedef struct s_worddesc {
    char *word;
    char flags;
    char *marker;
    t_token_type token_type;
} t_worddesc;

// Takes ownership of word and marker. Null word gives null (nothing released); if the
// record cannot be allocated, word is released, marker stays with the caller.
[[nodiscard]] t_worddesc *worddesc_create(char *word, char flags, char *marker, t_token_type type);
void worddesc_destroy(t_worddesc *worddesc);
// Deep copy of word, marker and flags; the copy's token type is NOT_TOKEN.
[[nodiscard]] t_worddesc *worddesc_copy(t_worddesc *worddesc);
