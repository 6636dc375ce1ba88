// Looking up, setting and removing variables of the environment list, and making it of the
// process environment at start-up.
#include "env_manip.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "env_convert.h"
#include "libvx.h"
#include "vx_errno.h"
#include "vx_printf.h"

namespace {

// Keys match when they are the same string; the bound only keeps the comparison finite.
constexpr size_t k_key_compare_limit = INT_MAX;
static_assert(k_key_compare_limit == 2147483647);

bool env_key_matches(const t_env *node, const char *key) {
    return vx_strncmp(node->key, key, k_key_compare_limit) == 0;
}

t_env *env_set_failed(t_errno code, char *key, char *value) {
    vx_errno(code);
    free2(key, value);
    return nullptr;
}

// An index of one list (the last one looked up, in practice the interpreter's): its nodes by
// key in an open-addressed table, and its tail, so that a lookup or a setting costs no walk.
// The list itself keeps its order (the order `env` prints). Without memory for the table,
// lookups walk the list as before.
struct s_env_index {
    const t_env *head; // the list indexed; null for none
    t_env *tail;
    size_t count;
    size_t mask; // slots - 1
    t_env **slots;
};

s_env_index g_index = {};

uint64_t load8(const char *p) {
    uint64_t w;
    memcpy(&w, p, sizeof w);
    return w;
}

uint32_t load4(const char *p) {
    uint32_t w;
    memcpy(&w, p, sizeof w);
    return w;
}

// The len bytes of a name taken eight at a time (the last eight overlapping the ones before
// when len is no multiple of eight, short names in one word), then mixed so that every byte
// reaches the low bits a table slot is chosen by.
size_t name_hash(const char *name, size_t len) {
    constexpr uint64_t k_odd = 0x9E3779B97F4A7C15u;
    uint64_t h = len * k_odd;
    if (len >= 8) {
        for (size_t i = 0; i + 8 < len; i += 8)
            h = (h ^ load8(name + i)) * k_odd;
        h ^= load8(name + len - 8);
    } else if (len >= 4)
        h ^= load4(name) | static_cast<uint64_t>(load4(name + len - 4)) << 32;
    else
        for (size_t i = 0; i < len; i++)
            h ^= static_cast<uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDu;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53u;
    h ^= h >> 33;
    return static_cast<size_t>(h);
}

size_t key_hash(const char *key) {
    return name_hash(key, strlen(key));
}

void index_drop(void) {
    free(static_cast<void *>(g_index.slots));
    g_index = {};
}

void index_put_hashed(t_env *node, size_t hash) {
    size_t i = hash & g_index.mask;
    while (g_index.slots[i] != nullptr)
        i = (i + 1) & g_index.mask;
    g_index.slots[i] = node;
}

void index_put(t_env *node) {
    index_put_hashed(node, key_hash(node->key));
}

// An empty table for count names (at most half of it in use), in place of the old one;
// false when it cannot be made.
bool index_table_for(size_t count) {
    index_drop();
    size_t slots = 64;
    while (slots < 2 * count + 2)
        slots *= 2;
    g_index.slots = static_cast<t_env **>(calloc(slots, sizeof(t_env *)));
    if (g_index.slots == nullptr)
        return false;
    g_index.mask = slots - 1;
    return true;
}

// Indexes env; false when the table cannot be made.
bool index_build(t_env *env) {
    if (env == nullptr) {
        index_drop();
        return false;
    }
    size_t count = 0;
    t_env *tail = env;
    for (t_env *n = env; n != nullptr; n = n->next, count++)
        tail = n;
    if (!index_table_for(count))
        return false;
    for (t_env *n = env; n != nullptr; n = n->next)
        index_put(n);
    g_index.head = env;
    g_index.tail = tail;
    g_index.count = count;
    return true;
}

bool indexed(t_env *env) {
    return env != nullptr && (g_index.head == env || index_build(env));
}

// Whether key is the name of length len at name (not followed by more).
bool key_is(const char *key, const char *name, size_t len) {
    return vx_strncmp(key, name, len) == 0 && key[len] == '\0';
}

// The indexed node whose key is the name of length len at name, hashed to hash.
t_env *index_find(const char *name, size_t len, size_t hash) {
    for (size_t i = hash & g_index.mask; g_index.slots[i] != nullptr; i = (i + 1) & g_index.mask)
        if (key_is(g_index.slots[i]->key, name, len))
            return g_index.slots[i];
    return nullptr;
}

t_env *walk_find(t_env *env, const char *name, size_t len) {
    for (; env != nullptr; env = env->next)
        if (key_is(env->key, name, len))
            return env;
    return nullptr;
}

} // namespace

void env_index_forget(const t_env *head) {
    if (head != nullptr && g_index.head == head)
        index_drop();
}

char *env_get_val(t_env *env, const char *key) {
    t_env *const node = env_find_node_bykey(env, key);
    return node != nullptr ? node->value : nullptr;
}

