// Joins a new operand to a chain so that chains of `&&`, `||` and `|` lean to the left.
#include "cmd.h"
#include "cmd_parsing.h"

#include "libvx.h"
#include "vx_line_arena.h"
#include "vx_errno.h"

#include <cstdlib>

// The tree built so far becomes the left operand, which makes the chains left-associative.
t_cmd *connec_reorient_subtree(t_cmd **list, t_cmd **subtree, t_cmd **opt, t_connector connector) {
    *list = cmd_create(VX_CONNECTION);
    t_connec_cmd *connection = nullptr;
    if (*list != nullptr) {
        connection = vx_line_new<t_connec_cmd>();
        if (connection == nullptr) {
            vx_errno(VX_ENOMEM);
            vx_line_release(*list);
            *list = nullptr;
        }
    }
    if (*list == nullptr) {
        cmd_destroy(*subtree);
        cmd_destroy(*opt);
        *subtree = nullptr;
        *opt = nullptr;
        return nullptr;
    }
    connection->first = *subtree;
    connection->second = *opt;
    connection->connector = connector;
    (*list)->value.connection = connection;
    *subtree = *list;
    return *list;
}
