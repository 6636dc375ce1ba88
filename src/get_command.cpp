// The command-line reader: Readline with history on a terminal, the line reader
// otherwise (so that children see the rest of standard input unread).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include "line_editor.h"
#include "env_manip.h"
#include "get_command.h"
#include "get_next_line.h"
#include "history.h"
#include "libvx.h"
#include "line_input.h"
#include "lineview.h"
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
    if (line[0] != '.') // every line but these two words
        return;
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
    int text; // the descriptor of the text of -c, or -1
    // A first line read to see whether it is for the kernel, to be run first, and the
    // descriptor it came from (a start-up file may be read before it).
    char *first;
    int first_fd;
    bool peeked; // a pipe: its copy is thrown away at every sync, whatever the descriptor
};

s_input g_input = {0, -1, 0, -1, nullptr, -1, false};

// The private pipe that peeks a pipe takes two descriptors at 10 and up, beside the script's
// own and the three saved standard ones: under a limit with less room there, the pipe is read
// a byte at a time and the room stays the script's.
constexpr rlim_t k_peek_descriptors = 10 + 1 + 3 + 2;

// Starts a line's reading (a command line or a body line): a line pasted ahead is taken as
// if typed.
int take_pasted_line(void);

// Whether the last key read at the terminal came from what waits ahead of it.
bool g_key_from_queue = false;

// Reads a here-document body line at the terminal: Readline's own reading, except that an
// interrupt (recorded by the here-document mode's handler, which does not restart the read)
// ends the line as an end of input would, so that Readline gives the terminal back.
int body_getc(FILE *stream) {
    g_key_from_queue = true;
    if (const int key = line_input_next_key(); key >= 0)
        return key;
    g_key_from_queue = false;
    for (;;) {
        if (g_signum == SIGINT) {
            line_input_drop(); // an interrupt drops what was pasted or typed ahead
            return EOF;
        }
        unsigned char c = 0;
        const ssize_t n = read(fileno(stream), &c, 1);
        if (n == 1)
            return c;
        if (n == 0 || errno != EINTR)
            return EOF;
    }
}

} // namespace

void shell_input_set(int fd, unsigned long lines_read) {
    g_input.fd = fd;
    g_input.terminal = -1;
    g_input.lines = lines_read;
}

unsigned long shell_input_lines(void) {
    return g_input.lines;
}

char *shell_input_read_line(void) {
    char *line = nullptr;
    if (g_input.first != nullptr && g_input.first_fd == g_input.fd) {
        line = g_input.first;
        g_input.first = nullptr;
    } else
        line = get_next_line(g_input.fd);
    if (line != nullptr)
        g_input.lines++;
    return strip_newline_cmd(line);
}

// A first line "#!..." is for the kernel, not a command line; it still counts as line 1.
void shell_input_skip_interpreter_line(void) {
    char start[2];
    const ssize_t got = pread(g_input.fd, start, 2, 0);
    if (got == 2 && start[0] == '#' && start[1] == '!')
        free(shell_input_read_line());
    if (got >= 0 || errno != ESPIPE)
        return;
    // A pipe or a FIFO shows its start only as it is read: the first line is read now, and
    // run first unless it is that line.
    char *line = get_next_line(g_input.fd);
    if (line != nullptr && line[0] == '#' && line[1] == '!') {
        free(line);
        g_input.lines++;
        return;
    }
    g_input.first = line;
    g_input.first_fd = g_input.fd;
}

void shell_input_mark_text(int fd) {
    g_input.text = fd;
}

bool shell_input_text_ended(void) {
    return g_input.text > 0 && g_input.fd == g_input.text && get_next_line_ended(g_input.fd);
}

int shell_input_fd(void) {
    return g_input.fd;
}

// Asked once: the input descriptor is the same for the shell's whole life (redirections
// are undone before the next line is read).
bool shell_input_is_terminal(void) {
    if (g_input.terminal < 0)
        g_input.terminal = g_input.fd == 0 && isatty(0) != 0 && line_editor_load() ? 1 : 0;
    return g_input.terminal == 1;
}

void shell_input_use_blocks(void) {
    struct stat st;
    if (g_input.fd == g_input.text) // in memory already
        return;
    if (shell_input_is_terminal() || fstat(g_input.fd, &st) != 0)
        return;
    struct rlimit limit;
    if (S_ISREG(st.st_mode))
        get_next_line_blocks(g_input.fd);
    else if (S_ISFIFO(st.st_mode) && getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
             limit.rlim_cur >= k_peek_descriptors)
        g_input.peeked = get_next_line_peek(g_input.fd); // else one byte per read
}

