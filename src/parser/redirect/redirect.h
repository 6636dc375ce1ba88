// Redirection records: parsing from tokens and list operations.
#pragma once
#include "vandrilox.h"

[[nodiscard]] t_redirect *vandrilox_redirect_parse(t_vandrilox *app, t_wordlist **list);
[[nodiscard]] t_redirect *redir_from_words(t_worddesc *op, t_worddesc *target, t_vandrilox *app);
t_redirect *t_redirect_add_back(t_redirect **list, t_redirect *to_add);
[[nodiscard]] t_redirect *redirect_pop(t_redirect **list);
bool is_redir(t_worddesc *word);
void redirect_destroy(t_redirect *redirect);

// O(1) append for callers that rebuild a list front to back, keeping its last record in
// *tail (null for an empty list). to_add may itself be a list; *tail ends on its last record.
void redirect_append(t_redirect **list, t_redirect **tail, t_redirect *to_add);
