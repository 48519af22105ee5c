// What the second programs of the tests between two programs share: they end when the end of the
// session reaches them as the quit event, and the leak check passes over what the desktop's
// libraries keep. Include it in the program's one source file.
#pragma once

#include "platform/xvt/xvt.h"

namespace kaltest {

// Answers the quit event: a query is allowed, the end itself ends the program.
inline void peerAnswerQuit(EVENT* ep) {
    if (ep->type != E_QUIT) return;
    if (ep->v.quit.query)
        xvt_app_allow_quit();
    else
        xvt_app_destroy();
}

}  // namespace kaltest

// The desktop's message bus and fontconfig keep what they allocate until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}
