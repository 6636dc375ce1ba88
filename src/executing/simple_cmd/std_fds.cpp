// Saving and restoring the interpreter's standard descriptors around redirections.
#include <cerrno>
#include <initializer_list>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include "exec_internal.h"
#include "executing.h"
#include "vx_printf.h"

namespace {

// Saved copies live at 10 or above, out of the way of the descriptors that
// redirections and pipes use, and close-on-exec so that no program inherits them. When none
// is free there (a limit of 10 descriptors or less, or the few above 10 taken), any one above
// the standard three does as well: the language redirects only those.
constexpr int VX_SAVED_FD_MIN = 10;
constexpr int VX_SAVED_FD_LOW = 3;

int *std_fds_slot(t_std_fds *fds, int fd) {
    switch (fd) {
    case 0:
        return &fds->stdin;
    case 1:
        return &fds->stdout;
    case 2:
        return &fds->stderr;
    default:
        return nullptr;
    }
}

} // namespace

void std_fds_init(t_std_fds *fds) {
    fds->stdin = VX_FD_UNSAVED;
    fds->stdout = VX_FD_UNSAVED;
    fds->stderr = VX_FD_UNSAVED;
}

bool std_fds_save_one(t_std_fds *fds, int fd) {
    int *slot = std_fds_slot(fds, fd);
    if (slot == nullptr || *slot != VX_FD_UNSAVED)
        return true;
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, VX_SAVED_FD_MIN);
    if (copy < 0 && (errno == EINVAL || errno == EMFILE))
        copy = fcntl(fd, F_DUPFD_CLOEXEC, VX_SAVED_FD_LOW);
    if (copy >= 0) {
        *slot = copy;
        return true;
    }
    // A descriptor that was closed is restored by closing it again.
    if (errno == EBADF) {
        *slot = VX_FD_CLOSED;
        return true;
    }
    // EINVAL: the limit leaves no room beside the standard descriptors.
    vx_error("cannot save descriptor %d: %s\n", fd, strerror(errno == EINVAL ? EMFILE : errno));
    return false;
}

void restore_std_fds(t_std_fds *fds) {
    for (int fd = 0; fd < 3; fd++) {
        int *slot = std_fds_slot(fds, fd);
        if (*slot >= 0) {
            if (dup2(*slot, fd) < 0)
                vx_error_errno("dup2");
            close(*slot);
        } else if (*slot == VX_FD_CLOSED) {
            close(fd);
        }
        *slot = VX_FD_UNSAVED;
    }
}

void std_fds_close_copies(const t_std_fds *fds) {
    for (int saved : {fds->stdin, fds->stdout, fds->stderr})
        if (saved >= 0)
            close(saved);
}

void std_fds_close(t_std_fds *fds) {
    for (int fd = 0; fd < 3; fd++) {
        int *slot = std_fds_slot(fds, fd);
        if (*slot >= 0)
            close(*slot);
        *slot = VX_FD_UNSAVED;
    }
}