void shell_input_sync(void) {
    if (g_input.fd == 0 || g_input.peeked)
        get_next_line_sync();
}

namespace {

// A NUL byte ends a body line as it ends a command line: what follows it on the line is
// dropped. The line keeps its newline, so it neither merges with the next one nor (when
// the NUL comes first) disappears.
char *cut_at_nul(char *line, size_t length) {
    const size_t text = vx_strlen(line);
    if (text < length && line[length - 1] == '\n') {
        line[text] = '\n';
        line[text + 1] = '\0';
    }
    return line;
}

} // namespace

char *read_body_line(int fd) {
    if (fd != 0 || !shell_input_is_terminal()) {
        char *line = get_next_line(fd);
        if (line != nullptr && fd == g_input.fd)
            g_input.lines++;
        return line == nullptr ? nullptr : cut_at_nul(line, get_next_line_length());
    }
    rl_getc_function = body_getc;
    rl_startup_hook = take_pasted_line;
    const int caught = rl_catch_signals;
    rl_catch_signals = 0;
    char *line = readline("> ");
    rl_catch_signals = caught;
    rl_getc_function = rl_getc;
    rl_startup_hook = nullptr;
    if (line == nullptr)
        return nullptr;
    // The body keeps its line ends; this line is no command and stays out of the history.
    char *with_newline = vx_strjoin_sepc(line, "", '\n');
    free(line);
    return with_newline;
}

// The line view at the prompt. Readline draws the line as always (editing, wrapping,
// resizing and its idea of the cursor stay its own); the redisplay hook then draws the same
// characters again over it, in colour, with the suggestion dimmed after the end, and puts
// the cursor back where Readline left it. The characters on the screen are the ones Readline
// believes are there, so its next update stays right.
namespace {

struct s_view {
    t_vandrilox *app;
    bool set_up;
    bool command;        // reading a command line (not a here-document body)
    bool both_terminals; // standard output is a terminal too
    bool active;         // the terminal can be drawn on (not dumb)
    bool colour;
    bool final; // the line is being accepted: no suggestion
    bool extra; // a suggestion is on the screen, which Readline does not know of
    bool drawn; // the line has been drawn: columns and point_row tell where
    size_t columns;
    size_t rows;
    size_t point_row; // the cursor's row, counted from the prompt's
    size_t point_column;
    // What takes the suggestion away when an interrupt drops the line (made where it is drawn,
    // written by the interrupt handler), and its length.
    char erase[48];
    size_t erase_length;
    char echo[2]; // what Readline writes at the cursor for an interrupt, before the handler
    size_t echo_length;
    // The line held once for its habit; emptied by an interrupt, so that the line typed again
    // is held again. While a command line is held, what was pasted or typed ahead waits.
    char *held;
    bool looks_known; // looks holds what terminfo says of the terminal
    s_terminal_looks looks;
    bool names_stale; // an interrupt: what command words name is looked up again
    lv_kind *kinds;
    size_t kinds_room;
    lv_out out;
};

s_view g_view = {};

// The builtins' names and the PATH search, told by the shell that runs them (null: no word is
// drawn as a builtin, or as found through PATH).
bool (*g_is_builtin)(const char *name) = nullptr;
bool (*g_program_found)(const char *name, t_vandrilox *app) = nullptr;

// What command words name, per value of PATH: typing a word asks the disk once.
constexpr size_t k_cache_slots = 256;
struct s_command_cache {
    char *path; // the PATH the entries hold for
    char *names[k_cache_slots];
    lv_command kinds[k_cache_slots];
};
s_command_cache g_cache = {};

void cache_clear(void) {
    for (char *&n : g_cache.names) {
        free(n);
        n = nullptr;
    }
    free(g_cache.path);
    g_cache.path = nullptr;
}

bool is_program(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

size_t name_slot(std::string_view word) {
    size_t h = 5381;
    for (const char c : word)
        h = h * 33 + static_cast<unsigned char>(c);
    return h % k_cache_slots;
}

lv_command resolve_command(std::string_view word, void *ctx) {
    auto *app = static_cast<t_vandrilox *>(ctx);
    char name[256];
    if (word.empty() || word.size() >= sizeof name)
        return lv_command::unknown;
    memcpy(name, word.data(), word.size());
    name[word.size()] = '\0';
    if (word.find('/') != std::string_view::npos)
        return is_program(name) ? lv_command::found : lv_command::missing;
    // The two control lines, each only as the whole line.
    if ((word == ".debug" || word == ".exec") && static_cast<size_t>(rl_end) == word.size())
        return lv_command::builtin;
    if (g_is_builtin != nullptr && g_is_builtin(name))
        return lv_command::builtin;
    if (g_program_found == nullptr)
        return lv_command::unknown;
    const char *value = env_get_val(app->env, "PATH");
    const char *path = value != nullptr ? value : ""; // unset PATH: the search has its rule
    if (g_cache.path == nullptr || vx_strcmp(g_cache.path, path) != 0) {
        cache_clear();
        g_cache.path = vx_strdup(path);
    }
    const size_t slot = name_slot(word);
    if (g_cache.names[slot] != nullptr && vx_strcmp(g_cache.names[slot], name) == 0)
        return g_cache.kinds[slot];
    const lv_command kind = g_program_found(name, app) ? lv_command::found : lv_command::missing;
    if (g_cache.path != nullptr) { // without the copy nothing is kept
        free(g_cache.names[slot]);
        g_cache.names[slot] = vx_strdup(name);
        g_cache.kinds[slot] = kind;
    }
    return kind;
}

bool searching(void) {
    return RL_ISSTATE(RL_STATE_ISEARCH | RL_STATE_NSEARCH | RL_STATE_SEARCH) != 0;
}

// Whether the text can be drawn as it is: no control character (nor, outside UTF-8, a byte
// above ASCII). A suggestion that could not be seen is not offered at all.
bool drawable(const char *s) {
    const bool utf8 = MB_CUR_MAX > 1;
    for (; *s != '\0'; ++s) {
        const unsigned char c = static_cast<unsigned char>(*s);
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && !utf8))
            return false;
    }
    return true;
}

