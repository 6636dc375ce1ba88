// The integration case format: reading a .cases file, and the output-matching helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Reads the section format of the case files into Case objects and compares program output with
// expectations. parse_cases collects the lines below a header and passes the finished section to
// apply_section, which uses split_header to pick the field to fill. Faults in the format are not
// thrown: the first one is kept in the case's error field and parsing goes on, so a caller must
// look at that field before using the other values. On the output side, glob_match decides whether
// text fits, replace_all and drop_lines prepare it, and show makes it printable for failure
// messages.
extern char **environ;

#include "case_file.h"

namespace vxcases {

std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool starts_with(const std::string &s, const std::string &prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Splits a header such as "stdout (no newline)", "file in put (no newline)", "like: bash" or
// "timeout 5" into its key, the rest, and the no-newline flag.
void split_header(const std::string &header, std::string &key, std::string &rest, bool &no_nl) {
    // The key runs over letters and hyphens, then one colon is dropped: "file in put (no newline)"
    // gives key "file", rest "in put" and no_nl true, while "like: bash" gives "like" and "bash".
    size_t i = 0;
    while (i < header.size() &&
           (std::isalpha(static_cast<unsigned char>(header[i])) || header[i] == '-'))
        i++;
    key = header.substr(0, i);
    rest = header.substr(i);
    if (!rest.empty() && rest[0] == ':')
        rest = rest.substr(1);
    rest = trim(rest);
    no_nl = false;
    const std::string mark = "(no newline)";
    if (rest.size() >= mark.size() &&
        rest.compare(rest.size() - mark.size(), mark.size(), mark) == 0) {
        no_nl = true;
        rest = trim(rest.substr(0, rest.size() - mark.size()));
    }
}

std::string join_lines(const std::vector<std::string> &lines, bool no_nl) {
    std::string out;
    for (const auto &l : lines) {
        out += l;
        out += '\n';
    }
    // For lines a and b the result is "a\nb\n", or "a\nb" with no_nl. Without lines it is empty
    // either way, hence the check before pop_back.
    if (no_nl && !out.empty())
        out.pop_back();
    return out;
}

std::vector<std::string> nonblank_lines(const std::vector<std::string> &lines) {
    std::vector<std::string> out;
    for (const auto &l : lines)
        if (!trim(l).empty())
            out.push_back(trim(l));
    return out;
}

// Applies one finished section to the case.
void apply_section(Case &c, const std::string &header, int header_line,
                   const std::vector<std::string> &lines) {
    std::string key, rest;
    bool no_nl = false;
    split_header(header, key, rest, no_nl);
    auto fail = [&](const std::string &why) {
        // Only the first fault is kept, as later ones may follow from it; the branches below can
        // still store their value after a fault.
        if (c.error.empty())
            c.error = c.source + ":" + std::to_string(header_line) + ": " + why;
    };
    auto single_value = [&]() -> std::string {
        if (!rest.empty())
            return rest;
        auto vals = nonblank_lines(lines);
        return vals.empty() ? "" : vals[0];
    };
    if (key == "program") {
        c.program = single_value();
        if (c.program != "shell" && c.program != "driver" && c.program != "shell-failalloc" &&
            c.program != "driver-failalloc")
            fail("program must be shell, driver, shell-failalloc or driver-failalloc, not '" +
                 c.program + "'");
    } else if (key == "args") {
        // One argument per line, untrimmed, with blank lines kept as empty arguments. Assigning
        // even an empty list sets the optional, which tells it apart from a case without args.
        c.args = lines;
    } else if (key == "file") {
        // The name is later joined to the case directory, so an absolute one is refused, as is one
        // with two dots in a row anywhere, even "a..b".
        if (rest.empty() || rest[0] == '/' || rest.find("..") != std::string::npos)
            fail("file needs a relative name inside the case directory");
        c.files.push_back({rest, join_lines(lines, no_nl), no_nl});
    } else if (key == "env") {
        for (const auto &l : nonblank_lines(lines)) {
            if (l[0] != '-' && (l.find('=') == std::string::npos || l[0] == '='))
                fail("env line must be NAME=value or -NAME: '" + l + "'");
            c.env.push_back(l);
        }
    } else if (key == "setup") {
        c.setup = join_lines(lines, no_nl);
    } else if (key == "stdin-file") {
        c.stdin_file = trim(rest);
        if (c.stdin_file.empty())
            fail("stdin-file needs a file name");
    } else if (key == "stdin" || key == "stdin-pipe") {
        c.stdin_text = join_lines(lines, no_nl);
        c.stdin_pipe = key == "stdin-pipe";
    } else if (key == "stdout") {
        c.expected_stdout = join_lines(lines, no_nl);
    } else if (key == "stderr") {
        c.expected_stderr = join_lines(lines, no_nl);
    } else if (key == "status") {
        std::string v = single_value();
        char *end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        // strtol stops at the first byte it cannot use, so "12x" leaves end at the x and is
        // refused. Empty text needs its own test because end then points at the terminator, as it
        // does after a good number.
        if (v.empty() || *end != '\0' || n < 0 || n > 255)
            fail("status must be a number from 0 to 255, not '" + v + "'");
        c.expected_status = static_cast<int>(n);
    } else if (key == "like") {
        c.like = single_value();
        if (c.like != "bash" && c.like != "dash")
            fail("like must be bash or dash, not '" + c.like + "'");
    } else if (key == "needs") {
        // Names are taken from the header line only, split at whitespace, and add up over several
        // needs sections.
        std::istringstream names(rest);
        for (std::string name; names >> name;)
            c.needs.push_back(name);
        if (c.needs.empty())
            fail("needs names the programs a case cannot run without");
    } else if (key == "timeout") {
        std::string v = single_value();
        char *end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        if (v.empty() || *end != '\0' || n <= 0 || n > 3600)
            fail("timeout must be a number of seconds, not '" + v + "'");
        c.timeout_s = static_cast<int>(n);
    } else if (key == "tmp") {
        // Setting the optional is itself the request for a private /tmp, so a section without
        // lines still counts and expects an empty listing.
        c.expected_tmp = join_lines(lines, no_nl);
    } else if (key == "note") {
        // A one-line explanation for readers, nothing to run.
    } else {
        fail("unknown section '## " + header + "'");
    }
}

std::vector<Case> parse_cases(const std::string &path) {
    std::vector<Case> cases;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // An unreadable file yields one case that carries the error, so it surfaces as a failed
        // test and not as a silently shorter run.
        Case c;
        c.source = path;
        c.name = "unreadable";
        c.error = path + ": cannot be read";
        cases.push_back(c);
        return cases;
    }
    std::string line;
    int lineno = 0;
    bool have_case = false;
    std::string header;
    int header_line = 0;
    bool in_section = false;
    std::vector<std::string> lines;
    // Applies the pending section to the newest case, and must therefore run before a new case is
    // appended or the header is overwritten. Sections ahead of the first case are dropped here.
    auto finish_section = [&]() {
        if (have_case && in_section)
            apply_section(cases.back(), header, header_line, lines);
        in_section = false;
        lines.clear();
    };
    while (std::getline(in, line)) {
        lineno++;
        if (starts_with(line, "### ")) {
            finish_section();
            cases.emplace_back();
            have_case = true;
            Case *cur = &cases.back();
            cur->source = path;
            cur->line = lineno;
            if (!starts_with(line, "### case:")) {
                cur->name = "line_" + std::to_string(lineno);
                cur->error = path + ":" + std::to_string(lineno) + ": expected '### case: NAME'";
            } else {
                cur->name = trim(line.substr(9));
                if (cur->name.empty())
                    cur->error = path + ":" + std::to_string(lineno) + ": case without a name";
            }
        } else if (starts_with(line, "## ")) {
            finish_section();
            header = line.substr(3);
            header_line = lineno;
            in_section = true;
        } else if (in_section) {
            lines.push_back(line);
        } else if (have_case && !trim(line).empty() && cases.back().error.empty()) {
            cases.back().error =
                path + ":" + std::to_string(lineno) + ": text outside any section: '" + line + "'";
        }
        // Lines before the first case are comments for readers of the file.
    }
    // No header follows the last section, so the end of the file has to close it.
    finish_section();
    // Checked after the whole file is read, because a program section may come after the like
    // section of the same case.
    for (auto &c : cases)
        if (c.like.size() && c.program != "shell" && c.error.empty())
            c.error = c.source + ":" + std::to_string(c.line) + ": like applies to the shell only";
    return cases;
}

// ---------------------------------------------------------------------------------------------
// Matching expectations with {{*}} holes

// Anchored match of text against pattern, where {{*}} in the pattern matches any run of bytes.
// With only one kind of wildcard, taking the leftmost occurrence of each literal piece is
// correct, so the cost is that of a few substring searches.
bool glob_match(const std::string &pattern, const std::string &text) {
    const std::string hole = "{{*}}";
    std::vector<std::string> pieces;
    size_t pos = 0;
    for (;;) {
        size_t h = pattern.find(hole, pos);
        if (h == std::string::npos) {
            pieces.push_back(pattern.substr(pos));
            break;
        }
        pieces.push_back(pattern.substr(pos, h - pos));
        pos = h + hole.size();
    }
    if (pieces.size() == 1)
        return pattern == text;
    const std::string &first = pieces.front();
    const std::string &last = pieces.back();
    // Keeps the two anchored pieces from sharing bytes: "ab{{*}}ba" must not match "aba", which
    // has 3 bytes where 4 are needed.
    if (text.size() < first.size() + last.size())
        return false;
    if (text.compare(0, first.size(), first) != 0)
        return false;
    if (text.compare(text.size() - last.size(), last.size(), last) != 0)
        return false;
    size_t at = first.size();
    size_t limit = text.size() - last.size();
    // For "a{{*}}b{{*}}c" and "axbyc", at starts at 1 and limit is 4; b is found at 2 and ends at
    // 3, within the limit, so the match holds. Moving at past each find keeps the pieces in order
    // and apart.
    for (size_t i = 1; i + 1 < pieces.size(); i++) {
        const std::string &p = pieces[i];
        if (p.empty())
            continue;
        size_t f = text.find(p, at);
        if (f == std::string::npos || f + p.size() > limit)
            return false;
        at = f + p.size();
    }
    return true;
}

std::string replace_all(std::string s, const std::string &from, const std::string &to) {
    // An empty search text would be found at the same position forever, so the loop below would
    // not end.
    if (from.empty())
        return s;
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t f = s.find(from, pos);
        if (f == std::string::npos)
            break;
        out.append(s, pos, f - pos);
        out += to;
        // The search goes on behind the replaced part of s, so inserted text is not searched
        // again, even if it contains from.
        pos = f + from.size();
    }
    out.append(s, pos, std::string::npos);
    return out;
}

