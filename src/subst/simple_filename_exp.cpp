// Turning a command name into the path handed to execve.
#include "libvx.h"
#include "subst.h"
#include "vx_errno.h"

char *get_cmdpath(const char *name, t_vandrilox *app) {
    if (name == nullptr)
        return nullptr;
    // A name holding a slash is used as written: execve decides what it is.
    if (vx_strchr(name, '/') != nullptr) {
        char *copy = vx_strdup(name);
        if (copy == nullptr)
            vx_errno(VX_ENOMEM);
        return copy;
    }
    return filepath_from_env(name, app);
}
