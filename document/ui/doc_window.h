// The document model's calls into its document window: invalidating and updating areas, the
// selection handles drawn in XOR and menu item titles. Installed as the document model's services.
#pragma once

#include <cstdint>

#include "core/view_coords.h"
#include "platform/xvt/xvt.h"

struct Document;

// Marks the rectangle of the document's window for repainting; nothing without a window.
void docwin_invalidateRect(Document* doc, const Rect16* rect);
// 1 when the rectangle meets the window's waiting update; 0 without a window.
int docwin_isUpdateNeeded(Document* doc, const Rect16* rect);
// Sends the window's waiting update now.
void docwin_update(Document* doc);
// A handle's rectangle inverted (filled, or its outline only); drawing it again restores the
// window.
void docwin_drawHandleMark(Document* doc, const Rect16* rect, int16_t filled);
// The handles' half size from the screen width: 2 up to 640 pixels, 3 up to 800, else 4.
int16_t docwin_handleHalfSize();
// The title of the menu item in the window's menu tree; nothing without a window.
void docwin_setMenuItemTitle(Document* doc, int32_t item, const char* title);
// After a confirmed modal dialog: the head of the selection placed again from its raw bounds,
// and its old and new window rectangles repainted at once. Nothing without a window.
void docwin_redrawSelectionHead(Document* doc);
// The measuring unit of the document shown by the window or by the document window it lies in;
// 0 (millimetres) for any other window.
int docwin_windowUnit(WINDOW win);
