// The working directory's path, however long.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

#include "libvx.h"

// getcwd into a zeroed buffer of 64 bytes, doubled while the path does not fit.
char *vx_getcwd(void) {
    size_t size = 64;
    for (;;) {
        char *path = static_cast<char *>(vx_calloc(size, 1));
        if (path == nullptr)
            return nullptr;
        if (getcwd(path, size) != nullptr)
            return path;
        free(path);
        if (errno != ERANGE || size > SIZE_MAX / 2)
            return nullptr;
        size *= 2;
    }
}
