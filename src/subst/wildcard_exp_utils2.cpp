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

// The produced word of a matching name: its text is copied once, into the descriptor's own
// block (and the marks, when it needs any, beside it). False when the word cannot be made.
bool append_file(t_wordlist **list, t_wordlist **tail, const char *filename) {
    const size_t len = vx_strlen(filename);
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

bool name_less(const t_wordlist *a, const t_wordlist *b) {
    // Ascending by unsigned byte value (the C library's comparison).
    return strcmp(a->word->word, b->word->word) < 0;
}

// Merges two sorted lists; on equal nodes the first list's node comes first.
template <class Less> t_wordlist *merge_runs(t_wordlist *a, t_wordlist *b, const Less &less) {
    t_wordlist head = {};
    t_wordlist *tail = &head;
    while (a != nullptr && b != nullptr) {
        t_wordlist **least = less(b, a) ? &b : &a;
        tail->next = *least;
        tail = *least;
        *least = (*least)->next;
    }
    tail->next = a != nullptr ? a : b;
    return head.next;
}

// Sorts a list by relinking its nodes: nothing is allocated. Bin i holds a sorted run of 2^i
// nodes; each node read merges the full bins below it into one, so the whole sort makes
// about n log2 n comparisons with no recursion. Every comparison of names follows two
// pointers and reads both names, so many names are sorted by their keys (see
// produce_in_order); this serves a few names, and any number when no keys can be had.
template <class Less> t_wordlist *relink_sorted(t_wordlist *list, const Less &less) {
    constexpr int k_bins = 64; // 2^64 nodes never fit in memory
    t_wordlist *bins[k_bins] = {};
    int used = 0;
    while (list != nullptr) {
        t_wordlist *run = list;
        list = list->next;
        run->next = nullptr;
        int i = 0;
        for (; i < used && bins[i] != nullptr; ++i) {
            run = merge_runs(bins[i], run, less);
            bins[i] = nullptr;
        }
        if (i == used)
            ++used;
        bins[i] = run;
    }
    t_wordlist *sorted = nullptr;
    for (int i = 0; i < used; ++i)
        if (bins[i] != nullptr)
            sorted = merge_runs(bins[i], sorted, less);
    return sorted;
}

// While a directory is read, the produced words are chained through their marker field
// (none of them has marks yet), so that reading and sorting a large directory cost each name
// its descriptor block and its list node and nothing beside them: the nodes, made once every
// name is known, hold the sort's numbers until the order is found.
struct s_name_chain {
    t_worddesc *first = nullptr;
    t_worddesc *last = nullptr;
    size_t count = 0;
    size_t common = 0; // how many leading bytes every name shares
    // Where the descriptors lie, for the sort's numbers (see s_sort_keys).
    uintptr_t lowest = UINTPTR_MAX;
    uintptr_t highest = 0;
    bool aligned = true;
    bool quoted = false; // whether some name holds a quote character (and so needs marks)
};

t_worddesc *chained_next(const t_worddesc *word) {
    return reinterpret_cast<t_worddesc *>(word->marker);
}
void chain_to(t_worddesc *word, t_worddesc *next) {
    word->marker = reinterpret_cast<char *>(next);
}

// The descriptor of one more matching name at the end of the chain; false when there is no
// room.
bool chain_name(s_name_chain *chain, const char *name) {
    const size_t plain = strcspn(name, "'\"");
    const bool quoted = name[plain] != '\0';
    const size_t len = quoted ? plain + strlen(name + plain) : plain;
    t_worddesc *word = worddesc_create_inline(name, len, 0, nullptr, WORD_TOKEN);
    if (word == nullptr)
        return false;
    chain->quoted = chain->quoted || quoted;
    if (chain->first == nullptr) {
        chain->first = word;
        chain->common = len;
    } else {
        chain_to(chain->last, word);
        // Most names keep the shared beginning as it is; the others shorten it.
        if (len < chain->common || memcmp(chain->first->word, name, chain->common) != 0) {
            size_t k = 0;
            while (k < chain->common && chain->first->word[k] == name[k])
                ++k;
            chain->common = k;
        }
    }
    chain->last = word;
    ++chain->count;
    const auto at = reinterpret_cast<uintptr_t>(word);
    chain->lowest = std::min(chain->lowest, at);
    chain->highest = std::max(chain->highest, at);
    chain->aligned = chain->aligned && at % 8 == 0;
    return true;
}

void chain_destroy(s_name_chain *chain) {
    for (t_worddesc *word = chain->first; word != nullptr;) {
        t_worddesc *next = chained_next(word);
        word->marker = nullptr;
        worddesc_destroy(word);
        word = next;
    }
    *chain = s_name_chain{};
}

// One name in the sort is one 64-bit number: where its descriptor is, in 8-byte units from
// the lowest one, in the low bits (as few as the directory's descriptors need), and in the
// bits above them, its key: as many of its bytes from a given position on as fit, a shorter
// name having zeros past its end. At first that position is the end of the bytes all names
// share. Numbers with different keys are ordered as their names are, so most of the order is
// found without reading the names, which is what a sort of many names spends its time on
// (each read is a cache miss). The numbers are held by the list nodes the words will have
// (see number_chain), so the sort takes no memory beyond them.
struct s_sort_keys {
    uintptr_t lowest;
    int offset_bits;
    int key_bytes;

    t_worddesc *desc(uint64_t entry) const {
        const uint64_t offset = entry & ((uint64_t{1} << offset_bits) - 1);
        return reinterpret_cast<t_worddesc *>(lowest + offset * 8);
    }
    // The number of a word whose key starts at byte `at` of its name.
    uint64_t entry(const t_worddesc *word, size_t at) const {
        const char *rest = word->word + at;
        uint64_t key = 0;
        int k = 0;
        for (; k < key_bytes && rest[k] != '\0'; ++k)
            key = key << 8 | static_cast<unsigned char>(rest[k]);
        key <<= 8 * (key_bytes - k);
        return key << (64 - 8 * key_bytes) | (reinterpret_cast<uintptr_t>(word) - lowest) / 8;
    }
    // The same word's number with its key moved on to byte `at` of its name.
    uint64_t rekeyed(uint64_t entry, size_t at) const { return this->entry(desc(entry), at); }
    // Byte `depth` of the key (0 past the name's end).
    static unsigned byte_at(uint64_t entry, int depth) {
        return static_cast<unsigned>(entry >> (56 - 8 * depth)) & 0xFF;
    }
    // Whether the key holds the name's end.
    bool ends_in_key(uint64_t entry) const { return byte_at(entry, key_bytes - 1) == 0; }
    // The order of two numbers whose keys start at byte `at` of the names.
    bool less(uint64_t a, uint64_t b, size_t at) const {
        const int shift = 64 - 8 * key_bytes;
        if ((a ^ b) >> shift != 0)
            return a < b;
        // Equal keys: both names go on past them unless both end within the key.
        if (ends_in_key(a))
            return false;
        const size_t past = at + static_cast<size_t>(key_bytes);
        return strcmp(desc(a)->word + past, desc(b)->word + past) < 0;
    }
};

// While the list is sorted, a node's word field holds its word's number, not the word.
uint64_t number_of(const t_wordlist *node) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node->word));
}
void set_number(t_wordlist *node, uint64_t entry) {
    node->word = reinterpret_cast<t_worddesc *>(static_cast<uintptr_t>(entry));
}

