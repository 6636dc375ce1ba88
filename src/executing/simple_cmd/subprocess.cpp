// The child side of an external command: argument and environment arrays, execve, and
// the report when execve fails.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>
#include "env_convert.h"
#include "exec_internal.h"
#include "executing.h"
#include "get_command.h"
#include "libvx.h"
#include "sig.h"
#include "subst.h"
#include "vx_printf.h"

namespace {

// The words themselves, which outlive the program's start (the tree is released after it):
// one allocation, released with free.
char **argv_from_wordlist(t_wordlist *words) {
    char **argv = static_cast<char **>(vx_calloc(wordlist_size(words) + 1, sizeof(char *)));
    if (argv == nullptr)
        return nullptr;
    size_t i = 0;
    for (t_wordlist *w = words; w != nullptr; w = w->next, i++)
        argv[i] = w->word->word;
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

// The report of a failed execve; the status follows its cause, not the text shown.
void exec_failure(const char *exe, const char *name, int cause, t_vandrilox *app) {
    int shown = vx_is_directory(exe) ? EISDIR : cause;
    vx_error("%s: %s\n", name, strerror(shown));
    app->last_return_value = cause == EACCES ? 126 : 127;
}

void no_argv(const char *name, t_vandrilox *app) {
    vx_error("%s: %s\n", name, strerror(ENOMEM));
    app->last_return_value = 127;
}

// The argument and environment arrays of the program. A program never starts without
// either: false (after the report, and with exe released) when one cannot be built.
bool program_arrays(char *exe, t_simple_cmd *cmd, t_vandrilox *app, char ***argv, char ***envp) {
    *argv = argv_from_wordlist(cmd->words);
    *envp = *argv != nullptr ? envp_packed_kept(app->env) : nullptr;
    if (*envp != nullptr)
        return true;
    free(static_cast<void *>(*argv));
    *argv = nullptr;
    no_argv(cmd->words->word->word, app);
    free(exe);
    return false;
}

// vfork: the child runs in this process's memory, on this stack, until execve or _exit, and
// the parent waits meanwhile. So everything the child needs is made before (the arrays, the
// path), and the child only makes system calls: no allocation (the allocator's state is the
// parent's), no buffered output, no return from this function, and no write to shared state
// but the execve error (and errno, which the parent does not read after a successful vfork).
// tests/unit/spawn_test.cpp counts the child's allocations. A function of its own, so that no
// variable live across the vfork is changed after it. The child's pid, or -1 (errno set).
[[gnu::noinline]] pid_t vfork_program(const char *exe, char **argv, char **envp, t_std_fds *fds,
                                      int *exec_error) {
    volatile int child_error = 0;
    const pid_t pid = vfork();
    if (pid == 0) {
        std_fds_close_copies(fds);
        sig_program_defaults();
        execve(exe, argv, envp);
        child_error = errno;
        _exit(127);
    }
    *exec_error = child_error;
    return pid;
}

} // namespace

void replace_process(char *exe, t_simple_cmd *cmd, t_vandrilox *app) {
    const char *name = cmd->words->word->word;
    char **argv;
    char **envp;
    if (!program_arrays(exe, cmd, app, &argv, &envp))
        return;
    sig_program_defaults();
    execve(exe, argv, envp);
    // A remembered path whose program has gone: PATH is searched again, once.
    if (errno == ENOENT) {
        char *again = nullptr;
        if (!get_cmdpath_again(name, exe, app, &again)) {
            (void)command_not_found(cmd, app);
            free(exe);
            free(static_cast<void *>(argv));
            return;
        }
        if (again != nullptr) {
            free(exe);
            exe = again;
            execve(exe, argv, envp);
        }
    }
    exec_failure(exe, name, errno, app);
    free(exe);
    free(static_cast<void *>(argv));
}

t_subprocess execute_subprocess(char *exe, t_simple_cmd *cmd, t_vandrilox *app, t_std_fds *fds) {
    std_fds_close(fds);
    replace_process(exe, cmd, app);
    return SUBPROCESS;
}

t_subprocess spawn_subprocess(char *exe, t_simple_cmd *cmd, t_vandrilox *app, t_std_fds *fds) {
    const char *name = cmd->words->word->word;
    char **argv;
    char **envp;
    if (!program_arrays(exe, cmd, app, &argv, &envp))
        return PARENTPROCESS;
    shell_input_sync();
    for (bool searched_again = false;;) {
        int exec_error = 0;
        const pid_t pid = vfork_program(exe, argv, envp, fds, &exec_error);
        if (pid < 0) {
            const int fork_error = errno;
            free(static_cast<void *>(argv));
            free(exe);
            errno = fork_error;
            vx_error_errno("fork");
            app->last_return_value = 255;
            return PARENTPROCESS;
        }
        do_waitpid(app, pid);
        // A remembered path whose program has gone: PATH is searched again, once.
        if (exec_error == ENOENT && !searched_again) {
            searched_again = true;
            char *again = nullptr;
            if (!get_cmdpath_again(name, exe, app, &again)) {
                (void)command_not_found(cmd, app);
                break;
            }
            if (again != nullptr) {
                free(exe);
                exe = again;
                continue;
            }
        }
        if (exec_error != 0)
            exec_failure(exe, name, exec_error, app);
        break;
    }
    free(static_cast<void *>(argv));
    free(exe);
    return PARENTPROCESS;
}
