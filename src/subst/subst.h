// Substitution helpers: variable expansion of one word, string replacement, wildcard
// matching against the current directory, and command lookup through PATH.
#pragma once
#include <cstddef>
#include "vandrilox.h"

// Variable expansion.
[[nodiscard]] t_worddesc *word_var_expansion(t_worddesc *word, t_vandrilox *app);
[[nodiscard]] char *replace_in_str(const char *text, size_t index_start, size_t index_end,
                                   const char *replacement);
[[nodiscard]] char *construct_repeting_char_string(char c, size_t len);
[[nodiscard]] char *expand_question_mark(t_vandrilox *app);
// The length of the name at the start of str (0 when none).
size_t vx_identifier_length(const char *str);
[[nodiscard]] char *vx_get_longest_identifier(const char *str);

// Wildcard expansion.
// The sorted list of the names the word matches; with tail given, *tail is its last node.
[[nodiscard]] t_wordlist *expand_star(t_worddesc *file_pattern, t_wordlist **tail = nullptr);
[[nodiscard]] t_worddesc *deal_with_potential_pattern_marker(t_worddesc *file_pattern);
int ispattern(t_worddesc *desc);
void clean_pattern(t_worddesc *file_pattern);
t_wordlist *deal_with_pattern_matching(t_wordlist **file_wordlist, t_wordlist **tail, int fd,
                                       t_worddesc *file_pattern);
char fits_pattern(const char *str, t_worddesc *pattern);
t_wordlist *add_file_to_list(t_wordlist **list, const char *filename);

// Command lookup through PATH.
[[nodiscard]] char *get_cmdpath(const char *name, t_vandrilox *app);
[[nodiscard]] char *filepath_from_env(const char *filename, t_vandrilox *app);
[[nodiscard]] char **get_paths_array(t_env *env);
[[nodiscard]] char **path_split(const char *s, char separator);
void path_split_destroy(char **split);
[[nodiscard]] char *alloc_path(const char *path_dir, const char *name);
// After execve of a path get_cmdpath gave for name failed with ENOENT: when that path was
// remembered, it is forgotten and PATH searched again. *found is the path found there if it
// differs (to run instead), else null; false when the search found nothing at all (the
// command is not found, as a first search would have said).
[[nodiscard]] bool get_cmdpath_again(const char *name, const char *failed, t_vandrilox *app,
                                     char **found);
// The remembered lookups (command_path_cache.cpp), valid for one PATH value.
[[nodiscard]] bool path_cache_usable(const char *path_value);
[[nodiscard]] const char *path_cache_find(const char *path_value, const char *name);
void path_cache_note(const char *path_value, const char *name, const char *found);
bool path_cache_forget(const char *name);