constexpr size_t k_names_sorted_in_the_list = 256;
// A run of at most this many nodes is sorted by comparing their numbers: distributing it by
// a byte would cost more than the comparisons.
constexpr size_t k_sorted_by_comparison = 32;
// How many times the keys of a run alike through all their bytes are moved on to the next
// bytes of the names before the rest is left to comparing them; this bounds the depth of the
// distribution.
constexpr int k_key_moves = 3;

// Counts into count the byte at depth of n keys, which next_key() gives one after the other;
// *lo and *hi get the lowest and the highest value met.
template <class NextKey>
void count_key_bytes(NextKey next_key, size_t n, int depth, uint32_t (&count)[256], unsigned *lo,
                     unsigned *hi) {
    vx_bzero(count, sizeof count);
    unsigned low = 255;
    unsigned high = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned b = s_sort_keys::byte_at(next_key(), depth);
        ++count[b];
        low = std::min(low, b);
        high = std::max(high, b);
    }
    *lo = low;
    *hi = high;
}

// The node n - 1 places after first.
t_wordlist *last_of(t_wordlist *first, size_t n) {
    for (size_t i = 1; i < n; ++i)
        first = first->next;
    return first;
}

void sort_numbers_by_comparison(uint64_t *first, size_t n, size_t at, const s_sort_keys &keys) {
    std::sort(first, first + n,
              [&keys, at](uint64_t a, uint64_t b) { return keys.less(a, b, at); });
}

