// The vfork child of spawn_subprocess shares the shell's memory until execve: it must not
// allocate (the C library's allocator state would be the parent's) nor write shared state
// beyond its one exec_error. This program takes the place of malloc and its kin and counts
// the calls made by any process other than the test's own: the counter lives in the memory
// the child shares, so the parent reads what the child did.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

#include "capture.h"
#include "cmd.h"
#include "cmd_parsing.h"
#include "env.h"
#include "env_convert.h"
#include "exec_internal.h"
#include "libvx.h"
#include "vx_line_arena.h"

extern "C" {
extern char **environ;
void *__libc_malloc(size_t n);
void *__libc_calloc(size_t n, size_t size);
void *__libc_realloc(void *p, size_t n);
void __libc_free(void *p);
}

namespace {

pid_t g_parent = 0;     // 0: not watching
volatile int g_foreign; // calls made by another process while watching

} // namespace

// Under AddressSanitizer the allocator is the sanitizer's: these are not built there.
#if !defined(__SANITIZE_ADDRESS__)
namespace {
void note_call() {
    if (g_parent != 0 && static_cast<pid_t>(syscall(SYS_getpid)) != g_parent)
        g_foreign = g_foreign + 1;
}
} // namespace

extern "C" void *malloc(size_t n) {
    note_call();
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t size) {
    note_call();
    return __libc_calloc(n, size);
}
extern "C" void *realloc(void *p, size_t n) {
    note_call();
    return __libc_realloc(p, n);
}
extern "C" void free(void *p) {
    note_call();
    __libc_free(p);
}
constexpr bool k_counting = true;
#else
constexpr bool k_counting = false;
#endif

namespace {

class Spawn : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!k_counting)
            GTEST_SKIP() << "the sanitizer build keeps its own allocator: calls cannot be counted";
        app.env = env_from_process(environ);
        ASSERT_NE(app.env, nullptr);
    }
    void TearDown() override {
        g_parent = 0;
        cmd_destroy(tree);
        env_destroy(app.env);
        vx_line_reset();
    }
    // Runs the line's one simple command as an external program, counting the calls of
    // the child; returns what it wrote to standard error.
    std::string spawn(const char *line, const char *exe) {
        tree = vandrilox_parse(&app, line);
        EXPECT_NE(tree, nullptr);
        if (tree == nullptr)
            return "";
        t_std_fds fds;
        std_fds_init(&fds);
        return vxtest::capture_fd(2, [&] {
            g_foreign = 0;
            g_parent = static_cast<pid_t>(syscall(SYS_getpid));
            EXPECT_EQ(spawn_subprocess(vx_strdup(exe), tree->value.simple, &app, &fds),
                      PARENTPROCESS);
            g_parent = 0;
        });
    }
    t_vandrilox app = {};
    t_cmd *tree = nullptr;
};

TEST_F(Spawn, TheChildAllocatesNothingOnItsWayToTheProgram) {
    EXPECT_EQ(spawn("/bin/false", "/bin/false"), "");
    EXPECT_EQ(app.last_return_value, 1);
    EXPECT_EQ(g_foreign, 0) << "the vfork child called the allocator";
}

TEST_F(Spawn, AFailedExecveIsReportedByTheParentAndTheChildAllocatesNothing) {
    const std::string err = spawn("nothing_here", "/nonexistent/nothing_here");
    EXPECT_EQ(err, "vandrilox: nothing_here: No such file or directory\n");
    EXPECT_EQ(app.last_return_value, 127);
    EXPECT_EQ(g_foreign, 0) << "the vfork child called the allocator";
}

} // namespace
