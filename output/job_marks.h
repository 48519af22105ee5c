// What a job adds around its objects: the weed frame, the registration and cut marks, the cuts
// along the segment borders; and the object-set filter of the job bar.
#pragma once

#include <cstdint>

struct Document;
struct DocObject;

// The pen the marks and border cuts are drawn with: the device's default tool.
constexpr int32_t PLOT_DEFAULT_PEN = -100;

// A closed rectangle of length a along and b across, weedFrameDistance outside the copy.
void plot_drawWeedFrame(Document* doc, double a, double b);
// Eight marks, two beside each corner of the job's extent: a cross of 7 mm and a circle of 2.5 mm.
void plot_drawRegMarks(Document* doc);
// Eight lines of 7 mm continuing the job's edges 7 mm beyond its corners.
void plot_drawCutMarks(Document* doc);
// Cuts along the borders this segment shares with its neighbours, in device-window coordinates.
void plot_drawSegmentBorders(Document* doc, int32_t column, int32_t row);
// 1 when the object belongs to the set chosen in the job bar's object combo; marks the partners
// and the enclosing groups of a matching object on the way.
int16_t plot_matchesObjectSet(Document* doc, DocObject* obj);
