// The growable pointer vector.
#include "vx_ptr_vec.h"

#include <cstdlib>

#include "libvx.h"

// Pointers are pushed into an array inside the struct until its 16 slots are full, then into heap
// blocks that double in size; items tells which one is in use.
void vx_ptr_vec_init(vx_ptr_vec *vec) {
    vec->items = vec->inline_items;
    vec->length = 0;
    vec->capacity = sizeof vec->inline_items / sizeof *vec->inline_items;
}

void vx_ptr_vec_release(vx_ptr_vec *vec) {
    if (vec->items != vec->inline_items)
        free(vec->items);
    // Back to the inline array, so the vector can be filled again and a second release frees
    // nothing.
    vx_ptr_vec_init(vec);
}

bool vx_ptr_vec_reserve_one(vx_ptr_vec *vec) {
    if (vec->length < vec->capacity)
        return true;
    void **grown = static_cast<void **>(vx_calloc(vec->capacity * 2, sizeof(void *)));
    if (grown == nullptr)
        return false;
    vx_memcpy(grown, vec->items, vec->length * sizeof(void *));
    if (vec->items != vec->inline_items)
        free(vec->items);
    vec->items = grown;
    vec->capacity *= 2;
    return true;
}

bool vx_ptr_vec_push(vx_ptr_vec *vec, void *item) {
    if (!vx_ptr_vec_reserve_one(vec))
        return false;
    vec->items[vec->length++] = item;
    return true;
}