// Removes every whole line equal to `line`.
std::string drop_lines(const std::string &text, const std::string &line) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        // len leaves the newline out for the comparison and end takes it in for the copy, so a
        // dropped line goes with its newline. Dropping "a" from "a\nb\na" leaves "b\n"; a last
        // line without a newline is compared too.
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl + 1;
        size_t len = (nl == std::string::npos ? text.size() : nl) - pos;
        if (len != line.size() || text.compare(pos, len, line) != 0)
            out.append(text, pos, end - pos);
        pos = end;
    }
    return out;
}

// Shows bytes readably: control characters and bytes above 126 escaped, each newline shown as
// "\n" and then broken, long texts cut.
std::string show(const std::string &s) {
    std::string out;
    size_t n = std::min(s.size(), shown_bytes_max);
    for (size_t i = 0; i < n; i++) {
        unsigned char ch = static_cast<unsigned char>(s[i]);
        if (ch == '\n') {
            out += "\\n\n";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (ch == '\\') {
            // Doubling the backslash keeps a literal backslash followed by n apart from a shown
            // newline.
            out += "\\\\";
        } else if (ch < 32 || ch > 126) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", ch);
            out += b;
        } else {
            out += static_cast<char>(ch);
        }
    }
    if (s.size() > n)
        out += "... (" + std::to_string(s.size() - n) + " more bytes)";
    if (s.empty())
        out = "(empty)";
    return out;
}

} // namespace vxcases