// The rest of the most recent history line that begins with the typed text, if any.
// None where the terminal cannot dim it: it could not be told from what was typed.
std::string_view suggestion(void) {
    if (!g_view.active || !g_view.command || g_view.final || rl_end <= 0 || rl_point != rl_end ||
        !g_view.looks.dim || searching())
        return {};
    HIST_ENTRY **list = history_list();
    const size_t typed = static_cast<size_t>(rl_end);
    for (int i = history_length - 1; list != nullptr && i >= 0; --i) {
        const char *entry = list[i] != nullptr ? list[i]->line : nullptr;
        if (entry != nullptr && vx_strncmp(entry, rl_line_buffer, typed) == 0 &&
            entry[typed] != '\0')
            return drawable(entry + typed) ? std::string_view(entry + typed) : std::string_view();
    }
    return {};
}

// The prompt's width on its last row; false when it holds what this cannot measure.
bool prompt_cells(size_t *cells) {
    const char *p = rl_display_prompt != nullptr ? rl_display_prompt : "";
    bool hidden = false;
    *cells = 0;
    for (; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == RL_PROMPT_START_IGNORE || c == RL_PROMPT_END_IGNORE)
            hidden = c == RL_PROMPT_START_IGNORE;
        else if (hidden)
            continue;
        else if (c < 0x20 || c >= 0x7f)
            return false;
        else
            ++*cells;
    }
    return true;
}

bool kinds_room(size_t n) {
    if (n <= g_view.kinds_room)
        return true;
    auto *grown = static_cast<lv_kind *>(realloc(g_view.kinds, n * sizeof(lv_kind)));
    if (grown == nullptr)
        return false;
    g_view.kinds = grown;
    g_view.kinds_room = n;
    return true;
}

bool input_parked(void);

// The terminal's own descriptors: what Readline reads keys from and writes to.
int terminal_in(void) {
    return fileno(rl_instream != nullptr ? rl_instream : stdin);
}

int terminal_out(void) {
    return rl_outstream != nullptr ? fileno(rl_outstream) : STDOUT_FILENO;
}

// Keys read while a held line waited for the terminal's answer: they are for that line, so
// they come before anything parked behind it (command_getc reads them first).
char g_early_keys[64];
size_t g_early_keys_length = 0;
size_t g_early_keys_taken = 0;

// Keys read while waiting for the terminal's answer: Readline reads them next, as typed.
void keep_keys(const char *keys, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (input_parked()) {
            if (g_early_keys_length == g_early_keys_taken)
                g_early_keys_length = g_early_keys_taken = 0;
            if (g_early_keys_length < sizeof g_early_keys)
                g_early_keys[g_early_keys_length++] = keys[i];
            else if (rl_stuff_char(static_cast<unsigned char>(keys[i])) == 0)
                return;
        } else if (!line_input_add_keys(keys + i, 1)) {
            return;
        }
    }
}

