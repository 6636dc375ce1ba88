// The command loop: read a line, parse it, run the tree, release, until end of input or
// until the current process has to end.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include "cmd.h"
#include "cmd_parsing.h"
#include "command_loop.h"
#include "completion.h"
#include "exec_internal.h"
#include "executing.h"
#include "get_command.h"
#include "get_next_line.h"
#include "here_doc.h"
#include "history.h"
#include "sig.h"
#include "vx_line_arena.h"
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

// Why the input ended: 0 at its end, else the cause of a failed read (an interrupt while
// waiting for a line is no failure: it is handled as an interrupt).
int input_failure(bool interactive) {
    const int err = get_next_line_error();
    if (err == EINTR || (interactive && err == EIO)) // a hang-up of the terminal ends it
        return 0;
    return err;
}

// A line that cannot be read is no end of input: nothing more may run.
int input_failed(int err) {
    vx_error("cannot read input: %s\n", strerror(err));
    return 2;
}

} // namespace

namespace {
int run_lines(t_vandrilox *app);
// In a script, only an interrupt ends the wait for a line; a quit lets it go on.
bool read_stops(void) {
    return g_signum == SIGINT;
}
} // namespace

// Whoever reads the input after the shell finds it just after the last line run.
int command_loop(t_vandrilox *app) {
    shell_input_use_blocks();
    get_next_line_on_interrupt(read_stops);
    const int status = run_lines(app);
    shell_input_sync();
    return status;
}

namespace {

int run_lines(t_vandrilox *app) {
    const pid_t shell_pid = getpid();
    const bool interactive = shell_input_is_terminal();
    // Interactive mode is reinstalled only when exec mode replaced it: a line that ran
    // nothing left it in force (the here-document reader restores it too).
    bool exec_mode = true;
    if (interactive) {
        sig_start_interactive();
        history_start(app);
        completion_setup(app);
    } else
        sig_start_script();
    // Killed while a body is being read or a line runs, no here-document file stays in /tmp.
    sig_on_fatal_signal(here_doc_files_unlink_all);
    for (;;) {
        if (exec_mode)
            set_interactive_mode_sig_handling();
        exec_mode = false;
        char *line = get_command(app);
        if (interactive && sig_take_prompt_interrupt())
            app->last_return_value = 130; // Ctrl-C at the prompt, as after an interrupted program
        if (line == nullptr) {
            // An interrupt while a script waits for its next line ends it, as during a command.
            if (!interactive && g_signum == SIGINT)
                return 130;
            if (const int err = input_failure(interactive); err != 0)
                return input_failed(err);
            if (interactive) {
                vx_dprintf(2, "exit\n");
                history_finish();
            }
            return app->last_return_value & 0xFF;
        }
        // An interrupt recorded while an earlier line ran must not reach this one.
        g_signum = 0;
        t_cmd *tree = vandrilox_parse(app, line);
        const t_subprocess result = run_tree(tree, app, &exec_mode);
        // A program ended by an interrupt ends a script, and a child of the shell, the same way.
        if (sig_program_interrupted() && getpid() == shell_pid)
            shell_input_sync();
        sig_end_if_program_interrupted();
        // The interpreter removes the files no redirection opened (a failed parse, a
        // skipped command); a child leaves them: a sibling may not have opened its own yet.
        // The prompt after a program killed from the keyboard starts on a fresh line.
        if (child_killed_by_keyboard() && interactive)
            vx_dprintf(2, "\n");
        here_doc_files_release(result == PARENTPROCESS || getpid() == shell_pid
                                   ? t_here_doc_files_end::remove
                                   : t_here_doc_files_end::keep);
        cmd_destroy(tree);
        free(line);
        vx_line_reset(); // every record of the line is released: its arena is free again
        // A here-document whose input could not be read fails its line, and the input ends.
        if (here_doc_reading_stopped() && result == PARENTPROCESS) {
            if (const int err = input_failure(interactive); err != 0)
                return input_failed(err);
        }
        if (result == SUBPROCESS) {
            if (interactive && getpid() == shell_pid)
                history_finish(); // exit
            return app->last_return_value & 0xFF;
        }
        // A script stops at an interrupt, as other shells do.
        if (!interactive && vx_interrupted())
            return 130;
    }
}

} // namespace
