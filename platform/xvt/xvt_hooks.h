// Hooks through which a driver takes over what would otherwise wait for the user or sound on the
// desktop. The program installs none; the tests' driver installs its own.
#pragma once

#include "platform/xvt/xvt.h"

struct XvtHooks {
    // A modal dialog (a message box, a question or a dialog from the resources) is ready after
    // its creation event: runs it instead of the dialog's own event loop and leaves it destroyed.
    void (*modal)(WINDOW dlg);
    // Takes the place of the beep.
    void (*beep)();
    // A file, directory or colour dialog is ready: answers it instead of its own event loop by
    // accepting or rejecting it.
    void (*standardDialog)(WINDOW dlg);
    // Takes the place of the keyboard's modifier state (XVT_KEY_* bits).
    int (*keyModifiers)();
};

// Installs the hooks (null removes them); the record stays in use until replaced. A null slot
// leaves that part to the layer.
void xvt_hooks_set(const XvtHooks* hooks);
