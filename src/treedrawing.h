// Diagnostic tree dumps on standard error, drawn with box-drawing characters.
#pragma once
#include "buffer.h"
#include "vandrilox.h"

void indent(t_buffer *leader, bool is_last);
void dedent(t_buffer *leader, bool is_last);

void cmd_debug(t_cmd *cmd, t_buffer *leader, bool is_last);
void connec_cmd_debug(t_connec_cmd *cmd, t_buffer *leader, bool is_last);
void group_cmd_debug(t_group_cmd *cmd, t_buffer *leader, bool is_last);
void simple_cmd_debug(t_simple_cmd *cmd, t_buffer *leader, bool is_last);
void wordlist_debug(t_wordlist *wordlist, t_buffer *leader, bool is_last);
void worddesc_debug(t_worddesc *worddesc, t_buffer *leader, bool is_last);
void redirect_debug(t_redirect *redirect, t_buffer *leader, bool is_last);

void cmd_root_debug(t_cmd *cmd);
void simple_cmd_root_debug(t_simple_cmd *cmd);
void wordlist_root_debug(t_wordlist *wordlist);
void worddesc_root_debug(t_worddesc *worddesc);
void redirect_root_debug(t_redirect *redirect);
