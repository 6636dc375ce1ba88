// Quote removal: deletes the quote characters that delimited quoted sections.
#pragma once
#include "vandrilox.h"

[[nodiscard]] t_worddesc *remove_quotes(t_worddesc *word);
[[nodiscard]] t_simple_cmd *simple_cmd_remove_quotes(t_simple_cmd *cmd);
// Quote removal of a word with no quote character: it stays as it is and loses its marks.
void remove_quotes_none(t_worddesc *word);