// Sorts the n numbers at first, whose keys start at byte `at` of the names and agree on their
// bytes before `depth`, in place: as distribute_sorted does with nodes, each number moved
// straight to its group by the key's byte at depth (no second array).
void distribute_numbers(uint64_t *first, size_t n, int depth, size_t at, int moves,
                        const s_sort_keys &keys) {
    uint32_t end[256];
    unsigned lo = 0;
    unsigned hi = 0;
    for (;;) {
        if (n <= 1)
            return;
        if (depth == keys.key_bytes) {
            if (keys.ends_in_key(first[0])) // the same name twice, in no order
                return;
            if (moves == k_key_moves) {
                sort_numbers_by_comparison(first, n, at, keys);
                return;
            }
            at += static_cast<size_t>(keys.key_bytes);
            for (size_t i = 0; i < n; ++i)
                first[i] = keys.rekeyed(first[i], at);
            depth = 0;
            ++moves;
            continue;
        }
        if (n <= k_sorted_by_comparison) {
            sort_numbers_by_comparison(first, n, at, keys);
            return;
        }
        count_key_bytes([first, i = size_t{0}]() mutable { return first[i++]; }, n, depth, end, &lo,
                        &hi);
        // Numbers that all share this byte go on to the next one at once.
        if (lo != hi)
            break;
        ++depth;
    }
    // Only the values from lo to hi occur (names are mostly of a few kinds of characters).
    uint32_t next[256];
    uint32_t sum = 0;
    for (unsigned b = lo; b <= hi; ++b) {
        next[b] = sum;
        sum += end[b];
        end[b] = sum;
    }
    for (unsigned b = lo; b <= hi; ++b) {
        while (next[b] < end[b]) {
            uint64_t moving = first[next[b]];
            unsigned to = s_sort_keys::byte_at(moving, depth);
            while (to != b) {
                std::swap(moving, first[next[to]++]);
                to = s_sort_keys::byte_at(moving, depth);
            }
            first[next[b]++] = moving;
        }
    }
    // Group 0 holds names that end before this byte: their keys are all equal, which only a
    // name read twice can give, so their order is no matter.
    uint32_t start = 0;
    for (unsigned b = lo; b <= hi; start = end[b++])
        if (b != 0 && end[b] - start > 1)
            distribute_numbers(first + start, end[b] - start, depth + 1, at, moves, keys);
}

// A sorted run of nodes: first to last, the last one's next not yet set.
struct s_run {
    t_wordlist *first;
    t_wordlist *last;
};

// The run of n nodes from first, sorted by comparing: a few through an array on the stack,
// more by relinking.
s_run sort_by_comparison(t_wordlist *first, size_t n, size_t at, const s_sort_keys &keys) {
    const auto less = [&keys, at](const t_wordlist *a, const t_wordlist *b) {
        return keys.less(number_of(a), number_of(b), at);
    };
    if (n <= k_sorted_by_comparison) {
        t_wordlist *nodes[k_sorted_by_comparison] = {};
        for (size_t i = 0; i < n; ++i, first = first->next)
            nodes[i] = first;
        std::sort(nodes, nodes + n, less);
        for (size_t i = 0; i + 1 < n; ++i)
            nodes[i]->next = nodes[i + 1];
        return {nodes[0], nodes[n - 1]};
    }
    t_wordlist *last = last_of(first, n);
    last->next = nullptr;
    s_run run = {relink_sorted(first, less), nullptr};
    for (run.last = run.first; run.last->next != nullptr;)
        run.last = run.last->next;
    return run;
}

// A run of at most this many nodes is sorted as an array of its numbers on the stack: an
// array is faster to distribute than a list, whose nodes lie wherever the last distribution
// put them.
constexpr size_t k_sorted_in_an_array = 2048;

