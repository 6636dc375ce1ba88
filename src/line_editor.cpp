// Loading the line editor when the shell first finds that it reads a terminal.
#define VX_LINE_EDITOR_LOADER
#include "line_editor.h"

#include "vx_printf.h"

#include <dlfcn.h>

namespace {

// Terminfo comes with Readline (it is loaded for it): its two queries are found where
// Readline's names are, and go without when they cannot be found.
using t_tigetnum = int (*)(const char *);
using t_tigetstr = char *(*)(const char *);

s_terminal_looks ask_terminfo(void *where) {
    const auto number = reinterpret_cast<t_tigetnum>(dlsym(where, "tigetnum"));
    const auto text = reinterpret_cast<t_tigetstr>(dlsym(where, "tigetstr"));
    s_terminal_looks looks = {true, true};
    if (number != nullptr) {
        const int colours = number("colors"); // -1: none; -2: no such number (not known)
        looks.colour = colours >= 8 || colours == -2;
    }
    if (text != nullptr) {
        const char *dim = text("dim"); // null: none; (char *)-1: no such text (not known)
        looks.dim = dim != nullptr;
    }
    return looks;
}

} // namespace

#ifdef VX_READLINE_ON_DEMAND

s_line_editor g_line_editor = {};

namespace {

int g_loaded = -1; // -1: not tried yet
void *g_library = nullptr;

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
    g_library = lib;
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

s_terminal_looks line_editor_terminal_looks(void) {
    return g_library != nullptr ? ask_terminfo(g_library) : s_terminal_looks{true, true};
}

#else

bool line_editor_load(void) {
    return true;
}

bool line_editor_loaded(void) {
    return true;
}

s_terminal_looks line_editor_terminal_looks(void) {
    return ask_terminfo(RTLD_DEFAULT);
}

#endif
