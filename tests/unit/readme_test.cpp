// README.md against the shell: the table for users of other shells holds every construct of
// the shell's own table with its hint, word for word; the first session, run by the shell,
// prints what the README shows; and the runner filters it gives name suites that exist.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "lineview.h"
#include "process_runner.h"

namespace {

std::string readme() {
    std::ifstream in(VX_README);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A table cell's text: `|` escaped, as a Markdown table needs it.
std::string cell(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '|')
            out += '\\';
        out += c;
    }
    return out;
}

// The row the README gives a construct: its name as code (a name holding a backquote in a
// double one), then its hint.
std::string row(const lv_construct_text &info) {
    const std::string name = info.name;
    const std::string code =
        name.find('`') != std::string::npos ? "`` " + name + " ``" : "`" + name + "`";
    return "| " + cell(code) + " | " + cell(info.hint) + " |";
}

TEST(Readme, TableForOtherShellsHoldsEveryConstructAndItsHint) {
    const std::vector<std::string> lines = lines_of(readme());
    ASSERT_FALSE(lines.empty()) << VX_README;
    std::string missing;
    for (size_t i = 0; i < static_cast<size_t>(lv_construct::none); ++i) {
        const std::string want = row(lv_construct_info(static_cast<lv_construct>(i)));
        bool found = false;
        for (const std::string &line : lines)
            found = found || line == want;
        if (!found)
            missing += want + "\n";
    }
    EXPECT_EQ(missing, "") << "README.md lacks these rows of \"Coming from another shell\"";
}

TEST(Readme, FirstSessionPrintsWhatItShows) {
    const std::vector<std::string> lines = lines_of(readme());
    size_t i = 0;
    while (i < lines.size() && lines[i] != "```console")
        ++i;
    ASSERT_LT(i, lines.size()) << "no ```console block in README.md";
    std::string input, shown;
    for (++i; i < lines.size() && lines[i] != "```"; ++i) {
        const std::string &line = lines[i];
        if (line.rfind("$ ", 0) == 0 || line.rfind("> ", 0) == 0)
            input += line.substr(2) + "\n";
        else
            shown += line + "\n";
    }
    ASSERT_NE(input, "");
    vxcases::TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    vxcases::RunRequest req;
    // Standard error goes with standard output, as on the terminal the session shows.
    req.argv = {"/bin/sh", "-c", "exec \"$0\" 2>&1", VX_SHELL_BIN};
    req.env = vxcases::controlled_env("/home/me", {});
    req.dir = dir.path;
    req.stdin_text = input;
    const vxcases::RunResult got = vxcases::run_program(req);
    ASSERT_TRUE(got.started) << got.failure;
    EXPECT_EQ(got.out, shown);
    EXPECT_EQ(got.err, "");
}

TEST(Readme, RunnerFiltersNameExistingSuites) {
    const std::string text = readme();
    const std::string key = "--gtest_filter='";
    size_t seen = 0;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const size_t start = at + key.size();
        const std::string filter = text.substr(start, text.find('\'', start) - start);
        const std::string suite = filter.substr(0, filter.find('.'));
        struct stat st;
        EXPECT_EQ(stat((std::string(VX_CASES_DIR) + "/" + suite + ".cases").c_str(), &st), 0)
            << "the filter " << filter << " names no case file";
        EXPECT_NE(filter.find('.'), std::string::npos) << filter << " names no suite";
        ++seen;
    }
    EXPECT_GT(seen, 0u) << "README.md gives no filter for the runner";
}

} // namespace
