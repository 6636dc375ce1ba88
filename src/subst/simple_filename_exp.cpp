// Turning a command name into the path handed to execve.
#include <cstdlib>
#include <unistd.h>
#include "env_manip.h"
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
    // A name found before with this PATH is not searched for again (a program that has
    // gone since is: see get_cmdpath_again).
    const char *path_value = env_get_val(app->env, "PATH");
    const bool remember = path_cache_usable(path_value);
    if (remember) {
        if (const char *known = path_cache_find(path_value, name); known != nullptr) {
            char *copy = vx_strdup(known);
            if (copy == nullptr)
                vx_errno(VX_ENOMEM);
            return copy;
        }
    }
    char *found = filepath_from_env(name, app);
    // Only an executable: the fallback to a file that is not is a failure to report each time.
    if (remember && found != nullptr && access(found, X_OK) == 0)
        path_cache_note(path_value, name, found);
    return found;
}

bool get_cmdpath_again(const char *name, const char *failed, t_vandrilox *app, char **found) {
    *found = nullptr;
    if (name == nullptr || vx_strchr(name, '/') != nullptr || !path_cache_forget(name))
        return true;
    vx_errno(VX_ESUCCESS);
    *found = get_cmdpath(name, app);
    if (*found == nullptr)
        return vx_errno_get() == VX_ENOMEM; // a failed copy is no absent command
    if (vx_strcmp(*found, failed) == 0) {
        free(*found);
        *found = nullptr;
    }
    return true;
}
