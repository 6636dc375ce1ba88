// The three signal modes: interactive (reading a line), exec (running), here-document.
#pragma once
#include <csignal>

extern volatile sig_atomic_t g_signum;

// For a shell that reads no terminal, called once before the first mode: an interrupt while
// waiting for a line is recorded (and ends the script) instead of redrawing a prompt, and
// keyboard signals ignored by the caller stay ignored.
void sig_start_script(void);
// A hang-up or a termination of this process first runs cleanup (which must be
// async-signal-safe), then ends the process by the same signal. Not installed for a signal
// the caller ignored.
void sig_on_fatal_signal(void (*cleanup)(void));
// For an interactive shell, once: with no job control, the keyboard's stop signals are
// ignored by the shell, programs start with their default actions, and a program they stop
// is continued at once (see sig_stops_are_continued).
void sig_start_interactive(void);
[[nodiscard]] bool sig_stops_are_continued(void);
// In a child about to become a program: the stop signals get their default actions back.
void sig_program_defaults(void);
int set_interactive_mode_sig_handling(void);
int set_exec_mode_sig_handling(void);
int set_here_doc_mode_sig_handling(void);
void sig_interactive(int signum);
void sig_cmd(int signum, siginfo_t *siginfo, void *context);
void readline_reset(void);
