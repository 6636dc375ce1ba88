#include "fixtures.h"

#include <fstream>
#include <iterator>
#include <sys/syscall.h>

#include "libvx.h"
#include "redirect.h"

namespace vxtest {

std::vector<std::string> word_texts(const t_wordlist *list) {
    std::vector<std::string> out;
    for (; list != nullptr; list = list->next)
        out.emplace_back(list->word->word);
    return out;
}

t_redirect *make_redirect(t_redir_type type, t_worddesc *target, const char *as_written) {
    auto *r = static_cast<t_redirect *>(vx_calloc(1, sizeof(t_redirect)));
    r->type = type;
    r->source = (type == VX_INPUT_REDIR || type == VX_HEREDOC) ? 0 : 1;
    r->redirectee.filename = target;
    r->unexpanded_filename = as_written != nullptr ? vx_strdup(as_written) : nullptr;
    return r;
}

void add_redirect(t_simple_cmd *cmd, t_redirect *r) {
    t_redirect *tail = nullptr;
    redirect_append(&cmd->redirections, &tail, r);
}

char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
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
