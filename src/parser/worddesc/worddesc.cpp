// The word descriptor: creation, copy and release.
#include "worddesc.h"

#include <array>
#include <cstdint>
#include <cstdlib>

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

t_worddesc *worddesc_create(char *word, char flags, char *marker, t_token_type type) {
    if (word == nullptr)
        return nullptr;
    auto *desc = vx_line_new<t_worddesc>();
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

void worddesc_destroy(t_worddesc *worddesc) {
    if (worddesc == nullptr)
        return;
    vx_line_release_text(worddesc->word);
    worddesc_release_marker(worddesc->marker);
    vx_line_release(worddesc);
}

t_worddesc *worddesc_copy(t_worddesc *worddesc) {
    if (worddesc == nullptr || worddesc->word == nullptr)
        return nullptr;
    auto *copy = vx_line_new<t_worddesc>();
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
