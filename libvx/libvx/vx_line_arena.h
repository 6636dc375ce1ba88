// The line arena: memory for the records of one command line's tokens (their text, marks,
// descriptors and list nodes), taken by bumping a pointer and given back whole when the line
// is done. A record in it is released like any other (free is wrapped at link time and
// ignores arena addresses), so no owner needs to know where its memory came from.
#pragma once
#include <cstddef>

// n zeroed bytes from the arena, or from malloc when the arena is off, full or could not be
// reserved; null only when neither can give them.
[[nodiscard]] void *vx_line_alloc(size_t n);
// n bytes for text (no alignment, not cleared: the caller writes them all), from the arena or
// from malloc like vx_line_alloc.
[[nodiscard]] void *vx_line_alloc_text(size_t n);
// Releases a record of n bytes taken with vx_line_alloc (or any malloc'd block): an arena
// record's memory serves the line's later records of its size.
void vx_line_free(void *p, size_t n);
// Everything taken from the arena is free again. Only the command loop calls it, once the
// line's tree has been released.
void vx_line_reset(void);
[[nodiscard]] bool vx_line_owns(const void *p);
