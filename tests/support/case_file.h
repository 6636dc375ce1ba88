// The integration case format: reading a .cases file into cases, and the text helpers that
// compare a program's output with a case's expectations.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace vxcases {

constexpr int default_timeout_s = 60;
constexpr const char *base_path = "/usr/local/bin:/usr/bin:/bin";
constexpr size_t shown_bytes_max = 4000;

struct CaseFile {
    std::string name;
    std::string content;
    bool no_newline = false;
};

struct Case {
    std::string source; // path of the .cases file
    int line = 0;       // line of the "### case:" header
    std::string name;
    std::string program = "shell";
    std::optional<std::vector<std::string>> args;
    std::vector<CaseFile> files;
    std::vector<std::string> env; // "NAME=value" or "-NAME", in order
    std::optional<std::string> setup;
    std::string stdin_text;
    bool stdin_pipe = false;
    std::string stdin_file; // `## stdin-file NAME`: the case directory's NAME, after setup
    std::string expected_stdout;
    std::string expected_stderr;
    int expected_status = 0;
    std::string like; // "", "bash" or "dash"
    // `## needs PROGRAM...`: the case is skipped, saying so, when one is not installed.
    std::vector<std::string> needs;
    int timeout_s = default_timeout_s;
    // `## tmp`: the program runs with a private, empty /tmp, whose listing afterwards must
    // match this; the private /tmp is discarded with everything the program left in it.
    std::optional<std::string> expected_tmp;
    std::string error; // a fault in the case text, reported as a failure
};

std::string trim(const std::string &s);
bool starts_with(const std::string &s, const std::string &prefix);
// "## key rest (no newline)": the key, the rest, and whether "(no newline)" was given.
void split_header(const std::string &header, std::string &key, std::string &rest, bool &no_nl);
std::string join_lines(const std::vector<std::string> &lines, bool no_nl);
std::vector<std::string> nonblank_lines(const std::vector<std::string> &lines);
std::vector<Case> parse_cases(const std::string &path);
// `{{*}}` in pattern matches any run of characters.
bool glob_match(const std::string &pattern, const std::string &text);
std::string replace_all(std::string s, const std::string &from, const std::string &to);
// text without the lines equal to line.
std::string drop_lines(const std::string &text, const std::string &line);
// A printable rendering of s for failure messages, cut at shown_bytes_max.
std::string show(const std::string &s);

} // namespace vxcases
