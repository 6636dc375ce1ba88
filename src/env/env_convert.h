// Conversion between the environment list and name=value arrays.
#pragma once
#include "env.h"

[[nodiscard]] t_env *env_from_envp(char **envp);
[[nodiscard]] char **envp_from_env(t_env *env);
// The same array in one block (the pointers, then the strings), released with a single free:
// what a program is started with, which costs one allocation instead of one per variable.
[[nodiscard]] char **envp_packed_from_env(const t_env *env);
// The packed array of env, kept (and owned: not to be freed) until a list changes or another
// list is asked for: programs started meanwhile cost no new array, and a child forked after
// it was made reads it from pages it shares with the shell instead of writing its own. Null
// when it cannot be made.
[[nodiscard]] char **envp_packed_kept(const t_env *env);

// The interpreter's environment list from the process environment; entries without a
// name (empty, or beginning with '=') or without '=' are left out instead of failing the
// whole list.
[[nodiscard]] t_env *env_from_process(char **envp);
