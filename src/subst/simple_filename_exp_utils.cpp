// Joining a directory and a file name into a candidate path.
#include <cstdlib>
#include "libvx.h"
#include "subst.h"

char *alloc_path(const char *path_dir, const char *name) {
    size_t dir_len = vx_strlen(path_dir);
    size_t name_len = vx_strlen(name);
    char *path = static_cast<char *>(malloc(dir_len + name_len + 2));
    if (path == nullptr)
        return nullptr;
    vx_memcpy(path, path_dir, dir_len);
    path[dir_len] = '/';
    vx_memcpy(path + dir_len + 1, name, name_len);
    path[dir_len + name_len + 1] = '\0';
    return path;
}
