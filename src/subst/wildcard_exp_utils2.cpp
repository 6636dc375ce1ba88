// Wildcard matching of directory entries: the match table of one name against a cleaned
// pattern, and the sorted list of produced words for the names that match.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "libvx.h"
#include "vx_line_arena.h"
#include "matchers.h"
#include "vx_ptr_vec.h"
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

// The produced word of a matching name, which takes text (len bytes and its NUL). Quote
// removal must leave the name intact: a name holding a quote character has every character
// marked as single-quoted; any other name needs no marks at all (quote removal only looks
// at quote characters), which saves their bytes on every name of a large directory. The
// marks come from the line arena's text side like the text, packed. False when the word
// cannot be made (text is released).
bool append_produced_word(t_wordlist **list, t_wordlist **tail, char *text, size_t len) {
    char *marker = nullptr;
    if (memchr(text, '\'', len) != nullptr || memchr(text, '"', len) != nullptr) {
        marker = static_cast<char *>(vx_line_alloc_text(len + 1));
        if (marker == nullptr) {
            vx_line_release_text(text);
            return false;
        }
        memset(marker, '\'', len);
        marker[len] = '\0';
    }
    t_worddesc *word = worddesc_create(text, 0, marker, WORD_TOKEN);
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

// A directory entry's name copied to the line arena's text side (or the heap); null when
// there is no room.
char *name_copy(const char *name, size_t len) {
    char *text = static_cast<char *>(vx_line_alloc_text(len + 1));
    if (text != nullptr)
        memcpy(text, name, len + 1);
    return text;
}

bool append_file(t_wordlist **list, t_wordlist **tail, const char *filename) {
    const size_t len = vx_strlen(filename);
    char *text = name_copy(filename, len);
    return text != nullptr && append_produced_word(list, tail, text, len);
}

// The matching names of one directory read, in the order of the sort. Only their text is
// kept while the directory is read and the names sorted, so the sort moves 8-byte pointers
// and the produced words (marks, descriptor, node) are made once each, already in order.
class matching_name_table {
  public:
    matching_name_table() { vx_ptr_vec_init(&names_); }
    ~matching_name_table() {
        for (size_t i = produced_; i < names_.length; ++i)
            vx_line_release_text(static_cast<char *>(names_.items[i]));
        vx_ptr_vec_release(&names_);
    }
    matching_name_table(const matching_name_table &) = delete;
    matching_name_table &operator=(const matching_name_table &) = delete;

    [[nodiscard]] bool add(const char *name) {
        if (!vx_ptr_vec_reserve_one(&names_))
            return false;
        char *text = name_copy(name, vx_strlen(name));
        if (text == nullptr)
            return false;
        names_.items[names_.length++] = text;
        return true;
    }

    // Ascending by unsigned byte value (the C library's comparison). In place: the names of
    // a directory are distinct, so no stability is needed, and a spare array of them would
    // add a pointer per name to the peak memory of a large directory.
    void sort() {
        std::sort(names_.items, names_.items + names_.length, [](const void *a, const void *b) {
            return strcmp(static_cast<const char *>(a), static_cast<const char *>(b)) < 0;
        });
    }

    // Appends the produced word of every name, in order; false when one cannot be made.
    [[nodiscard]] bool produce(t_wordlist **list) {
        t_wordlist *tail = nullptr;
        while (produced_ < names_.length) {
            auto *text = static_cast<char *>(names_.items[produced_++]);
            if (!append_produced_word(list, &tail, text, vx_strlen(text)))
                return false;
        }
        return true;
    }

  private:
    vx_ptr_vec names_;
    size_t produced_ = 0; // the texts before it belong to produced words (or were released)
};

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
    if (!append_file(list, &tail, filename)) {
        wordlist_destroy(*list);
        *list = nullptr;
        return nullptr;
    }
    return *list;
}

// Matches entry and every later entry of dir, which stays open: its opener owns it. The
// table rows are made once for the whole directory; the produced words of the matching
// names come in ascending byte order.
t_wordlist *deal_with_pattern_matching(t_wordlist **file_wordlist, struct dirent *entry, DIR *dir,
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
    if (!create_pattern_check(&rows, p.len)) {
        worddesc_destroy(collapsed);
        return matching_fail(file_wordlist, VX_ENOMEM);
    }
    matching_name_table names;
    t_errno failure = VX_ESUCCESS;
    while (entry != nullptr) {
        if (match_name(entry->d_name, p, &rows) == 1 && !names.add(entry->d_name)) {
            failure = VX_ENOMEM;
            break;
        }
        errno = 0;
        entry = readdir(dir);
        if (entry == nullptr && errno != 0)
            failure = VX_EERRNO;
    }
    destroy_pattern_check(rows.row, 2);
    worddesc_destroy(collapsed);
    if (failure == VX_ESUCCESS) {
        names.sort();
        if (!names.produce(file_wordlist))
            failure = VX_ENOMEM;
    }
    if (failure != VX_ESUCCESS)
        return matching_fail(file_wordlist, failure);
    return *file_wordlist;
}
