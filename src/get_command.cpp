// The command-line reader: Readline with history on a terminal, the one-byte line reader
// otherwise (so that children see the rest of standard input unread).
#include <cstdio>
#include <cstdlib>
#include <readline/history.h>
#include <readline/readline.h>
#include <termios.h>
#include <unistd.h>
#include "get_command.h"
#include "get_next_line.h"
#include "history.h"
#include "libvx.h"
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
};

s_input g_input = {0, -1};

// Readline's raw mode turns off the CR-to-NL translation, so an Enter typed ahead while a
// line is edited (a here-document typed fast, or pasted) would reach the here-document reader
// as a carriage return and no body line would ever end. Readline takes either key as the end
// of a line, so the translation is kept on.
void prep_terminal_keeping_newlines(int meta_flag) {
    rl_prep_terminal(meta_flag);
    const int fd = fileno(rl_instream != nullptr ? rl_instream : stdin);
    struct termios tio;
    if (tcgetattr(fd, &tio) == 0 && (tio.c_iflag & ICRNL) == 0) {
        tio.c_iflag |= ICRNL;
        tcsetattr(fd, TCSADRAIN, &tio);
    }
}

} // namespace

void shell_input_set(int fd) {
    g_input.fd = fd;
    g_input.terminal = -1;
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

char *get_command(t_vandrilox *app) {
    char *line;
    if (shell_input_is_terminal()) {
        rl_prep_term_function = prep_terminal_keeping_newlines;
        if (app->debug)
            vx_printf("pid: %d\n", static_cast<int>(getpid()));
        line = readline("$ ");
        if (line != nullptr && line[0] != '\0')
            history_note_line(line);
    } else {
        line = strip_newline_cmd(get_next_line(g_input.fd));
    }
    if (line == nullptr)
        return nullptr;
    handle_special_command(line, app);
    return line;
}
