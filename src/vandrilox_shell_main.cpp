// vandrilox-shell: the interpreter people use, at a terminal, on a script file, on a text
// given with -c, or fed a script on standard input.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command_loop.h"
#include "env.h"
#include "env_convert.h"
#include "get_command.h"
#include "get_next_line.h"
#include "libvx.h"
#include "vx_printf.h"

namespace {

constexpr const char *k_usage =
    "usage: vandrilox-shell [-enlx] [--norc] [FILE [ARG...] | -c TEXT [NAME [ARG...]]]\n"
    "       vandrilox-shell --help | --version\n";
constexpr const char *k_help =
    "Runs command lines: typed at a terminal, read from standard input, from the script FILE,\n"
    "or from TEXT (one command line per line). Arguments after FILE or NAME are accepted and\n"
    "not used. In FILE and TEXT the first line that does not parse, or that holds a construct\n"
    "other shells read differently (such as `;`, `2>` or `$(`), ends the shell with status 2,\n"
    "and messages say where: \"vandrilox: FILE: line N: ...\" (-c for TEXT).\n"
    "Options may be given together, as in -ec TEXT.\n"
    "  -e      the first line whose status is not 0 ends the shell with that status; a\n"
    "          failure on the left of && or || does not count\n"
    "  -x      before each simple command runs, writes \"+ \" and its words as the command\n"
    "          gets them to standard error, each quoted where it would not read back as\n"
    "          itself; redirections are not shown\n"
    "  -n      check only: parse every line, report each one that does not parse and each\n"
    "          such construct, run nothing; status 2 if anything was reported, else 0\n"
    "  -l      a login shell (as when the program's name begins with \"-\"); a login or\n"
    "          interactive shell first runs the lines of ~/.vandriloxrc when it exists\n"
    "  --norc  does not run ~/.vandriloxrc\n"
    "See vandrilox-shell(1).\n";
// The script's own descriptor is out of the way of those the language redirects.
constexpr int k_script_fd_min = 10;

int usage_error(const char *option, const char *what) {
    vx_error("%s: %s\n", option, what);
    vx_dprintf(2, "%s", k_usage);
    return 2;
}

// A descriptor at 10 or above, close-on-exec, so that no program the script starts sees it.
// When there is none (a limit of 10 descriptors or less, or the few above 10 taken), any one
// above the standard three does as well (the language redirects only those), first the one
// it has.
int keep_out_of_the_way(int fd) {
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, k_script_fd_min);
    if (moved < 0 && (errno == EINVAL || errno == EMFILE)) {
        if (fd > 2)
            return fd;
        moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (moved < 0 && errno == EINVAL)
            errno = EMFILE; // the limit leaves no room beside the standard descriptors
    }
    const int err = errno;
    close(fd);
    errno = err;
    return moved;
}

// A file of command lines, opened for the whole run out of the way; -1 with errno set
// when it cannot be (EISDIR for a directory).
int open_lines(const char *path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd >= 0 ? keep_out_of_the_way(fd) : -1;
}

// The script FILE; -1 (reported, *status set) when it cannot be opened.
int open_script(const char *path, int *status) {
    const int fd = open_lines(path);
    if (fd < 0) {
        *status = errno == ENOENT ? 127 : 126;
        vx_error("%s: %s\n", path, strerror(errno));
        return -1;
    }
    return fd;
}

// TEXT read like a script, straight from the argument: no file, no descriptor.
int open_text(const char *text) {
    const int fd = get_next_line_memory(text, vx_strlen(text));
    shell_input_mark_text(fd);
    return fd;
}

// What the command line asks for, beyond the input.
struct s_options {
    bool check;   // -n
    bool login;   // -l, or a name beginning with "-"
    bool norc;    // --norc
    bool errexit; // -e
    bool xtrace;  // -x
    bool text;    // -c: the first argument after the options is TEXT
    bool script;  // the input is a script FILE
    const char *name;
};

