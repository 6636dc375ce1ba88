// A copy of a body line without its final newline, for the delimiter comparison.
#include <cstdlib>

#include "here_doc_internal.h"
#include "libvx.h"

// A line that begins with a NUL byte reads as the empty string: nothing to strip, and
// nothing before its start may be looked at.
char *strip_newline(const char *str) {
    if (str == nullptr)
        return nullptr;
    size_t len = vx_strlen(str);
    if (len > 0 && str[len - 1] == '\n')
        --len;
    return vx_strndup(str, len);
}