// The cursor's column as the terminal reports it (asked with a cursor position report), or
// false when no answer comes within a quarter of a second.
bool cursor_column(size_t *column) {
    const int in = terminal_in();
    if (vx_write(terminal_out(), "\x1b[6n", 4) != 4)
        return false;
    // The answer is ESC [ row ; column R; anything else read meanwhile is a key.
    char seen[32];
    size_t n = 0;
    size_t value = 0;
    bool after_semicolon = false;
    for (int waits = 0; waits < 25;) {
        struct pollfd p = {in, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) {
            ++waits;
            continue;
        }
        char c = 0;
        if (read(in, &c, 1) != 1)
            return false;
        const bool fits = n < sizeof seen &&
                          ((n == 0 && c == '\x1b') || (n == 1 && c == '[') ||
                           (n >= 2 && ((c >= '0' && c <= '9') || (c == ';' && !after_semicolon) ||
                                       (c == 'R' && after_semicolon))));
        if (!fits) {
            keep_keys(seen, n);
            n = 0;
            after_semicolon = false;
            if (c != '\x1b') {
                keep_keys(&c, 1);
                continue;
            }
        }
        seen[n++] = c;
        if (c == ';') {
            after_semicolon = true;
            value = 0;
        } else if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<size_t>(c - '0');
        } else if (c == 'R') {
            *column = value > 0 ? value - 1 : 0;
            return true;
        }
    }
    keep_keys(seen, n);
    return false;
}

// Readline starts a new drawing on the cursor's row after the terminal changed size (it
// does so for every redisplay function but its own): the line began higher, by the rows the
// cursor had gone down it, which are cleared first. A terminal that rewraps its rows at the
// new width has moved the cursor to the row its cell falls on at that width, one that keeps
// its rows has left it where it was; where the two differ, the cursor's column tells which
// (asked of the terminal), and without an answer the cursor goes up no further than both
// allow: a stale row may stay, but nothing above the prompt's row is cleared.
void after_resize(size_t columns, size_t rows) {
    if (!g_view.drawn || (columns == g_view.columns && rows == g_view.rows))
        return;
    const size_t cell = g_view.point_row * g_view.columns + g_view.point_column;
    const size_t rewrapped = cell / columns;
    const size_t kept = g_view.point_row;
    size_t up = rewrapped < kept ? rewrapped : kept;
    const size_t column_rewrapped = cell % columns;
    const size_t column_kept = g_view.point_column < columns ? g_view.point_column : columns - 1;
    size_t column = 0;
    if (rewrapped != kept && column_rewrapped != column_kept && cursor_column(&column)) {
        if (column == column_rewrapped)
            up = rewrapped;
        else if (column == column_kept)
            up = kept;
    }
    if (up > 0) {
        char move[32];
        const int n = snprintf(move, sizeof move, "\r\x1b[%zuA\x1b[J", up);
        fwrite(move, 1, static_cast<size_t>(n), rl_outstream);
        fflush(rl_outstream);
    }
}

// What Readline writes for an interrupt at the cursor before the handler runs: the interrupt
// character made visible ("^C"), when the terminal and Readline both echo control characters.
// The length (0: nothing) is returned.
size_t interrupt_echo(char echo[2]) {
    struct termios t;
    const char *setting = rl_variable_value("echo-control-characters");
    if (tcgetattr(STDIN_FILENO, &t) != 0 || (t.c_lflag & ECHOCTL) == 0 || setting == nullptr ||
        vx_strcmp(setting, "on") != 0)
        return 0;
    const unsigned char c = t.c_cc[VINTR];
    if (c >= 0x20 && c != 0x7f) {
        echo[0] = static_cast<char>(c);
        return 1;
    }
    echo[0] = '^';
    echo[1] = c == 0x7f ? '?' : static_cast<char>(c | 0x40);
    return 2;
}

