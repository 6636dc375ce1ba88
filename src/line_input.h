// Input waiting for the line editor at the terminal, ahead of the terminal itself: the lines
// of a paste after the one being read, and keys typed ahead of a line held for its hint. The
// pasted lines come first, a line to each read; the keys are read as if typed again.
#pragma once
#include <cstddef>

// The rest of a paste (no suffix), its lines read before any key waiting. False when it cannot
// be kept, or when pasted lines are waiting already (they came first: see line_input_add_keys).
[[nodiscard]] bool line_input_add_text(const char *text, size_t n);
// Keys after whatever waits; false when they cannot be kept.
[[nodiscard]] bool line_input_add_keys(const char *keys, size_t n);
[[nodiscard]] bool line_input_has_text(void);
[[nodiscard]] bool line_input_has_keys(void);
// The next pasted line: *n bytes from the result, *ended when a newline ended it (the newline
// is neither counted nor given). Null when no line waits. The text stays valid until the next
// line_input_add_text.
[[nodiscard]] const char *line_input_take_line(size_t *n, bool *ended);
// The next key waiting, or -1.
[[nodiscard]] int line_input_next_key(void);
// Forgets everything that waits (an interrupt drops what was typed or pasted ahead). Only
// stores: it may run in a signal handler.
void line_input_drop(void);
void line_input_release(void);
