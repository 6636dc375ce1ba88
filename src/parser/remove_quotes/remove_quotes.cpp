// Quote removal, the last word pass: drops the quote characters that delimited sections.
#include "remove_quotes.h"

#include "libvx.h"
#include "matchers.h"
#include "redirect.h"
#include "vx_errno.h"
#include "vx_line_arena.h"

#include <cstdlib>
#include <cstring>

// A quote character marked with a space opened or closed a quoted section as written; any
// other mark (inside the other quotes, or produced by an expansion) makes it data.
t_worddesc *remove_quotes(t_worddesc *word) {
    if (word == nullptr || word->word == nullptr)
        return nullptr;
    const size_t length = vx_strlen(word->word);
    const size_t marked = vx_strlen(word->marker);
    auto *text = static_cast<char *>(vx_line_alloc_text(length + 1));
    if (text == nullptr)
        return nullptr;
    size_t kept = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = word->word[i];
        if (i < marked && word->marker[i] == ' ' && is_quote(c))
            continue;
        text[kept++] = c;
    }
    text[kept] = '\0';
    return worddesc_create(text, word->flags, nullptr, word->token_type);
}

void remove_quotes_none(t_worddesc *word) {
    worddesc_release_marker(word->marker);
    word->marker = nullptr;
}
