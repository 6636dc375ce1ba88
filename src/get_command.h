// The command-line reader: Readline on a terminal, the line reader otherwise.
#pragma once
#include "vandrilox.h"

[[nodiscard]] char *get_command(t_vandrilox *app);

// Where command lines and here-document bodies come from: descriptor 0, unless the program
// was given a script file or a text, which it reads through a descriptor of its own.
// lines_read: the lines of it read already (a source taken up again after another).
void shell_input_set(int fd, unsigned long lines_read = 0);
[[nodiscard]] int shell_input_fd(void);
// The lines read from the input since it was set (command lines and here-document bodies).
[[nodiscard]] unsigned long shell_input_lines(void);
// The next line of an input that is no terminal, without its newline, or null at its end;
// no control line is looked at.
[[nodiscard]] char *shell_input_read_line(void);
// Reads and drops a first line that begins with "#!" (a script's line for the kernel).
void shell_input_skip_interpreter_line(void);
// The next here-document body line from fd, with its newline: at the shell's terminal read
// with Readline under the prompt "> " (an interrupt gives null, as the end of input does),
// elsewhere with the line reader.
[[nodiscard]] char *read_body_line(int fd);
// Reads the input in blocks when that cannot change what any other reader sees: a script's
// own descriptor always, descriptor 0 when it is a regular file (then shell_input_sync puts
// its offset back before anything else may read it) or a pipe (peeked: shell_input_sync
// takes from it the lines run, and nothing more).
void shell_input_use_blocks(void);
// Before a child is started or descriptor 0 is redirected: descriptor 0's offset goes back
// to just after the shell's current line.
void shell_input_sync(void);
// fd holds the text given with -c: the last command of that input may replace the shell.
void shell_input_mark_text(int fd);
// Whether the line just read is the last of a -c text: nothing follows it, not even an
// empty line (reads ahead, which only the shell's own descriptor allows).
[[nodiscard]] bool shell_input_text_ended(void);
// Whether the shell is interactive: it reads descriptor 0, that is a terminal, and the line
// editor could be loaded (asked first, it loads it).
[[nodiscard]] bool shell_input_is_terminal(void);
[[nodiscard]] char *strip_newline_cmd(char *line);
void handle_special_command(char *line, t_vandrilox *app);
// At the prompt, draws the line again without the suggestion from history (before Readline
// writes completions under it).
void line_view_hide_suggestion(void);
// After a syntax error's message, located (a script, -c text, the start-up file) or at a
// terminal (input and output): the line and a caret under column, the place the error points
// at (the parse finds it from where its tokens stand).
void line_view_show_caret(const char *line, size_t column);
// How the line view tells a builtin's name from a program's, and a program PATH finds from
// one it does not, for their colours: the shell's own lookups, so that a word is drawn as
// found exactly when running it would find it.
void line_view_name_commands(bool (*is_builtin)(const char *name),
                             bool (*program_found)(const char *name, t_vandrilox *app));
