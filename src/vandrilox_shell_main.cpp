// vandrilox-shell: the interpreter people use, at a terminal or fed a script on stdin.
#include "command_loop.h"
#include "env.h"
#include "env_convert.h"
#include "vx_printf.h"

int main(int argc, char **argv, char **envp) {
    (void)argv;
    if (argc > 1) {
        vx_dprintf(2, "vandrilox-shell: usage: vandrilox-shell (no arguments)\n");
        return 2;
    }
    t_vandrilox app = {};
    app.env = env_from_process(envp);
    app.exec = true;
    int status = command_loop(&app);
    env_destroy(app.env);
    return status;
}
