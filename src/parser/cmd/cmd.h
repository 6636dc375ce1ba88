// Command tree nodes: creation and release.
#pragma once
#include "vandrilox.h"

[[nodiscard]] t_cmd *cmd_create(t_cmd_type type);
void cmd_destroy(t_cmd *cmd);
[[nodiscard]] t_simple_cmd *simple_cmd_from_wordlist(t_wordlist *words);
void simple_cmd_destroy(t_simple_cmd *cmd);