// The run of n nodes from first, sorted as an array of their numbers. The nodes are alike but
// for their numbers, so the sorted numbers go back into them in the run's own order.
s_run sort_in_an_array(t_wordlist *first, size_t n, int depth, size_t at, int moves,
                       const s_sort_keys &keys) {
    uint64_t numbers[k_sorted_in_an_array];
    t_wordlist *node = first;
    for (size_t i = 0; i < n; ++i, node = node->next)
        numbers[i] = number_of(node);
    distribute_numbers(numbers, n, depth, at, moves, keys);
    t_wordlist *last = first;
    node = first;
    for (size_t i = 0; i < n; ++i, node = node->next) {
        set_number(node, numbers[i]);
        last = node;
    }
    return {first, last};
}

// Sorts the run of n (at least 1) nodes from first, whose keys start at byte `at` of the
// names and agree on their bytes before `depth`: the nodes are distributed by the key's byte
// at depth into lists for its values, and each list is sorted the same way on the byte after.
// Unlike comparing, this costs each node a few steps per byte and no unforeseeable branch.
// Nodes alike through the whole key get keys of the next bytes of their names, a few times:
// reading the names one after the other lets the reads overlap, where comparing them waits
// for each. A run of a few nodes, or one whose keys have moved as often as they may, is
// sorted by comparing. The recursion goes one level per key byte, so never deeper than 7
// times (1 + k_key_moves).
s_run distribute_sorted(t_wordlist *first, size_t n, int depth, size_t at, int moves,
                        const s_sort_keys &keys) {
    uint32_t count[256];
    unsigned lo = 0;
    unsigned hi = 0;
    for (;;) {
        if (n == 1)
            return {first, first};
        if (depth == keys.key_bytes) {
            if (keys.ends_in_key(number_of(first))) // the same name twice, in no order
                return {first, last_of(first, n)};
            if (moves == k_key_moves)
                return sort_by_comparison(first, n, at, keys);
            at += static_cast<size_t>(keys.key_bytes);
            t_wordlist *node = first;
            for (size_t i = 0; i < n; ++i, node = node->next)
                set_number(node, keys.rekeyed(number_of(node), at));
            depth = 0;
            ++moves;
            continue;
        }
        if (n <= k_sorted_in_an_array)
            return sort_in_an_array(first, n, depth, at, moves, keys);
        count_key_bytes(
            [node = first]() mutable {
                const uint64_t key = number_of(node);
                node = node->next;
                return key;
            },
            n, depth, count, &lo, &hi);
        // Nodes that all share this byte go on to the next one at once.
        if (lo != hi)
            break;
        ++depth;
    }
    // Only the values from lo to hi occur (names are mostly of a few kinds of characters).
    // Each list is built backwards: its order is the sort's to make.
    t_wordlist *lists[256];
    for (unsigned b = lo; b <= hi; ++b)
        lists[b] = nullptr;
    t_wordlist *node = first;
    for (size_t i = 0; i < n; ++i) {
        t_wordlist *next = node->next;
        const unsigned b = s_sort_keys::byte_at(number_of(node), depth);
        node->next = lists[b];
        lists[b] = node;
        node = next;
    }
    // List 0 holds names that end before this byte: their keys are all equal, which only a
    // name read twice can give, so their order is no matter.
    s_run whole = {nullptr, nullptr};
    for (unsigned b = lo; b <= hi; ++b) {
        if (count[b] == 0)
            continue;
        const s_run run =
            b != 0 ? distribute_sorted(lists[b], count[b], depth + 1, at, moves, keys)
                   : distribute_sorted(lists[b], count[b], keys.key_bytes, at, moves, keys);
        if (whole.first == nullptr)
            whole.first = run.first;
        else
            whole.last->next = run.first;
        whole.last = run.last;
    }
    return whole;
}

// The marks of a chained word, which ends its place in the chain; false when there is no
// room (the word is then unlinked and without marks).
bool give_marks(t_worddesc *word) {
    char *marks = nullptr;
    const bool made = produced_marks(word->word, vx_strlen(word->word), &marks);
    word->marker = marks;
    return made;
}

// The chain's words as a list in the chain's order, each with its marks; the chain is empty
// after, whatever the outcome. False when a node or marks cannot be made.
bool produce_chain(s_name_chain *chain, t_wordlist **list, t_wordlist **tail) {
    while (chain->first != nullptr) {
        t_worddesc *word = chain->first;
        chain->first = chained_next(word);
        if (!give_marks(word) || !wordlist_append(list, tail, word)) {
            worddesc_destroy(word);
            chain_destroy(chain);
            return false;
        }
    }
    *chain = s_name_chain{};
    return true;
}

