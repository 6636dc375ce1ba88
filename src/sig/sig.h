// The three signal modes: interactive (reading a line), exec (running), here-document.
#pragma once
#include <csignal>

extern volatile sig_atomic_t g_signum;

// For a shell that reads no terminal, called once before the first mode: an interrupt while
// waiting for a line is recorded (and ends the script) instead of redrawing a prompt, and
// keyboard signals ignored by the caller stay ignored.
void sig_start_script(void);
// A signal whose default action ends this process (a hang-up, a termination, a broken pipe,
// SIGUSR1, an alarm, a real-time signal, ...) first runs cleanup (which must be
// async-signal-safe), then ends the process by the same signal. Not installed for a signal
// the caller ignored; not for the signals of a fault (SIGSEGV, SIGABRT, ...). Only recorded
// here: the signals are caught by sig_catch_fatal_signals.
void sig_on_fatal_signal(void (*cleanup)(void));
// Catches the signals for the cleanup sig_on_fatal_signal recorded, once, in the process that
// recorded it: called before something the cleanup must remove is made.
void sig_catch_fatal_signals(void);
// The signals sig_on_fatal_signal catches, for holding them back a moment.
void sig_ending_signals(sigset_t *set);
// For an interactive shell, once: with no job control, the keyboard's stop signals are
// ignored by the shell, programs start with their default actions, and a program they stop
// is continued at once (see sig_stops_are_continued).
void sig_start_interactive(void);
[[nodiscard]] bool sig_stops_are_continued(void);
// In a child about to become a program: the stop signals get their default actions back.
void sig_program_defaults(void);
// After an execve that failed in the interactive shell itself (exec): the stops are ignored again.
void sig_program_defaults_undo(void);
// Whether this is the shell's own process, not a child of it (a group, a pipeline side).
[[nodiscard]] bool sig_in_shell_process(void);
int set_interactive_mode_sig_handling(void);
int set_exec_mode_sig_handling(void);
int set_here_doc_mode_sig_handling(void);
void sig_interactive(int signum);
// Whether an interrupt was typed at the prompt since the last call (it sets $? to 130).
[[nodiscard]] bool sig_take_prompt_interrupt(void);
// Called by sig_interactive before it drops the line: the terminal side takes away what it
// drew beyond Readline's line. Readline runs the handler at a point of its own while it reads;
// the hook still makes only async-signal-safe calls.
void sig_on_prompt_interrupt(void (*hook)(void));

// A program this process waited for died of SIGINT. When this process got the interrupt
// too (the keyboard's, sent to the whole group), a shell that reads no terminal, and every
// child of the shell (a group, a pipeline side), skips the rest of the line and ends by
// SIGINT itself (sig_end_if_program_interrupted), so that whoever waits for it stops too.
// A program killed alone only gives 130. Not when this process inherited SIGINT ignored.
void sig_note_program_interrupted(void);
[[nodiscard]] bool sig_program_interrupted(void);
// Ends the process by SIGINT when sig_note_program_interrupted made that due: the
// here-document files are removed first (by the shell itself, not by a child), output is
// flushed, the default action is restored and SIGINT unblocked. Returns when not due.
void sig_end_if_program_interrupted(void);
void sig_cmd(int signum, siginfo_t *siginfo, void *context);
void readline_reset(void);
