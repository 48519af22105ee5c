// Frames: the outline of a frame object (a rectangle, a rectangle with cut or rounded corners, or
// an ellipse, drawn as one to four concentric lines) generated anew from its values whenever the
// object is drawn, plotted or measured.
//
// The generator works in the frame's own system, first coordinate over the height (y), second
// over the width (x), the outer box [0, height] x [0, width]; the points it hands on are
// ContourPoints in the object's own coordinates, x over the width and y over the height. Even
// lines run counter-clockwise, odd lines the other way, both from the same start point.
#pragma once

#include <cstdint>
#include <vector>

#include "core/contour.h"
#include "document/doc_object.h"
#include "document/document.h"

struct OutlinePass;

// Frame shapes (FramePart::frameShape).
constexpr int32_t FRAME_RECTANGLE = 0;
constexpr int32_t FRAME_CUT_CORNERS = 1;  // parameter 1 the corner width, parameter 2 its height
constexpr int32_t FRAME_ROUNDED = 2;  // parameter 1 the radius; negative: corners rounded inward
constexpr int32_t FRAME_ELLIPSE = 3;
constexpr int32_t FRAME_MAX_LINES = 4;
// The points one drawing of a frame takes at most (four rounded lines of 37).
constexpr int32_t FRAME_BUFFER_POINTS = 150;

// 1 for the lines that run counter-clockwise (index 0 and 2), 0 for the others.
int frame_isEvenLine(int32_t index);

// The frame's outline points in the object's own coordinates, line by line, the outermost line
// last. The number of points.
int32_t frame_outlinePoints(const DocObject* obj, std::vector<ContourPoint>* out);

// The points of an elliptic arc about the centre (centreFirst, centreSecond) with the radii along
// both axes, from the start angle to the end angle: a point (first + radiusFirst cos t, second -
// radiusSecond sin t) every step, the step adjusted to fit the range whole unless fixed; code
// PT_SPLINE_CLOSED with a fixed step, else PT_SPLINE.
void frame_emitArc(OutlinePass* pass, double centreSecond, double centreFirst, double radiusFirst,
                   double radiusSecond, double start, double end, double step, int16_t fixed);

// Streams the frame's outline through an outline pass into the document's drawing slots and
// sets the object's point statistic: 4, 8 or 16 points a line for a rectangle, cut corners or
// a rounded frame and an ellipse. The draw service of the frame kind and of the sign frame.
void frame_buildOutline(Document* doc, DocObject* obj);
