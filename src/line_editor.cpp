// Loading the line editor when the shell first finds that it reads a terminal.
#define VX_LINE_EDITOR_LOADER
#include "line_editor.h"

#include "vx_printf.h"

#ifdef VX_READLINE_ON_DEMAND
#include <dlfcn.h>

s_line_editor g_line_editor = {};

namespace {

int g_loaded = -1; // -1: not tried yet

bool load(void) {
    // RTLD_NOW: a name missing from the library is found here, not in the middle of a line.
    void *lib = dlopen(VX_READLINE_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        vx_error("line editing: %s (the terminal is read without it)\n", dlerror());
        return false;
    }
    s_line_editor found = {};
    const char *missing = nullptr;
#define VX_LINE_EDITOR_FIND(name)                                                                  \
    found.name = reinterpret_cast<decltype(found.name)>(dlsym(lib, #name));                        \
    if (found.name == nullptr && missing == nullptr)                                               \
        missing = #name;
    VX_LINE_EDITOR_NAMES(VX_LINE_EDITOR_FIND)
#undef VX_LINE_EDITOR_FIND
    if (missing != nullptr) {
        vx_error("line editing: %s has no %s (the terminal is read without it)\n",
                 VX_READLINE_SONAME, missing);
        (void)dlclose(lib);
        return false;
    }
    g_line_editor = found;
    return true;
}

} // namespace

bool line_editor_load(void) {
    if (g_loaded < 0)
        g_loaded = load() ? 1 : 0;
    return g_loaded == 1;
}

bool line_editor_loaded(void) {
    return g_loaded == 1;
}

#else

bool line_editor_load(void) {
    return true;
}

bool line_editor_loaded(void) {
    return true;
}

#endif
