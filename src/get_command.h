// The command-line reader: Readline on a terminal, the line reader otherwise.
#pragma once
#include "vandrilox.h"

[[nodiscard]] char *get_command(t_vandrilox *app);
[[nodiscard]] char *strip_newline_cmd(char *line);
void handle_special_command(char *line, t_vandrilox *app);
