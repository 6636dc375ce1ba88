// Line reader: one byte per read call, so nothing past the returned line is consumed.
#pragma once

[[nodiscard]] char *get_next_line(int fd);
