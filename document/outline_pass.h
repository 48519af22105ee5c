// The outline pass: the one road of every outline the program draws, measures or sends to a
// device. A drawer fills an OutlinePass with a point source and its scaling, then calls begin,
// run and end; the pass streams the points through the object's transform chain into the eight
// drawing slots of the document (Document::drawSlots). Who receives the points depends only on
// what is installed in the slots: the screen, the writers of an output job, or the collectors
// here that keep an outline for later (the boundary of a shape that holds a text, the recorded
// outline of a text set into a shape).
//
// The document's screenCacheMode selects three measuring modes that draw nothing: 98 measures the
// object's box into its rawBounds, 99 widens the attached object's rawBounds, 100 records the
// extent for segmented output.
#pragma once

#include <cstdint>
#include <optional>

#include "core/contour.h"
#include "core/file_io.h"
#include "core/transform.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "platform/unique_fd.h"

struct Glyph;  // a glyph of the font manager, read through the document model's services

// OutlinePass::flags
constexpr uint32_t OUTLINE_F_BUFFER = 0x0001;           // begin allocates buffer, end frees it
constexpr uint32_t OUTLINE_F_POINTS20 = 0x0002;         // 20-byte ContourPoint records
constexpr uint32_t OUTLINE_F_IN_MEMORY = 0x0004;        // all pointCount records are in buffer
constexpr uint32_t OUTLINE_F_NO_SCREEN = 0x0008;        // no screen-cache begin and end
constexpr uint32_t OUTLINE_F_NO_OBJECT_SLOTS = 0x0010;  // objectBegin / objectEnd not called
constexpr uint32_t OUTLINE_F_CONTOUR = 0x0020;          // keep the points for the offset contours
constexpr uint32_t OUTLINE_F_CONTOUR_DRAW = 0x0040;     // draw the computed contours at the end
constexpr uint32_t OUTLINE_F_CONTOUR_OUTPUT = 0x0080;   // set by begin, told to the computation
constexpr uint32_t OUTLINE_F_MATRIX = 0x0100;           // 10-byte records turned by m11..m22
constexpr uint32_t OUTLINE_F_DRAW = 0x0200;             // feed the slots, send the messages
constexpr uint32_t OUTLINE_F_POINTS10 = 0x0400;         // 10-byte records
constexpr uint32_t OUTLINE_F_ADD_STATS = 0x0800;        // end adds to the object's statistics
constexpr uint32_t OUTLINE_F_NO_TRANSFORM = 0x1000;     // the points are final
constexpr uint32_t OUTLINE_F_SUBDIVIDE = 0x2000;        // straight segments cut into nine
constexpr uint32_t OUTLINE_F_NO_SEGMENT_SKIP = 0x4000;  // no per-segment skip during output
constexpr uint32_t OUTLINE_F_GLYPH = 0x8000;            // points come from a font glyph

// Drawing modes in Document::screenCacheMode.
constexpr int32_t OUTLINE_MODE_MEASURE = 98;
constexpr int32_t OUTLINE_MODE_ATTACHED_BOX = 99;
constexpr int32_t OUTLINE_MODE_PLOT_EXTENT = 100;

// The largest point buffer a pass takes at once, in bytes. The records are those of the contour
// files: 20 bytes (CFILE_RAW_POINT_SIZE), 10 (CFILE_COMPACT_POINT_SIZE) or 6
// (CFILE_LEGACY_POINT_SIZE).
constexpr int32_t OUTLINE_BUFFER_LIMIT = 65000;

// The shape collector's array: 500 records, of which at most 499 are filled.
constexpr int32_t OUTLINE_COLLECT_SIZE = 500;
constexpr int32_t OUTLINE_COLLECT_LIMIT = 499;

// Results of begin, run and the collector.
enum : int {
    OUTLINE_OK = 0,
    OUTLINE_E_NOTHING = -1,  // run: nothing ran; collector: no memory, or one is active already
};

