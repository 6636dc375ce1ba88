// What the parse driver leaves behind: under it standard input is /dev/null, so every
// here-document warns at once and leaves its empty body file in /tmp.
#include <gtest/gtest.h>

#include "capture.h"
#include "cmd.h"
#include "cmd_parsing.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace
