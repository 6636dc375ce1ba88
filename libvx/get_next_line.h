// Line reader: one byte per read call, so nothing past the returned line is consumed.
#pragma once

[[nodiscard]] char *get_next_line(int fd);
// Why the last call returned null: an errno value (a read error, ENOMEM), or 0 when it met
// the end of input (or returned a line).
[[nodiscard]] int get_next_line_error(void);
