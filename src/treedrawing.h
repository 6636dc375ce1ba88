// Diagnostic tree dumps on standard error, drawn with box-drawing characters.
#pragma once
#include "buffer.h"
#include "vandrilox.h"

// The leader is passed by address: when it cannot grow, the buffer releases itself, `indent`
// sets *leader to null, and every drawing step and printer does nothing from then on, so the
// dump ends early and the released buffer is never touched.
void indent(t_buffer **leader, bool is_last);
void dedent(t_buffer **leader, bool is_last);

void cmd_debug(t_cmd *cmd, t_buffer **leader, bool is_last);
void connec_cmd_debug(t_connec_cmd *cmd, t_buffer **leader, bool is_last);
void group_cmd_debug(t_group_cmd *cmd, t_buffer **leader, bool is_last);
void simple_cmd_debug(t_simple_cmd *cmd, t_buffer **leader, bool is_last);
void wordlist_debug(t_wordlist *wordlist, t_buffer **leader, bool is_last);
void worddesc_debug(t_worddesc *worddesc, t_buffer **leader, bool is_last);
void redirect_debug(t_redirect *redirect, t_buffer **leader, bool is_last);

void cmd_root_debug(t_cmd *cmd);
void simple_cmd_root_debug(t_simple_cmd *cmd);
void wordlist_root_debug(t_wordlist *wordlist);
void worddesc_root_debug(t_worddesc *worddesc);
void redirect_root_debug(t_redirect *redirect);

// Steps shared by the printers: one label line (indent, label, dedent) and the two halves
// of a connection around its first operand, which `cmd_debug` uses to walk a chain's left
// spine without recursion.
void label_debug(t_buffer **leader, bool is_last, const char *label);
// The same with a label formatted from one value; `format` is always one of the printers'
// own literals.
void label_int_debug(t_buffer **leader, bool is_last, const char *format, int value);
void label_str_debug(t_buffer **leader, bool is_last, const char *format, const char *value);
void connec_cmd_debug_head(t_buffer **leader, bool is_last);
void connec_cmd_debug_tail(t_connec_cmd *cmd, t_buffer **leader, bool is_last);
