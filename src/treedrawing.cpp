// The tree printer's leader: the indentation of each dump line, and labelled lines.
#include "treedrawing.h"

#include "vx_printf.h"

#include <array>
#include <string_view>

namespace {
constexpr const char *k_last_branch = " ╰─ ";
constexpr const char *k_middle_branch = " ├─ ";
constexpr std::string_view k_last_continuation = "    ";
constexpr std::string_view k_middle_continuation = " │  ";
// Sizes are bytes, not columns: the bar takes three bytes in UTF-8, so 1 + 3 + 2 = 6, yet both
// segments span four columns.
static_assert(k_last_continuation.size() == 4 && k_middle_continuation.size() == 6);

std::string_view continuation(bool is_last) {
    return is_last ? k_last_continuation : k_middle_continuation;
}
} // namespace

// Prints the ancestors' leader and this node's branch before pushing the segment that only lines
// below it should show.
void indent(t_buffer **leader, bool is_last) {
    if (*leader == nullptr)
        return;
    vx_dprintf(2, "%s", (*leader)->buffer);
    vx_dprintf(2, "%s", is_last ? k_last_branch : k_middle_branch);
    const std::string_view segment = continuation(is_last);
    *leader = vx_buffer_push_buf(*leader, segment.data(), segment.size());
}

// Needs the `is_last` given to the matching `indent`: taking 4 bytes off a 6-byte segment would
// leave a space and a cut character.
void dedent(t_buffer **leader, bool is_last) {
    t_buffer *buf = *leader;
    const size_t n = continuation(is_last).size();
    if (buf == nullptr || buf->length < n)
        return;
    buf->length -= n;
    // `indent` prints up to the first NUL, so the removed bytes must not linger.
    for (size_t i = 0; i < n; ++i)
        buf->buffer[buf->length + i] = '\0';
}

void label_debug(t_buffer **leader, bool is_last, const char *label) {
    if (*leader == nullptr)
        return;
    indent(leader, is_last);
    // If `indent` just lost the leader, this label still completes its line and `dedent` does
    // nothing.
    vx_dprintf(2, "%s", label);
    dedent(leader, is_last);
}

void label_int_debug(t_buffer **leader, bool is_last, const char *format, int value) {
    if (*leader == nullptr)
        return;
    indent(leader, is_last);
    // `format` must consume exactly one int.
    vx_dprintf(2, format, value);
    dedent(leader, is_last);
}

void label_str_debug(t_buffer **leader, bool is_last, const char *format, const char *value) {
    if (*leader == nullptr)
        return;
    indent(leader, is_last);
    vx_dprintf(2, format, value);
    dedent(leader, is_last);
}
