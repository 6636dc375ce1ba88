// Wildcard expansion of one word against the names of the current directory.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "libvx.h"
#include "vx_scope_guard.h"
#include "subst.h"
#include "vx_errno.h"

namespace {

// A current directory that cannot be read (no permission, or removed while it is the
// current one) has no names to match: the pattern stays as written, as in other shells.
bool unreadable_directory(int err) {
    return err == EACCES || err == ENOENT;
}

// Reads the whole current directory into the sorted list of produced words of the matching
// names. Null with VX_ESUCCESS when no name matched (or the directory cannot be read); null
// with a code set on failure. *tail is the list's last node.
t_wordlist *matching_names(t_worddesc *pattern, t_wordlist **tail) {
    // "." rather than the path getcwd gives: a directory removed or out of reach by its path
    // is still the current one.
    errno = 0;
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        vx_errno(unreadable_directory(errno) ? VX_ESUCCESS : VX_EERRNO);
        return nullptr;
    }
    // The one owner of the directory's descriptor, whatever the outcome.
    const auto close_dir = vx_make_scope_guard([fd] { close(fd); });
    t_wordlist *names = nullptr;
    if (deal_with_pattern_matching(&names, tail, fd, pattern) == nullptr &&
        vx_errno_get() != VX_ESUCCESS) {
        if (vx_errno_get() == VX_EERRNO && unreadable_directory(errno))
            vx_errno(VX_ESUCCESS);
        return nullptr;
    }
    return names;
}

} // namespace

t_wordlist *expand_star(t_worddesc *file_pattern, t_wordlist **tail) {
    t_wordlist *last = nullptr;
    if (tail == nullptr)
        tail = &last;
    if (file_pattern == nullptr || file_pattern->word == nullptr) {
        vx_errno(VX_EERRNO);
        return nullptr;
    }
    // Without a '*' or a '?' the word cannot be a pattern, however it is marked.
    if (strpbrk(file_pattern->word, "*?") == nullptr)
        return nullptr;
    t_worddesc *pattern = deal_with_potential_pattern_marker(file_pattern);
    if (pattern == nullptr) {
        // Leaving the word as it is would silently skip the expansion: report instead.
        vx_errno(VX_ENOMEM);
        return nullptr;
    }
    if (!ispattern(pattern)) {
        worddesc_destroy(pattern);
        return nullptr;
    }
    clean_pattern(pattern);
    vx_errno(VX_ESUCCESS);
    t_wordlist *list = matching_names(pattern, tail);
    if (list == nullptr && vx_errno_get() != VX_ESUCCESS) {
        worddesc_destroy(pattern);
        return nullptr;
    }
    if (list != nullptr) { // already in byte order
        worddesc_destroy(pattern);
        return list;
    }
    // No name matched: the cleaned pattern replaces the word, unless cleaning cut nothing,
    // in which case the word stays as written (with its own marks).
    list = wordlist_independant_create(pattern);
    worddesc_destroy(pattern);
    if (list == nullptr)
        return nullptr;
    *tail = list;
    if (vx_strcmp(list->word->word, file_pattern->word) == 0) {
        wordlist_destroy(list);
        vx_errno(VX_ESUCCESS);
        return nullptr;
    }
    return list;
}
