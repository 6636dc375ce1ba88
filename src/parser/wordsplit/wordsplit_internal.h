// Private to the tokenizer: its state record, the nine rules tried in order at each input
// character, and the helpers the rules share.
#pragma once
#include <cstddef>

#include "buffer.h"
#include "token_scan.h"
#include "wordlist.h"
#include "wordsplit.h"

typedef struct s_token_build {
    t_wordlist *wordlist;
    t_buffer *cur_token;
    t_buffer *cur_marker;
    char cur_flags;
    bool currently_in_word;
    bool currently_in_operator;
    char quote;
    size_t idx;
    // Last node of `wordlist`, so that each finished token is appended in constant time.
    t_wordlist *tail;
    // Set at the first allocation failure; the tokenizer then stops and releases everything.
    bool failed;
    // Emptied buffers of the last finished token, reused for the next one: a token keeps
    // exact-size copies, so a line of many short tokens costs memory in proportion to its text.
    t_buffer *spare_token;
    t_buffer *spare_marker;
    // Where the token being built started, and the quote open now was opened.
    size_t token_start;
    size_t quote_start;
    t_token_places *places; // null: the tokens' places are not noted
} t_token_build;

typedef bool (*t_token_rule)(t_token_build *state, const char *line);

bool rule_eof(t_token_build *state, const char *line);
bool rule_combine_operator(t_token_build *state, const char *line);
bool rule_operator_end(t_token_build *state, const char *line);
bool rule_quote(t_token_build *state, const char *line);
bool rule_var_substitution(t_token_build *state, const char *line);
bool rule_new_operator(t_token_build *state, const char *line);
bool rule_delimit_blank(t_token_build *state, const char *line);
bool rule_combine_word(t_token_build *state, const char *line);
bool rule_new_word(t_token_build *state, const char *line);

// Finishes the token being built (if any) and appends it to the list.
void delimit(t_token_build *state);
// Appends a finished token that starts at offset `start` of the line (its records, its
// place); false, the build failed, when an allocation fails.
bool append_token(t_token_build *state, const char *text, size_t n, char flags, char *marker,
                  t_token_type type, size_t start);
// Appends a token of n characters of text that no buffer holds, with its quotes (all closed
// within it) marked as the rules would mark them.
void append_plain_token(t_token_build *state, const char *text, size_t n, t_token_type type,
                        char flags);
// Appends ch to the token and its quoting mark to the marker, creating both if needed.
void push_char(t_token_build *state, char ch);
void new_word(t_token_build *state, char ch);
// Length of the run of characters from s on that would all reach rule_combine_word: no
// end of input, quote, active `$`, or (outside quotes) operator character or blank.
size_t word_run_length(const t_token_build *state, const char *s);
// Appends n characters none of which is a quote, each marked by the open quote (or a space).
void push_run(t_token_build *state, const char *s, size_t n);
void quote_flip(t_token_build *state, char ch);
void operator_start(t_token_build *state, char ch);
t_token_type get_token_type(const t_token_build *state);

bool unquoted(const t_token_build *state);
bool unquoted_operator(const t_token_build *state);
bool operator_combo(const t_token_build *state, char ch);
