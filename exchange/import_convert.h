// Vector import conversion: the conversion record, the point writer that every dialect writes
// through, the EPS interpreter, and the curve, arc and shape operators it shares with the other
// dialects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/colour_entry.h"
#include "exchange/import.h"
#include "exchange/import_reader.h"
#include "platform/unique_fd.h"

struct DynArray;
struct Path;

// One colour section of the colour list: a path of the points drawn in one colour.
struct ImportColourSection {
    int32_t zero;
    Path* path;
    ColourEntry colour;
};

// The temporary point stream, a raw point stream file in the temp directory (magic and version
// left zero). Its newest records wait in a buffer, so that taking a point back or writing it again
// costs no file access.
struct ImportStream {
    static constexpr int32_t kBuffered = 2048;
    char name[64];
    UniqueFd fd;
    int32_t count;    // point records in the stream
    int32_t flushed;  // records [0, flushed) are in the file, the rest in buf
    bool failed;      // a write did not complete
    unsigned char buf[kBuffered * 20];
};

struct ImportGraphicsState {
    int32_t index;
    double m[4];
    double tx, ty;
};

constexpr int32_t IMP_STATE_DEPTH = 50;
constexpr int32_t IMP_NESTING_DEPTH = 10;
constexpr int32_t IMP_TOKEN_CHARS = 100;
constexpr size_t IMP_HPGL_CARRIED_CHARS = 4096;

// HP-GL parameter modes.
enum : int32_t {
    HPGL_MODE_NONE = 0,
    HPGL_MODE_PAIRS = 1,
    HPGL_MODE_ARC = 2,
    HPGL_MODE_CIRCLE = 3,
};

// The state of one conversion, from the opened source to the colour list handed on.
struct ImportConversion {
    int32_t type;
    int32_t creator;      // the current creator; changes inside embedded documents
    EpsCreatorRow row;    // the detected creator's row: the operator names for the whole file
    double m[4], tx, ty;  // x' = m0 x + m2 y + tx, y' = m1 x + m3 y + ty
    double curX, curY;    // current point (file units)
    double prevX, prevY;  // the current point before the last write, and the code written then
    int32_t prevCode;
    double startX, startY;    // loop start (file units)
    double startMX, startMY;  // and after the matrix
    double lastMX, lastMY;    // the last point written, after the matrix
    int32_t lastCode;
    int32_t loopCount;
    int32_t loopRecord;  // index of the record after the last loop start
    double minX, minY, maxX, maxY;
    // The open run of spline points.
    bool runOpen;
    double runEndX, runEndY;
    double pendingX, pendingY;
    double endTangent, startTangent;
    double endHandle;
    int32_t spacing;
    bool smooth;  // own EPS: the last loop may close smoothly
    bool relative;
    bool firstColour;
    bool cancelled;
    bool procedure;  // inside '{' ... '}'
    ColourEntry colour;
    ImportGraphicsState states[IMP_STATE_DEPTH];
    int32_t stateCount;
    int32_t nesting[IMP_NESTING_DEPTH];
    int32_t nestDepth;
    DynArray* colours;  // of ImportColourSection
    TokenRing ring;
    int32_t w;      // the ring's write slot
    int64_t start;  // where reading began
    int64_t limit;  // bytes to read from there
    int32_t percent;
    ImportRequest* req;  // whose progress callback is asked, with the box
    ProgressBox* box;
    double width, height;  // of the bounds, at the end
    ImportStream stream;
    ImportReader source;
    // HP-GL: the pen, the parameter mode and the text not used yet, with its split.
    bool penDown;
    int32_t hpglMode;
    std::string carried;
    std::vector<std::string_view> hpglTokens;
    // SALI: the current loop holds only spline points so far; the group being read.
    bool splineLoop;
    int32_t saliCount;
    char sali[3][IMP_SLOT_SIZE];
};

// Sets a new record up for a conversion of the type (and EPS creator): start values, the current
// colour, the temporary stream with its header, the colour list and the initial graphics state.
// IMP_OK; IMP_ERR_OUTPUT when the stream cannot be made, IMP_ERR_MEMORY (kept for the user) for
// the colour list.
int imp_beginConversion(ImportConversion* c, int32_t type, int32_t creator);
// Releases what the record holds: the stream (deleted), the paths of the colour list, the list.
void imp_endConversion(ImportConversion* c);
// What the conversion hands on when it has read its source: the record with the colour sections,
// the stream holding the last section and the current colour.
using ImportResultStep = int (*)(ImportRequest* req, ImportConversion* c);
// Converts the file that imp_detectType typed (its detection state current). IMP_OK, or what
// result answered; IMP_RESULT_CANCELLED when the progress callback answered 0; IMP_ERR_SOURCE,
// IMP_ERR_OUTPUT, IMP_ERR_MEMORY. The temporary stream and every path left are released in every
// case; the output file named by the request is left empty.
int convert_it(ImportRequest* req, ProgressBox* box, ImportResultStep result = nullptr);

