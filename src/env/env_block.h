// The environment the process started with, made in one allocation: its nodes, then their
// "name\0value\0" texts. The block goes with its last node.
#pragma once
#include <cstddef>

#include "env.h"

struct s_env_block {
    size_t live; // nodes of the block not yet destroyed
};

// One node of the block is destroyed: the block goes with the last.
void env_block_release(s_env_block *block);
// Indexes the list *env just made, in which a name may come more than once: as if each
// entry were set in turn, a later value replaces the earlier one and its node leaves the
// list (destroyed), the first keeping its place. False, the list untouched, when the index
// cannot be made.
[[nodiscard]] bool env_index_merging(t_env **env);