// A suggestion is drawn only with the cursor at the end of the line, where it starts. An
// interrupt echoes its character there, over the suggestion, and Readline may then go back to
// the row's first column: from there to the end of the line (up a row when the echo crossed
// the margin), everything after it cleared, wrapped rows too, and the echo again.
void prepare_erase(size_t columns) {
    const size_t echoed = g_view.echo_length;
    const size_t column = g_view.point_column;
    const bool down = column + echoed > columns;
    int n = snprintf(g_view.erase, sizeof g_view.erase, "\r%s", down ? "\x1b[A" : "");
    if (n > 0 && column > 0)
        n += snprintf(g_view.erase + n, sizeof g_view.erase - static_cast<size_t>(n), "\x1b[%zuC",
                      column);
    if (n > 0)
        n += snprintf(g_view.erase + n, sizeof g_view.erase - static_cast<size_t>(n), "\x1b[J%.*s",
                      static_cast<int>(echoed), g_view.echo);
    g_view.erase_length =
        n > 0 && static_cast<size_t>(n) < sizeof g_view.erase ? static_cast<size_t>(n) : 0;
}

void view_redisplay(void) {
    int rows = 0;
    int cols = 0;
    rl_get_screen_size(&rows, &cols);
    const size_t columns = static_cast<size_t>(cols > 0 ? cols : 80);
    after_resize(columns, static_cast<size_t>(rows));
    if (g_view.names_stale) { // a program installed since shows as found
        cache_clear();
        g_view.names_stale = false;
    }
    rl_redisplay();
    size_t start = 0;
    size_t point_cell = 0;
    g_view.drawn = prompt_cells(&start) &&
                   lv_cursor_cell(std::string_view(rl_line_buffer, static_cast<size_t>(rl_point)),
                                  start, columns, MB_CUR_MAX > 1, &point_cell);
    g_view.point_row = point_cell / columns;
    g_view.point_column = point_cell % columns;
    g_view.columns = columns;
    g_view.rows = static_cast<size_t>(rows);
    if (!g_view.drawn)
        return;
    const std::string_view rest = suggestion();
    bool colour = g_view.colour && g_view.command && !searching();
    if (!colour && rest.empty() && !g_view.extra)
        return;
    const size_t length = static_cast<size_t>(rl_end > 0 ? rl_end : 0);
    if (colour && !kinds_room(length))
        colour = false;
    const lv_frame frame = {std::string_view(rl_line_buffer, length),
                            static_cast<size_t>(rl_point),
                            start,
                            columns,
                            rest,
                            colour,
                            MB_CUR_MAX > 1,
                            g_view.kinds,
                            resolve_command,
                            g_view.app,
                            static_cast<size_t>(rows > 0 ? rows : 0)};
    g_view.out.length = 0;
    g_view.out.failed = false;
    if (!lv_compose(&g_view.out, frame))
        return;
    fwrite(g_view.out.data, 1, g_view.out.length, rl_outstream);
    fflush(rl_outstream);
    g_view.extra = !rest.empty();
    if (g_view.extra)
        prepare_erase(columns);
}

void redisplay_without_suggestion(void) {
    const bool was = g_view.final;
    g_view.final = true;
    (*rl_redisplay_function)();
    g_view.final = was;
}

bool insert_part(std::string_view text) {
    char *copy = static_cast<char *>(malloc(text.size() + 1));
    if (copy == nullptr)
        return false;
    memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    rl_insert_text(copy);
    free(copy);
    return true;
}

// Right arrow and Ctrl-F: at the end of the line the suggestion, elsewhere a character.
int take_suggestion(int count, int key) {
    const std::string_view rest = suggestion();
    if (rest.empty())
        return rl_forward_char(count, key);
    return insert_part(rest) ? 0 : 1;
}

// Alt-F: the suggestion's next word, elsewhere a word.
int take_suggested_word(int count, int key) {
    const std::string_view rest = suggestion();
    if (rest.empty())
        return rl_forward_word(count, key);
    return insert_part(std::string_view(rest.data(), lv_next_word_length(rest))) ? 0 : 1;
}

// The hint under the line, then the same line again under a new prompt, for editing.
void show_hint(const lv_habit &h) {
    lv_out msg = {nullptr, 0, 0, false};
    lv_out_push(&msg, "vandrilox: hint: ", 17);
    lv_push_hint(&msg, std::string_view(rl_line_buffer, static_cast<size_t>(rl_end)), h);
    // What the next keys do: a line typed now would be added to the held one.
    constexpr char keys[] = "\n  (Enter runs it as written, Ctrl-C drops it)\n";
    lv_out_push(&msg, keys, sizeof keys - 1);
    const int point = rl_point;
    rl_point = rl_end;
    redisplay_without_suggestion();
    rl_crlf();
    fflush(rl_outstream);
    if (!msg.failed)
        (void)!write(2, msg.data, msg.length);
    lv_out_release(&msg);
    rl_point = point;
    rl_on_new_line();
    (*rl_redisplay_function)();
}

