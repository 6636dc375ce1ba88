// Replacing a range of a string by another string.
#include <cstdint>
#include <cstdlib>

#include "libvx.h"
#include "subst.h"
#include "vx_errno.h"

// The range is inclusive at both ends; an empty range (start after end) gives a plain copy.
// A range that reaches past the text is a caller error: null with VX_EINVAL.
char *replace_in_str(const char *text, size_t index_start, size_t index_end,
                     const char *replacement) {
    if (text == nullptr)
        return nullptr;
    if (index_start > index_end)
        return vx_strdup(text);
    const size_t text_len = vx_strlen(text);
    if (index_end >= text_len) {
        vx_errno(VX_EINVAL);
        return nullptr;
    }
    const size_t removed = index_end - index_start + 1;
    const size_t tail_len = text_len - index_end - 1;
    const size_t repl_len = vx_strlen(replacement);
    const size_t kept = text_len - removed;
    if (repl_len > SIZE_MAX - kept - 1)
        return nullptr;
    char *const result = static_cast<char *>(malloc(kept + repl_len + 1));
    if (result == nullptr)
        return nullptr;
    vx_memcpy(result, text, index_start);
    vx_memcpy(result + index_start, replacement, repl_len);
    vx_memcpy(result + index_start + repl_len, text + index_end + 1, tail_len);
    result[kept + repl_len] = '\0';
    return result;
}
