// The event handler of every document window (the window's data is its document): events go to
// the running edit mode first, then the window registry's hook; a close asks to close the
// document, the destroy event frees it, and gaining the focus makes it current.
#pragma once

#include "platform/xvt/xvt.h"

long app_document_win_cb(WINDOW win, EVENT* ep);
