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
// A descriptor's block is its room, then the record. The room's last byte, just before the
// record, tells the block's size: 0 is the terminator of the word's own text, which fills the
// room from its start (the block starts at the word); 1 to 254 is the size of a room that
// holds no text of the word's (1: the byte alone, for a descriptor made with a text of its
// own); k_room_size_kept, a room whose size is kept in the bytes just before that byte.
constexpr unsigned char k_room_size_kept = 255;

unsigned char *room_end(t_worddesc *desc) {
    return reinterpret_cast<unsigned char *>(desc) - 1;
}

// A descriptor with room for `room` bytes (zeroed) before it in its block. The record is
// packed: its block is taken byte to byte, with the line's other records.
t_worddesc *desc_block_new(size_t room) {
    auto *block = static_cast<char *>(vx_line_alloc_packed(room + sizeof(t_worddesc)));
    if (block == nullptr)
        return nullptr;
    auto *desc = reinterpret_cast<t_worddesc *>(block + room);
    *room_end(desc) = 1; // no text yet: worddesc_create_inline writes its terminator there
    return desc;
}

bool word_in_block(t_worddesc *desc) {
    return *room_end(desc) == 0;
}

// The word's text leaves the room: its size is written where the text was.
void room_keeps_size(t_worddesc *desc) {
    const size_t room = static_cast<size_t>(reinterpret_cast<char *>(desc) - desc->word);
    if (room < k_room_size_kept) {
        *room_end(desc) = static_cast<unsigned char>(room);
        return;
    }
    memcpy(room_end(desc) - sizeof room, &room, sizeof room);
    *room_end(desc) = k_room_size_kept;
}

// The room's size, once no text of the word's is in it (worddesc_release_word).
size_t room_size(t_worddesc *desc) {
    if (*room_end(desc) != k_room_size_kept)
        return *room_end(desc);
    size_t room = 0;
    memcpy(&room, room_end(desc) - sizeof room, sizeof room);
    return room;
}
} // namespace

t_worddesc *worddesc_create_inline(const char *text, size_t n, char flags, char *marker,
                                   t_token_type type) {
    t_worddesc *desc = n + 1 != 0 ? desc_block_new(n + 1) : nullptr;
    if (desc == nullptr)
        return nullptr;
    char *word = reinterpret_cast<char *>(desc) - (n + 1);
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
    if (word_in_block(worddesc))
        room_keeps_size(worddesc);
    else
        vx_line_release_text(worddesc->word);
}

void worddesc_destroy(t_worddesc *worddesc) {
    if (worddesc == nullptr)
        return;
    // A word still in the block tells the room's size by where it starts.
    size_t room = 0;
    if (word_in_block(worddesc)) {
        room = static_cast<size_t>(reinterpret_cast<char *>(worddesc) - worddesc->word);
    } else {
        vx_line_release_text(worddesc->word);
        room = room_size(worddesc);
    }
    worddesc_release_marker(worddesc->marker);
    vx_line_release_block(reinterpret_cast<char *>(worddesc) - room, room + sizeof(t_worddesc));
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
