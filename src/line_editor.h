// GNU Readline, the line editor of an interactive shell. Where the build loads it on demand
// (VX_READLINE_ON_DEMAND), a shell that reads no terminal never maps it: no symbol of it or
// of terminfo is bound, and none of its tables relocated, when a script starts. Its names
// used by the shell then go through a table filled when the library is loaded, so the code
// that calls Readline is written as if it were linked in. Elsewhere (the Debian package)
// the library is linked as usual and the names are Readline's own.
#pragma once
#include <cstdio>
#include <readline/history.h>
#include <readline/readline.h>

// Loads the line editor (once; later calls give the first answer). False, reported once,
// when it cannot be had: the terminal is then read as any other input.
[[nodiscard]] bool line_editor_load(void);
// Whether line_editor_load succeeded: before that no name below may be used.
[[nodiscard]] bool line_editor_loaded(void);
// What terminfo says of the terminal Readline set up (once it has): whether it shows colours
// and dim text. True for both when terminfo cannot be asked.
struct s_terminal_looks {
    bool colour;
    bool dim;
};
[[nodiscard]] s_terminal_looks line_editor_terminal_looks(void);

#ifdef VX_READLINE_ON_DEMAND

// The functions and variables of Readline the shell uses.
// clang-format off
#define VX_LINE_EDITOR_NAMES(X) \
    X(readline) \
    X(rl_add_defun) \
    X(rl_bind_key_in_map) \
    X(rl_bind_keyseq_in_map) \
    X(rl_check_signals) \
    X(rl_complete) \
    X(rl_completion_matches) \
    X(rl_crlf) \
    X(rl_execute_next) \
    X(rl_filename_completion_function) \
    X(rl_forward_char) \
    X(rl_forward_word) \
    X(rl_get_screen_size) \
    X(rl_getc) \
    X(rl_insert_text) \
    X(rl_maybe_save_line) \
    X(rl_maybe_unsave_line) \
    X(rl_newline) \
    X(rl_on_new_line) \
    X(rl_pending_signal) \
    X(rl_read_key) \
    X(rl_redisplay) \
    X(rl_replace_line) \
    X(rl_set_keyboard_input_timeout) \
    X(rl_stuff_char) \
    X(rl_variable_value) \
    X(add_history) \
    X(clear_history) \
    X(history_list) \
    X(read_history) \
    X(using_history) \
    X(emacs_standard_keymap) \
    X(vi_insertion_keymap) \
    X(vi_movement_keymap) \
    X(history_length) \
    X(rl_attempted_completion_function) \
    X(rl_attempted_completion_over) \
    X(rl_catch_signals) \
    X(rl_char_is_quoted_p) \
    X(rl_completer_quote_characters) \
    X(rl_completer_word_break_characters) \
    X(rl_display_prompt) \
    X(rl_end) \
    X(rl_filename_completion_desired) \
    X(rl_filename_dequoting_function) \
    X(rl_filename_quote_characters) \
    X(rl_filename_quoting_function) \
    X(rl_getc_function) \
    X(rl_instream) \
    X(rl_input_available_hook) \
    X(rl_last_func) \
    X(rl_line_buffer) \
    X(rl_outstream) \
    X(rl_point) \
    X(rl_readline_state) \
    X(rl_redisplay_function) \
    X(rl_startup_hook)
// clang-format on

// The address of each name in the loaded library.
struct s_line_editor {
#define VX_LINE_EDITOR_FIELD(name) decltype(&::name) name;
    VX_LINE_EDITOR_NAMES(VX_LINE_EDITOR_FIELD)
#undef VX_LINE_EDITOR_FIELD
};
extern s_line_editor g_line_editor;

