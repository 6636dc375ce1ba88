// Completion at the prompt, through Readline's hooks. Readline owns what the generators
// return (malloc'd strings), and a generator is called with state 0 for a new word.
#include "line_editor.h"
#include "completion.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "buffer.h"
#include "env.h"
#include "env_manip.h"
#include "get_command.h"
#include "libvx.h"
#include "subst.h"
#include "vx_ptr_vec.h"

namespace {

t_vandrilox *g_app = nullptr;
// The executor's table of builtins, as the command loop hands it over.
const char *(*g_builtin_name)(size_t) = nullptr;
// Characters after which a new command starts, and those the language reads specially.
constexpr const char *k_word_breaks = " \t|&<>()";
constexpr const char *k_special = " \t'\"$*?|&<>()";

bool starts_with(const char *s, const char *prefix, size_t len) {
    return vx_strncmp(s, prefix, len) == 0;
}

// Whether the word at start is a command's first word: at the start of the line, or after
// '|', '&&', '||' or '(' (blanks between).
bool in_command_position(const char *line, int start) {
    int i = start - 1;
    while (i >= 0 && (line[i] == ' ' || line[i] == '\t'))
        i--;
    return i < 0 || line[i] == '|' || line[i] == '(' ||
           (line[i] == '&' && i > 0 && line[i - 1] == '&');
}

// The candidates of one completion: gathered at state 0, handed out one by one (Readline
// then owns each, and drops the duplicates that two PATH directories give).
vx_ptr_vec g_found;
size_t g_next = 0;

void found_reset(void) {
    if (g_found.items == nullptr)
        vx_ptr_vec_init(&g_found);
    for (size_t i = g_next; i < g_found.length; i++)
        free(g_found.items[i]);
    vx_ptr_vec_release(&g_found);
    g_next = 0;
}

// Takes name (null is a copy that failed, and adds nothing).
void found_take(char *name) {
    if (name != nullptr && !vx_ptr_vec_push(&g_found, name))
        free(name);
}

char *found_next(void) {
    if (g_next < g_found.length)
        return static_cast<char *>(g_found.items[g_next++]);
    found_reset();
    return nullptr;
}

void add_programs_of(const char *dir, const char *text, size_t len) {
    DIR *d = opendir(*dir != '\0' ? dir : ".");
    if (d == nullptr)
        return;
    while (const struct dirent *e = readdir(d)) {
        if (e->d_name[0] == '.' || !starts_with(e->d_name, text, len))
            continue;
        char *path = alloc_path(*dir != '\0' ? dir : ".", e->d_name);
        struct stat st;
        if (path != nullptr && stat(path, &st) == 0 && S_ISREG(st.st_mode) &&
            access(path, X_OK) == 0)
            found_take(vx_strdup(e->d_name));
        free(path);
    }
    closedir(d);
}

char *command_generator(const char *text, int state) {
    if (state == 0) {
        found_reset();
        const size_t len = vx_strlen(text);
        const char *b = nullptr;
        for (size_t i = 0; g_builtin_name != nullptr && (b = g_builtin_name(i)) != nullptr; i++)
            if (starts_with(b, text, len))
                found_take(vx_strdup(b));
        char **dirs = get_paths_array(g_app->env);
        for (size_t i = 0; dirs != nullptr && dirs[i] != nullptr; i++)
            add_programs_of(dirs[i], text, len);
        path_split_destroy(dirs);
    }
    return found_next();
}

char *variable_generator(const char *text, int state) {
    if (state == 0) {
        found_reset();
        const size_t len = vx_strlen(text + 1);
        for (const t_env *e = g_app->env; e != nullptr; e = e->next) {
            if (e->key == nullptr || !starts_with(e->key, text + 1, len))
                continue;
            found_take(vx_strjoin_sepc("", e->key, '$'));
        }
    }
    return found_next();
}

// File names; a leading "~/" stands for the home directory, which the match then spells out
// (the language does not expand '~').
char *file_generator(const char *text, int state) {
    static char *expanded = nullptr;
    if (state == 0) {
        free(expanded);
        expanded = nullptr;
        const char *home = env_get_val(g_app->env, "HOME");
        if (text[0] == '~' && text[1] == '/' && home != nullptr)
            expanded = vx_strjoin_sepc(home, text + 2, '/');
    }
    return rl_filename_completion_function(expanded != nullptr ? expanded : text, state);
}

char **vx_completion(const char *text, int start, int end) {
    (void)end;
    rl_attempted_completion_over = 1;
    rl_filename_completion_desired = 0;
    if (text[0] == '$')
        return rl_completion_matches(text, variable_generator);
    rl_filename_completion_desired = 1;
    if (in_command_position(rl_line_buffer, start) && vx_strchr(text, '/') == nullptr &&
        text[0] != '~')
        return rl_completion_matches(text, command_generator);
    return rl_completion_matches(text, file_generator);
}

// Quotes a name so that the line means that name: single quotes, or double quotes when it
// holds a single quote and no '$' or '"'; otherwise single-quoted runs joined by "'".
char *quote_name(char *name, int match_type, char *quote_pointer) {
    const bool closed = match_type == SINGLE_MATCH;
    const bool has_single = vx_strchr(name, '\'') != nullptr;
    char open = '\'';
    if (quote_pointer != nullptr && *quote_pointer != '\0')
        open = *quote_pointer;
    else if (has_single && vx_strchr(name, '$') == nullptr && vx_strchr(name, '"') == nullptr)
        open = '"';
    t_buffer *buf = vx_buffer_new();
    if (buf != nullptr)
        buf = vx_buffer_pushchar(buf, open);
    for (const char *c = name; buf != nullptr && *c != '\0'; c++) {
        if (*c == open) // close, put the character in the other quotes, reopen
            buf = vx_buffer_push_buf(buf, open == '\'' ? "'\"'\"'" : "\"'\"'\"", 5);
        else
            buf = vx_buffer_pushchar(buf, *c);
    }
    if (buf != nullptr && closed)
        buf = vx_buffer_pushchar(buf, open);
    return buf != nullptr ? vx_buffer_to_charptr(buf) : nullptr;
}

// Whether the character at index is inside quotes, as the tokenizer would read the line: a
// blank there does not end the word being completed.
int char_is_quoted(char *line, int index) {
    char quote = '\0';
    for (int i = 0; i < index && line[i] != '\0'; i++) {
        if (quote == '\0' && (line[i] == '\'' || line[i] == '"'))
            quote = line[i];
        else if (line[i] == quote)
            quote = '\0';
    }
    return quote != '\0' && line[index] != quote;
}

// The word as the language reads it, its delimiting quotes removed (quote_char: a quote
// Readline found open before the word).
char *dequote_name(char *text, int quote_char) {
    char *out = static_cast<char *>(malloc(vx_strlen(text) + 1));
    if (out == nullptr)
        return nullptr;
    char quote = static_cast<char>(quote_char);
    size_t n = 0;
    for (const char *c = text; *c != '\0'; c++) {
        if (quote == '\0' && (*c == '\'' || *c == '"'))
            quote = *c;
        else if (*c == quote)
            quote = '\0';
        else
            out[n++] = *c;
    }
    out[n] = '\0';
    return out;
}

// Tab: the suggestion leaves the line before Readline lists completions under it. Readline
// lists at the second Tab in a row, which it knows by its own function having run last.
int complete_key(int count, int key) {
    line_view_hide_suggestion();
    if (rl_last_func == complete_key)
        rl_last_func = rl_complete;
    return rl_complete(count, key);
}

} // namespace

void completion_setup(t_vandrilox *app, const char *(*builtin_name)(size_t)) {
    g_app = app;
    g_builtin_name = builtin_name;
    rl_attempted_completion_function = vx_completion;
    rl_completer_word_break_characters = const_cast<char *>(k_word_breaks);
    rl_completer_quote_characters = "'\"";
    rl_filename_quote_characters = k_special;
    rl_filename_quoting_function = quote_name;
    rl_filename_dequoting_function = dequote_name;
    rl_char_is_quoted_p = char_is_quoted;
    rl_bind_key_in_map('\t', complete_key, emacs_standard_keymap);
    rl_bind_key_in_map('\t', complete_key, vi_insertion_keymap);
}
