// The PATH walk: the first executable regular file wins, else the first regular file met.
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include "env_manip.h"
#include "libvx.h"
#include "subst.h"
#include "vx_errno.h"

namespace {

// With PATH unset or empty only "./name" is tried; its file type decides.
char *filter_dir(char *candidate, const struct stat *st) {
    if (S_ISREG(st->st_mode))
        return candidate;
    free(candidate);
    if (S_ISDIR(st->st_mode))
        vx_errno(VX_ISDIR);
    return nullptr;
}

char *deal_with_empty_path(const char *filename) {
    char *candidate = alloc_path(".", filename);
    if (candidate == nullptr) {
        vx_errno(VX_ENOMEM);
        return nullptr;
    }
    struct stat st;
    if (stat(candidate, &st) != 0) {
        vx_errno(VX_STATFAIL);
        free(candidate);
        return nullptr;
    }
    if (access(candidate, F_OK) != 0) {
        free(candidate);
        return nullptr;
    }
    return filter_dir(candidate, &st);
}

// A candidate qualifies when it exists and is a regular file (links followed).
bool select_path(const char *candidate) {
    struct stat st;
    return stat(candidate, &st) == 0 && access(candidate, F_OK) == 0 && S_ISREG(st.st_mode);
}

// Walks the directories; a non-executable match is kept as the fallback.
char *deal_with_filled_path(char **paths, const char *filename) {
    char *fallback = nullptr;
    for (char **dir = paths; *dir; dir++) {
        char *candidate = alloc_path(**dir ? *dir : ".", filename);
        if (candidate == nullptr) {
            free(fallback);
            vx_errno(VX_ENOMEM);
            return nullptr;
        }
        if (!select_path(candidate)) {
            free(candidate);
            continue;
        }
        if (access(candidate, X_OK) == 0) {
            free(fallback);
            return candidate;
        }
        if (fallback == nullptr)
            fallback = candidate;
        else
            free(candidate);
    }
    return fallback;
}

} // namespace

char **get_paths_array(t_env *env) {
    t_env *node = env_find_node_bykey(env, "PATH");
    if (node != nullptr && node->value != nullptr && *node->value != '\0')
        return path_split(node->value, ':');
    return static_cast<char **>(vx_calloc(1, sizeof(char *)));
}

char *filepath_from_env(const char *filename, t_vandrilox *app) {
    char **paths = get_paths_array(app->env);
    if (paths == nullptr) {
        vx_errno(VX_ENOMEM);
        return nullptr;
    }
    char *result;
    if (*paths == nullptr)
        result = deal_with_empty_path(filename);
    else
        result = deal_with_filled_path(paths, filename);
    path_split_destroy(paths);
    return result;
}