#ifndef VX_LINE_EDITOR_LOADER
// A function's name stands for its address in the table; a variable's (and a keymap's) for
// the object at that address.
#define readline (g_line_editor.readline)
#define rl_add_defun (g_line_editor.rl_add_defun)
#define rl_bind_key_in_map (g_line_editor.rl_bind_key_in_map)
#define rl_bind_keyseq_in_map (g_line_editor.rl_bind_keyseq_in_map)
#define rl_check_signals (g_line_editor.rl_check_signals)
#define rl_complete (g_line_editor.rl_complete)
#define rl_completion_matches (g_line_editor.rl_completion_matches)
#define rl_crlf (g_line_editor.rl_crlf)
#define rl_execute_next (g_line_editor.rl_execute_next)
#define rl_filename_completion_function (g_line_editor.rl_filename_completion_function)
#define rl_forward_char (g_line_editor.rl_forward_char)
#define rl_forward_word (g_line_editor.rl_forward_word)
#define rl_get_screen_size (g_line_editor.rl_get_screen_size)
#define rl_getc (g_line_editor.rl_getc)
#define rl_insert_text (g_line_editor.rl_insert_text)
#define rl_maybe_save_line (g_line_editor.rl_maybe_save_line)
#define rl_maybe_unsave_line (g_line_editor.rl_maybe_unsave_line)
#define rl_newline (g_line_editor.rl_newline)
#define rl_on_new_line (g_line_editor.rl_on_new_line)
#define rl_pending_signal (g_line_editor.rl_pending_signal)
#define rl_read_key (g_line_editor.rl_read_key)
#define rl_redisplay (g_line_editor.rl_redisplay)
#define rl_replace_line (g_line_editor.rl_replace_line)
#define rl_set_keyboard_input_timeout (g_line_editor.rl_set_keyboard_input_timeout)
#define rl_stuff_char (g_line_editor.rl_stuff_char)
#define rl_variable_value (g_line_editor.rl_variable_value)
#define add_history (g_line_editor.add_history)
#define clear_history (g_line_editor.clear_history)
#define history_list (g_line_editor.history_list)
#define read_history (g_line_editor.read_history)
#define using_history (g_line_editor.using_history)
#define emacs_standard_keymap (*g_line_editor.emacs_standard_keymap)
#define vi_insertion_keymap (*g_line_editor.vi_insertion_keymap)
#define vi_movement_keymap (*g_line_editor.vi_movement_keymap)
#define history_length (*g_line_editor.history_length)
#define rl_attempted_completion_function (*g_line_editor.rl_attempted_completion_function)
#define rl_attempted_completion_over (*g_line_editor.rl_attempted_completion_over)
#define rl_catch_signals (*g_line_editor.rl_catch_signals)
#define rl_char_is_quoted_p (*g_line_editor.rl_char_is_quoted_p)
#define rl_completer_quote_characters (*g_line_editor.rl_completer_quote_characters)
#define rl_completer_word_break_characters (*g_line_editor.rl_completer_word_break_characters)
#define rl_display_prompt (*g_line_editor.rl_display_prompt)
#define rl_end (*g_line_editor.rl_end)
#define rl_filename_completion_desired (*g_line_editor.rl_filename_completion_desired)
#define rl_filename_dequoting_function (*g_line_editor.rl_filename_dequoting_function)
#define rl_filename_quote_characters (*g_line_editor.rl_filename_quote_characters)
#define rl_filename_quoting_function (*g_line_editor.rl_filename_quoting_function)
#define rl_getc_function (*g_line_editor.rl_getc_function)
#define rl_instream (*g_line_editor.rl_instream)
#define rl_input_available_hook (*g_line_editor.rl_input_available_hook)
#define rl_last_func (*g_line_editor.rl_last_func)
#define rl_line_buffer (*g_line_editor.rl_line_buffer)
#define rl_outstream (*g_line_editor.rl_outstream)
#define rl_point (*g_line_editor.rl_point)
#define rl_readline_state (*g_line_editor.rl_readline_state)
#define rl_redisplay_function (*g_line_editor.rl_redisplay_function)
#define rl_startup_hook (*g_line_editor.rl_startup_hook)
#endif

#endif