// One argument of single-letter options ("-e", "-ec"); false (reported, *status set) at a
// letter that is none.
bool read_letters(const char *arg, s_options *options, int *status) {
    for (const char *c = arg + 1; *c != '\0'; c++) {
        switch (*c) {
        case 'c':
            options->text = true;
            break;
        case 'e':
            options->errexit = true;
            break;
        case 'l':
            options->login = true;
            break;
        case 'n':
            options->check = true;
            break;
        case 'x':
            options->xtrace = true;
            break;
        default: {
            const char letter[] = {'-', *c, '\0'};
            *status = usage_error(letter, "invalid option");
            return false;
        }
        }
    }
    return true;
}

// The options before FILE or TEXT, alone or together; the index of the first argument that
// is none (after a "--" that ends them), or -1 when the program must end with *status.
int read_options(int argc, char **argv, s_options *options, int *status) {
    int i = 1;
    for (; i < argc; i++) {
        const char *arg = argv[i];
        if (vx_strcmp(arg, "--help") == 0) {
            vx_printf("%s%s", k_usage, k_help);
            *status = 0;
            return -1;
        }
        if (vx_strcmp(arg, "--version") == 0) {
            vx_printf("vandrilox-shell %s\n", VX_VERSION);
            *status = 0;
            return -1;
        }
        if (vx_strcmp(arg, "--norc") == 0)
            options->norc = true;
        else if (vx_strcmp(arg, "--") == 0)
            return i + 1;
        else if (arg[0] != '-' || arg[1] == '\0')
            break;
        else if (arg[1] == '-') {
            *status = usage_error(arg, "invalid option");
            return -1;
        } else if (!read_letters(arg, options, status))
            return -1;
    }
    return i;
}

// Chooses the input from the command line. -1 when the program must end with *status.
int choose_input(int argc, char **argv, s_options *options, int *status) {
    const int i = read_options(argc, argv, options, status);
    if (i < 0)
        return -1;
    if (options->text) {
        if (i >= argc) {
            *status = usage_error("-c", "option requires an argument");
            return -1;
        }
        options->name = "-c";
        return open_text(argv[i]);
    }
    if (i >= argc)
        return 0;
    options->name = argv[i];
    options->script = true;
    return open_script(argv[i], status);
}

// The start-up file of an interactive or login shell, opened like a script; -1 when there
// is none to run (a file that exists but cannot be opened is reported).
int open_start_up_file(char **path) {
    *path = nullptr;
    const char *home = getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return -1;
    *path = vx_strjoin_sepc(home, ".vandriloxrc", '/');
    if (*path == nullptr) {
        vx_error("~/.vandriloxrc: %s\n", strerror(ENOMEM));
        return -1;
    }
    const int fd = open_lines(*path);
    if (fd < 0 && errno != ENOENT)
        vx_error("%s: %s\n", *path, strerror(errno));
    return fd;
}

} // namespace

int main(int argc, char **argv, char **envp) {
    int status = 0;
    s_options options = {};
    options.login = argv[0] != nullptr && argv[0][0] == '-';
    const int input = choose_input(argc, argv, &options, &status);
    if (input < 0)
        return status;
    shell_input_set(input);
    if (options.script)
        shell_input_skip_interpreter_line();
    t_shell_start start = {options.name, options.check, -1, nullptr};
    char *rc_path = nullptr;
    if (!options.check && !options.norc && (options.login || shell_input_is_terminal()))
        start.rc_fd = open_start_up_file(&rc_path);
    start.rc_path = rc_path;
    t_vandrilox app = {};
    app.env = env_from_process(envp);
    app.exec = true;
    app.errexit = options.errexit;
    app.xtrace = options.xtrace;
    status = command_loop(&app, &start);
    free(rc_path);
    // The environment list goes with the process, as a child's whole state does: releasing
    // its nodes, keys and values one by one would cost more than the rest of a short run.
    // Ended by exit here rather than by a return, this frame still holds the list while the
    // leak check at exit looks, so that what is reported is what was lost.
    exit(status);
}
