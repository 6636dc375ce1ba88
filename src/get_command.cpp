// The command-line reader: Readline with history on a terminal, the one-byte line reader
// otherwise (so that children see the rest of standard input unread).
#include <cstdio>
#include <cstdlib>
#include <readline/history.h>
#include <readline/readline.h>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include "get_command.h"
#include "get_next_line.h"
#include "history.h"
#include "libvx.h"
#include "sig.h"
#include "vx_printf.h"

char *strip_newline_cmd(char *line) {
    if (line == nullptr)
        return nullptr;
    // A line that begins with a NUL byte measures 0: there is nothing before it to look at.
    size_t len = vx_strlen(line);
    if (len > 0 && line[len - 1] == '\n')
        line[len - 1] = '\0';
    return line;
}

void handle_special_command(char *line, t_vandrilox *app) {
    if (vx_strcmp(line, ".debug") == 0) {
        app->debug = !app->debug;
        vx_printf("[dbg: %d]\n", app->debug ? 1 : 0);
        line[0] = '\0';
    }
    if (vx_strcmp(line, ".exec") == 0) {
        app->exec = !app->exec;
        vx_printf("[exec: %d]\n", app->exec ? 1 : 0);
        line[0] = '\0';
    }
}

namespace {

struct s_input {
    int fd;
    int terminal; // -1: not asked yet
    // Lines read so far, command lines and here-document bodies alike: where the next
    // command starts, for the messages of a script.
    unsigned long lines;
};

s_input g_input = {0, -1, 0};

// Reads a here-document body line at the terminal: Readline's own reading, except that an
// interrupt (recorded by the here-document mode's handler, which does not restart the read)
// ends the line as an end of input would, so that Readline gives the terminal back.
int body_getc(FILE *stream) {
    for (;;) {
        if (g_signum == SIGINT)
            return EOF;
        unsigned char c = 0;
        const ssize_t n = read(fileno(stream), &c, 1);
        if (n == 1)
            return c;
        if (n == 0 || errno != EINTR)
            return EOF;
    }
}

} // namespace

void shell_input_set(int fd) {
    g_input.fd = fd;
    g_input.terminal = -1;
    g_input.lines = 0;
}

unsigned long shell_input_lines(void) {
    return g_input.lines;
}

char *shell_input_read_line(void) {
    char *line = get_next_line(g_input.fd);
    if (line != nullptr)
        g_input.lines++;
    return strip_newline_cmd(line);
}

// A first line "#!..." is for the kernel, not a command line; it still counts as line 1.
void shell_input_skip_interpreter_line(void) {
    char start[2];
    if (pread(g_input.fd, start, 2, 0) == 2 && start[0] == '#' && start[1] == '!')
        free(shell_input_read_line());
}

int shell_input_fd(void) {
    return g_input.fd;
}

// Asked once: the input descriptor is the same for the shell's whole life (redirections
// are undone before the next line is read).
bool shell_input_is_terminal(void) {
    if (g_input.terminal < 0)
        g_input.terminal = g_input.fd == 0 && isatty(0) != 0 ? 1 : 0;
    return g_input.terminal == 1;
}

void shell_input_use_blocks(void) {
    struct stat st;
    if (shell_input_is_terminal() || fstat(g_input.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return; // a pipe or a terminal: one byte per read, nothing read ahead
    get_next_line_blocks(g_input.fd);
}

void shell_input_sync(void) {
    if (g_input.fd == 0)
        get_next_line_sync();
}

char *read_body_line(int fd) {
    if (fd != 0 || !shell_input_is_terminal()) {
        char *line = get_next_line(fd);
        if (line != nullptr && fd == g_input.fd)
            g_input.lines++;
        return line;
    }
    rl_getc_function = body_getc;
    const int caught = rl_catch_signals;
    rl_catch_signals = 0;
    char *line = readline("> ");
    rl_catch_signals = caught;
    rl_getc_function = rl_getc;
    if (line == nullptr)
        return nullptr;
    // The body keeps its line ends; this line is no command and stays out of the history.
    char *with_newline = vx_strjoin_sepc(line, "", '\n');
    free(line);
    return with_newline;
}

char *get_command(t_vandrilox *app) {
    char *line;
    if (shell_input_is_terminal()) {
        if (app->debug)
            vx_printf("pid: %d\n", static_cast<int>(getpid()));
        line = readline("$ ");
        if (line != nullptr && line[0] != '\0')
            history_note_line(line);
    } else {
        line = shell_input_read_line();
    }
    if (line == nullptr)
        return nullptr;
    handle_special_command(line, app);
    return line;
}
