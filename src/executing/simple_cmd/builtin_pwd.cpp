// pwd: prints the working directory, however long its path.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include "builtins.h"
#include "libvx.h"
#include "vx_errno.h"
#include "vx_printf.h"

// Operands are ignored, and either failure, no path or a failed print, leaves status 1 in
// app->last_return_value.
t_subprocess builtin_pwd(t_simple_cmd *cmd, t_vandrilox *app) {
    (void)cmd;
    char *dir = vx_getcwd();
    if (dir == nullptr) {
        vx_errno(VX_EERRNO);
        app->last_return_value = 1;
        vx_perror("pwd: failed to get current directory");
        return PARENTPROCESS;
    }
    int written = vx_printf("%s\n", dir);
    free(dir);
    // A negative result counts as failure, so a path that could not be printed does not leave
    // status 0.
    if (written < 0) {
        app->last_return_value = 1;
        vx_error_errno("pwd: write error");
    } else {
        app->last_return_value = 0;
    }
    return PARENTPROCESS;
}
