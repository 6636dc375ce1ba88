// The command loop: read a line, parse it, run the tree, release, until end of input or
// until the current process has to end.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>
#include "builtins.h"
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
#include "lineview.h"
#include "sig.h"
#include "subst.h"
#include "vx_line_arena.h"
#include "vx_printf.h"
#include "vx_errno.h"

namespace {

// For the line view: whether running name would find a program through PATH, by the same
// search (and remembered paths) as running it; the process-wide error code stays as it was.
bool program_found(const char *name, t_vandrilox *app) {
    const t_errno saved = vx_errno_get();
    char *path = get_cmdpath(name, app);
    struct stat st;
    const bool found =
        path != nullptr && stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
    free(path);
    vx_errno(saved);
    return found;
}

// At the terminal a line that does not parse reads no here-document body (what is typed
// next is a command again): a line with a here-document operator is first parsed with every
// body left unread, and parsed again, reading them, only when it parses. The tried tree's
// memory, its texts too, goes back to the line's mark, so the second parse starts where the
// first did.
t_cmd *parse_line(t_vandrilox *app, const char *line, bool interactive) {
    if (interactive && strstr(line, "<<") != nullptr) {
        app->line.mode = VX_PARSE_PROBE;
        t_cmd *tried = vandrilox_parse(app, line);
        const bool parses = tried != nullptr || vx_errno_get() == VX_ESUCCESS;
        app->line.mode = VX_PARSE_SHELL;
        cmd_destroy(tried);
        vx_line_reset_to(app->line.mark);
        if (!parses)
            return nullptr;
    }
    return vandrilox_parse(app, line);
}

// Runs the tree in exec mode (noting that in *exec_mode) when execution is on; *counts says
// whether a tree ran whose status -e stops at.
t_subprocess run_tree(t_cmd *tree, t_vandrilox *app, bool *exec_mode, bool *counts) {
    *counts = false;
    if (tree == nullptr || !app->exec)
        return PARENTPROCESS;
    set_exec_mode_sig_handling();
    *exec_mode = true;
    // The last command of a -c text replaces the shell, when the shell has nothing left to do
    // after it (no file to remove): one process less, as in other shells.
    if (tree->type == VX_SIMPLE && shell_input_text_ended() && here_doc_files_none_in_tmp())
        return cmd_execute_in_child(tree, app);
    if (app->errexit)
        return cmd_execute_errexit(tree, app, counts);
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
    if (err == EOVERFLOW)
        vx_error("cannot read input: a line is longer than %u MiB\n",
                 static_cast<unsigned>(k_line_max >> 20));
    else
        vx_error("cannot read input: %s\n", strerror(err));
    return 2;
}

// Reports a construct of the line as a syntax error is reported: the hint, located, then the
// line with a caret under the construct.
void report_habit(const char *line, const lv_habit &h) {
    lv_out msg = {nullptr, 0, 0, false};
    lv_push_hint(&msg, line, h);
    if (msg.failed)
        vx_error("%s\n", lv_construct_info(h.construct).hint);
    else
        vx_error("%.*s\n", static_cast<int>(msg.length), msg.data);
    lv_out_release(&msg);
    (void)lv_write_caret(STDERR_FILENO, line, h.offset);
}

// A line of a text that says where its lines are (a script, -c text, the start-up file) does
// not run when it holds a construct that other shells read differently: it is reported, and
// the text ends as at a syntax error. True when the line is refused.
bool refused(t_vandrilox *app, const char *line) {
    const lv_habit h = lv_first_habit(line);
    if (h.construct == lv_construct::none)
        return false;
    report_habit(line, h);
    app->last_return_value = 2;
    return true;
}

// How a run of lines ended: the process must end with status (exit ran, or this is a child
// started for a command), or the input is done with (its end, a stop), status saying how.
struct s_run_end {
    bool process_ends;
    int status;
};

// Where lines come from: the terminal (prompt, history), or a text whose messages say
// where and which stops at its first line that does not parse (a script, -c, the start-up
// file), or standard input (neither: each line stands alone, as typed).
struct s_source {
    const char *name;
    bool interactive;
};

// In a script, only an interrupt ends the wait for a line; a quit lets it go on.
bool read_stops(void) {
    return g_signum == SIGINT;
}

// A child of the shell (a side of a pipeline, a group) whose command is done ends here: what
// the interpreter would still release goes with the process, and a run through its exit
// handlers and destructors would only copy pages it shares with the shell. The input is
// left as the shell synced it before the fork. The shell's own output is unbuffered and its
// only streams are the standard ones (the line editor's): one holding bytes is written.
[[noreturn]] void end_child(int status) {
    shell_input_sync();
    for (FILE *stream : {stdout, stderr})
        if (__fpending(stream) > 0)
            (void)fflush(stream);
    _exit(status);
}

// Starts the line record for a line just read: a line of the shell's, in this process, whose
// records start at the arena's mark taken now.
void line_begin(t_vandrilox *app, const char *line, t_parse_mode mode) {
    app->line.mark = vx_line_mark();
    app->line.text = line;
    app->line.mode = mode;
    app->line.in_child = false;
    app->line.killed_by_keyboard = false;
    app->line.error_column = k_no_place;
}

// The line is done with: its text and records are released, its record is empty again.
void line_end(t_vandrilox *app, char *line) {
    free(line);
    // Every record of the line is released: the arena is free again from the line's mark.
    vx_line_reset_to(app->line.mark);
    app->line.text = nullptr;
}

s_run_end run_lines(t_vandrilox *app, const s_source &source) {
    const bool interactive = source.interactive;
    // Interactive mode is reinstalled only when exec mode replaced it: a line that ran
    // nothing left it in force (the here-document reader restores it too).
    bool exec_mode = true;
    for (;;) {
        if (exec_mode)
            set_interactive_mode_sig_handling();
        exec_mode = false;
        // Whatever the line reports, while it is parsed or runs, is located at its start.
        vx_error_where(source.name, shell_input_lines() + 1);
        char *line = get_command(app);
        if (interactive && sig_take_prompt_interrupt())
            app->last_return_value = 130; // Ctrl-C at the prompt, as after an interrupted program
        if (line == nullptr) {
            // An interrupt while a script waits for its next line ends it, as during a command.
            if (!interactive && g_signum == SIGINT)
                return {false, 130};
            if (const int err = input_failure(interactive); err != 0)
                return {false, input_failed(err)};
            if (interactive) {
                vx_dprintf(2, "exit\n");
                history_finish();
            }
            return {false, app->last_return_value & 0xFF};
        }
        // An interrupt recorded while an earlier line ran must not reach this one.
        g_signum = 0;
        if (source.name != nullptr && refused(app, line)) {
            free(line);
            return {false, 2};
        }
        line_begin(app, line, VX_PARSE_SHELL);
        t_cmd *tree = parse_line(app, line, interactive);
        const bool unparsed = tree == nullptr && vx_errno_get() != VX_ESUCCESS;
        bool counts = false;
        const t_subprocess result = run_tree(tree, app, &exec_mode, &counts);
        const bool in_child = app->line.in_child;
        // A program ended by an interrupt ends a script, and a child of the shell, the same way.
        if (sig_program_interrupted() && !in_child)
            shell_input_sync();
        sig_end_if_program_interrupted();
        // The interpreter removes the files no redirection opened (a failed parse, a
        // skipped command); a child leaves them: a sibling may not have opened its own yet.
        // The prompt after a program killed from the keyboard starts on a fresh line.
        if (app->line.killed_by_keyboard && interactive)
            vx_dprintf(2, "\n");
        if (result == SUBPROCESS && in_child)
            end_child(app->last_return_value & 0xFF);
        here_doc_files_release(in_child ? t_here_doc_files_end::keep
                                        : t_here_doc_files_end::remove);
        cmd_destroy(tree);
        line_end(app, line);
        // A here-document whose input could not be read fails its line, and the input ends.
        if (app->line.bodies_stopped && result == PARENTPROCESS) {
            if (const int err = input_failure(interactive); err != 0)
                return {false, input_failed(err)};
        }
        if (result == SUBPROCESS) {
            if (interactive)
                history_finish(); // exit
            return {true, app->last_return_value & 0xFF};
        }
        // A script stops at an interrupt, as other shells do.
        if (!interactive && vx_interrupted())
            return {false, 130};
        // -e: a line that failed ends the shell, as exit would, the start-up file's too.
        if (app->errexit && (counts || unparsed) && app->last_return_value != 0) {
            if (interactive)
                history_finish();
            return {true, app->last_return_value & 0xFF};
        }
        // A script stops at its first line that does not parse: what follows was written
        // to run after it, and must not run without it.
        if (unparsed && source.name != nullptr)
            return {false, 2};
    }
}

// The start-up file runs as a script of its own; a stop there ends only the file.
s_run_end run_start_up_file(t_vandrilox *app, const t_shell_start *start) {
    const int input = shell_input_fd();
    const unsigned long lines = shell_input_lines(); // a script's #! line, read already
    shell_input_set(start->rc_fd);
    shell_input_skip_interpreter_line();
    const s_run_end end = run_lines(app, {start->rc_path, false});
    if (end.process_ends)
        return end;
    shell_input_set(input, lines);
    close(start->rc_fd);
    return end;
}

int run_shell(t_vandrilox *app, const t_shell_start *start) {
    const bool interactive = shell_input_is_terminal();
    if (interactive) {
        sig_start_interactive();
        history_start(app);
        completion_setup(app, builtin_name_at);
        line_view_name_commands(is_builtin_name, program_found);
    } else
        sig_start_script();
    // Killed while a body is being read or a line runs, no here-document file stays in /tmp.
    sig_on_fatal_signal(here_doc_files_unlink_all);
    here_doc_files_use_memory(true); // bodies in memory files: nothing to create or remove
    app->line.bodies_in_line_mode = !interactive;
    if (start->rc_fd >= 0) {
        const s_run_end end = run_start_up_file(app, start);
        if (end.process_ends) {
            if (interactive)
                history_finish(); // exit in the start-up file
            return end.status;
        }
    }
    return run_lines(app, {start->name, interactive}).status;
}

struct s_checked {
    const char *line;
    bool reported;
};

void report_checked(const lv_habit &h, void *ctx) {
    auto *checked = static_cast<s_checked *>(ctx);
    report_habit(checked->line, h);
    checked->reported = true;
}

// Each line is parsed as it would be before running, here-document bodies read as bodies
// (and kept nowhere), and every line that does not parse is reported: 2 when one did not.
int check_lines(t_vandrilox *app, const char *name) {
    sig_start_script();
    (void)set_interactive_mode_sig_handling();
    bool bad = false;
    for (;;) {
        vx_error_where(name, shell_input_lines() + 1);
        char *line = shell_input_read_line();
        if (line == nullptr)
            break;
        // Where messages are located, so are the constructs: each is reported, nothing runs.
        if (name != nullptr) {
            s_checked checked = {line, false};
            lv_each_habit(line, report_checked, &checked);
            bad = bad || checked.reported;
        }
        line_begin(app, line, VX_PARSE_CHECK);
        t_cmd *tree = vandrilox_parse(app, line);
        if (tree == nullptr && vx_errno_get() != VX_ESUCCESS)
            bad = true;
        here_doc_files_release(t_here_doc_files_end::remove); // none is made: nothing stays
        cmd_destroy(tree);
        line_end(app, line);
        if (g_signum == SIGINT)
            break;
    }
    app->line.mode = VX_PARSE_SHELL;
    if (g_signum == SIGINT)
        return 130;
    if (const int err = input_failure(false); err != 0)
        return input_failed(err);
    return bad ? 2 : 0;
}

} // namespace

// Whoever reads the input after the shell finds it just after the last line run.
int command_loop(t_vandrilox *app, const t_shell_start *start) {
    shell_input_use_blocks();
    get_next_line_on_interrupt(read_stops);
    here_doc_reader_attach(&app->line);
    const int status = start->check ? check_lines(app, start->name) : run_shell(app, start);
    token_places_release(&app->line.places);
    here_doc_reader_detach(&app->line);
    shell_input_sync();
    return status;
}
