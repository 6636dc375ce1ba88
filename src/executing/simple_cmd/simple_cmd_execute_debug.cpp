// The tree dumps of a simple command around post-processing, when debugging is on.
#include "executing.h"
#include "treedrawing.h"
#include "vx_printf.h"

void simple_cmd_post_process_debug(t_simple_cmd *cmd, t_vandrilox *app) {
    if (!app->debug)
        return;
    vx_dprintf(2, "about to post-process\n");
    simple_cmd_root_debug(cmd);
}

void simple_cmd_execute_debug(t_simple_cmd *cmd, t_vandrilox *app) {
    if (!app->debug)
        return;
    vx_dprintf(2, "about to execute\n");
    simple_cmd_root_debug(cmd);
}
