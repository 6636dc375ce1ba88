// The command loop: read a line, parse it, run the tree, until end of input or exit.
#pragma once
#include "vandrilox.h"

// How the shell was started, as its command line says.
struct s_shell_start {
    // What messages name while the input runs: a script's path as given, "-c" for a text;
    // null for standard input, whose messages name no place.
    const char *name;
    // Check only: every line is parsed and each bad one reported; nothing runs.
    bool check;
    // The start-up file to run first (an interactive or login shell), opened for the loop,
    // which closes it; -1 for none. Its messages name rc_path.
    int rc_fd;
    const char *rc_path;
};
typedef struct s_shell_start t_shell_start;

// Runs lines until end of input or until the current process must end; returns the
// status the process should exit with.
int command_loop(t_vandrilox *app, const t_shell_start *start);
