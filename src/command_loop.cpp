// The command loop: read a line, parse it, run the tree, release, until end of input or
// until the current process has to end.
#include <cstdlib>
#include <readline/history.h>
#include <unistd.h>
#include "cmd.h"
#include "cmd_parsing.h"
#include "command_loop.h"
#include "exec_internal.h"
#include "executing.h"
#include "get_command.h"
#include "here_doc.h"
#include "sig.h"
#include "vx_printf.h"

namespace {

// Runs the tree in exec mode (noting that in *exec_mode) when execution is on.
t_subprocess run_tree(t_cmd *tree, t_vandrilox *app, bool *exec_mode) {
    if (tree == nullptr || !app->exec)
        return PARENTPROCESS;
    set_exec_mode_sig_handling();
    *exec_mode = true;
    return cmd_execute(tree, app);
}

} // namespace

int command_loop(t_vandrilox *app) {
    const pid_t shell_pid = getpid();
    const bool interactive = isatty(0);
    // Interactive mode is reinstalled only when exec mode replaced it: a line that ran
    // nothing left it in force (the here-document reader restores it too).
    bool exec_mode = true;
    for (;;) {
        if (exec_mode)
            set_interactive_mode_sig_handling();
        exec_mode = false;
        char *line = get_command(app);
        if (line == nullptr) {
            if (interactive) {
                vx_dprintf(2, "exit\n");
                clear_history();
            }
            return app->last_return_value & 0xFF;
        }
        // An interrupt recorded while an earlier line ran must not reach this one.
        g_signum = 0;
        t_cmd *tree = vandrilox_parse(app, line);
        const t_subprocess result = run_tree(tree, app, &exec_mode);
        // The interpreter removes the files no redirection opened (a failed parse, a
        // skipped command); a child leaves them: a sibling may not have opened its own yet.
        here_doc_files_release(result == PARENTPROCESS || getpid() == shell_pid
                                   ? t_here_doc_files_end::remove
                                   : t_here_doc_files_end::keep);
        cmd_destroy(tree);
        free(line);
        if (result == SUBPROCESS)
            return app->last_return_value & 0xFF;
        // A script stops at an interrupt, as other shells do.
        if (!interactive && vx_interrupted())
            return 130;
    }
}