t_env *env_find_node_bykey(t_env *env, const char *key) {
    return key != nullptr ? env_find_node_byname(env, key, strlen(key)) : nullptr;
}

t_env *env_find_node_byname(t_env *env, const char *name, size_t len) {
    if (indexed(env))
        return index_find(name, len, name_hash(name, len));
    return walk_find(env, name, len);
}

// A new node goes at the tail; with the index, neither the lookup nor the tail needs a walk.
t_env *env_set_entry(t_env **env, char *key, char *value) {
    if (key == nullptr || value == nullptr || env == nullptr)
        return env_set_failed(VX_EINVAL, key, value);
    if (key[0] == '\0')
        return env_set_failed(VX_EBADID, key, value);
    t_env *last = nullptr;
    if (indexed(*env)) {
        const size_t len = strlen(key);
        if (t_env *node = index_find(key, len, name_hash(key, len)); node != nullptr) {
            env_node_set_value(node, value);
            free(key);
            return *env;
        }
        last = g_index.tail;
    } else {
        for (t_env *node = *env; node != nullptr; node = node->next) {
            if (env_key_matches(node, key)) {
                env_node_set_value(node, value);
                free(key);
                return *env;
            }
            last = node;
        }
    }
    t_env *const node = static_cast<t_env *>(vx_calloc(1, sizeof(t_env)));
    if (node == nullptr)
        return env_set_failed(VX_EERRNO, key, value);
    node->key = key;
    node->value = value;
    env_changed();
    if (last == nullptr) {
        *env = node;
        return *env;
    }
    last->next = node;
    if (g_index.head == *env) {
        g_index.tail = node;
        g_index.count++;
        if (2 * g_index.count + 2 > g_index.mask + 1)
            (void)index_build(*env); // grown, or given up until the next lookup
        else
            index_put(node);
    }
    return *env;
}

void env_rm_entry(t_env **env, const char *key) {
    if (env == nullptr || *env == nullptr || key == nullptr)
        return;
    t_env **link = env;
    while (*link != nullptr && !env_key_matches(*link, key))
        link = &(*link)->next;
    t_env *const found = *link;
    if (found == nullptr)
        return;
    env_index_forget(*env); // made again at the next lookup
    env_changed();
    *link = found->next;
    env_destroy_node(found);
}

namespace {

// A copy of the len bytes at s, terminated; null without memory.
char *copy_of(const char *s, size_t len) {
    char *const copy = static_cast<char *>(malloc(len + 1));
    if (copy != nullptr) {
        memcpy(copy, s, len);
        copy[len] = '\0';
    }
    return copy;
}

void import_failed(bool *reported) {
    if (*reported)
        return;
    vx_errno(VX_EERRNO);
    vx_error_code("environment");
    *reported = true;
}

} // namespace

// Beside the index, which it makes at once for all the entries: each entry is read once, its name
// and value copied at their sizes, and a repeated name found through the index, so that n entries
// cost n steps. The list is the one env_set_entry would make of the variables in turn (a later
// entry of a name replaces the value of the first), each node owning its key and value as any node
// does. Only NAME=value is a variable: an entry without a name or without '=' is left out, not
// fatal, and so never reaches a program or env. Failures are reported once, the list made of the
// rest.
t_env *env_from_process(char **envp) {
    if (envp == nullptr || envp[0] == nullptr)
        return nullptr;
    size_t entries = 0;
    while (envp[entries] != nullptr)
        entries++;
    // Without memory for the table, repeated names are found by walks, as lookups are.
    const bool with_index = index_table_for(entries);
    t_env *head = nullptr;
    t_env *tail = nullptr;
    size_t count = 0;
    bool reported = false;
    for (char **entry = envp; *entry != nullptr; entry++) {
        const char *const name = *entry;
        const char *const end = strchr(name, '=');
        if (end == nullptr || end == name)
            continue;
        const size_t len = static_cast<size_t>(end - name);
        const size_t hash = name_hash(name, len);
        const char *const text = end + 1;
        char *const value = copy_of(text, strlen(text));
        if (value == nullptr) {
            import_failed(&reported);
            continue;
        }
        t_env *const found = with_index ? index_find(name, len, hash) : walk_find(head, name, len);
        if (found != nullptr) {
            env_node_set_value(found, value);
            continue;
        }
        char *const key = copy_of(name, len);
        t_env *const node = key != nullptr ? static_cast<t_env *>(malloc(sizeof(t_env))) : nullptr;
        if (node == nullptr) {
            free2(key, value);
            import_failed(&reported);
            continue;
        }
        *node = {key, value, nullptr};
        if (tail == nullptr)
            head = node;
        else
            tail->next = node;
        tail = node;
        count++;
        if (with_index)
            index_put_hashed(node, hash);
    }
    env_changed();
    if (!with_index || head == nullptr) {
        index_drop();
        return head;
    }
    g_index.head = head;
    g_index.tail = tail;
    g_index.count = count;
    return head;
}
