// The path-buffer language (CMDL_PATHBUF): the drawing leaves as binary blocks, a job header with
// the document's name, then one block per path (a move and what is drawn until the next move),
// a 35-byte header with the point count and a 13-byte record per point in device units as
// single-precision numbers. Points wait in the path buffer until their path is complete. Curves
// go to the device as spline knots; they are only stepped to find where they leave or enter the
// segment.
#pragma once

#include <cstdint>

struct Document;
struct DocObject;

// Sizes of the blocks.
constexpr int32_t PBUF_PATH_HEADER_SIZE = 35;
constexpr int32_t PBUF_POINT_SIZE = 13;
// The longest document name the job header carries.
constexpr int32_t PBUF_NAME_MAX = 104;

// Point codes of the records.
enum : int32_t {
    PBUF_CODE_MOVE = 1,
    PBUF_CODE_LINE = 2,
    PBUF_CODE_CLOSED_KNOT = 4,  // a knot of a closed curve run
    PBUF_CODE_KNOT = 5,
    PBUF_CODE_END = 0xFE,  // the end record
};

// Opens the path buffer and sends the job header and the init file when it is on. 1; 0 when the
// buffer cannot be opened.
int16_t pbuf_begin(Document* doc);
// Sends the pending path, then begins a new one at the point.
void pbuf_moveTo(Document* doc, const double point[2]);
void pbuf_drawTo(Document* doc, const double point[2]);
// A move to the device window's lower left corner (sending the pending path), then the end
// record. 1.
int16_t pbuf_abort(Document* doc);
// The abort writer, then the path buffer is closed. 1.
int16_t pbuf_end(Document* doc);
// Sends the pending path when it has two points or more, and empties the buffer.
void pbuf_flush();
void pbuf_objectEnd(Document* doc, DocObject* obj);
// A solved spline run in device units into the path buffer: the knots inside the segment, and
// where the curve leaves or enters it, the points on its edge.
void pbuf_curveNative(Document* doc, int32_t first, int32_t last, int16_t closed);
