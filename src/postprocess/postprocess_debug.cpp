// The tree dump of a simple command before each pass, when debugging is on.
#include "postprocess.h"
#include "treedrawing.h"
#include "vx_printf.h"

void simple_cmd_post_process_debug(t_simple_cmd *cmd, t_vandrilox *app) {
    if (!app->debug)
        return;
    vx_dprintf(2, "about to post-process\n");
    simple_cmd_root_debug(cmd);
}
