// Drawing the line view: the line's characters again, in colour, where Readline drew them,
// with the suggestion after them. Linear in the line's length; only relative cursor moves,
// so it holds wherever on the screen the prompt is.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cerrno>
#include <unistd.h>

#include "lineview.h"

namespace {

// The 16 standard colours only (and bold, underline, dim), so that every theme maps them.
const char *sgr_of(lv_kind k) {
    switch (k) {
    case lv_kind::builtin:
        return "\x1b[0;1;32m";
    case lv_kind::found:
        return "\x1b[0;32m";
    case lv_kind::missing:
        return "\x1b[0;31m";
    case lv_kind::op:
        return "\x1b[0;36m";
    case lv_kind::redirect:
        return "\x1b[0;1;34m";
    case lv_kind::target:
        return "\x1b[0;4;34m";
    case lv_kind::quoted:
        return "\x1b[0;33m";
    case lv_kind::expansion:
        return "\x1b[0;35m";
    case lv_kind::unclosed:
        return "\x1b[0;1;91m";
    case lv_kind::habit:
        return "\x1b[0;30;43m";
    default:
        return "\x1b[0m";
    }
}

constexpr const char *k_dim = "\x1b[0;2m";
constexpr const char *k_reset = "\x1b[0m";

void push_str(lv_out *out, const char *s) {
    lv_out_push(out, s, strlen(s));
}

void push_move(lv_out *out, size_t n, char direction) {
    if (n == 0)
        return;
    char b[32];
    const int len = snprintf(b, sizeof b, "\x1b[%zu%c", n, direction);
    lv_out_push(out, b, static_cast<size_t>(len));
}

// The length of the character at s[i], advancing *cell over it: one cell a printable byte, a
// character's width in UTF-8. 0 for a character whose place Readline decides otherwise (shown
// as ^X or \ooo, or with no width), and for a wide one across the right margin unless
// wrap_wide: that one is drawn on the next row, as the terminal puts it there, after the
// cells it leaves empty.
size_t advance_char(std::string_view s, size_t i, bool utf8, size_t columns, bool wrap_wide,
                    size_t *cell, mbstate_t *st) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7f) {
        ++*cell;
        return 1;
    }
    if (!utf8 || c < 0x80)
        return 0;
    wchar_t wc = 0;
    const size_t n = mbrtowc(&wc, s.data() + i, s.size() - i, st);
    if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2))
        return 0;
    const int w = wcwidth(wc);
    if (w <= 0)
        return 0;
    const size_t width = static_cast<size_t>(w);
    if (width > 1 && *cell % columns + width > columns) {
        if (!wrap_wide || width > columns)
            return 0;
        *cell += columns - *cell % columns;
    }
    *cell += width;
    return n;
}

// Advances *cell over s; false where advance_char gives up.
bool advance(std::string_view s, bool utf8, size_t columns, size_t *cell) {
    mbstate_t st{};
    for (size_t i = 0; i < s.size();) {
        const size_t n = advance_char(s, i, utf8, columns, false, cell, &st);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// How much of the suggestion starting at *cell is drawn: all of it when it ends by limit (the
// cell after the last one it may take), else the characters that leave a cell for the mark of
// the cut before limit, and *cut is set. A character that cannot be measured cuts it there.
size_t suggestion_part(std::string_view s, bool utf8, size_t columns, size_t limit, size_t *cell,
                       bool *cut) {
    mbstate_t st{};
    size_t drawn = 0;
    size_t drawn_end = *cell;
    size_t at = *cell;
    *cut = false;
    for (size_t i = 0; i < s.size();) {
        const size_t n = advance_char(s, i, utf8, columns, true, &at, &st);
        if (n == 0 || at > limit) {
            *cut = true;
            break;
        }
        i += n;
        if (at < limit || i == s.size()) { // room left for the mark after it, or the end
            drawn = i;
            drawn_end = at;
        }
    }
    *cell = drawn_end;
    return drawn;
}

void draw_runs(lv_out *out, const lv_frame &f) {
    const std::string_view line = f.line;
    if (!f.colour || f.kinds == nullptr) {
        lv_out_push(out, line.data(), line.size());
        return;
    }
    lv_classify(line, f.kinds, f.resolve, f.ctx);
    lv_kind shown = lv_kind::plain;
    size_t run = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (f.kinds[i] == shown)
            continue;
        lv_out_push(out, line.data() + run, i - run);
        run = i;
        shown = f.kinds[i];
        push_str(out, sgr_of(shown));
    }
    lv_out_push(out, line.data() + run, line.size() - run);
    if (shown != lv_kind::plain)
        push_str(out, k_reset);
}

} // namespace

