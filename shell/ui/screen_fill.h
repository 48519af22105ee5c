// The direct screen output device: path steps in world millimetres drawn straight into a
// document's window with the toolkit's pen (the pen slot of every document window, the XOR
// outline preview, the plot preview). While a filled area is collected the same steps gather the
// sub-paths instead, each filled into a mask in XOR (overlapping loops combine even-odd) and
// outlined into a second mask; at the end the outline is added and the mask copied into the
// window through a brush of the object's exact colour. The outline pass brackets an object of a
// document in filled display whose screen cache is off with the begin and end of a collection.
#pragma once

#include <cstdint>

#include "core/contour.h"

struct Document;
struct DocObject;

// Points of one sub-path; those beyond are dropped.
constexpr int32_t FILL_POINT_CAPACITY = 1510;

// The pen slot: a solid pen of width 1 in the object's colour (the nearest screen colour while
// filled display is off), a hollow brush and copy mode on the document's window.
void view_screenSelectPen(Document* doc, DocObject* obj, int32_t unused);
void view_screenMoveTo(Document* doc, const ContourPoint* p);
void view_screenLineTo(Document* doc, const ContourPoint* p);
// 1 when the collection began; 0 without memory for the points, after the message "filling
// disabled !" and with the document's filled display switched off.
int view_beginFill(Document* doc, DocObject* obj);
void view_endFill(Document* doc, DocObject* obj);
// Suspends (0) or resumes (1) a collection, so that the steps of a preview drawn meanwhile reach
// the window; the state before.
int16_t view_setFillCollecting(int16_t on);
// The outline preview around its drawing: copy mode with the black standard pen, or XOR mode with
// the white one (drawing twice then leaves the window as it was), a hollow brush; a collection
// waits meanwhile. The end restores the window's drawing tools and the collection.
void view_outlineBegin(Document* doc, int16_t xorMode);
void view_outlineEnd(Document* doc);
// The repaint-level hooks of the fill path; they do nothing.
int view_fillStub1(Document* doc);
void view_fillStub2();
