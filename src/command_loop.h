// The command loop: read a line, parse it, run the tree, until end of input or exit.
#pragma once
#include "vandrilox.h"

// Runs lines until end of input or until the current process must end; returns the
// status the process should exit with.
int command_loop(t_vandrilox *app);
