// Here-documents: the body is read at parse time into a fresh temporary file.
#pragma once
#include "vandrilox.h"

[[nodiscard]] char *here_doc(t_worddesc *marker, int infd, t_vandrilox *app);
int setup_here_doc(t_worddesc *marker, int infd, char **filename);
[[nodiscard]] char *here_doc_random_filename(void);
bool is_marker(char *line, t_worddesc *marker);
[[nodiscard]] char *strip_newline(const char *str);
[[nodiscard]] char *expand_line(char *line, t_vandrilox *app);
char *output_line_and_next(int infd, int outfd, char *line);
char *finalize(int outfd, char *filename);
int interupted(int outfd, char *filename);
void failed_to_open_tmp_file(void);
