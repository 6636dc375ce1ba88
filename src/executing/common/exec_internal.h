// Helpers shared by the executors: lazy saving of the standard descriptors, the child-side
// runners, and the interrupt test of a running list.
#pragma once
#include "executing.h"
#include "vandrilox.h"

// States of a slot of t_std_fds besides a saved copy (10 or above, or above 2 under a low
// descriptor limit).
constexpr int VX_FD_CLOSED = -1;  // the descriptor was closed: restoring closes it again
constexpr int VX_FD_UNSAVED = -2; // never touched: restoring leaves it alone

// Marks the three slots unsaved.
void std_fds_init(t_std_fds *fds);
// Saves descriptor fd (0, 1 or 2) into its slot unless that slot already holds it, as a
// close-on-exec copy at 10 or above. False (after a report) when no copy could be made.
[[nodiscard]] bool std_fds_save_one(t_std_fds *fds, int fd);

// Puts the saved standard descriptors back when the scope ends, on every path: the one
// place that calls restore_std_fds. Restoring twice is harmless (a restored slot is unsaved).
class std_fds_restore {
  public:
    explicit std_fds_restore(t_std_fds *fds) : m_fds(fds) {}
    std_fds_restore(const std_fds_restore &) = delete;
    std_fds_restore &operator=(const std_fds_restore &) = delete;
    ~std_fds_restore() {
        if (m_fds != nullptr)
            restore_std_fds(m_fds);
    }
    // The descriptors stay as the redirections left them.
    void dismiss() { m_fds = nullptr; }

  private:
    t_std_fds *m_fds;
};

class vx_out_target;
// Opens a builtin's redirection targets in order, as handle_redirections would, without
// touching a descriptor of the interpreter: the last output target goes to out, every other
// file is closed at once (a builtin reads no input). False, after the report and the status,
// at the first that cannot be opened; what out holds is closed when it ends.
[[nodiscard]] bool open_builtin_redirections(t_redirect *redirections, t_vandrilox *app,
                                             vx_out_target *out);

// Closes the saved copies without touching the record (for a child that shares the
// parent's memory until it calls execve).
void std_fds_close_copies(const t_std_fds *fds);

// True once an interrupt was recorded while the current line runs: what has not started
// yet is skipped.
[[nodiscard]] bool vx_interrupted(void);

// simple_cmd_execute for a process that exists only to run this command (a pipeline
// side): an external program replaces the process instead of running in one more child.
t_subprocess simple_cmd_execute_in_child(t_simple_cmd *cmd, t_vandrilox *app);

// Reports a command name that names no program (status 127).
t_subprocess command_not_found(t_simple_cmd *cmd, t_vandrilox *app);
// Makes this process the program exe (consumed) with cmd's words and the shell's
// environment; returns only when it could not, after the report (status 126 or 127).
void replace_process(char *exe, t_simple_cmd *cmd, t_vandrilox *app);

// Starts the external command exe (consumed) in a child made with vfork, waits for it and
// sets the status; a failed execve is reported here with the child's cause. The saved
// descriptors stay with the caller, who restores them.
t_subprocess spawn_subprocess(char *exe, t_simple_cmd *cmd, t_vandrilox *app, t_std_fds *fds);

// Runs cmd in a child that exists only for it, and returns SUBPROCESS. A command in last
// position (a group's inner list, the last side of a list) runs in this same process, and
// an external program replaces it, so that nesting adds no process.
t_subprocess cmd_execute_in_child(t_cmd *cmd, t_vandrilox *app);
// Post-processes and applies a group's redirections for good, in the group's own child.
[[nodiscard]] bool group_apply_in_child(t_group_cmd *cmd, t_vandrilox *app);
// A list run up to its last side, which is handed back through *tail (null when skipped).
t_subprocess connec_list_execute_tail(t_connec_cmd *cmd, t_vandrilox *app, t_cmd **tail);
