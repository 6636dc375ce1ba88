// The three signal modes: interactive (reading a line), exec (running), here-document.
#pragma once
#include <csignal>

extern volatile sig_atomic_t g_signum;

int set_interactive_mode_sig_handling(void);
int set_exec_mode_sig_handling(void);
int set_here_doc_mode_sig_handling(void);
void sig_interactive(int signum);
void sig_cmd(int signum, siginfo_t *siginfo, void *context);
void readline_reset(void);
