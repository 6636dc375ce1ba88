// What the parse driver leaves behind: under it standard input is /dev/null, so every
// here-document warns at once and leaves its empty body file in /tmp.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "capture.h"
#include "cmd.h"
#include "cmd_parsing.h"
#include "here_doc.h"
#include "vx_line_arena.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <set>
#include <string>
#include <vector>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// The blocks malloc hands out while a window is open, and still not freed: what a parse
// leaves held by malloc. Not under AddressSanitizer, which owns malloc.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" void *__libc_malloc(size_t size);
extern "C" void *__libc_calloc(size_t n, size_t size);
extern "C" void *__libc_realloc(void *p, size_t size);
extern "C" void __libc_free(void *p);
namespace {
constexpr size_t k_watched_max = 1 << 14;
void *g_watched[k_watched_max];
size_t g_watched_count = 0;
bool g_watching = false;
bool g_watch_overflow = false;
void watch(void *p) {
    if (!g_watching || p == nullptr)
        return;
    if (g_watched_count == k_watched_max)
        g_watch_overflow = true;
    else
        g_watched[g_watched_count++] = p;
}
void unwatch(void *p) {
    for (size_t i = 0; p != nullptr && i < g_watched_count; ++i)
        if (g_watched[i] == p) {
            g_watched[i] = g_watched[--g_watched_count];
            return;
        }
}
} // namespace
extern "C" void *malloc(size_t size) {
    void *p = __libc_malloc(size);
    watch(p);
    return p;
}
extern "C" void *calloc(size_t n, size_t size) {
    void *p = __libc_calloc(n, size);
    watch(p);
    return p;
}
extern "C" void *realloc(void *old, size_t size) {
    void *p = __libc_realloc(old, size);
    if (p != nullptr || size == 0)
        unwatch(old);
    watch(p);
    return p;
}
extern "C" void free(void *p) {
    unwatch(p);
    __libc_free(p);
}
constexpr bool k_can_watch_malloc = true;
#else
namespace {
size_t g_watched_count = 0;
bool g_watching = false;
bool g_watch_overflow = false;
} // namespace
constexpr bool k_can_watch_malloc = false;
#endif

