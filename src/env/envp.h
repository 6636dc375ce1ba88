// Splitting one name=value string, and releasing an environment array.
#pragma once

[[nodiscard]] char *envp_get_key(const char *line);
[[nodiscard]] char *envp_get_val(const char *line);
void envp_destroy(char **envp);
