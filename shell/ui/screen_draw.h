// The screen drawing buffer: every object a document window shows is drawn through it. The
// outline pass streams an object's path into the window's move and line slots; the buffer turns
// the steps into window pixels, collects them as runs of a polyline and draws them straight into
// the window, or as white lines into a black off-screen picture copied through a brush of the
// object's colour, or, in filled display, as even-odd filled polygons into a mask with their
// outline added. Whether an outline object goes off-screen follows timing statistics gathered
// while drawing; an off-screen result may be kept as the object's cached picture
// (shell/ui/screen_cache.h).
//
// Pictures of the GUI layer stand in for the memory contexts and bitmaps: a picture is drawn
// into with the xvt calls and combined into the window by raster operations.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "core/contour.h"
#include "core/view_coords.h"
#include "platform/xvt/xvt.h"
#include "shell/ui/screen_cache.h"

struct Document;
struct DocObject;

// ScreenCache::flags
constexpr uint32_t SCR_F_BUFFER_FULL = 0x01;     // the point buffer ran full (no fill)
constexpr uint32_t SCR_F_OFFSCREEN = 0x02;       // drawn into the off-screen picture
constexpr uint32_t SCR_F_OUTLINE_RESULT = 0x04;  // the result is the second (outline) picture
constexpr uint32_t SCR_F_DECIDE = 0x08;          // the off-screen decision is still pending
constexpr uint32_t SCR_F_REPAINT = 0x10;         // a document repaint is under way

constexpr int32_t SCR_POINT_ENTRIES = 16100;  // the first try; the capacity is one less
constexpr int32_t SCR_POINT_MINIMUM = 256;    // halving stops above this
constexpr int32_t SCR_RUN_ENTRIES = 1024;     // the capacity is one less
constexpr int32_t SCR_POINT_BUCKETS = 20;
constexpr int32_t SCR_AREA_BUCKETS = 25;
// Pictures larger than this many bytes are colour pictures of the screen's depth.
constexpr int32_t SCR_LARGE_BYTES = 65536;
// The depth of every window image of the GUI layer.
constexpr int32_t SCR_SCREEN_BITS = 32;

// Raster operations of the final copy.
constexpr unsigned long SCR_ROP_MASK = ROP_MASK_BRUSH;  // brush where the mask is set
constexpr unsigned long SCR_ROP_PICTURE = ROP_COPY;

// Results.
enum : int {
    SCR_OK = 0,
    SCR_ERR_STATE = -1,  // no record, or a repaint already (or not) under way
    SCR_ERR_BUFFER = -100,
    // Off-screen pictures that could not be made; the object is drawn on without them.
    SCR_ERR_FIRST_CONTEXT = -10,
    SCR_ERR_FIRST_BITMAP = -20,
    SCR_ERR_FIRST_SELECT = -30,
    SCR_ERR_SECOND_CONTEXT = -40,
    SCR_ERR_SECOND_BITMAP = -50,
    SCR_ERR_SECOND_SELECT = -60,
};

// A point of the buffer, relative to the object's origin.
struct ScreenPoint {
    int32_t x, y;
};

// The one record of the buffer, made at start-up.
struct ScreenCache {
    uint32_t flags;
    Document* document;        // of the repaint under way
    DocObject* currentObject;  // null between objects
    int32_t pointCount;
    int32_t pointCapacity;
    int32_t pointsDrawn;  // flushed for the current object
    int32_t runCount;
    int32_t runCapacity;
    int32_t runsDrawn;
    bool runOpen;                           // the last run is still open
    std::unique_ptr<int32_t[]> runs;        // start index while open, length once closed
    uint32_t documentTime;                  // tick when the repaint began; at its end its duration
    uint32_t objectStart;                   // tick when the current object began
    int32_t originH, originV;               // left and top of the object's clipped window rectangle
    int32_t width, height;                  // of that rectangle
    int32_t bitmapBytes;                    // of the off-screen picture: bytes per row x rows
    Rect16 runBox;                          // of the open run, window pixels
    std::unique_ptr<ScreenPoint[]> points;  // pointCapacity + 1 entries
    WINDOW target;                          // the window, or the document's output surface
    bool contexts;                          // the repaint's off-screen drawing is set up
    bool secondContext;                     // in filled display: the outline mask too
    WINDOW firstBitmap;                     // fill mask, outline picture or picture object
    WINDOW secondBitmap;                    // outline mask
    bool firstBorrowed;                     // firstBitmap is a cached picture: not ours to destroy
    bool hasBrush;                          // made for the current object
    COLOR brush;                            // the object's colour, or what a listener made of it
    DRAW_CTOOLS savedTools;  // the target's, while the object's pen and brush are in it
    bool toolsSaved;
    unsigned long rasterOp;  // of the final copy
    int32_t bitsPerPixel;    // of the target
    int32_t bandHeight;      // SCREEN_BAND; 0 the whole height at once
    int32_t pointBucket;     // point capacity / 20
    int32_t areaBucket;      // screen area / 25
    int32_t offscreenTime[SCR_POINT_BUCKETS][SCR_AREA_BUCKETS];
    int32_t offscreenCount[SCR_POINT_BUCKETS][SCR_AREA_BUCKETS];
    int32_t directTime[SCR_POINT_BUCKETS];
    int32_t directCount[SCR_POINT_BUCKETS];
    int32_t saveTime;        // milliseconds of the picture saves
    int32_t savedKilobytes;  // kilobytes they saved
    // Filled drawing outlines into the outline mask only once a second sub-path comes: the
    // outline of a lone polygon is the border it has set in the fill mask.
    bool outlined;               // the current object's outline mask has been drawn into
    std::vector<PNT> firstPath;  // a first polygon, while it is not outlined
};