namespace {

const std::string k_prefix = "vandrilox_here_doc_";

std::set<std::string> here_doc_files() {
    std::set<std::string> names;
    DIR *dir = opendir("/tmp");
    if (dir == nullptr)
        return names;
    while (struct dirent *e = readdir(dir))
        if (std::string(e->d_name).compare(0, k_prefix.size(), k_prefix) == 0)
            names.insert(std::string("/tmp/") + e->d_name);
    closedir(dir);
    return names;
}

TEST(DriverHereDocument, LeavesOneEmptyFileInTmp) {
    const int devnull = open("/dev/null", O_RDONLY);
    ASSERT_GE(devnull, 0);
    const int saved = dup(0);
    dup2(devnull, 0);
    close(devnull);
    const std::set<std::string> before = here_doc_files();
    t_vandrilox app = {};
    const vxtest::reader_attached attached(&app.line);
    t_cmd *tree = nullptr;
    const std::string err =
        vxtest::capture_fd(2, [&] { tree = vandrilox_parse(&app, "cat << EOF"); });
    std::set<std::string> after = here_doc_files();
    dup2(saved, 0);
    close(saved);

    EXPECT_EQ(err, "vandrilox: warning: here-document delimited by end-of-file (wanted `EOF')\n");
    ASSERT_NE(tree, nullptr);
    const char *path = tree->value.simple->redirections->redirectee.filename->word;
    std::set<std::string> fresh;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::inserter(fresh, fresh.begin()));
    // Other tests running beside this one make short-lived files of the same kind: wait for
    // theirs to go before counting.
    for (int tries = 0; fresh.size() > 1 && tries < 50; ++tries) {
        usleep(100 * 1000);
        const std::set<std::string> now = here_doc_files();
        std::erase_if(fresh, [&](const std::string &f) { return now.count(f) == 0; });
    }
    EXPECT_EQ(fresh, std::set<std::string>{path}) << "exactly one new file, the target's";
    const std::string name = path;
    ASSERT_EQ(name.size(), 35u);
    EXPECT_TRUE(std::all_of(name.begin() + 24, name.end(), [](char c) {
        return isalnum(static_cast<unsigned char>(c));
    })) << name;
    struct stat st;
    ASSERT_EQ(stat(path, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Destroying the tree does not remove the file: the driver leaves it where it is.
    const std::string kept = path;
    cmd_destroy(tree);
    EXPECT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(unlink(kept.c_str()), 0);
}

TEST(DriverHereDocument, IsReadEvenWhenTheLineFailsLater) {
    const std::set<std::string> before = here_doc_files();
    t_vandrilox app = {};
    const vxtest::reader_attached attached(&app.line);
    std::string err;
    // A body unlike any other test's tells this test's file from theirs.
    const std::string body = "driver_test body " + std::to_string(getpid()) + "\n";
    vxtest::with_input(body, [&] {
        err = vxtest::capture_fd(
            2, [&] { EXPECT_EQ(vandrilox_parse(&app, "cat << 'E F' | (wc"), nullptr); });
    });
    EXPECT_EQ(err, "vandrilox: warning: here-document delimited by end-of-file (wanted `E F')\n"
                   "vandrilox: syntax error near unexpected token `newline'\n");
    EXPECT_EQ(app.last_return_value, 2);
    // The failed line's body file stays; this test removes it.
    const std::set<std::string> after = here_doc_files();
    int removed = 0;
    for (const std::string &f : after) {
        std::ifstream in(f, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (before.count(f) == 0 && content == body && unlink(f.c_str()) == 0)
            ++removed;
    }
    EXPECT_EQ(removed, 1);
}

// The driver ends without releasing its tree (the arena goes with the process): the tree
// must then hold no malloc memory, whatever the number of here-documents. Measured after a
// first parse into the same line record, so that what is made once and kept (buffers, the
// room of the record's list) is there before counting.
TEST(DriverHereDocument, TheTreeHoldsNoMallocMemoryPerDocument) {
    if (!k_can_watch_malloc)
        GTEST_SKIP() << "AddressSanitizer owns malloc: the blocks cannot be watched";
    const int devnull = open("/dev/null", O_RDONLY);
    ASSERT_GE(devnull, 0);
    const int saved = dup(0);
    dup2(devnull, 0);
    close(devnull);
    std::vector<std::string> made;
    t_vandrilox app = {};
    const vxtest::reader_attached attached(&app.line);
    // The malloc blocks still held after parsing a line of `documents` here-documents.
    auto held = [&made, &app](int documents) {
        std::string line = "cat";
        for (int i = 0; i < documents; ++i)
            line += " << E" + std::to_string(i) + (i % 2 == 0 ? "" : "'q'");
        t_cmd *tree = nullptr;
        const int err = dup(2);
        const int null_out = open("/dev/null", O_WRONLY);
        dup2(null_out, 2); // the warnings of documents cut short by the end of input
        close(null_out);
        g_watched_count = 0;
        g_watching = true;
        tree = vandrilox_parse(&app, line.c_str());
        here_doc_files_release(t_here_doc_files_end::keep);
        g_watching = false;
        const size_t in_use = g_watched_count;
        dup2(err, 2);
        close(err);
        for (t_redirect *r = tree != nullptr ? tree->value.simple->redirections : nullptr;
             r != nullptr; r = r->next)
            made.push_back(r->redirectee.filename->word);
        cmd_destroy(tree);
        vx_line_reset();
        return in_use;
    };
    (void)held(1);
    (void)held(40);
    const size_t one = held(1);
    const size_t forty = held(40);
    dup2(saved, 0);
    close(saved);
    for (const std::string &path : made)
        unlink(path.c_str());
    EXPECT_EQ(made.size(), 82u);
    EXPECT_FALSE(g_watch_overflow);
    EXPECT_EQ(one, 0u) << "malloc blocks held by a tree of 1 document";
    EXPECT_EQ(forty, 0u) << "malloc blocks held by a tree of 40 documents";
}

} // namespace