// While a command line is held, nothing that was pasted or typed ahead may join it: it waits
// until the line is done with.
bool input_parked(void) {
    return g_view.command && g_view.held != nullptr;
}

void input_lost(void) {
    vx_error("no room for the input typed ahead: it is dropped\n");
}

// The keys that reached the terminal before the hint could be seen (the rest of a paste
// that the terminal did not mark, or keys typed ahead): they wait behind the held line.
void park_typeahead(void) {
    const int fd = terminal_in();
    char keys[1024];
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0)
            return;
        const ssize_t n = read(fd, keys, sizeof keys);
        if (n <= 0)
            return;
        if (!line_input_add_keys(keys, static_cast<size_t>(n))) {
            input_lost();
            return;
        }
    }
}

// Enter: a line holding another shell's habit is held once, with a hint; the same line
// again runs as written. Anything else (and a here-document body) is accepted at once.
int accept_key(int count, int key) {
    if (g_view.command && g_view.both_terminals && rl_end > 0) {
        const lv_habit h =
            lv_first_habit(std::string_view(rl_line_buffer, static_cast<size_t>(rl_end)));
        if (h.construct != lv_construct::none &&
            (g_view.held == nullptr || vx_strcmp(g_view.held, rl_line_buffer) != 0)) {
            free(g_view.held);
            g_view.held = vx_strdup(rl_line_buffer);
            // Without a copy to compare with, the line could never run: it runs now.
            if (g_view.held != nullptr) {
                show_hint(h);
                park_typeahead();
                return 0;
            }
        }
    }
    if (g_view.extra)
        redisplay_without_suggestion();
    g_view.final = true; // whatever Readline draws of the line from now on has no suggestion
    return rl_newline(count, key);
}

// Ctrl-C at the prompt: the suggestion goes with the line (one write of what was made when it
// was drawn), and so does what waits behind the line; a held line is held again when typed
// again, the history is entered afresh at its newest line, and command words are looked up
// again. Called from the interrupt handler; Readline calls are made only where Readline runs
// it, at a point of its own.
void prompt_interrupted(void) {
    line_input_drop();
    g_early_keys_taken = g_early_keys_length;
    if (g_view.held != nullptr)
        g_view.held[0] = '\0';
    g_view.names_stale = true;
    if (g_view.extra) {
        g_view.extra = false;
        if (g_view.erase_length > 0)
            (void)!write(terminal_out(), g_view.erase, g_view.erase_length);
    }
    if (g_view.command && RL_ISSTATE(RL_STATE_SIGHANDLER)) {
        // A line saved when the history was entered is put back and freed (there is always
        // one to put back, so nothing rings), and the line then emptied with its undo list.
        (void)rl_maybe_save_line();
        using_history();
        (void)rl_maybe_unsave_line();
        rl_replace_line("", 1);
    }
}

// Keys: what waits, unless a line is held; then the terminal. The terminal is read here rather
// than by Readline's own reader, which goes back to reading after a signal it handled: a key
// kept while a resize asked where the cursor is would wait there until the next key came.
int command_getc(FILE *stream) {
    const int fd = fileno(stream);
    for (;;) {
        if (g_early_keys_taken < g_early_keys_length) {
            g_key_from_queue = false;
            return static_cast<unsigned char>(g_early_keys[g_early_keys_taken++]);
        }
        if (!input_parked()) {
            if (const int key = line_input_next_key(); key >= 0) {
                g_key_from_queue = true;
                return key;
            }
        }
        g_key_from_queue = false;
        unsigned char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n == 1)
            return c;
        if (n == 0)
            return EOF;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            struct pollfd p = {fd, POLLIN, 0};
            (void)poll(&p, 1, -1);
            continue;
        }
        const int pending = rl_pending_signal();
        if (errno != EINTR || pending == SIGHUP || pending == SIGTERM)
            return (rl_readline_state & RL_STATE_READCMD) != 0 ? READERR : EOF;
        rl_check_signals(); // a resize, an interrupt: handled as Readline's reader would
    }
}

// Whether a key can be read within Readline's timeout: one waiting counts.
int input_available(void) {
    if (g_early_keys_taken < g_early_keys_length || (!input_parked() && line_input_has_keys()))
        return 1;
    const int timeout_us = rl_set_keyboard_input_timeout(-1);
    struct pollfd p = {terminal_in(), POLLIN, 0};
    return poll(&p, 1, timeout_us > 0 ? (timeout_us + 999) / 1000 : 0) > 0 ? 1 : 0;
}

