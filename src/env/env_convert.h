// Conversion between the environment list and name=value arrays.
#pragma once
#include "env.h"

[[nodiscard]] t_env *env_from_envp(char **envp);
[[nodiscard]] char **envp_from_env(t_env *env);
