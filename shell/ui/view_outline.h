// The screen side of the outline preview that the document model draws (drags, hidden objects,
// the plot preview's stand-ins) and the cursors over the selection's handles.
#pragma once

#include <cstdint>

#include "core/view_coords.h"

struct Document;
struct DocObject;

// The drawing tools and clip of an outline: copy mode with the black pen, or XOR mode with the
// white pen, a hollow brush, clipped to the view. The end puts the window's tools and clip back.
void view_outlineBegin(Document* doc, int16_t xorMode);
void view_outlineEnd(Document* doc);
// The label of an outline in the window rectangle: the mirror picture of the tool icons (0 none)
// in a strip at the right edge, and the object's name in the small font.
void view_drawOutlineLabel(Document* doc, DocObject* obj, const Rect16* rect, int32_t picture);
// The cursor of a selection handle (its cursor resource).
void view_setHandleCursor(Document* doc, int32_t cursorId);
