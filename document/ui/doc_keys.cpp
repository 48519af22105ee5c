/*
 * Takes one snapshot of the modifier keys and splits it into the document's three key fields, so
 * they agree with each other.
 */
#include "document/ui/doc_keys.h"

#include "document/document.h"
#include "platform/xvt/xvt.h"

int16_t sys_readModifierKeys(Document* doc) {
    if (!doc) return 0;
    const int held = xvt_kbd_get_modifiers();
    // As an int16_t this is negative, so a key field must be tested for nonzero, not for greater
    // than 0.
    constexpr int16_t kDown = int16_t(0x8000);
    doc->controlDown = held & XVT_KEY_CONTROL ? kDown : 0;
    doc->shiftDown = held & XVT_KEY_SHIFT ? kDown : 0;
    doc->altDown = held & XVT_KEY_ALT ? kDown : 0;
    return doc->altDown;
}
