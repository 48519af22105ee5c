// What a document window shows and how it is repainted: the panels beside the tools and rulers,
// the page frame, the background of the drawing area, the objects, the selection handles, the grid
// and the rulers with the margin lines, in this order. The object loop also draws the preview
// image. The fill switch chooses whether objects are drawn through their cached screen pictures.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

struct Document;

// The grid's strokes (red) and the background of the drawing area.
constexpr COLOR DOC_GRID_COLOUR = COLOR_RED;
constexpr COLOR DOC_BACKGROUND = COLOR_WHITE;
// A grid whose spacing on screen is this many pixels or less is not drawn.
constexpr double DOC_GRID_MIN_PIXELS = 4.0;

// The repaint of the document's window; ends with repaintAll set and repaintPart cleared.
void doc_paintWindow(Document* doc);
// Every object of the document: plotOrder 0 in list order, else in the running job's order.
void doc_drawObjects(Document* doc, int16_t plotOrder);
void doc_drawGrid(Document* doc);
// The fill switch: objects drawn through their cached screen pictures (on) or not; every cached
// picture goes stale and the drawing area is repainted.
void doc_setScreenCache(Document* doc, int16_t on);
