// Quote removal: deletes the quote characters that delimited quoted sections.
#pragma once
#include "vandrilox.h"

[[nodiscard]] t_worddesc *remove_quotes(t_worddesc *word);
// Quote removal of a word with no quote character: it stays as it is and loses its marks.
void remove_quotes_none(t_worddesc *word);
