// History that outlives the session: an interactive shell loads $HISTFILE (else
// $HOME/.vandrilox_history) at start, appends each line as it is entered, and keeps the file
// to its last 1000 lines. A script never touches it.
#pragma once
#include "vandrilox.h"

void history_start(t_vandrilox *app);
// Enters a line typed at the prompt in the history, and in the file.
void history_note_line(const char *line);
void history_finish(void);
