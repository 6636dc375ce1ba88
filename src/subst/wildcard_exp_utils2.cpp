// Wildcard matching of directory entries: the match table of one name against a cleaned
// pattern, and the sorted list of produced words for the names that match.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>
#include <utility>

#include "libvx.h"
#include "vx_line_arena.h"
#include "matchers.h"
#include "subst.h"
#include "vx_errno.h"

namespace {

constexpr char k_match_alloc_fail = static_cast<char>(0xFF);

typedef struct s_pattern {
    const char *text;
    const char *marks; // null: no character is a wildcard
    size_t len;
} t_pattern;

// The two rows of the match table that its recurrence reads (rows i - 1 and i), each of
// len + 1 cells. Between uses both are zero; `written` bounds where a row may hold a 1.
typedef struct s_match_rows {
    unsigned char *row[2];
    size_t written[2];
} t_match_rows;

bool is_active(const t_pattern &p, size_t j) {
    return p.marks != nullptr && !is_quoted_mark(p.marks[j]);
}
bool is_star(const t_pattern &p, size_t j) {
    return p.text[j] == '*' && is_active(p, j);
}
bool is_any_char(const t_pattern &p, size_t j) {
    return p.text[j] == '?' && is_active(p, j);
}

void destroy_pattern_check(unsigned char **pattern_check, size_t len) {
    for (size_t i = 0; i < len; i++) {
        free(pattern_check[i]);
        pattern_check[i] = nullptr;
    }
}

bool create_pattern_check(t_match_rows *rows, size_t len) {
    *rows = t_match_rows{};
    for (unsigned char *&row : rows->row) {
        row = static_cast<unsigned char *>(vx_calloc(len + 1, 1));
        if (row == nullptr) {
            destroy_pattern_check(rows->row, 2);
            return false;
        }
    }
    return true;
}

// Cell (i, j) is 1 when the first i characters of str match the first j of the pattern.
// An active '*' is tried before equality, so it also absorbs '*' characters of the name.
// A row holds no 1 beyond its frontier `hi`; past the previous row's frontier a cell can
// only be 1 through a run of stars, so each row stops at the first 0 there. That keeps
// the work near (name length)^2 however long the pattern, with the same results.
char build_pattern_checks(const char *str, const t_pattern &p, t_match_rows *rows) {
    int prev = 0;
    int cur = 1;
    rows->row[prev][0] = 1;
    size_t hi = 0;
    while (hi < p.len && is_star(p, hi)) {
        rows->row[prev][hi + 1] = 1;
        hi++;
    }
    rows->written[prev] = hi;
    bool alive = true;
    for (size_t i = 0; alive && str[i] != '\0'; i++) {
        const unsigned char *up = rows->row[prev];
        unsigned char *row = rows->row[cur];
        vx_bzero(row, rows->written[cur] + 1);
        const size_t up_hi = hi;
        alive = false;
        size_t j = 0;
        for (; j < p.len; j++) {
            unsigned char cell = 0;
            if (is_star(p, j))
                cell = up[j + 1] | row[j] | up[j];
            else if (p.text[j] == str[i] || is_any_char(p, j))
                cell = up[j];
            if (cell == 0 && j > up_hi)
                break;
            row[j + 1] = cell;
            if (cell != 0) {
                alive = true;
                hi = j + 1;
            }
        }
        rows->written[cur] = j;
        std::swap(prev, cur);
    }
    const char result = (alive && hi == p.len) ? 1 : 0;
    for (int r = 0; r < 2; r++) {
        vx_bzero(rows->row[r], rows->written[r] + 1);
        rows->written[r] = 0;
    }
    return result;
}

// A name beginning with '.' matches only a pattern beginning with '.', whatever its mark.
char match_name(const char *name, const t_pattern &p, t_match_rows *rows) {
    if (name[0] == '.' && p.text[0] != '.')
        return 0;
    // A lone star (what `*` and any run of stars come to) matches every name left.
    if (p.len == 1 && is_star(p, 0))
        return 1;
    return build_pattern_checks(name, p, rows);
}

// A run of active stars matches what one star matches; collapsing runs bounds the frontier
// growth per row of the table.
bool has_star_run(const t_pattern &p) {
    for (size_t j = 1; j < p.len; j++)
        if (is_star(p, j) && is_star(p, j - 1))
            return true;
    return false;
}

void collapse_star_runs(t_worddesc *pattern) {
    const t_pattern p = {pattern->word, pattern->marker, vx_strlen(pattern->word)};
    size_t kept = 0;
    for (size_t j = 0; j < p.len; j++) {
        if (kept > 0 && is_star(p, j) && is_star(p, kept - 1))
            continue;
        pattern->word[kept] = pattern->word[j];
        pattern->marker[kept] = pattern->marker[j];
        kept++;
    }
    pattern->word[kept] = '\0';
    pattern->marker[kept] = '\0';
}

// The marks of a produced word of len bytes of text. Quote removal must leave the name
// intact: a name holding a quote character has every character marked as single-quoted; any
// other name needs no marks at all (quote removal only looks at quote characters), which
// saves their bytes on every name of a large directory. False when there is no room.
bool produced_marks(const char *text, size_t len, char **marker) {
    *marker = nullptr;
    if (memchr(text, '\'', len) == nullptr && memchr(text, '"', len) == nullptr)
        return true;
    *marker = static_cast<char *>(vx_line_alloc_text(len + 1));
    if (*marker == nullptr)
        return false;
    memset(*marker, '\'', len);
    (*marker)[len] = '\0';
    return true;
}

// The produced word of a matching name of len bytes: its text is copied once, into the
// descriptor's own block (and the marks, when it needs any, beside it). False when the word
// cannot be made.
bool append_file(t_wordlist **list, t_wordlist **tail, const char *filename, size_t len) {
    char *marker = nullptr;
    if (!produced_marks(filename, len, &marker))
        return false;
    t_worddesc *word = worddesc_create_inline(filename, len, 0, marker, WORD_TOKEN);
    if (word == nullptr) {
        vx_line_release_text(marker);
        return false;
    }
    if (!wordlist_append(list, tail, word)) {
        worddesc_destroy(word);
        return false;
    }
    return true;
}

// The matching names while a directory is read: their produced words in a list in the order
// read, and how many leading bytes all of them share.
struct s_names {
    t_wordlist *first = nullptr;
    t_wordlist *last = nullptr;
    size_t count = 0;
    size_t common = 0;
};

// One more matching name at the end of the list; false when there is no room.
bool add_name(s_names *names, const char *name) {
    const size_t len = strlen(name);
    if (names->first == nullptr) {
        names->common = len;
    } else {
        const char *first = names->first->word->word;
        // Most names keep the shared beginning as it is; the others shorten it.
        if (len < names->common || memcmp(first, name, names->common) != 0) {
            size_t k = 0;
            while (k < names->common && first[k] == name[k])
                ++k;
            names->common = k;
        }
    }
    if (!append_file(&names->first, &names->last, name, len))
        return false;
    ++names->count;
    return true;
}

// Up to 8 bytes of a name from byte `at` on, the first in the highest byte and zeros past the
// name's end: different keys compare as the names do, so most of the order is found without
// reading the names (each read is a cache miss when there are many).
struct s_keyed {
    uint64_t key;
    t_wordlist *node;
};

s_keyed keyed(t_wordlist *node, size_t at) {
    const char *rest = node->word->word + at;
    uint64_t key = 0;
    for (int k = 0; k < 8 && rest[k] != '\0'; ++k)
        key |= uint64_t{static_cast<unsigned char>(rest[k])} << (56 - 8 * k);
    return {key, node};
}

// Whether a's name comes before b's, for keys made at byte `at`.
bool keyed_less(const s_keyed &a, const s_keyed &b, size_t at) {
    if (a.key != b.key)
        return a.key < b.key;
    // Equal keys with a zero byte end both names within them: the same name.
    return (a.key & 0xFF) != 0 &&
           strcmp(a.node->word->word + at + 8, b.node->word->word + at + 8) < 0;
}

// The list is sorted in runs of this many nodes, each through an array of their keys on the
// stack; the runs are then merged.
constexpr size_t k_run = 512;

// The first k_run nodes (or all there are) of the list from first (not null), taken off it
// (*rest is what remains) and sorted.
t_wordlist *sorted_run(t_wordlist *first, t_wordlist **rest, size_t at) {
    s_keyed run[k_run];
    run[0] = keyed(first, at);
    size_t n = 1;
    for (t_wordlist *node = first->next; node != nullptr && n < k_run; node = node->next)
        run[n++] = keyed(node, at);
    *rest = run[n - 1].node->next;
    std::sort(run, run + n,
              [at](const s_keyed &a, const s_keyed &b) { return keyed_less(a, b, at); });
    for (size_t i = 0; i + 1 < n; ++i)
        run[i].node->next = run[i + 1].node;
    run[n - 1].node->next = nullptr;
    return run[0].node;
}

// Puts the first of the n heads, whose name has moved on, back in its place in the heap
// (each head's name comes before its children's).
void sift_down(s_keyed *heads, size_t n, size_t at) {
    const s_keyed moving = heads[0];
    size_t i = 0;
    for (size_t child = 1; child < n; child = 2 * i + 1) {
        if (child + 1 < n && keyed_less(heads[child + 1], heads[child], at))
            ++child;
        if (!keyed_less(heads[child], moving, at))
            break;
        heads[i] = heads[child];
        i = child;
    }
    heads[i] = moving;
}

// Sorts the names into ascending byte order (the C library's comparison) by relinking their
// list, past the bytes they all share, and makes them the list, *tail its last node. The runs
// are merged all at once through a heap of their first nodes' keys, so each name is read once
// more. False when the heap cannot be had (the list is then released).
bool produce_in_order(s_names *names, t_wordlist **list, t_wordlist **tail) {
    const size_t at = names->common;
    const size_t runs = (names->count + k_run - 1) / k_run;
    t_wordlist *rest = names->first;
    *names = s_names{};
    if (runs <= 1) {
        *list = rest != nullptr ? sorted_run(rest, &rest, at) : nullptr;
        for (*tail = *list; *tail != nullptr && (*tail)->next != nullptr;)
            *tail = (*tail)->next;
        return true;
    }
    auto *heads = static_cast<s_keyed *>(malloc(runs * sizeof(s_keyed)));
    if (heads == nullptr) {
        wordlist_destroy(rest);
        return false;
    }
    for (size_t r = 0; r < runs; ++r)
        heads[r] = keyed(sorted_run(rest, &rest, at), at);
    // The heap's first head is the least name.
    std::make_heap(heads, heads + runs,
                   [at](const s_keyed &a, const s_keyed &b) { return keyed_less(b, a, at); });
    t_wordlist head = {};
    t_wordlist *last = &head;
    for (size_t live = runs; live > 0;) {
        t_wordlist *least = heads[0].node;
        last->next = least;
        last = least;
        if (least->next != nullptr)
            heads[0] = keyed(least->next, at);
        else
            heads[0] = heads[--live];
        sift_down(heads, live, at);
    }
    free(heads);
    *list = head.next;
    *tail = last;
    return true;
}

t_wordlist *matching_fail(t_wordlist **file_wordlist, t_errno code) {
    wordlist_destroy(*file_wordlist);
    *file_wordlist = nullptr;
    vx_errno(code);
    return nullptr;
}

} // namespace

