/*
 * Traces the code and value of an internal error, then shows them in the toolkit's fatal-error
 * box.
 */
#include "shell/ui/fatal_error.h"

#include "core/debug_trace.h"
#include "platform/xvt/xvt.h"

void app_reportFatalError(int32_t code, int32_t value) {
    dbg_trace("fatal error # %d (%d)", int(code), int(value));
    xvt_dm_post_fatal_exit("fatal error # %d (%d) ! CONTACT YOUR DEALER FOR SUPPORT", int(code),
                           int(value));
}