// The chain's words as a list sorted by relinking it.
bool produce_relinked(s_name_chain *chain, t_wordlist **list, t_wordlist **tail) {
    if (!produce_chain(chain, list, tail))
        return false;
    *list = relink_sorted(*list, name_less);
    for (*tail = *list; *tail != nullptr && (*tail)->next != nullptr;)
        *tail = (*tail)->next;
    return true;
}

// Releases the nodes from first on (linked through next, the last one's next null) and the
// words their numbers name.
void destroy_numbered(t_wordlist *first, const s_sort_keys &keys) {
    while (first != nullptr) {
        t_wordlist *next = first->next;
        worddesc_destroy(keys.desc(number_of(first)));
        vx_line_release(first);
        first = next;
    }
}

// The list nodes of the chain's words, in the chain's order (the order the descriptors were
// made in, and so mostly the order they lie in memory), each holding its word's number; each
// word leaves the chain with its marks (none when no name holds a quote character). The
// chain is empty after, whatever the outcome. Null when a node or marks cannot be made:
// every word is then released.
t_wordlist *number_chain(s_name_chain *chain, const s_sort_keys &keys) {
    const size_t common = chain->common;
    const bool quoted = chain->quoted;
    t_wordlist head = {};
    t_wordlist *last = &head;
    for (t_worddesc *word = chain->first; word != nullptr;) {
        t_worddesc *next = chained_next(word);
        t_wordlist *node = vx_line_new<t_wordlist>();
        word->marker = nullptr;
        if (node == nullptr || (quoted && !give_marks(word))) {
            vx_line_release(node);
            worddesc_destroy(word);
            chain->first = next;
            chain_destroy(chain);
            destroy_numbered(head.next, keys);
            return nullptr;
        }
        set_number(node, keys.entry(word, common));
        last->next = node;
        last = node;
        word = next;
    }
    *chain = s_name_chain{};
    return head.next;
}

// Sorts the chain into ascending byte order (the C library's comparison) and makes it the
// list, *tail its last node (see produce_chain). Many names are sorted by the numbers of
// their keys, a few (or any number, when their descriptors leave no room for a key) by
// relinking the list.
bool produce_in_order(s_name_chain *chain, t_wordlist **list, t_wordlist **tail) {
    const size_t count = chain->count;
    // A few names are sorted as fast by relinking their list; a number must fit in a node's
    // word field.
    if (count < k_names_sorted_in_the_list || sizeof(uintptr_t) < sizeof(uint64_t))
        return produce_relinked(chain, list, tail);
    int offset_bits = 1;
    while (offset_bits < 64 && ((chain->highest - chain->lowest) / 8) >> offset_bits != 0)
        ++offset_bits;
    // A directory's descriptors are made side by side, so they leave room for a key; the
    // distribution counts in 32 bits.
    if (!chain->aligned || offset_bits > 56 || count > UINT32_MAX)
        return produce_relinked(chain, list, tail);
    const s_sort_keys keys = {chain->lowest, offset_bits, (64 - offset_bits) / 8};
    const size_t common = chain->common;
    t_wordlist *numbered = number_chain(chain, keys);
    if (numbered == nullptr)
        return false;
    const s_run sorted = distribute_sorted(numbered, count, 0, common, 0, keys);
    sorted.last->next = nullptr;
    for (t_wordlist *node = sorted.first; node != nullptr; node = node->next)
        node->word = keys.desc(number_of(node));
    *list = sorted.first;
    *tail = sorted.last;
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
    if (!append_file(list, &tail, filename)) {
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
    s_name_chain chain;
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
            if (match_name(entry->d_name, p, &rows) == 1 && !chain_name(&chain, entry->d_name)) {
                failure = VX_ENOMEM;
                break;
            }
        }
    }
    free(entries);
    destroy_pattern_check(rows.row, 2);
    worddesc_destroy(collapsed);
    if (failure != VX_ESUCCESS) {
        chain_destroy(&chain);
        return matching_fail(file_wordlist, failure);
    }
    if (!produce_in_order(&chain, file_wordlist, tail))
        return matching_fail(file_wordlist, VX_ENOMEM);
    return *file_wordlist;
}
