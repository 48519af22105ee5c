// The dialogs of lettering along a path (173) and of an object set into a shape (172).
#pragma once

#include "document/document.h"
#include "fonts/text_path.h"
#include "fonts/text_shape.h"
#include "platform/xvt/xvt.h"

// Runs dialog 173 on the record: where the text stands on the path, whether its glyphs turn with
// it and the baseline's distance from it (shown in the document's unit). 1 when confirmed (the
// record then holds what was chosen), 0 when cancelled.
int text_pathTextDialog(Document* doc, PathTextDialogRecord* record);
long text_onPath_dlg_cb(WINDOW win, EVENT* ep);

// Runs dialog 172 on the record: fit to the shape's columns, rows or both, whether the shape is
// drawn too, and the used area, which OK accepts only from 30 to 99 percent (otherwise a beep and
// the field's text selected). 1 when confirmed, 0 when cancelled.
int text_shapeTextDialog(Document* doc, ShapeTextDialogRecord* record);
long text_shape_dlg_cb(WINDOW win, EVENT* ep);
