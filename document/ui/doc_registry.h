// The registry of the windows that carry a document title: every document window, the plot
// window and the spacing editor. It keeps each window's title, lets modules walk the windows and
// tells its listeners when a window comes, goes or gets a new title; a listener may refuse.
//
// Without the registry (before doc_initWindowList, after doc_cleanupWindowList) every operation
// does nothing and answers 0; the walk answers null.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

// Events given to the listeners.
enum : int32_t {
    WINLIST_ADDED = 1,    // after a window was registered and titled
    WINLIST_REMOVED = 2,  // before a window's entry is removed
    WINLIST_TITLE = 4,    // after a window's title was set
};

// Result codes.
enum : int {
    WINLIST_ERR_NO_MEMORY = -1,
    WINLIST_ERR_UNKNOWN = -1,  // the window or listener is not registered
    WINLIST_REFUSED = -2,      // a listener refused the event
};

constexpr int WINLIST_TITLE_MAX = 254;

struct WindowEntry {
    WINDOW window;
    char title[WINLIST_TITLE_MAX + 1];
    WindowEntry* prevEntry;
    WindowEntry* nextEntry;
};

// A listener answers non-zero to refuse the event.
using WindowListenerFn = int (*)(WINDOW window, int32_t event);

struct WindowListener {
    WindowListenerFn callback;
    WindowListener* prevListener;
    WindowListener* nextListener;
};

struct WindowRegistry {
    WindowEntry* cursor;  // the walk's entry; one walk at a time
    WindowEntry* firstEntry;
    WindowEntry* lastEntry;
    WindowListener* firstListener;
    WindowListener* lastListener;
};

// The registry, or null.
const WindowRegistry* doc_windowRegistry();

// 0, or WINLIST_ERR_NO_MEMORY. The argument is not used.
int doc_initWindowList(int16_t unused);
// Frees the registry with the entries and listeners still in it. 0.
int doc_cleanupWindowList();

// 0; WINLIST_ERR_NO_MEMORY; WINLIST_REFUSED (the window stays registered).
int doc_registerWindow(WINDOW window, const char* title);
// 0; WINLIST_ERR_UNKNOWN; WINLIST_REFUSED (the window stays registered).
int doc_unregisterWindow(WINDOW window);
// Stores the title (cut to 254 characters) and shows it; nothing for a window that is not
// registered or no longer alive. 0, or WINLIST_REFUSED (the title is set all the same).
int doc_setWindowTitle(WINDOW window, const char* title);

// The walk over the registered windows, oldest first; null at the end and after it.
WINDOW doc_firstWindow();
WINDOW doc_nextWindow();
// The entry of a live registered window, or null.
WindowEntry* doc_findWindowEntry(WINDOW window);

// 0, or WINLIST_ERR_NO_MEMORY.
int doc_addWindowListener(WindowListenerFn callback);
// 0, or WINLIST_ERR_UNKNOWN.
int doc_removeWindowListener(WindowListenerFn callback);
WindowListener* doc_findWindowListener(WindowListenerFn callback);
// Calls the listeners in the order they came until one refuses: 0, or WINLIST_REFUSED.
int doc_notifyWindowListeners(WINDOW window, int32_t event);
// The registry's hook in the window handlers: it takes no event. 0.
int doc_windowListEvent(WINDOW window, EVENT* ep);
