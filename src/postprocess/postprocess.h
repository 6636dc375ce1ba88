// The four passes that rewrite a command's words and redirection targets in place just
// before it runs, and the one driver that runs them.
#pragma once
#include "buffer.h"
#include "vandrilox.h"

// What a pass, and each of its steps, gives back. A failure the step has written its own
// message for (an ambiguous redirection, a directory that could not be read) is
// failed_reported: the driver only sets the status. Any other failure is failed_report_it:
// the driver names its cause, the process-wide code (vx_errno; VX_EERRNO: the system's
// errno; none set: an allocation).
enum class [[nodiscard]] t_pass_result{ok, failed_reported, failed_report_it};

// One step of a pass over words: consumes word and appends what it becomes (nothing, the
// word itself, or several words) at *out / *tail.
using t_word_step = t_pass_result (*)(t_worddesc *word, t_wordlist **out, t_wordlist **tail,
                                      t_vandrilox *app);
// One step of a pass over redirections: rewrites the redirection's target in place.
using t_redirect_step = t_pass_result (*)(t_redirect *redirect, t_vandrilox *app);
// A step that changes each word where it stands, one word for one (quote removal): the list
// keeps its nodes. On failure the node's word is left for the caller to release.
using t_node_step = t_pass_result (*)(t_wordlist *node);

// Applies step to every word of *words, in order, building the new list. On failure every
// word (done or not) is released and *words is null.
t_pass_result postprocess_words(t_wordlist **words, t_word_step step, t_vandrilox *app);
// Applies step to every redirection of *redirects, in order. On failure the whole list is
// released and *redirects is null.
t_pass_result postprocess_redirects(t_redirect **redirects, t_redirect_step step, t_vandrilox *app);

// Whether each pass is preceded by the command's dump (with `.debug` on).
enum class t_pass_dumps { off, on };
// The four passes in order. On failure the status is 1, the cause has been reported, and
// null is returned; the command must not run.
[[nodiscard]] t_simple_cmd *post_process_command(t_simple_cmd *cmd, t_vandrilox *app,
                                                 t_pass_dumps dumps);
// The same passes over a group's redirections alone. False on failure (status 1, reported).
[[nodiscard]] bool post_process_redirections(t_redirect **redirects, t_vandrilox *app);

// Their steps.
t_pass_result expand_vars_word(t_worddesc *word, t_wordlist **out, t_wordlist **tail,
                               t_vandrilox *app);
t_pass_result expand_vars_redirect(t_redirect *redirect, t_vandrilox *app);
t_pass_result fieldsplit_word(t_worddesc *word, t_wordlist **out, t_wordlist **tail,
                              t_vandrilox *app);
t_pass_result fieldsplit_redirect(t_redirect *redirect, t_vandrilox *app);
t_pass_result expand_wildcard_word(t_worddesc *word, t_wordlist **out, t_wordlist **tail,
                                   t_vandrilox *app);
t_pass_result expand_wildcard_redirect(t_redirect *redirect, t_vandrilox *app);
t_pass_result remove_quotes_redirect(t_redirect *redirect, t_vandrilox *app);
t_pass_result remove_quotes_node(t_wordlist *node);

t_wordlist *vandrilox_fieldsplit(t_worddesc *word, t_wordlist **outlist);
void fieldsplit_delimit(t_buffer *word, t_buffer *marker, t_worddesc *original,
                        t_wordlist **outlist);
// The command's dump before each pass (with `.debug` on).
void simple_cmd_post_process_debug(t_simple_cmd *cmd, t_vandrilox *app);

// The report for a redirection target that does not stay one word.
void ambiguous_redirect(const char *filename);
// The name that report shows: the target as written before expansion when known.
[[nodiscard]] const char *ambiguous_redirect_name(const t_redirect *redirect);