// The fill collection of the direct screen device (shell/ui/screen_fill.h).
struct FillCollection {
    bool collecting;
    int16_t firstFlushPending;
    int16_t originH, originV;
    Rect16 rect;  // clipped window rectangle
    int16_t width, height;
    int32_t pointCapacity;
    int32_t pointCount;
    std::unique_ptr<ScreenPoint[]> points;
    WINDOW target;
    WINDOW fillMask, outlineMask;  // the outline mask only once a second sub-path came
    COLOR brush;
    std::vector<PNT> firstPath;  // a first polygon, while it is not outlined
};

// What an outline found in its window: put back at its end (shell/ui/view_outline.h). One outline
// is drawn at a time.
struct OutlineTools {
    WINDOW window = NULL_WIN;
    DRAW_CTOOLS tools{};
    RCT clip{};
    bool clipped = false;
    int16_t collecting = 0;  // a filled area being collected waits meanwhile
};

// The module's record: the buffer, the stored pictures of the cache, the fill collection, the
// clock and the objects whose picture failed to load (each reported once).
struct ScreenDrawModule {
    std::unique_ptr<ScreenCache> cache;
    uint32_t (*clock)() = nullptr;  // null: the system's tick count
    // The cached pictures are kept in memory, within this many bytes.
    int64_t pictureBudget = int64_t(256) << 20;
    int64_t pictureBytes = 0;
    FillCollection fill;
    std::set<const ObjectScreenCache*> reportedLoads;
    int32_t bandsCopied = 0;  // bands of the last copy into the target
    // What an object drawn without a record of its own uses; it is never kept.
    ObjectScreenCache scratchRecord{};
    std::vector<PNT> pnts;  // the buffer's points as window points for one drawing call
    OutlineTools outline;
};
ScreenDrawModule& view_screenModule();
// Frees the buffer and every stored picture, back to the start (tests).
void view_resetScreenModule();
// The module's clock in milliseconds.
uint32_t view_now();

// Start-up and shutdown: 0; -1 when the record cannot be made (or, at cleanup, was never made);
// -100 when the point buffer or the run array cannot.
int view_initScreenDrawing();
int view_cleanupScreenDrawing();

// Around a repaint: 0; -1 when one is already under way (the caller must not call the end) or,
// at the end, when none is.
int view_beginDocumentDraw(Document* doc);
int view_endDocumentDraw(Document* doc);
// Around each object of a repaint: 0.
int view_beginObjectDraw(Document* doc, DocObject* obj);
int view_endObjectDraw(Document* doc, DocObject* obj);
// The move and line slots of a document window, between the object's begin and end; every path
// begins with a move.
void view_polyMoveTo(Document* doc, const ContourPoint* p);
void view_polyLineTo(Document* doc, const ContourPoint* p);

// Where a picture object draws itself: the target, or, while an object is drawn and rect is
// given, the off-screen picture, with rect moved into it.
WINDOW view_getDrawDc(Rect16* rect);
// Copies the current object's off-screen result into the target, with the fill messages when
// sendMessages is set. 0.
int view_blitObject(Document* doc, DocObject* obj, int16_t sendMessages);

// Shared with the cache: the brush, pen and raster operation of the object; the off-screen
// pictures (first, second, cleared); the tools and pictures given back.
void view_setObjectColour(Document* doc, DocObject* obj);
int view_createObjectBitmaps(Document* doc, DocObject* obj, bool first, bool second, bool clear);
void view_releaseObjectTools();

// The width of an object's off-screen picture: large pictures get rows of a power-of-two size.
int32_t view_pictureWidth(int32_t width, bool large, int32_t bitsPerPixel);

// Internal steps, open for tests: 1 off-screen, 0 direct.
int view_chooseOffscreen();
void view_flushPolylines(Document* doc, int16_t final);
void view_flushFill(Document* doc, int16_t final);
