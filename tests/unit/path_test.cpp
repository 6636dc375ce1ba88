// Command path resolution: PATH splitting, joining, and the executable-first walk.
#include <gtest/gtest.h>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "env_manip.h"
#include "libvx.h"
#include "subst.h"
#include "vx_errno.h"

namespace {

// Copies the null-terminated array into a vector so that a test can compare the whole list at
// once. The array belongs to the caller and goes back through path_split_destroy once its strings
// are copied. A null array is recorded as a failure here, before the loop would read through it.
std::vector<std::string> split(const char *s, char sep) {
    char **parts = path_split(s, sep);
    std::vector<std::string> out;
    if (parts == nullptr) {
        ADD_FAILURE() << "path_split gave null";
        return out;
    }
    for (char **p = parts; *p; p++)
        out.emplace_back(*p);
    path_split_destroy(parts);
    return out;
}

TEST(PathSplit, Components) {
    struct Case {
        const char *input;
        std::vector<std::string> expected;
    };
    // Each separator ends one component and starts another, so ":" gives two empty strings and
    // "a:" ends with one. The empty input is the exception: it gives no component at all, not a
    // single empty one.
    const Case cases[] = {
        {"a:b", {"a", "b"}},          {"a:", {"a", ""}},          {":", {"", ""}}, {"", {}},
        {"/a::/b", {"/a", "", "/b"}}, {"/usr/bin", {"/usr/bin"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(split(c.input, ':'), c.expected) << "input [" << c.input << "]";
    // A null input has to give an empty array, not a null one, since split reports a null array as
    // a failure.
    EXPECT_EQ(split(nullptr, ':'), std::vector<std::string>{});
}

TEST(PathSplit, DestroyAcceptsNull) {
    path_split_destroy(nullptr);
}

// The slash goes in without a look at how the directory ends, so "/usr/bin/" gives "/usr/bin//ls".
// An empty directory gives "/x", which is a path from the root and not from the current directory.
TEST(AllocPath, InsertsExactlyOneSlash) {
    const char *cases[][3] = {
        {"/usr/bin", "ls", "/usr/bin/ls"},
        {"/usr/bin/", "ls", "/usr/bin//ls"},
        {".", "x", "./x"},
        {"", "x", "/x"},
    };
    for (auto &c : cases) {
        char *path = alloc_path(c[0], c[1]);
        ASSERT_NE(path, nullptr);
        EXPECT_STREQ(path, c[2]);
        free(path);
    }
}

// A scratch directory with a few files, and a record whose environment holds PATH.
class Lookup : public ::testing::Test {
  protected:
    // The old directory is saved before chdir moves into the scratch one; from then on a result
    // such as "./x" refers to files made by the test. mkdtemp writes the final name into its
    // argument, hence the local array instead of a literal.
    void SetUp() override {
        char tmpl[] = "/tmp/vx_path_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        char *cwd = getcwd(nullptr, 0);
        ASSERT_NE(cwd, nullptr);
        old_cwd = cwd;
        free(cwd);
        ASSERT_EQ(chdir(root.c_str()), 0);
    }
    void TearDown() override {
        env_destroy(app.env);
        // The process leaves the scratch directory before it is removed, and later tests start
        // from the directory they expect.
        ASSERT_EQ(chdir(old_cwd.c_str()), 0);
        std::string cmd = "rm -rf '" + root + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    void make_dir(const std::string &rel) { ASSERT_EQ(mkdir((root + "/" + rel).c_str(), 0755), 0); }
    void make_file(const std::string &rel, mode_t mode) {
        int fd = open((root + "/" + rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
        ASSERT_GE(fd, 0);
        close(fd);
        // The mode given to open is cut by the umask: with 027, 0755 would become 0750. chmod sets
        // the exact bits that the lookups depend on.
        ASSERT_EQ(chmod((root + "/" + rel).c_str(), mode), 0);
    }
    void set_path(const std::string &value) {
        // Key and value are heap copies handed over to the environment, which TearDown releases as
        // a whole. A second call in the same test replaces the earlier PATH.
        ASSERT_NE(env_set_entry(&app.env, vx_strdup("PATH"), vx_strdup(value.c_str())), nullptr);
    }
    // The lookup result as a string ("<null>" for none) with the error code it left.
    std::string lookup(const char *name, t_errno *code = nullptr) {
        // Clearing the code first means that what is read after the call comes from this lookup
        // and not from an earlier one.
        vx_errno(VX_ESUCCESS);
        char *found = get_cmdpath(name, &app);
        if (code != nullptr)
            *code = vx_errno_get();
        std::string out = found ? found : "<null>";
        free(found);
        return out;
    }
    std::string root;
    std::string old_cwd;
    // Zeroed for each test, so the environment starts out null and PATH is unset until set_path is
    // called.
    t_vandrilox app = {};
};

// Neither "./prog" nor "sub/prog" exists in the scratch directory, yet both come back as written:
// a slash in the name bypasses PATH and the existence check.
TEST_F(Lookup, NameWithSlashIsReturnedUnchecked) {
    set_path("/nonexistent");
    EXPECT_EQ(lookup("/bin/ls"), "/bin/ls");
    EXPECT_EQ(lookup("./prog"), "./prog");
    EXPECT_EQ(lookup("sub/prog"), "sub/prog");
}

TEST_F(Lookup, ExecutableWinsOverEarlierNonExecutable) {
    make_dir("a");
    make_dir("b");
    make_file("a/x", 0644);
    make_file("b/x", 0755);
    // a/x is met first but has no execute bit, so the walk must go on to b/x instead of stopping
    // at the first file.
    set_path(root + "/a:" + root + "/b");
    EXPECT_EQ(lookup("x"), root + "/b/x");
}

TEST_F(Lookup, FirstNonExecutableIsTheFallback) {
    make_dir("a");
    make_dir("b");
    make_file("a/x", 0644);
    set_path(root + "/a:" + root + "/b");
    t_errno code;
    EXPECT_EQ(lookup("x", &code), root + "/a/x");
    EXPECT_EQ(code, VX_ESUCCESS);
    // A second file without execute permission must not displace the first one, so a/x stays the
    // answer.
    make_file("b/x", 0600);
    EXPECT_EQ(lookup("x"), root + "/a/x");
}

TEST_F(Lookup, DirectoriesAreSkipped) {
    make_dir("a");
    make_dir("b");
    // A directory made with 0755 has its execute bits set, so a check of the permission alone
    // would take a/x for a command.
    make_dir("a/x");
    make_file("b/x", 0755);
    set_path(root + "/a:" + root + "/b");
    EXPECT_EQ(lookup("x"), root + "/b/x");
}

TEST_F(Lookup, EmptyComponentIsTheCurrentDirectory) {
    make_dir("bin");
    make_file("x", 0755);
    make_file("bin/x", 0755);
    // The position of the empty component decides. At the end it is tried after bin, so bin/x
    // wins; at the start, or between two colons ahead of bin, it is tried first and gives "./x".
    set_path(root + "/bin:");
    EXPECT_EQ(lookup("x"), root + "/bin/x");
    set_path(":" + root + "/bin");
    EXPECT_EQ(lookup("x"), "./x");
    set_path("/nonexistent::" + root + "/bin");
    EXPECT_EQ(lookup("x"), "./x");
}

TEST_F(Lookup, NotFoundLeavesNoCode) {
    // With a PATH that has components, a failed search leaves the success code; the codes for a
    // failed stat or a directory show up when PATH is unset or empty, as tested below.
    set_path(root);
    t_errno code;
    EXPECT_EQ(lookup("nosuchcmd", &code), "<null>");
    EXPECT_EQ(code, VX_ESUCCESS);
    // Every candidate of the empty name is a directory.
    EXPECT_EQ(lookup("", &code), "<null>");
    EXPECT_EQ(code, VX_ESUCCESS);
}

TEST_F(Lookup, PathUnsetOrEmptyTriesOnlyTheCurrentDirectory) {
    make_dir("d");
    make_file("plain", 0644);
    // The first pass runs with PATH unset, the second with PATH set to the empty string, and both
    // must agree. Here the reason for a miss is kept in the code, and a file without execute
    // permission is still returned, as "./plain".
    for (int empty = 0; empty < 2; empty++) {
        if (empty)
            set_path("");
        t_errno code;
        EXPECT_EQ(lookup("missing", &code), "<null>");
        EXPECT_EQ(code, VX_STATFAIL);
        EXPECT_EQ(lookup("d", &code), "<null>");
        EXPECT_EQ(code, VX_ISDIR);
        EXPECT_EQ(lookup("plain", &code), "./plain");
        EXPECT_EQ(code, VX_ESUCCESS);
    }
}

// An unset and an empty PATH both give an array that holds just its terminator, so paths[0] can be
// read in either case. The caller releases the array each time.
TEST(PathsArray, EmptyArrayWithoutPath) {
    t_env *env = nullptr;
    char **paths = get_paths_array(env);
    ASSERT_NE(paths, nullptr);
    EXPECT_EQ(paths[0], nullptr);
    path_split_destroy(paths);
    ASSERT_NE(env_set_entry(&env, vx_strdup("PATH"), vx_strdup("")), nullptr);
    paths = get_paths_array(env);
    ASSERT_NE(paths, nullptr);
    EXPECT_EQ(paths[0], nullptr);
    path_split_destroy(paths);
    ASSERT_NE(env_set_entry(&env, vx_strdup("PATH"), vx_strdup("/a:/b")), nullptr);
    paths = get_paths_array(env);
    ASSERT_NE(paths, nullptr);
    EXPECT_STREQ(paths[0], "/a");
    EXPECT_STREQ(paths[1], "/b");
    EXPECT_EQ(paths[2], nullptr);
    path_split_destroy(paths);
    env_destroy(env);
}

// The remembered lookups: found again under the same PATH, each name forgotten alone (the
// names probed after it in the table stay found), all of them gone with another PATH.
TEST(PathCache, RemembersPerPathValueAndForgetsOneName) {
    const char *path = "/usr/bin:/bin";
    std::vector<std::string> names;
    for (int i = 0; i < 60; i++) {
        names.push_back("prog" + std::to_string(i));
        // The joined path is a temporary, and the name strings move when the vector grows, so the
        // table has to hold its own copies for the later finds to match.
        path_cache_note(path, names.back().c_str(), ("/bin/" + names.back()).c_str());
    }
    // Forgets 20 of the 60 names (0, 3, up to 57); the other 40 must still be found, wherever they
    // stood in the table.
    for (int i = 0; i < 60; i += 3)
        EXPECT_TRUE(path_cache_forget(names[i].c_str()));
    // The result tells whether the name was held, so forgetting it twice gives false.
    EXPECT_FALSE(path_cache_forget(names[0].c_str()));
    for (int i = 0; i < 60; i++) {
        const char *found = path_cache_find(path, names[i].c_str());
        if (i % 3 == 0)
            EXPECT_EQ(found, nullptr) << names[i];
        else
            EXPECT_STREQ(found, ("/bin/" + names[i]).c_str());
    }
    // The order of these two finds matters. names[1] was still found in the loop above; asking
    // with "/bin" empties the table, so even the first PATH value misses afterwards.
    EXPECT_EQ(path_cache_find("/bin", names[1].c_str()), nullptr);
    EXPECT_EQ(path_cache_find(path, names[1].c_str()), nullptr);
    // A PATH is usable when each component starts with a slash. An empty or relative component
    // depends on the current directory, so a remembered result could be wrong after a chdir.
    EXPECT_TRUE(path_cache_usable("/a:/b"));
    EXPECT_FALSE(path_cache_usable("/a::/b"));
    EXPECT_FALSE(path_cache_usable("/a:b"));
    EXPECT_FALSE(path_cache_usable(":/a"));
    EXPECT_FALSE(path_cache_usable("/a:"));
    EXPECT_FALSE(path_cache_usable(""));
    EXPECT_FALSE(path_cache_usable(nullptr));
}

} // namespace
