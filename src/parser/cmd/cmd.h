// Command tree nodes: creation and release.
#pragma once
#include "vandrilox.h"
#include "vx_ptr_vec.h"

[[nodiscard]] t_cmd *cmd_create(t_cmd_type type);
void cmd_destroy(t_cmd *cmd);
[[nodiscard]] t_simple_cmd *simple_cmd_from_wordlist(t_wordlist *words);
void simple_cmd_destroy(t_simple_cmd *cmd);

// Walks the left spine down from node while in_chain accepts it, pushing each accepted node
// (top first) onto spine, and returns the first node it rejects: the chain's leftmost
// operand. Chains are left-deep and as deep as they are long, so they are walked this way
// rather than recursively. Null when spine could not grow (what was pushed stays).
[[nodiscard]] t_cmd *cmd_left_spine(t_cmd *node, bool (*in_chain)(const t_cmd *),
                                    vx_ptr_vec *spine);
