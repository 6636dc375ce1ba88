// Installing the three signal modes: interactive, exec and here-document.
#include "sig.h"

#include <cstring>

volatile sig_atomic_t g_signum = 0;

namespace {

// Each mode is installed whole: SIGINT first, then SIGQUIT, stopping at the first failure.
int install_mode(struct sigaction *action, int quit_flags, bool quit_ignored) {
    if (sigaction(SIGINT, action, nullptr) == -1)
        return -1;
    if (quit_ignored)
        action->sa_handler = SIG_IGN;
    action->sa_flags = quit_flags;
    if (sigaction(SIGQUIT, action, nullptr) == -1)
        return -1;
    return 0;
}

bool empty_action(struct sigaction *action) {
    memset(action, 0, sizeof(*action));
    return sigemptyset(&action->sa_mask) == 0;
}

} // namespace

int set_interactive_mode_sig_handling(void) {
    struct sigaction action;
    if (!empty_action(&action))
        return -1;
    action.sa_handler = sig_interactive;
    action.sa_flags = SA_RESTART;
    return install_mode(&action, SA_RESTART, false);
}

// No SA_RESTART: an interpreter blocked in a system call (opening a FIFO that has no other
// end yet) must get control back on a keyboard signal. Writes and waits start again by
// themselves (vx_write, do_waitpid).
int set_exec_mode_sig_handling(void) {
    struct sigaction action;
    if (!empty_action(&action))
        return -1;
    action.sa_sigaction = sig_cmd;
    action.sa_flags = SA_SIGINFO;
    return install_mode(&action, SA_SIGINFO, false);
}

// No SA_RESTART for SIGINT: the blocking read of a body line must fail with EINTR.
int set_here_doc_mode_sig_handling(void) {
    struct sigaction action;
    if (!empty_action(&action))
        return -1;
    action.sa_sigaction = sig_cmd;
    action.sa_flags = SA_SIGINFO;
    return install_mode(&action, 0, true);
}
