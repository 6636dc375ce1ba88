// The signal handlers of the three modes.
#include "line_editor.h"
#include "sig.h"

#include <cstdio>
#include <unistd.h>

#include "vx_printf.h"

namespace {

// Readline's display state exists only once it has read a line; before that (input that
// is not a terminal, where the editor is not even loaded) there is no prompt to redraw.
bool readline_started() {
    return line_editor_loaded() && (rl_readline_state & RL_STATE_INITIALIZED) != 0;
}

// The new row under the dropped line, on the terminal that Readline writes to (standard
// output may have been sent elsewhere since).
void new_row(void) {
    const int fd = readline_started() && rl_outstream != nullptr ? fileno(rl_outstream) : 1;
    (void)!write(fd, "\n", 1);
}

volatile sig_atomic_t g_prompt_interrupted = 0;

void (*g_prompt_interrupt_hook)(void) = nullptr;

} // namespace

void sig_on_prompt_interrupt(void (*hook)(void)) {
    g_prompt_interrupt_hook = hook;
}

bool sig_take_prompt_interrupt(void) {
    const bool typed = g_prompt_interrupted != 0;
    g_prompt_interrupted = 0;
    return typed;
}

// SIGQUIT stays caught but does nothing, so the prompt survives it.
void sig_interactive(int signum) {
    if (signum != SIGINT)
        return;
    g_prompt_interrupted = 1;
    if (g_prompt_interrupt_hook != nullptr)
        g_prompt_interrupt_hook();
    if (readline_started())
        rl_replace_line("", 0);
    new_row();
    if (readline_started()) {
        rl_on_new_line();
        rl_redisplay();
    }
}

void sig_cmd(int signum, siginfo_t *siginfo, void *context) {
    (void)siginfo;
    (void)context;
    g_signum = signum;
}

void readline_reset(void) {
    if (readline_started())
        rl_replace_line("", 0);
    new_row();
    if (readline_started())
        rl_redisplay();
    g_signum = 0;
}
