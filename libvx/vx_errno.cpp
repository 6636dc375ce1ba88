// The process-wide error code and its messages.
#include "vx_errno.h"

#include <array>
#include <cstddef>

namespace {
t_errno g_current_code = VX_ESUCCESS;

constexpr std::array<const char *, VX_EMAXERRNO> k_messages = {
    "Success",
    "Cannot allocate memory",
    "Invalid argument",
    "Bad identifier",
    "vandrilox: syntax error near unexpected token `|'",
    "vandrilox: malformed redirection (perhaps a \t missing filename)",
    "vandrilox: stat: internal failure",
    "Is a directory",
    "Failed to acquire here-document",
    "unexpected EOF while looking for matching `\"'",
    "unexpected EOF while looking for matching `''",
};
static_assert(k_messages.size() == 11);
} // namespace

t_errno vx_errno(t_errno code) {
    const t_errno previous = g_current_code;
    // Written only when it changes: a forked child that sets the code it already has takes no
    // copy of the page.
    if (code != VX_EGET && code != previous)
        g_current_code = code;
    return previous;
}

t_errno vx_errno_get(void) {
    return g_current_code;
}

const char *vx_strerror(t_errno code) {
    if (code < VX_ESUCCESS || code >= VX_EMAXERRNO)
        return "Invalid error code";
    return k_messages[static_cast<std::size_t>(code)];
}
