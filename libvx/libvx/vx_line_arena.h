// The line arena: memory for the records of one command line's tokens (their text, marks,
// descriptors and list nodes), taken by bumping a pointer and given back whole when the line
// is done. A record in it is released like any other (free is wrapped at link time and
// ignores arena addresses), so no owner needs to know where its memory came from.
#pragma once
#include <cstddef>

// n zeroed bytes from the arena, or from malloc when the arena is off, full or could not be
// reserved; null only when neither can give them.
[[nodiscard]] void *vx_line_alloc(size_t n);
// Everything taken from the arena is free again. Only the command loop calls it, once the
// line's tree has been released.
void vx_line_reset(void);
[[nodiscard]] bool vx_line_owns(const void *p);
