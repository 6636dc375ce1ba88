// vandrilox-shell: the interpreter people use, at a terminal, on a script file, on a text
// given with -c, or fed a script on standard input.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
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
    "usage: vandrilox-shell [FILE [ARG...] | -c TEXT [NAME [ARG...]] | --help | --version]\n";
constexpr const char *k_help =
    "Runs command lines: typed at a terminal, read from standard input, from the script FILE,\n"
    "or from TEXT (one command line per line). Arguments after FILE or NAME are accepted and\n"
    "not used. See vandrilox-shell(1).\n";
// The script's own descriptor is out of the way of those the language redirects.
constexpr int k_script_fd_min = 10;

int usage_error(const char *option, const char *what) {
    vx_error("%s: %s\n", option, what);
    vx_dprintf(2, "%s", k_usage);
    return 2;
}

// A descriptor at 10 or above, close-on-exec, so that no program the script starts sees it.
// Under a limit of 10 descriptors or less there is none: any one above the standard three
// does as well (the language redirects only those), first the one it has.
int keep_out_of_the_way(int fd) {
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, k_script_fd_min);
    if (moved < 0 && errno == EINVAL) {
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

// The script FILE, opened for the whole run; -1 (reported, *status set) when it cannot be.
int open_script(const char *path, int *status) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        fd = -1;
        errno = EISDIR;
    }
    if (fd >= 0)
        fd = keep_out_of_the_way(fd);
    if (fd < 0) {
        *status = errno == ENOENT ? 127 : 126;
        vx_error("%s: %s\n", path, strerror(errno));
        return -1;
    }
    // A first line "#!..." is for the kernel, not a command line.
    char start[2];
    if (pread(fd, start, 2, 0) == 2 && start[0] == '#' && start[1] == '!')
        free(get_next_line(fd));
    return fd;
}

// TEXT as a file of its own, read like a script.
int open_text(const char *text, int *status) {
    int fd = memfd_create("vandrilox-c", MFD_CLOEXEC);
    const size_t len = vx_strlen(text);
    if (fd >= 0 &&
        (vx_write(fd, text, len) != static_cast<ssize_t>(len) || lseek(fd, 0, SEEK_SET) != 0)) {
        close(fd);
        fd = -1;
    }
    if (fd >= 0)
        fd = keep_out_of_the_way(fd);
    if (fd < 0) {
        *status = 2;
        vx_error("-c: %s\n", strerror(errno));
    }
    return fd;
}

// Chooses the input from the command line. -1 when the program must end with *status.
int choose_input(int argc, char **argv, int *status) {
    if (argc < 2)
        return 0;
    const char *first = argv[1];
    if (vx_strcmp(first, "--help") == 0) {
        vx_printf("%s%s", k_usage, k_help);
        *status = 0;
        return -1;
    }
    if (vx_strcmp(first, "--version") == 0) {
        vx_printf("vandrilox-shell %s\n", VX_VERSION);
        *status = 0;
        return -1;
    }
    if (vx_strcmp(first, "-c") == 0) {
        if (argc < 3) {
            *status = usage_error("-c", "option requires an argument");
            return -1;
        }
        return open_text(argv[2], status);
    }
    if (vx_strcmp(first, "--") == 0)
        return argc > 2 ? open_script(argv[2], status) : 0;
    if (first[0] == '-' && first[1] != '\0') {
        *status = usage_error(first, "invalid option");
        return -1;
    }
    return open_script(first, status);
}

} // namespace

int main(int argc, char **argv, char **envp) {
    int status = 0;
    const int input = choose_input(argc, argv, &status);
    if (input < 0)
        return status;
    shell_input_set(input);
    t_vandrilox app = {};
    app.env = env_from_process(envp);
    app.exec = true;
    status = command_loop(&app);
    env_destroy(app.env);
    return status;
}
