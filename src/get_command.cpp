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

// Whether standard input is a terminal, asked once: the shell's own descriptor 0 is the
// same for its whole life (redirections are undone before the next line is read).
bool stdin_is_terminal(void) {
    static const bool terminal = isatty(0) != 0;
    return terminal;
}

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

char *get_command(t_vandrilox *app) {
    char *line;
    if (stdin_is_terminal()) {
        rl_prep_term_function = prep_terminal_keeping_newlines;
        if (app->debug)
            vx_printf("pid: %d\n", static_cast<int>(getpid()));
        line = readline("$ ");
        if (line != nullptr && line[0] != '\0')
            add_history(line);
    } else {
        line = strip_newline_cmd(get_next_line(0));
    }
    if (line == nullptr)
        return nullptr;
    handle_special_command(line, app);
    return line;
}
