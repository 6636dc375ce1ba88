// A small growable array of borrowed or owned pointers (the owner decides), with room for a
// few before any allocation. Growth is geometric and reports failure instead of throwing.
#pragma once
#include <cstddef>

struct vx_ptr_vec {
    void **items;
    size_t length;
    size_t capacity;
    void *inline_items[16];
};

void vx_ptr_vec_init(vx_ptr_vec *vec);
// Frees the array only; the pointers themselves belong to the caller.
void vx_ptr_vec_release(vx_ptr_vec *vec);
// False when the array could not grow; the vector is unchanged then.
[[nodiscard]] bool vx_ptr_vec_push(vx_ptr_vec *vec, void *item);
// Makes room for one more push that then cannot fail.
[[nodiscard]] bool vx_ptr_vec_reserve_one(vx_ptr_vec *vec);