// The point writer (file units in, millimetres out through the matrix).
// A loop start at (x, y), or at the current point moved by them in relative mode.
void imp_moveTo(ImportConversion& c, double x, double y);
// A line point as lineto writes it (nothing when it lies on the current point).
void imp_lineTo(ImportConversion& c, double x, double y);
// Gives record index of the stream a new code.
void imp_rewriteCode(ImportConversion& c, int32_t index, int32_t code);
// A number as "%lf" writes it: six decimals.
double imp_sixDecimals(double v);
void imp_writePoint(ImportConversion& c, int32_t code, double x, double y);
void imp_dropLastPoint(ImportConversion& c);
void imp_rewriteLastPoint(ImportConversion& c);
void imp_extendBounds(ImportConversion& c);
// Closes the current colour section: the stream (more than one point) read back as a path into
// the colour list with the current colour, its name emptied; the next point starts the stream
// again.
void imp_closeColourSection(ImportConversion& c);
void imp_extendBoundsByStart(ImportConversion& c);
void imp_writeStreamHeader(ImportConversion& c);
// Writes a loop start (file units) and keeps it as the loop start.
void imp_startLoop(ImportConversion& c, double x, double y);
// The end of the tokens: the open run finished, a lone loop start taken back or the own loop's
// closure checked, the header written, the graphics state popped once.
void imp_finishTokens(ImportConversion& c);

// A slot's number as the C library reads a text ("12abc" 12, "[1" 0).
double imp_number(const char* text);

// The EPS interpreter: one token into the ring and, when it names an operator of the row in use,
// the operator on the slots before it.
void eps_token(ImportConversion& c, const char* token);
bool eps_checkNumbers(const ImportConversion& c, int32_t w, int32_t n);
void eps_moveTo(ImportConversion& c, int32_t w);
void eps_lineTo(ImportConversion& c, int32_t w);
void eps_closePath(ImportConversion& c);
void eps_setColour(ImportConversion& c, int32_t w);
void eps_concat(ImportConversion& c, int32_t w);
void eps_pushState(ImportConversion& c);
void eps_popState(ImportConversion& c);
void eps_beginNested(ImportConversion& c, int32_t w);
void eps_endNested(ImportConversion& c);
int32_t eps_detectNestedCreator(ImportConversion& c);
bool eps_readTokens(ImportConversion& c, int32_t first, int32_t last);

// Curves, arcs and shapes.
void eps_curveTo(ImportConversion& c, int32_t w);
void imp_curveTo(ImportConversion& c, double x1, double y1, double x2, double y2, double x3,
                 double y3);
void eps_endCurveRun(ImportConversion& c);
void imp_arcTo(ImportConversion& c, int32_t w);
void imp_arc(ImportConversion& c, double cx, double cy, double sweep);
// imp_arc around (cx, cy), in relative mode a centre relative to the arc's start.
void imp_arcBy(ImportConversion& c, double cx, double cy, double sweep);
void eps_splineTo(ImportConversion& c, int32_t w);
void imp_splineTo(ImportConversion& c, double x, double y);
void eps_rectangle(ImportConversion& c, int32_t w);
void eps_ellipse(ImportConversion& c, int32_t w);
// One loop of an ellipse: a loop start at angle theta0 (degrees), 21 spline points and a line point
// back at the start.
void imp_ellipseLoop(ImportConversion& c, double cx, double cy, double rx, double ry,
                     double theta0);
void eps_streamMarker(ImportConversion& c, int32_t w, bool procedure);
// An arc from the current point to (x, y) sweeping the angle (degrees, counter-clockwise positive);
// tanQuarter is tan(sweep / 4) as the file gives it (a DXF bulge) or computed. A zero chord or a
// sweep whose half has no sine (a full turn) draws a line to the end instead.
void imp_chordArc(ImportConversion& c, double x, double y, double sweep, double tanQuarter);

// The other dialects: one HP-GL or SALI token; DXF and SCANVEC read the whole source.
void hpgl_token(ImportConversion& c, const char* token);
void sali_token(ImportConversion& c, const char* token);
// SALI: closes the current loop as a spline loop when it holds only spline points.
void sali_closeSplineLoop(ImportConversion& c);
// Reads the group-code/value pairs of the source, drawing the entities of its ENTITIES sections.
void dxf_read(ImportConversion& c);
// Reads the records of a SCANVEC source.
void scanvec_read(ImportConversion& c);
// Progress by the bytes read, or at this percent: reported when it grew; a cancel sets the flag.
void imp_progress(ImportConversion& c);
void imp_progressAt(ImportConversion& c, int32_t percent);

// Own EPS: the last loop's first drawn point opens a closed spline run when the loop closes
// smoothly.
void imp_checkOwnClosure(ImportConversion& c);
