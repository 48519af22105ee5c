// The hidden debug dialog over the four test switches of the debug trace.
#pragma once

#include "platform/xvt/xvt.h"

enum : int { RES_DLG_DEBUG = 199 };

// Opens dialog 199 modeless; its window.
WINDOW dbg_showDebugWindow();
long debug_dlg_cb(WINDOW win, EVENT* ep);
