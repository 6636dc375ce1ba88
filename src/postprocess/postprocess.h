// The four passes that rewrite a command's words and redirection targets in place just
// before it runs, and the one driver that runs them.
#pragma once
#include "buffer.h"
#include "vandrilox.h"

// One step of a pass over words: consumes word and appends what it becomes (nothing, the
// word itself, or several words) at *out / *tail. False on failure, with the code set
// unless the step reported the failure itself.
using t_word_step = bool (*)(t_worddesc *word, t_wordlist **out, t_wordlist **tail,
                             t_vandrilox *app);
// One step of a pass over redirections: rewrites the redirection's target in place. False
// on failure; the code tells a failure still to report from one the step reported.
using t_redirect_step = bool (*)(t_redirect *redirect, t_vandrilox *app);
// A step that changes each word where it stands, one word for one (quote removal): the list
// keeps its nodes. False on failure, the node's word left for the caller to release.
using t_node_step = bool (*)(t_wordlist *node);

// Applies step to every word of *words, in order, building the new list. On failure every
// word (done or not) is released, *words is null and the code is set (VX_ENOMEM when the
// step left none).
[[nodiscard]] bool postprocess_words(t_wordlist **words, t_word_step step, t_vandrilox *app);
// Applies step to every redirection of *redirects, in order. On failure the whole list is
// released and *redirects is null.
[[nodiscard]] bool postprocess_redirects(t_redirect **redirects, t_redirect_step step,
                                         t_vandrilox *app);

// Whether each pass is preceded by the command's dump (with `.debug` on).
enum class t_pass_dumps { off, on };
// The four passes in order. On failure the status is 1, the cause has been reported, and
// null is returned; the command must not run.
[[nodiscard]] t_simple_cmd *post_process_command(t_simple_cmd *cmd, t_vandrilox *app,
                                                 t_pass_dumps dumps);
// The same passes over a group's redirections alone. False on failure (status 1, reported).
[[nodiscard]] bool post_process_redirections(t_redirect **redirects, t_vandrilox *app);

// The passes one by one, over a whole command.
[[nodiscard]] t_simple_cmd *simple_cmd_expand_vars(t_simple_cmd *cmd, t_vandrilox *app);
[[nodiscard]] t_simple_cmd *simple_cmd_fieldsplit(t_simple_cmd *cmd);
[[nodiscard]] t_simple_cmd *redirect_fieldsplit(t_simple_cmd *cmd);
[[nodiscard]] t_simple_cmd *simple_cmd_expand_wildcards(t_simple_cmd *cmd);
// Quote removal, the last pass, lives with the parser (remove_quotes.h).

// Their steps.
[[nodiscard]] bool expand_vars_word(t_worddesc *word, t_wordlist **out, t_wordlist **tail,
                                    t_vandrilox *app);
[[nodiscard]] bool expand_vars_redirect(t_redirect *redirect, t_vandrilox *app);
[[nodiscard]] bool fieldsplit_word(t_worddesc *word, t_wordlist **out, t_wordlist **tail,
                                   t_vandrilox *app);
[[nodiscard]] bool fieldsplit_redirect(t_redirect *redirect, t_vandrilox *app);
[[nodiscard]] bool expand_wildcard_word(t_worddesc *word, t_wordlist **out, t_wordlist **tail,
                                        t_vandrilox *app);
[[nodiscard]] bool expand_wildcard_redirect(t_redirect *redirect, t_vandrilox *app);
[[nodiscard]] bool remove_quotes_redirect(t_redirect *redirect, t_vandrilox *app);
[[nodiscard]] bool remove_quotes_node(t_wordlist *node);

t_wordlist *vandrilox_fieldsplit(t_worddesc *word, t_wordlist **outlist);
void fieldsplit_delimit(t_buffer *word, t_buffer *marker, t_worddesc *original,
                        t_wordlist **outlist);
// The report for a redirection target that does not stay one word.
void ambiguous_redirect(const char *filename);
// The name that report shows: the target as written before expansion when known.
[[nodiscard]] const char *ambiguous_redirect_name(const t_redirect *redirect);
