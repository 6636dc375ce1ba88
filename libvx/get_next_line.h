// Line reader: one byte per read call (or a block, where the caller says it may), so nothing
// past the returned line is consumed.
#pragma once

#include <cstddef>

// No line is longer than this: input without a newline (a device of zeros, a binary file)
// fails with EOVERFLOW once it has this many bytes, instead of taking all the memory there is.
inline constexpr size_t k_line_max = size_t{256} << 20;

[[nodiscard]] char *get_next_line(int fd);
// Why the last call returned null: an errno value (a read error, ENOMEM), or 0 when it met
// the end of input (or returned a line).
[[nodiscard]] int get_next_line_error(void);
// The length of the line the last call returned, NUL bytes included (a NUL ends the C
// string early).
[[nodiscard]] size_t get_next_line_length(void);

// Lines served from memory: text (len bytes, kept by the caller for as long as it is read)
// is read as a file of that content would be, through the descriptor number returned, which
// no file has (get_next_line takes no real descriptor above 1023). No system call at all.
[[nodiscard]] int get_next_line_memory(const char *text, size_t len);

// Block reading, for a descriptor its caller reads alone: from then on fd is read in blocks
// of 512 bytes to 64 KiB. Before anything else may read fd, get_next_line_sync puts its offset back
// just after the last line returned, as the one-byte reads would have left it.
void get_next_line_blocks(int fd);
void get_next_line_sync(void);
// Block reading of a pipe that others read too: the lines are found in a copy of the pipe's
// content (tee), and each is taken from the pipe with one read of its length before it is
// returned, so the pipe stands just after the last line returned, always; get_next_line_sync
// only throws the copy away. Bytes another reader took meanwhile are never returned, and what
// the pipe gave instead is. A pipe left non-blocking is waited for as a blocking one. False,
// with nothing changed, where the pipe cannot be copied (not a pipe, or no private pipe).
[[nodiscard]] bool get_next_line_peek(int fd);
// Whether fd, read in blocks (not peeked), has nothing after the last line returned; reads
// the next block to know.
[[nodiscard]] bool get_next_line_ended(int fd);
// Consulted when a read is interrupted by a signal: true ends the line as a failure with
// EINTR, false reads again (by default every interrupted read ends the line).
void get_next_line_on_interrupt(bool (*stop)(void));
