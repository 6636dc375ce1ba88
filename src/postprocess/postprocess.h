// The four passes that rewrite a simple command in place just before it runs.
#pragma once
#include "buffer.h"
#include "vandrilox.h"

t_simple_cmd *simple_cmd_expand_vars(t_simple_cmd *cmd, t_vandrilox *app);

t_simple_cmd *simple_cmd_fieldsplit(t_simple_cmd *cmd);
t_simple_cmd *redirect_fieldsplit(t_simple_cmd *cmd);
t_wordlist *vandrilox_fieldsplit(t_worddesc *word, t_wordlist **outlist);
void fieldsplit_delimit(t_buffer *word, t_buffer *marker, t_worddesc *original,
                        t_wordlist **outlist);
void ambiguous_redirect(const char *filename);

t_simple_cmd *simple_cmd_expand_wildcards(t_simple_cmd *cmd);

// Quote removal, the last pass, lives with the parser (remove_quotes.h).
