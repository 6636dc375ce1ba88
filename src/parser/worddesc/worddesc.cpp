// The word descriptor: creation, copy and release.
#include "worddesc.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "libvx.h"
#include "vx_line_arena.h"

namespace {
constexpr size_t k_shared_marks = 4096;

constexpr std::array<char, k_shared_marks + 1> shared_spaces() {
    std::array<char, k_shared_marks + 1> marks{};
    for (size_t i = 0; i < k_shared_marks; ++i)
        marks[i] = ' ';
    return marks;
}

// Read-only memory: a pass that wrongly writes into a shared marker stops there.
constexpr std::array<char, k_shared_marks + 1> k_shared_spaces = shared_spaces();
} // namespace

char *worddesc_unquoted_marker(size_t length) {
    if (length > k_shared_marks)
        return nullptr;
    return const_cast<char *>(k_shared_spaces.data() + (k_shared_marks - length));
}

bool worddesc_marker_is_shared(const char *marker) {
    const auto at = reinterpret_cast<uintptr_t>(marker);
    const auto start = reinterpret_cast<uintptr_t>(k_shared_spaces.data());
    return at - start < k_shared_spaces.size();
}

void worddesc_release_marker(char *marker) {
    if (!worddesc_marker_is_shared(marker))
        vx_line_release_text(marker);
}

namespace {
// The text room of a descriptor's block starts right after its record.
char *inline_text(t_worddesc *desc) {
    return reinterpret_cast<char *>(desc) + sizeof(t_worddesc);
}

// A descriptor with room for `room` bytes of text (zeroed) in its block. The record is
// packed: its block is taken byte to byte, with the line's other records.
t_worddesc *desc_block_new(size_t room) {
    return static_cast<t_worddesc *>(vx_line_alloc_packed(sizeof(t_worddesc) + room));
}

// The block's size as it was made: its inline text is never changed in place (a pass that
// edits text edits a copy of its own), so its length is still the one it was made with.
size_t desc_block_size(t_worddesc *desc) {
    return sizeof(t_worddesc) + strlen(inline_text(desc)) + 1;
}
} // namespace

t_worddesc *worddesc_create_inline(const char *text, size_t n, char flags, char *marker,
                                   t_token_type type) {
    t_worddesc *desc = n + 1 != 0 ? desc_block_new(n + 1) : nullptr;
    if (desc == nullptr)
        return nullptr;
    char *word = inline_text(desc);
    memcpy(word, text, n);
    word[n] = '\0';
    *desc = {word, flags, marker, type};
    return desc;
}

t_worddesc *worddesc_create(char *word, char flags, char *marker, t_token_type type) {
    if (word == nullptr)
        return nullptr;
    t_worddesc *desc = desc_block_new(1);
    if (desc == nullptr) {
        // The marker stays with the caller, who may still hold other references to it.
        vx_line_release_text(word);
        return nullptr;
    }
    desc->word = word;
    desc->flags = flags;
    desc->marker = marker;
    desc->token_type = type;
    return desc;
}

void worddesc_release_word(t_worddesc *worddesc) {
    if (worddesc->word != inline_text(worddesc))
        vx_line_release_text(worddesc->word);
}

void worddesc_destroy(t_worddesc *worddesc) {
    if (worddesc == nullptr)
        return;
    worddesc_release_word(worddesc);
    worddesc_release_marker(worddesc->marker);
    vx_line_release_block(worddesc, desc_block_size(worddesc));
}

t_worddesc *worddesc_copy(t_worddesc *worddesc) {
    if (worddesc == nullptr || worddesc->word == nullptr)
        return nullptr;
    t_worddesc *copy = desc_block_new(1);
    if (copy == nullptr)
        return nullptr;
    copy->flags = worddesc->flags;
    copy->word = vx_strdup(worddesc->word);
    if (worddesc->marker != nullptr)
        copy->marker = vx_strdup(worddesc->marker);
    if (copy->word == nullptr || (worddesc->marker != nullptr && copy->marker == nullptr)) {
        worddesc_destroy(copy);
        return nullptr;
    }
    return copy;
}