// A line of a paste waiting is read as if typed: its text, then Enter when a newline ended it
// (a last line without one stays to be edited).
int take_pasted_line(void) {
    if (input_parked())
        return 0;
    size_t n = 0;
    bool ended = false;
    const char *text = line_input_take_line(&n, &ended);
    if (text == nullptr)
        return 0;
    if (n > 0 && !insert_part(std::string_view(text, n)))
        input_lost();
    if (ended)
        (void)rl_execute_next('\n');
    return 0;
}

constexpr char k_paste_start[] = "\x1b[200~";
constexpr char k_paste_end[] = "\x1b[201~";
constexpr size_t k_paste_mark = sizeof k_paste_end - 1;

// A paste that the terminal marks: its first line is inserted where the cursor is, and when
// the paste holds more lines, that line is entered as with Enter and the others wait, each
// to be read in its turn as if typed (a here-document's body as its body), so that no
// newline ever goes into a line. The rest is read before the keys that wait when the paste
// came from them, else after them (they were typed first).
int paste_key(int count, int key) {
    (void)count;
    (void)key;
    const bool from_queue = g_key_from_queue;
    lv_out text = {nullptr, 0, 0, false};
    bool after_cr = false;
    for (int c = rl_read_key(); c >= 0; c = rl_read_key()) {
        if (c == '\n' && after_cr) { // CR LF is one line end
            after_cr = false;
            continue;
        }
        after_cr = c == '\r';
        const char ch = after_cr ? '\n' : static_cast<char>(c);
        if (ch != '\0') // no NUL can go into a line
            lv_out_push(&text, &ch, 1);
        if (!text.failed && text.length >= k_paste_mark &&
            memcmp(text.data + text.length - k_paste_mark, k_paste_end, k_paste_mark) == 0) {
            text.length -= k_paste_mark;
            break;
        }
    }
    if (text.failed) {
        lv_out_release(&text);
        input_lost();
        return 1;
    }
    const char *newline =
        text.length > 0 ? static_cast<const char *>(memchr(text.data, '\n', text.length)) : nullptr;
    const size_t first =
        newline != nullptr ? static_cast<size_t>(newline - text.data) : text.length;
    bool kept = first == 0 || insert_part(std::string_view(text.data, first));
    if (newline != nullptr && first + 1 < text.length) {
        const char *rest = newline + 1;
        const size_t n = text.length - first - 1;
        if (!line_input_has_text() && (from_queue || !line_input_has_keys()))
            kept = kept && line_input_add_text(rest, n);
        else
            kept = kept && line_input_add_keys(k_paste_start, sizeof k_paste_start - 1) &&
                   line_input_add_keys(rest, n) && line_input_add_keys(k_paste_end, k_paste_mark);
    }
    lv_out_release(&text);
    if (!kept)
        input_lost();
    if (newline == nullptr)
        return 0;
    redisplay_without_suggestion(); // Readline draws nothing more of a line it accepts
    return accept_key(1, '\n');
}

void view_setup(t_vandrilox *app) {
    g_view.app = app;
    g_view.set_up = true;
    sig_on_prompt_interrupt(prompt_interrupted);
    rl_add_defun("vandrilox-accept-line", accept_key, -1);
    rl_add_defun("vandrilox-forward-char", take_suggestion, -1);
    rl_add_defun("vandrilox-forward-word", take_suggested_word, -1);
    rl_add_defun("vandrilox-paste", paste_key, -1);
    for (Keymap map : {emacs_standard_keymap, vi_insertion_keymap, vi_movement_keymap}) {
        rl_bind_key_in_map('\r', accept_key, map);
        rl_bind_key_in_map('\n', accept_key, map);
        // Bound before Readline starts, which then leaves the binding alone.
        rl_bind_keyseq_in_map("\\e[200~", paste_key, map);
    }
    rl_input_available_hook = input_available;
    // Readline writes to the terminal, wherever standard output is sent later (exec > file).
    if (isatty(STDOUT_FILENO) != 0) {
        const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 10);
        FILE *out = fd >= 0 ? fdopen(fd, "w") : nullptr;
        if (out != nullptr)
            rl_outstream = out;
        else if (fd >= 0)
            close(fd);
    }
    Keymap emacs = emacs_standard_keymap;
    rl_bind_key_in_map(6, take_suggestion, emacs); // Ctrl-F
    rl_bind_keyseq_in_map("\\e[C", take_suggestion, emacs);
    rl_bind_keyseq_in_map("\\eOC", take_suggestion, emacs);
    rl_bind_keyseq_in_map("\\ef", take_suggested_word, emacs);
    rl_bind_keyseq_in_map("\\e[C", take_suggestion, vi_insertion_keymap);
    rl_bind_keyseq_in_map("\\eOC", take_suggestion, vi_insertion_keymap);
}

