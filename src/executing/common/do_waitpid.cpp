// Waiting for one child and turning its end into the interpreter's status.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include "executing.h"
#include "sig.h"
#include "vx_printf.h"

// Without job control a stopped program would be waited for forever: at a terminal it is
// continued at once (with every other stopped process of the shell's group, the other
// sides of its pipeline), and waited for again.
void do_waitpid(t_vandrilox *app, int pid) {
    const bool continue_stops = sig_stops_are_continued();
    int status = 0;
    int result;
    for (;;) {
        result = waitpid(pid, &status, continue_stops ? WUNTRACED : 0);
        if (result < 0 && errno == EINTR)
            continue;
        if (result > 0 && WIFSTOPPED(status)) {
            vx_dprintf(2, "\n");
            vx_error("no job control: continued\n");
            kill(0, SIGCONT);
            continue;
        }
        break;
    }
    if (result < 0) {
        app->last_return_value = 255;
        perror("waitpid");
        return;
    }
    if (WIFEXITED(status)) {
        app->last_return_value = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        const int signum = WTERMSIG(status);
        app->last_return_value = 128 + signum;
        if (signum == SIGINT || signum == SIGQUIT)
            app->line.killed_by_keyboard = true;
        if (signum == SIGINT)
            sig_note_program_interrupted();
        // A core is written only where the limit and the program allow it: say so only then.
        if (signum == SIGQUIT)
            vx_dprintf(2, "%s", WCOREDUMP(status) ? "Quit (core dumped)" : "Quit");
    }
}
