// The word descriptor: creation, copy and release.
#include "worddesc.h"

#include <cstdlib>

#include "libvx.h"
#include "vx_line_arena.h"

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
    vx_line_release_text(worddesc->marker);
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
