// Quote removal: deletes the quote characters that delimited quoted sections.
#pragma once
#include "vandrilox.h"

[[nodiscard]] t_worddesc *remove_quotes(t_worddesc *word);
[[nodiscard]] t_simple_cmd *simple_cmd_remove_quotes(t_simple_cmd *cmd);
