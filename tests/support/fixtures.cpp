/*
 * Builds the shell's word and redirection structures from short test notation, and reads the state
 * of a child from /proc. Words flow from make_list through make_word to marks_from, which turns
 * letters into marker characters; notation_of and word_texts go the other way, so results can be
 * compared as plain strings. blocked_in_read builds on process_state and adds the system call
 * number. No state is kept between calls.
 */
#include "fixtures.h"

#include <fstream>
#include <iterator>
#include <sys/syscall.h>

#include <gtest/gtest.h>

#include "libvx.h"
#include "redirect.h"

namespace vxtest {

std::string marks_from(const std::string &notation, size_t len) {
    if (notation.empty())
        return std::string(len, ' ');
    std::string out = notation;
    for (char &c : out)
        c = c == 'U' ? ' ' : c == 'S' ? '\'' : c == 'D' ? '"' : c;
    return out;
}

std::string notation_of(const char *marker) {
    std::string n = marker != nullptr ? marker : "";
    for (char &c : n)
        c = c == ' ' ? 'U' : c == '\'' ? 'S' : c == '"' ? 'D' : c;
    return n;
}

t_worddesc *make_word(const Word &w) {
    // The marker runs parallel to the text, one mark per character: text "ab" with an empty marker
    // gets two spaces. A length mismatch fails the test but does not stop it.
    const std::string m = marks_from(w.marker, w.text.size());
    EXPECT_EQ(m.size(), w.text.size()) << w.text;
    return worddesc_create(vx_strdup(w.text.c_str()), w.flags, vx_strdup(m.c_str()), WORD_TOKEN);
}

t_wordlist *make_list(const std::vector<Word> &words) {
    t_wordlist *list = nullptr;
    t_wordlist *tail = nullptr;
    for (const Word &w : words)
        EXPECT_TRUE(wordlist_append(&list, &tail, make_word(w)));
    return list;
}

std::vector<std::string> word_texts(const t_wordlist *list) {
    std::vector<std::string> out;
    for (; list != nullptr; list = list->next)
        out.emplace_back(std::string(list->word->word));
    return out;
}

t_redirect *make_redirect(t_redir_type type, t_worddesc *target, const char *as_written) {
    auto *r = static_cast<t_redirect *>(vx_calloc(1, sizeof(t_redirect)));
    r->type = type;
    // Input and here-document redirections default to descriptor 0, the other types to 1.
    r->source = (type == VX_INPUT_REDIR || type == VX_HEREDOC) ? 0 : 1;
    r->redirectee.filename = target;
    r->unexpanded_filename = as_written != nullptr ? vx_strdup(as_written) : nullptr;
    return r;
}

void add_redirect(t_simple_cmd *cmd, t_redirect *r) {
    t_redirect *head = cmd->redirections;
    t_redirect *tail = nullptr;
    redirect_append(&head, &tail, r);
    cmd->redirections = head;
}

char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name sits in parentheses and may itself contain ')', so the search runs from the
    // end: in "7 (a) b) S 1" the state is two past the last one.
    const size_t paren = all.rfind(')');
    if (paren == std::string::npos || paren + 2 >= all.size())
        return 0;
    return all[paren + 2];
}

bool blocked_in_read(pid_t pid) {
    if (process_state(pid) != 'S')
        return false;
    std::ifstream sc("/proc/" + std::to_string(pid) + "/syscall");
    long nr = -1;
    if (!(sc >> nr))
        return true;
    return nr == SYS_read;
}

} // namespace vxtest