// Set once Readline has set up the terminal: with a redisplay function of the caller's in
// place then, Readline would not look the terminal up at all.
void view_start(void) {
    rl_redisplay_function = view_redisplay;
    g_view.echo_length = interrupt_echo(g_view.echo); // Readline's settings are read by now
    if (!g_view.looks_known) {                        // Readline has set the terminal up by now
        g_view.looks = line_editor_terminal_looks();
        g_view.looks_known = true;
    }
    g_view.colour = g_view.colour && g_view.looks.colour;
}

int command_start(void) {
    if (g_view.active)
        view_start();
    return take_pasted_line();
}

// Output that did not end its row leaves the cursor past the first column, where the prompt
// would be drawn over it: a reverse `%` and spaces up to the margin, then a return, leave the
// row as it was when the cursor was at the first column (the prompt covers the `%`), and
// otherwise end the output's row with the `%` and go to the next one.
void start_on_fresh_row(void) {
    const int fd = terminal_out();
    struct winsize ws = {};
    // Active: view_begin found fd a terminal just now.
    if (!g_view.active || ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col < 2)
        return;
    lv_out fill = {nullptr, 0, 0, false};
    lv_out_push(&fill, "\x1b[7m%\x1b[0m", 9);
    for (size_t i = 1; i < ws.ws_col; ++i)
        lv_out_push(&fill, " ", 1);
    lv_out_push(&fill, "\r", 1);
    if (!fill.failed)
        (void)vx_write(fd, fill.data, fill.length);
    lv_out_release(&fill);
}

bool unset_or_empty(const char *v) {
    return v == nullptr || v[0] == '\0';
}

// For one command line: drawn over only on a terminal that is not dumb (Readline's own
// terminal, from the environment it started with), in colour unless NO_COLOR says otherwise.
void view_begin(t_vandrilox *app) {
    if (!g_view.set_up)
        view_setup(app);
    const char *term = getenv("TERM");
    g_view.both_terminals = isatty(terminal_out()) != 0;
    g_view.active = g_view.both_terminals && !unset_or_empty(term) && vx_strcmp(term, "dumb") != 0;
    const char *shell_term = env_get_val(app->env, "TERM");
    g_view.colour = g_view.active && unset_or_empty(env_get_val(app->env, "NO_COLOR")) &&
                    !unset_or_empty(shell_term) && vx_strcmp(shell_term, "dumb") != 0;
    g_view.command = true;
    g_view.final = false;
    g_view.extra = false;
    free(g_view.held);
    g_view.held = nullptr;
    g_view.drawn = false;
    g_view.echo_length = 0;
    cache_clear(); // a program installed since the last line shows as found
    g_view.names_stale = false;
    rl_startup_hook = command_start;
    rl_getc_function = command_getc;
}

void view_end(void) {
    g_view.command = false;
    g_view.extra = false; // the line is done with: an interrupt from now on has nothing to erase
    rl_startup_hook = nullptr;
    rl_getc_function = rl_getc;
    rl_redisplay_function = rl_redisplay;
}

} // namespace

void line_view_name_commands(bool (*is_builtin)(const char *name),
                             bool (*program_found)(const char *name, t_vandrilox *app)) {
    g_is_builtin = is_builtin;
    g_program_found = program_found;
}

void line_view_show_caret(const char *line, size_t column) {
    // Under a located message (a script, -c text), or at a terminal that shows it.
    if (!vx_error_located() && (!shell_input_is_terminal() || isatty(terminal_out()) == 0))
        return;
    (void)lv_write_caret(STDERR_FILENO, line, column);
}

void line_view_hide_suggestion(void) {
    if (g_view.extra)
        redisplay_without_suggestion();
}

char *get_command(t_vandrilox *app) {
    char *line;
    if (shell_input_is_terminal()) {
        if (g_signum == SIGINT) // the last line was interrupted: nothing typed ahead runs
            line_input_drop();
        if (app->debug)
            vx_printf("pid: %d\n", static_cast<int>(getpid()));
        view_begin(app);
        start_on_fresh_row();
        line = readline("$ ");
        view_end();
        if (line == nullptr)
            line_input_release(); // the end of input: nothing more is read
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
