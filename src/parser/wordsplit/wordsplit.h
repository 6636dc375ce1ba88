// The tokenizer: splits a command line into typed words and operators with quoting markers.
#pragma once
#include "wordlist.h"

[[nodiscard]] t_wordlist *vandrilox_wordsplit(const char *line);
