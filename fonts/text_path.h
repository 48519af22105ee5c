// Lettering along a drawn line or round a circle. A text on a path is linked to a point-data object
// (the path, flag OBJ_F_HOLDS_PATH_TEXT; the text OBJ_F_PATH_TEXT | OBJ_F_INTERNAL): the path is
// not drawn itself but gathered as a polyline (the outline pass's shape collector) along which each
// glyph is placed by arc length and, when asked, turned with the path. A text on an arc bends its
// lines round the circle of its arcRadius and arcAngle: each glyph placed and turned upright on
// the circle, or with OBJ_F_DISTORTED_ARC every point of every glyph mapped onto it.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "document/undo.h"

struct OutlinePass;

// Results of the commands.
enum : int {
    TEXT_CMD_DONE = 0,
    TEXT_CMD_CANCELLED = 1,   // also: the selection is not a text and an object to carry it
    TEXT_PATH_E_POINTS = -2,  // the path has more than TEXT_PATH_MAX_POINTS points
};
// Results of the glyph placement.
enum : int { TEXT_ARC_E_NO_ADVANCE = -2 };

// The most points a path that carries a text may have.
constexpr int32_t TEXT_PATH_MAX_POINTS = 100;

// Dialog 173 and its values.
enum : int {
    RES_DLG_PATH_TEXT = 173,
    PATHTEXT_START = 4,  // radio buttons of alignment 0, 1, 2
    PATHTEXT_CENTRE = 5,
    PATHTEXT_END = 6,
    PATHTEXT_OFFSET = 7,  // in the document's unit
    PATHTEXT_TURN = 8,
};
struct PathTextDialogRecord {
    Document* document;
    int32_t alignment;  // 0 start, 1 centre, 2 end
    int16_t turn;       // each glyph turns with the path
    double offset;      // millimetres, to the left of the path's direction
};

// Menu command "Text auf Pfad": links the two selected objects (the point-data object is the path)
// or changes the settings of the selected path's link, through dialog 173, as one undo step.
// TEXT_CMD_DONE, TEXT_CMD_CANCELLED, TEXT_PATH_E_POINTS.
int text_onPathCmd(Document* doc);
// Links the text to the path; with redraw both are invalidated and the window updated.
void text_attachToPath(Document* doc, DocObject* path, DocObject* text, int16_t redraw);
// Menu command that unlinks the selected path and its text, as one undo step.
void text_detachFromPathCmd(Document* doc);
// The unlinking: both are ordinary objects again and the text is selected.
void text_detachFromPath(Document* doc, DocObject* path, DocObject* text);

// An undo record of a path link. Kinds: 0 the settings of a link changed, 1 linked, 2 unlinked.
// Flags and offset: those a restore of that direction puts on the path.
struct PathUndoRecord {
    int32_t kind;
    int32_t pathId;
    int32_t textId;
    int32_t flags;
    double offset;
};
enum : int32_t { TEXT_UNDO_CHANGED = 0, TEXT_UNDO_LINKED = 1, TEXT_UNDO_UNLINKED = 2 };
// The restore function of the path steps (codes 65 and 64): reads the record from the undo file.
// 1 done; 0 when an object is missing or the record cannot be read.
int16_t text_pathUndo(Document* doc, UndoEntry* entry, int32_t direction);
// Restores the record in the direction (UNDO_DIR_UNDO, UNDO_DIR_REDO). 1; 0 when an object is
// missing.
int16_t text_applyPathUndo(Document* doc, const PathUndoRecord& record, int32_t direction);

// The placement of a text's glyphs along its path, for one outline run.
struct PathTextLayout {
    Document* document;
    DocObject* text;
    OutlinePass* pass;
    double advance;        // of the current glyph, millimetres
    double glyphHeight;    // of the current glyph
    double startDistance;  // along the path where the text's box begins
    double offset;         // of the baseline, to the left of the path
    int16_t turn;
};
// Reads the path's settings; the pass turns its points by its matrix (the identity until a
// glyph is placed). Null when the text has no path.
PathTextLayout* text_beginPathLayout(Document* doc, DocObject* text, OutlinePass* pass);
void text_freePathLayout(PathTextLayout* layout);
// Places the glyph whose pen position is the pass's x offset and whose baseline is its y offset:
// its left end at that distance along the path, turned with the chord to its right end when asked,
// its baseline lifted to the left of that chord. 0.
int text_placeGlyphOnPath(PathTextLayout* layout);
// The point at that distance along the gathered path; beyond its ends on the straight extension
// of its first or last segment.
void text_pointAtLength(const PathTextLayout* layout, double distance, WorldPoint* out);

// The placement of a text's glyphs on its arc, for one outline run; the pass keeps a pointer to
// it for text_mapPointOnArc.
struct ArcTextLayout {
    Document* document;
    DocObject* text;
    OutlinePass* pass;
    double advance;        // of the current glyph
    double ascent;         // of the text, millimetres; set for every line
    double radius;         // arcRadius
    double startAngle;     // pi/2 - |arcAngle|
    double currentAngle;   // where the current glyph's line begins
    double baselineShift;  // of the current glyph's run
    double centreY;        // the circle's centre from the text's origin
    double centreX;
    int16_t below;  // the text hangs below the arc
};
// The layout of the text's arc; the pass turns its glyphs by its matrix, or for a bent arc text
// has its straight segments cut so that they bend. Null without memory.
ArcTextLayout* text_beginArcLayout(Document* doc, DocObject* text, OutlinePass* pass);
void text_freeArcLayout(ArcTextLayout* layout);
// Places the glyph of the pass's pen and baseline upright on the arc. 0; TEXT_ARC_E_NO_ADVANCE
// for a glyph narrower than 0.001 mm, which stays where it is.
int text_placeGlyphOnArc(ArcTextLayout* layout);
// The point at the radial offset v and the distance u along the arc.
WorldPoint text_arcPoint(const ArcTextLayout* layout, double v, double u);
// The point callback of a bent arc text: the glyph's point mapped onto the circle.
void text_mapPointOnArc(Document* doc, double x, double y, double* outX, double* outY,
                        OutlinePass* pass);
