// Character classes of the lexer.
#pragma once
#include "worddesc.h"

bool is_blank(char c);
bool is_quote(char c);
bool is_operator_start(char c);
bool is_operator_combo(const char *start, char ch);
bool is_metacharacter(char c);
bool is_pipe(t_worddesc *word);
bool is_identifier(const char *s);
