// The tree dump of a simple command about to run, when debugging is on (the dump before each
// pass is the passes' own, src/postprocess/postprocess_debug.cpp).
#include "executing.h"
#include "treedrawing.h"
#include "vx_printf.h"

void simple_cmd_execute_debug(t_simple_cmd *cmd, t_vandrilox *app) {
    if (!app->debug)
        return;
    vx_dprintf(2, "about to execute\n");
    simple_cmd_root_debug(cmd);
}
