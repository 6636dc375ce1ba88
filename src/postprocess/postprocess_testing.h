// The passes one by one, for the tests and the fuzzers: the shell runs them together
// (post_process_command). Each keeps the null-and-code contract: null on failure with the
// cause in the process-wide code (none for a failure the pass reported itself).
#pragma once
#include "vandrilox.h"

[[nodiscard]] t_simple_cmd *simple_cmd_expand_vars(t_simple_cmd *cmd, t_vandrilox *app);
[[nodiscard]] t_simple_cmd *simple_cmd_fieldsplit(t_simple_cmd *cmd);
[[nodiscard]] t_simple_cmd *redirect_fieldsplit(t_simple_cmd *cmd);
[[nodiscard]] t_simple_cmd *simple_cmd_expand_wildcards(t_simple_cmd *cmd);
[[nodiscard]] t_simple_cmd *simple_cmd_remove_quotes(t_simple_cmd *cmd);
// Variable expansion over a word list (consumed): the new list, null when empty or on failure.
[[nodiscard]] t_wordlist *wordlist_var_expansion(t_wordlist *list, t_vandrilox *app);
