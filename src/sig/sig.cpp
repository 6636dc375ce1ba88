// Installing the three signal modes: interactive, exec and here-document.
#include "sig.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

volatile sig_atomic_t g_signum = 0;

namespace {

struct s_sig_state {
    // A non-interactive shell whose caller ignored a keyboard signal (a script run in the
    // background) keeps it ignored in every mode, and so do the programs it starts.
    bool int_ignored;
    bool quit_ignored;
    // Reading a script, an interrupt is only recorded and breaks the wait for a line.
    bool script;
    // At a terminal: the stop signals are ignored by the shell, not by its programs.
    bool stops_ignored;
    // The shell's own process (0 before either start): a child of it (a group, a pipeline
    // side) is never interactive.
    pid_t shell_pid;
    // A program this process waited for died of SIGINT, and this process must follow it.
    bool end_by_interrupt;
};

s_sig_state g_state = {false, false, false, false, 0, false};

// In a script the read-wait and exec modes install the same action, and the here-document
// mode differs only for SIGQUIT: what is installed is remembered, so that a line switches
// modes with no system call at all when nothing changes. (Only in a script, where nothing
// else changes the dispositions behind our back.)
struct s_installed {
    bool known;
    void (*handler)(int, siginfo_t *, void *);
    int flags;
};
s_installed g_installed[2] = {};

s_installed *installed_slot(int signum) {
    if (!g_state.script)
        return nullptr;
    return signum == SIGINT ? &g_installed[0] : signum == SIGQUIT ? &g_installed[1] : nullptr;
}

int install(int signum, const struct sigaction *action) {
    s_installed *slot = installed_slot(signum);
    if (slot != nullptr && slot->known && slot->handler == action->sa_sigaction &&
        slot->flags == action->sa_flags)
        return 0;
    if (sigaction(signum, action, nullptr) == -1) {
        if (slot != nullptr)
            slot->known = false;
        return -1;
    }
    if (slot != nullptr)
        *slot = {true, action->sa_sigaction, action->sa_flags};
    return 0;
}

constexpr int k_stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// In a script, the mode last put in place whole: a line asks for the exec mode and then the
// read-wait mode, which are the same there, so asking again for the mode in place returns at
// once, before any action is built. Any other install (or a failed one) forgets it.
enum class e_mode { none, exec, here_doc };
e_mode g_mode_in_place = e_mode::none;

bool mode_in_place(e_mode mode) {
    return g_state.script && g_mode_in_place == mode;
}

int remember_mode(e_mode mode, int status) {
    if (g_state.script && status == 0)
        g_mode_in_place = mode;
    return status;
}

// Each mode is installed whole: SIGINT first, then SIGQUIT, stopping at the first failure.
int install_mode(struct sigaction *action, int quit_flags, bool quit_ignored) {
    g_mode_in_place = e_mode::none;
    struct sigaction int_action = *action;
    if (g_state.int_ignored)
        int_action.sa_handler = SIG_IGN;
    if (install(SIGINT, &int_action) == -1)
        return -1;
    if (quit_ignored || g_state.quit_ignored)
        action->sa_handler = SIG_IGN;
    action->sa_flags = quit_flags;
    return install(SIGQUIT, action);
}

bool empty_action(struct sigaction *action) {
    memset(action, 0, sizeof(*action));
    return sigemptyset(&action->sa_mask) == 0;
}

bool ignored_now(int signum) {
    struct sigaction current;
    return sigaction(signum, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// What a hang-up or a termination must not leave behind, and the one process that owns it:
// a child made by fork shares the handler but not the files.
void (*g_fatal_cleanup)(void) = nullptr;
pid_t g_cleanup_owner = 0;
// Caught only once there is a file to remove: until then the default action leaves nothing
// behind, and start-up makes no call for each of them.
bool g_fatal_caught = false;

void on_fatal_signal(int signum) {
    if (g_fatal_cleanup != nullptr && getpid() == g_cleanup_owner)
        g_fatal_cleanup();
    // SA_RESETHAND restored the default action: the process ends by this same signal.
    raise(signum);
}

} // namespace

namespace {

// The signals whose default action ends the process, less SIGINT and SIGQUIT (the modes
// handle those) and less the ones that report a fault of the process itself (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS): after those nothing more should run in
// it, and their core dump stays as it is. A CPU or file-size limit is no such fault.
constexpr int k_ending_signals[] = {SIGHUP,    SIGTERM,   SIGPIPE, SIGUSR1, SIGUSR2,
                                    SIGALRM,   SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
                                    SIGSTKFLT, SIGXCPU,   SIGXFSZ};

// One call for a signal the caller left to its default or caught: one it ignored is put
// back as it was, and stays ignored for the shell and its programs.
void catch_ending_signal(int signum, const struct sigaction *action) {
    struct sigaction before;
    if (sigaction(signum, action, &before) == 0 && before.sa_handler == SIG_IGN)
        (void)sigaction(signum, &before, nullptr);
}

} // namespace

void sig_ending_signals(sigset_t *set) {
    (void)sigemptyset(set);
    for (int signum : k_ending_signals)
        (void)sigaddset(set, signum);
    for (int signum = SIGRTMIN; signum <= SIGRTMAX; signum++)
        (void)sigaddset(set, signum);
}

void sig_on_fatal_signal(void (*cleanup)(void)) {
    g_fatal_cleanup = cleanup;
    g_cleanup_owner = getpid();
    g_fatal_caught = false;
}

void sig_catch_fatal_signals(void) {
    if (g_fatal_caught || g_fatal_cleanup == nullptr || getpid() != g_cleanup_owner)
        return;
    struct sigaction action;
    if (!empty_action(&action))
        return;
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int signum : k_ending_signals)
        catch_ending_signal(signum, &action);
    for (int signum = SIGRTMIN; signum <= SIGRTMAX; signum++)
        catch_ending_signal(signum, &action);
    g_fatal_caught = true;
}

void sig_start_interactive(void) {
    g_state.shell_pid = getpid();
    for (int signum : k_stop_signals)
        (void)signal(signum, SIG_IGN);
    g_state.stops_ignored = true;
}

bool sig_stops_are_continued(void) {
    return g_state.stops_ignored;
}

void sig_program_defaults(void) {
    if (!g_state.stops_ignored)
        return;
    for (int signum : k_stop_signals)
        (void)signal(signum, SIG_DFL);
}

void sig_program_defaults_undo(void) {
    if (!g_state.stops_ignored)
        return;
    for (int signum : k_stop_signals)
        (void)signal(signum, SIG_IGN);
}

bool sig_in_shell_process(void) {
    return g_state.shell_pid == getpid();
}

void sig_start_script(void) {
    g_state.shell_pid = getpid();
    g_state.script = true;
    g_mode_in_place = e_mode::none;
    g_state.int_ignored = ignored_now(SIGINT);
    g_state.quit_ignored = ignored_now(SIGQUIT);
}

void sig_note_program_interrupted(void) {
    if (g_state.shell_pid == 0 || g_state.int_ignored)
        return;
    if (!g_state.script && getpid() == g_state.shell_pid)
        return; // at the terminal the shell goes on to its next prompt
    // A kill aimed at the program alone is its own affair: its status says 130 and the
    // script goes on. The keyboard's interrupt reaches the whole group, this process too,
    // and its handler has run by the time the wait gives the program's end.
    if (g_signum != SIGINT)
        return;
    g_state.end_by_interrupt = true;
}

bool sig_program_interrupted(void) {
    return g_state.end_by_interrupt;
}

void sig_end_if_program_interrupted(void) {
    if (!g_state.end_by_interrupt)
        return;
    if (g_fatal_cleanup != nullptr && getpid() == g_cleanup_owner)
        g_fatal_cleanup();
    (void)fflush(nullptr);
    g_mode_in_place = e_mode::none;
    g_installed[0].known = false;
    (void)signal(SIGINT, SIG_DFL);
    sigset_t interrupt;
    if (sigemptyset(&interrupt) == 0 && sigaddset(&interrupt, SIGINT) == 0)
        (void)sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
    (void)raise(SIGINT);
    // Still here (the signal could not be delivered): the caller ends with 130.
    g_state.end_by_interrupt = false;
}

int set_interactive_mode_sig_handling(void) {
    if (mode_in_place(e_mode::exec))
        return 0;
    struct sigaction action;
    if (!empty_action(&action))
        return -1;
    if (g_state.script) {
        // Nothing to redraw and nothing to write: both signals are only recorded, as in exec
        // mode. An interrupt ends the script, so the blocked read gives way (no SA_RESTART);
        // after a quit the line reader reads on, so a quit does nothing, as at a prompt.
        action.sa_sigaction = sig_cmd;
        action.sa_flags = SA_SIGINFO;
        return remember_mode(e_mode::exec, install_mode(&action, SA_SIGINFO, false));
    }
    action.sa_handler = sig_interactive;
    action.sa_flags = SA_RESTART;
    return install_mode(&action, SA_RESTART, false);
}

// No SA_RESTART: an interpreter blocked in a system call (opening a FIFO that has no other
// end yet) must get control back on a keyboard signal. Writes and waits start again by
// themselves (vx_write, do_waitpid).
int set_exec_mode_sig_handling(void) {
    if (mode_in_place(e_mode::exec))
        return 0;
    struct sigaction action;
    if (!empty_action(&action))
        return -1;
    action.sa_sigaction = sig_cmd;
    action.sa_flags = SA_SIGINFO;
    return remember_mode(e_mode::exec, install_mode(&action, SA_SIGINFO, false));
}

// No SA_RESTART for SIGINT: the blocking read of a body line must fail with EINTR.
int set_here_doc_mode_sig_handling(void) {
    if (mode_in_place(e_mode::here_doc))
        return 0;
    struct sigaction action;
    if (!empty_action(&action))
        return -1;
    action.sa_sigaction = sig_cmd;
    action.sa_flags = SA_SIGINFO;
    return remember_mode(e_mode::here_doc, install_mode(&action, 0, true));
}
