// Waiting for one child and turning its end into the interpreter's status.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include "executing.h"
#include "vx_printf.h"

void do_waitpid(t_vandrilox *app, int pid) {
    int status = 0;
    int result;
    do {
        result = waitpid(pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        app->last_return_value = 255;
        perror("waitpid");
        return;
    }
    if (WIFEXITED(status)) {
        app->last_return_value = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        app->last_return_value = 128 + WTERMSIG(status);
        if (WTERMSIG(status) == SIGQUIT)
            vx_dprintf(2, "Quit (core dumped)");
    }
}