// One streaming of an outline. Owned by the drawer, usually on its stack, zeroed before use.
struct OutlinePass {
    Document* document;  // set by begin
    DocObject* object;   // set by begin
    DocObject* owner;    // the object whose outline the shape collector gathers
    uint32_t flags;      // OUTLINE_F_*
    int32_t sourceFile;  // descriptor positioned at the first point
    int32_t pointCount;  // points of the outline; with OUTLINE_F_BUFFER also the capacity asked
    void* buffer;        // point records of 20, 10 or 6 bytes
    int32_t capacity;    // records buffer holds
    ContourPoint* contourPoints;  // the points kept for the offset contours
    int32_t contourCapacity;
    int32_t emittedPoints;  // statistics
    int32_t emittedLoops;
    double pathLength;
    Transform savedTransform;  // the distortion set-up, then the document's previous head
    uint32_t savedTransformFlags;
    double scaleX, scaleY;  // multiply 6- and 10-byte records
    double offsetX, offsetY;
    double mirrorHeight, mirrorWidth;
    double slantFactor;  // x gains slantFactor * y
    int32_t textLine, textLineCount;
    Glyph* glyph;
    double m11, m12, m21, m22;  // the matrix of OUTLINE_F_MATRIX records
    // The slots and the spline setting a collector or the recorder replaced.
    void (*savedMoveTo)(Document* doc, const ContourPoint* p);
    void (*savedLineTo)(Document* doc, const ContourPoint* p);
    void (*savedCurveTo)(Document* doc, int32_t first, int32_t last, int32_t closedRun,
                         int32_t endsLoop);
    ContourPoint* collected;  // the shape collector's OUTLINE_COLLECT_SIZE records
    int32_t collectedCount;
    int16_t savedCurves;
    char recordName[256];  // the recorder's temp file
    UniqueFd recordFile;   // its descriptor, none when closed
    int32_t recordPoints, recordLoops;

    // Kept by begin for run and end.
    DocObject* transformObject;  // whose transform chain the points go through
    int16_t splineTaken;         // begin took the spline work arrays
    int16_t recording;           // begin started the recorder
    void* arcLayout;             // the arc-text layout, read by its point mapping
};

// Prepares the pass for the object: buffers, screen drawing, the recorder and the object's
// transform at the head of the document's chain. OUTLINE_OK; nothing for a null argument.
int contour_beginOutlinePass(OutlinePass* pass, Document* doc, DocObject* obj);
// Streams the points. OUTLINE_OK, or OUTLINE_E_NOTHING when nothing ran (no points, no glyph, a
// null pass, or the object is not drawn in the current output segment).
int contour_runOutlinePass(OutlinePass* pass);
// Undoes begin, stores the statistics, finishes a recording. Must follow every begin.
int contour_endOutlinePass(OutlinePass* pass);
// Appends the 20-byte record {code, x, y} to an in-memory outline (OUTLINE_F_BUFFER |
// OUTLINE_F_POINTS20 | OUTLINE_F_IN_MEMORY). OUTLINE_OK; OUTLINE_E_NOTHING, nothing written,
// when the buffer is full.
int contour_appendOutlineRecord(OutlinePass* pass, int32_t code, double x, double y);

// The nine-piece cut of a straight segment: eight points of code PT_SPLINE at t = 0.05 .. 0.95
// (y follows x along the line, or t when the segment is vertical within 0.001), then (x1, y1)
// with code 0 for the caller to set.
void contour_subdivideLine(double x0, double y0, double x1, double y1, ContourPoint out[9]);

// The shape collector: the outline of a shape or path that holds a text is gathered as its
// text's boundary instead of being drawn. One at a time, program-wide.
// Begin installs the collector's slots on the document and switches curves as splines on;
// OUTLINE_E_NOTHING, with nothing changed, without memory or while another collector lives.
int contour_beginCollect(Document* doc, DocObject* owner, OutlinePass* pass);
// Puts the slots and the spline setting back; with close the gathered loop is closed unless its
// ends meet within 0.001.
int contour_endCollect(Document* doc, DocObject* obj, OutlinePass* pass, int16_t close);
// Frees the gathered points; there is no current collector afterwards.
int contour_freeCollect(Document* doc, DocObject* obj, OutlinePass* pass);
// The slots the collector installs.
void contour_collectPoint(Document* doc, const ContourPoint* p);
void contour_collectCurve(Document* doc, int32_t first, int32_t last, int32_t closedRun,
                          int32_t endsLoop);

// The outline recorder: a text set into a shape keeps its own outline, as drawn, in a compact
// contour file, so that it can later be replayed into the shape. Begun and ended by the pass.
void contour_beginShapeRecording(OutlinePass* pass);
void contour_endShapeRecording(OutlinePass* pass);
void contour_recordPoint(Document* doc, const ContourPoint* p);

// The module's record: the current collector and recorder, and what the recorder has written.
struct OutlineModule {
    OutlinePass* collector = nullptr;
    OutlinePass* recorder = nullptr;
    std::optional<FioWriter> recordWriter;
    int16_t recordLastCode = 0;  // 0 before the first record
    float recordLastX = 0, recordLastY = 0;
};
OutlineModule& contour_outlineModule();
// The object's distortion set up on its transform record: perspective, else the four corners,
// else the sphere; and its end.
void obj_beginDistortion(const DocObject* obj, Transform* t);
void obj_endDistortion(const DocObject* obj, Transform* t);

// Back to the start: no collector, no recorder (tests).
void contour_resetOutlineModule();
// The current shape collector, null when none lives; the text-into-shape mapping reads it.
OutlinePass* contour_currentCollector();
