// The child side of an external command: argument and environment arrays, execve, and
// the report when execve fails.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>
#include "env_convert.h"
#include "executing.h"
#include "libvx.h"
#include "subst.h"
#include "vx_printf.h"

namespace {

char **argv_from_wordlist(t_wordlist *words) {
    char **argv = static_cast<char **>(vx_calloc(wordlist_size(words) + 1, sizeof(char *)));
    if (argv == nullptr)
        return nullptr;
    size_t i = 0;
    for (t_wordlist *w = words; w != nullptr; w = w->next, i++) {
        argv[i] = vx_strdup(w->word->word);
        if (argv[i] == nullptr) {
            path_split_destroy(argv);
            return nullptr;
        }
    }
    return argv;
}

// Only a path that opens as a directory is reported as one.
bool vx_is_directory(const char *path) {
    DIR *dir = opendir(path);
    if (dir == nullptr)
        return false;
    closedir(dir);
    return true;
}

// Returns only when execve failed; the status follows its cause.
void vx_execve(const char *exe, const char *name, char **argv, char **envp, t_vandrilox *app) {
    execve(exe, argv, envp);
    int cause = errno;
    int shown = cause;
    if (vx_is_directory(exe))
        shown = EISDIR;
    vx_dprintf(2, "vandrilox: %s: %s\n", name, strerror(shown));
    app->last_return_value = cause == EACCES ? 126 : 127;
}

} // namespace

t_subprocess execute_subprocess(char *exe, t_simple_cmd *cmd, t_vandrilox *app, t_std_fds *fds) {
    std_fds_close(fds);
    const char *name = cmd->words->word->word;
    char **argv = argv_from_wordlist(cmd->words);
    if (argv == nullptr) {
        vx_dprintf(2, "vandrilox: %s: %s\n", name, strerror(ENOMEM));
        app->last_return_value = 127;
        free(exe);
        return SUBPROCESS;
    }
    char **envp = envp_from_env(app->env);
    vx_execve(exe, name, argv, envp, app);
    free(exe);
    path_split_destroy(argv);
    path_split_destroy(envp);
    return SUBPROCESS;
}
