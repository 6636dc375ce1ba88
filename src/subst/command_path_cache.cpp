// Remembered PATH lookups: each command name found through PATH, with the path it was found
// at, for as long as PATH keeps the value it was found with.
#include <cstdlib>
#include <cstring>
#include "subst.h"

namespace {

struct s_entry {
    char *text; // "name\0path\0", one allocation; null for a free slot
};

constexpr size_t k_slots = 128; // a power of two; flushed whole when it would be full
constexpr size_t k_most = k_slots / 2;

struct s_cache {
    char *path_value; // the PATH the entries were found with
    size_t used;
    s_entry slots[k_slots];
};

s_cache g_cache = {};

size_t hash(const char *name) {
    size_t h = 2166136261u;
    for (; *name != '\0'; name++)
        h = (h ^ static_cast<unsigned char>(*name)) * 16777619u;
    return h & (k_slots - 1);
}

void flush(void) {
    for (s_entry &e : g_cache.slots) {
        free(e.text);
        e.text = nullptr;
    }
    g_cache.used = 0;
}

// The entries hold for this PATH only; another value empties the cache.
bool same_path(const char *path_value) {
    if (g_cache.path_value != nullptr && strcmp(g_cache.path_value, path_value) == 0)
        return true;
    flush();
    free(g_cache.path_value);
    g_cache.path_value = strdup(path_value);
    return false;
}

s_entry *slot_of(const char *name) {
    for (size_t i = hash(name), n = 0; n < k_slots; i = (i + 1) & (k_slots - 1), n++) {
        s_entry *e = &g_cache.slots[i];
        if (e->text == nullptr || strcmp(e->text, name) == 0)
            return e;
    }
    return nullptr;
}

} // namespace

// Only a PATH of absolute directories: what a relative one finds depends on the directory.
bool path_cache_usable(const char *path_value) {
    if (path_value == nullptr || *path_value == '\0')
        return false;
    for (const char *p = path_value;; p++) {
        if (*p != '/')
            return false;
        p = strchr(p, ':');
        if (p == nullptr)
            return true;
    }
}

const char *path_cache_find(const char *path_value, const char *name) {
    if (!same_path(path_value))
        return nullptr;
    const s_entry *e = slot_of(name);
    return e != nullptr && e->text != nullptr ? e->text + strlen(e->text) + 1 : nullptr;
}

// A failed allocation leaves the name unremembered, which changes nothing but speed.
void path_cache_note(const char *path_value, const char *name, const char *found) {
    if (!same_path(path_value) && g_cache.path_value == nullptr)
        return;
    if (g_cache.used >= k_most)
        flush();
    s_entry *e = slot_of(name);
    if (e == nullptr || e->text != nullptr)
        return;
    const size_t name_len = strlen(name);
    const size_t found_len = strlen(found);
    e->text = static_cast<char *>(malloc(name_len + found_len + 2));
    if (e->text == nullptr)
        return;
    memcpy(e->text, name, name_len + 1);
    memcpy(e->text + name_len + 1, found, found_len + 1);
    g_cache.used++;
}

// Removing from a linearly probed table: the entries after it in its run are put back.
bool path_cache_forget(const char *name) {
    s_entry *e = slot_of(name);
    if (e == nullptr || e->text == nullptr)
        return false;
    free(e->text);
    e->text = nullptr;
    g_cache.used--;
    size_t i = static_cast<size_t>(e - g_cache.slots);
    for (i = (i + 1) & (k_slots - 1); g_cache.slots[i].text != nullptr;
         i = (i + 1) & (k_slots - 1)) {
        char *moved = g_cache.slots[i].text;
        g_cache.slots[i].text = nullptr;
        *slot_of(moved) = {moved};
    }
    return true;
}
