// Completion at the prompt, in the language's own terms: a command's first word completes to
// builtins and programs found through PATH, a word starting with '$' to variable names, any
// other word to file names; a name that holds a character the language reads specially is
// inserted quoted, and a '~/' prefix is replaced by the home directory.
#pragma once
#include "vandrilox.h"

// builtin_name gives the builtins' names one by one (null after the last).
void completion_setup(t_vandrilox *app, const char *(*builtin_name)(size_t));
