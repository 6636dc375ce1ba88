// Line arena queries only the tests make.
#pragma once
#include <cstddef>

#include "vx_line_arena.h"

// Records and texts of the arena not yet released (counted in the debug and sanitizer
// builds only; 0 elsewhere).
[[nodiscard]] inline size_t vx_line_live(void) {
    return vx_arena::g_state.live;
}
