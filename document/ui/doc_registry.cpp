/*
 * Keeps one heap record with two doubly linked lists, windows in the order they were registered
 * and listeners in the order they were added, plus a single shared walk cursor. A title goes into
 * the stored entry and from there to the window. Registering, retitling and unregistering pass
 * events down the listener list. doc_initWindowList has to come first, since the other operations
 * do nothing until the record exists.
 */
#include "document/ui/doc_registry.h"

#include <new>

#include "platform/text.h"

namespace {

WindowRegistry* gRegistry = nullptr;

}  // namespace

const WindowRegistry* doc_windowRegistry() {
    return gRegistry;
}

int doc_initWindowList(int16_t) {
    if (gRegistry) return 0;
    gRegistry = new (std::nothrow) WindowRegistry{};
    return gRegistry ? 0 : WINLIST_ERR_NO_MEMORY;
}

// Listeners are not told of the entries freed here; no WINLIST_REMOVED goes out.
int doc_cleanupWindowList() {
    if (!gRegistry) return 0;
    for (WindowEntry* e = gRegistry->firstEntry; e;) {
        WindowEntry* next = e->nextEntry;
        delete e;
        e = next;
    }
    for (WindowListener* l = gRegistry->firstListener; l;) {
        WindowListener* next = l->nextListener;
        delete l;
        l = next;
    }
    delete gRegistry;
    gRegistry = nullptr;
    return 0;
}

int doc_registerWindow(WINDOW window, const char* title) {
    if (!gRegistry) return 0;
    auto* e = new (std::nothrow) WindowEntry{};
    if (!e) return WINLIST_ERR_NO_MEMORY;
    e->window = window;
    e->prevEntry = gRegistry->lastEntry;
    if (gRegistry->lastEntry)
        gRegistry->lastEntry->nextEntry = e;
    else
        gRegistry->firstEntry = e;
    gRegistry->lastEntry = e;
    // The entry must already be linked, because doc_setWindowTitle looks it up. For a live window
    // the listeners therefore get WINLIST_TITLE before WINLIST_ADDED, and a refusal of the title
    // event is dropped here.
    doc_setWindowTitle(window, title);
    return doc_notifyWindowListeners(window, WINLIST_ADDED);
}

int doc_unregisterWindow(WINDOW window) {
    if (!gRegistry) return 0;
    WindowEntry* e = doc_findWindowEntry(window);
    if (!e) return WINLIST_ERR_UNKNOWN;
    // Asked while the entry is still linked, so a listener can still look the window up.
    if (doc_notifyWindowListeners(window, WINLIST_REMOVED) != 0) return WINLIST_REFUSED;
    (e->prevEntry ? e->prevEntry->nextEntry : gRegistry->firstEntry) = e->nextEntry;
    (e->nextEntry ? e->nextEntry->prevEntry : gRegistry->lastEntry) = e->prevEntry;
    // A walk standing on this entry ends here: the next doc_nextWindow answers NULL_WIN instead of
    // reading freed memory.
    if (gRegistry->cursor == e) gRegistry->cursor = nullptr;
    delete e;
    return 0;
}

int doc_setWindowTitle(WINDOW window, const char* title) {
    if (!gRegistry || !xvt_vobj_is_valid(window)) return 0;
    WindowEntry* e = doc_findWindowEntry(window);
    if (!e) return 0;
    text_copy(e->title, sizeof e->title, title ? title : "");
    // The stored copy is shown, so window and entry carry the same cut title.
    xvt_vobj_set_title(window, e->title);
    return doc_notifyWindowListeners(window, WINLIST_TITLE);
}

WINDOW doc_firstWindow() {
    if (!gRegistry) return NULL_WIN;
    gRegistry->cursor = gRegistry->firstEntry;
    return gRegistry->cursor ? gRegistry->cursor->window : NULL_WIN;
}

WINDOW doc_nextWindow() {
    if (!gRegistry || !gRegistry->cursor) return NULL_WIN;
    gRegistry->cursor = gRegistry->cursor->nextEntry;
    return gRegistry->cursor ? gRegistry->cursor->window : NULL_WIN;
}

WindowEntry* doc_findWindowEntry(WINDOW window) {
    if (!gRegistry) return nullptr;
    for (WindowEntry* e = gRegistry->firstEntry; e; e = e->nextEntry)
        if (xvt_vobj_is_valid(e->window) && e->window == window) return e;
    return nullptr;
}

// Duplicates are not checked: a callback added twice is called twice, and one removal takes out
// only its first entry.
int doc_addWindowListener(WindowListenerFn callback) {
    if (!gRegistry) return 0;
    auto* l = new (std::nothrow) WindowListener{callback, gRegistry->lastListener, nullptr};
    if (!l) return WINLIST_ERR_NO_MEMORY;
    if (gRegistry->lastListener)
        gRegistry->lastListener->nextListener = l;
    else
        gRegistry->firstListener = l;
    gRegistry->lastListener = l;
    return 0;
}

int doc_removeWindowListener(WindowListenerFn callback) {
    if (!gRegistry) return 0;
    WindowListener* l = doc_findWindowListener(callback);
    if (!l) return WINLIST_ERR_UNKNOWN;
    (l->prevListener ? l->prevListener->nextListener : gRegistry->firstListener) = l->nextListener;
    (l->nextListener ? l->nextListener->prevListener : gRegistry->lastListener) = l->prevListener;
    delete l;
    return 0;
}

WindowListener* doc_findWindowListener(WindowListenerFn callback) {
    if (!gRegistry) return nullptr;
    for (WindowListener* l = gRegistry->firstListener; l; l = l->nextListener)
        if (l->callback == callback) return l;
    return nullptr;
}

// The link to the next listener is read after the callback returns, so a listener must stay
// registered while it is being called.
int doc_notifyWindowListeners(WINDOW window, int32_t event) {
    if (!gRegistry) return 0;
    for (WindowListener* l = gRegistry->firstListener; l; l = l->nextListener)
        if (l->callback && l->callback(window, event) != 0) return WINLIST_REFUSED;
    return 0;
}

int doc_windowListEvent(WINDOW, EVENT*) {
    return 0;
}
