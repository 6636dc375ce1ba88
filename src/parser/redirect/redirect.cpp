// The redirection list: append at a tail, pop, release.
#include "redirect.h"

#include <cstdlib>

#include "vx_line_arena.h"

// The walk to the end is unbounded: a list of any length gets the new records at its end.
t_redirect *t_redirect_add_back(t_redirect **list, t_redirect *to_add) {
    if (*list == nullptr) {
        *list = to_add;
        return *list;
    }
    t_redirect *last = *list;
    while (last->next != nullptr)
        last = last->next;
    last->next = to_add;
    return *list;
}

void redirect_append(t_redirect **list, t_redirect **tail, t_redirect *to_add) {
    if (to_add == nullptr)
        return;
    if (*list == nullptr)
        *list = to_add;
    else {
        if (*tail == nullptr) // a caller that did not track the tail yet
            for (*tail = *list; (*tail)->next != nullptr; *tail = (*tail)->next)
                ;
        (*tail)->next = to_add;
    }
    *tail = to_add;
    while ((*tail)->next != nullptr)
        *tail = (*tail)->next;
}

t_redirect *redirect_pop(t_redirect **list) {
    t_redirect *first = *list;
    if (first == nullptr)
        return nullptr;
    *list = first->next;
    first->next = nullptr;
    return first;
}

bool is_redir(t_worddesc *word) {
    return word != nullptr && word->token_type >= OUT_TRUNC_REDIR_TOKEN &&
           word->token_type <= HERE_DOC_REDIR_TOKEN;
}

void redirect_destroy(t_redirect *redirect) {
    while (redirect != nullptr) {
        t_redirect *next = redirect->next;
        vx_line_release_text(redirect->here_doc_eof);
        worddesc_destroy(redirect->redirectee.filename);
        vx_line_release_text(redirect->unexpanded_filename);
        vx_line_release(redirect);
        redirect = next;
    }
}