char fits_pattern(const char *str, t_worddesc *pattern) {
    if (str == nullptr || pattern == nullptr || pattern->word == nullptr)
        return 0;
    const t_pattern p = {pattern->word, pattern->marker, vx_strlen(pattern->word)};
    if (str[0] == '.' && p.text[0] != '.')
        return 0;
    t_match_rows rows;
    if (!create_pattern_check(&rows, p.len))
        return k_match_alloc_fail;
    const char result = build_pattern_checks(str, p, &rows);
    destroy_pattern_check(rows.row, 2);
    return result;
}

t_wordlist *add_file_to_list(t_wordlist **list, const char *filename) {
    t_wordlist *tail = nullptr;
    if (!append_file(list, &tail, filename, vx_strlen(filename))) {
        wordlist_destroy(*list);
        *list = nullptr;
        return nullptr;
    }
    return *list;
}

namespace {

// A directory's entries are read into a block of this size, hundreds at a time, and matched
// where they lie (the C library's reader takes a lock and moves its position for each
// entry). From malloc, as the C library's reader takes it: the heap serves it again to the
// line's other records once it is freed.
constexpr size_t k_entries_block = 32 * 1024;

} // namespace

// Matches every entry of the directory open on fd, which stays open: its opener owns it. The
// table rows are made once for the whole directory; each matching name becomes its produced
// word as it is read, and the words (*file_wordlist, empty on entry) are then sorted into
// ascending byte order, *tail their last node.
t_wordlist *deal_with_pattern_matching(t_wordlist **file_wordlist, t_wordlist **tail, int fd,
                                       t_worddesc *file_pattern) {
    t_worddesc *collapsed = nullptr;
    t_pattern p = {file_pattern->word, file_pattern->marker, vx_strlen(file_pattern->word)};
    if (has_star_run(p)) {
        collapsed = worddesc_copy(file_pattern);
        if (collapsed == nullptr)
            return matching_fail(file_wordlist, VX_ENOMEM);
        collapse_star_runs(collapsed);
        p = {collapsed->word, collapsed->marker, vx_strlen(collapsed->word)};
    }
    t_match_rows rows;
    char *entries = static_cast<char *>(malloc(k_entries_block));
    if (entries == nullptr || !create_pattern_check(&rows, p.len)) {
        free(entries);
        worddesc_destroy(collapsed);
        return matching_fail(file_wordlist, VX_ENOMEM);
    }
    s_names names;
    t_errno failure = VX_ESUCCESS;
    for (ssize_t got = 1; got > 0 && failure == VX_ESUCCESS;) {
        errno = 0;
        got = getdents64(fd, entries, k_entries_block);
        if (got < 0)
            failure = VX_EERRNO;
        for (ssize_t at = 0; at < got;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(entries + at);
            at += entry->d_reclen;
            // An entry without an inode number is a deleted name (the C library's reader skips
            // it too).
            if (entry->d_ino == 0)
                continue;
            if (match_name(entry->d_name, p, &rows) == 1 && !add_name(&names, entry->d_name)) {
                failure = VX_ENOMEM;
                break;
            }
        }
    }
    free(entries);
    destroy_pattern_check(rows.row, 2);
    worddesc_destroy(collapsed);
    if (failure != VX_ESUCCESS) {
        wordlist_destroy(names.first);
        return matching_fail(file_wordlist, failure);
    }
    if (!produce_in_order(&names, file_wordlist, tail))
        return matching_fail(file_wordlist, VX_ENOMEM);
    return *file_wordlist;
}
