// Whether the keyboard interrupt has stopped the line that is running.
#include <csignal>
#include "exec_internal.h"
#include "sig.h"

bool vx_interrupted(void) {
    return g_signum == SIGINT;
}