void lv_out_push(lv_out *out, const char *s, size_t n) {
    if (out->failed || n == 0)
        return;
    if (out->length + n > out->capacity) {
        size_t want = out->capacity < 256 ? 256 : out->capacity;
        while (want < out->length + n)
            want *= 2;
        char *grown = static_cast<char *>(realloc(out->data, want));
        if (grown == nullptr) {
            out->failed = true;
            return;
        }
        out->data = grown;
        out->capacity = want;
    }
    memcpy(out->data + out->length, s, n);
    out->length += n;
}

void lv_out_release(lv_out *out) {
    free(out->data);
    *out = {nullptr, 0, 0, false};
}

bool lv_cursor_cell(std::string_view text, size_t start, size_t columns, bool utf8, size_t *cell) {
    if (columns == 0)
        return false;
    size_t at = start;
    if (!advance(text, utf8, columns, &at))
        return false;
    *cell = at;
    return true;
}

bool lv_compose(lv_out *out, const lv_frame &f) {
    const size_t columns = f.columns > 0 ? f.columns : 80;
    const size_t start = f.prompt_cells;
    size_t at_point = start;
    size_t at_end = 0;
    if (f.point > f.line.size() ||
        !advance(std::string_view(f.line.data(), f.point), f.utf8, columns, &at_point))
        return false;
    at_end = at_point;
    if (!advance(std::string_view(f.line.data() + f.point, f.line.size() - f.point), f.utf8,
                 columns, &at_end))
        return false;
    // Nothing is drawn past the screen: the cursor moves back up to the line's first row, which
    // must still be on it. The suggestion stops before the screen's last cell (a character
    // there would scroll it on some terminals), its cut marked.
    const size_t first_row = start / columns;
    if (f.rows > 0 && at_end / columns - first_row >= f.rows)
        return false;
    const size_t limit = f.rows > 0 ? (first_row + f.rows) * columns - 1 : static_cast<size_t>(-1);
    size_t after = at_end;
    bool cut = false;
    const std::string_view suggestion(
        f.suggestion.data(), suggestion_part(f.suggestion, f.utf8, columns, limit, &after, &cut));
    const char *mark = f.utf8 ? "\u2026" : ">";
    cut = cut && after < limit;
    if (cut)
        ++after;
    // Readline left the cursor at the point: back to where the line starts.
    push_str(out, "\r");
    push_move(out, at_point / columns - start / columns, 'A');
    push_move(out, start % columns, 'C');
    push_str(out, "\x1b[J");
    draw_runs(out, f);
    if (!suggestion.empty() || cut) {
        push_str(out, k_dim);
        lv_out_push(out, suggestion.data(), suggestion.size());
        if (cut)
            push_str(out, mark);
        push_str(out, k_reset);
    }
    // Text that ends at the right margin leaves the cursor there, waiting to wrap (on most
    // terminals) or already wrapped (on the others): a space and a return put it on the next
    // row on both, as Readline itself does.
    if (after > start && after % columns == 0)
        push_str(out, " ");
    push_str(out, "\r");
    push_move(out, after / columns - at_point / columns, 'A');
    push_move(out, at_point % columns, 'C');
    return !out->failed;
}

bool lv_write_caret(int fd, std::string_view line, size_t column) {
    lv_out out = {nullptr, 0, 0, false};
    lv_out_push(&out, "  ", 2);
    lv_out_push(&out, line.data(), line.size());
    lv_out_push(&out, "\n  ", 3);
    // The caret's column in screen cells: a wide character takes two, a combining one none.
    // Any other byte takes one, but for a UTF-8 character's later bytes (outside a UTF-8
    // locale too: a terminal there still shows such a character in one cell).
    const bool utf8 = MB_CUR_MAX > 1;
    mbstate_t st{};
    for (size_t i = 0; i < column && i < line.size();) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        wchar_t wc = 0;
        const size_t n =
            utf8 && c >= 0x80 ? mbrtowc(&wc, line.data() + i, line.size() - i, &st) : 0;
        if (n > 0 && n <= MB_LEN_MAX) {
            for (int w = wcwidth(wc); w > 0; --w)
                lv_out_push(&out, " ", 1);
            i += n;
            continue;
        }
        if (c == '\t')
            lv_out_push(&out, "\t", 1);
        else if ((c & 0xC0) != 0x80)
            lv_out_push(&out, " ", 1);
        st = mbstate_t{};
        ++i;
    }
    lv_out_push(&out, "^\n", 2);
    bool ok = !out.failed;
    for (size_t done = 0; ok && done < out.length;) {
        const ssize_t n = write(fd, out.data + done, out.length - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    lv_out_release(&out);
    return ok;
}
