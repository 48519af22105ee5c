// The point-edit state of the object being point-edited, hung on it through nodeEdit (allocated
// zeroed with std::calloc, freed with the object or when the mode ends).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/node_store.h"
#include "document/doc_object.h"
#include "fonts/fnt_file.h"
#include "nodeedit/node_undo.h"

struct DocObject;

// NodeEditState flags.
enum : uint32_t {
    NODE_EDIT_CHANGED = DOC_NODE_EDIT_CHANGED,  // loops changed since entry or the last save
    NODE_EDIT_OUTLINE_OPTION = 0x2,             // the object's outline option word was set at entry
    NODE_EDIT_SAVED = 0x4,                      // the document was saved while the mode was on
    NODE_EDIT_WAS_MODIFIED = 0x8,               // the document was marked modified at entry
};

// Flags of the draw-points tool's state.
enum : uint32_t {
    NODE_DRAW_PREVIEW_OFF = 0x1,
    NODE_DRAW_ACTIVE = 0x2,
    NODE_DRAW_SUSPENDED = 0x4,
};

// Flags of the CAD shapes tool.
enum : uint32_t {
    NODE_CAD_PREVIEW_OFF = 0x1,
    NODE_CAD_EQUAL = 0x2,  // equal sides (Shift), or a centred shape
    NODE_CAD_DIALOG = 0x4,
    NODE_CAD_PLACED = 0x8,  // the values are the last placed shape's
};

struct NodeEditState {
    uint32_t flags;
    int32_t lockedSlot;  // loop-store slot of the loop the active tool keeps locked; -1 none
    NodePoint* lockedPoints;
    NodeTotals totals;  // the loop store keeps them (NodeStore::totals points here)
    // What dialog 170 showed last for this object: a character written or read.
    CharWriteRequest charRequest = {};
    int32_t currentLoop = -1, currentPoint = -1;  // under the last hit; -1 none
    double hitY = 0, hitX = 0;                    // 1/1000 mm
    int16_t hitOnPoint = 0;
    int16_t createdAtEntry = 0;
    // Point moving: two anchors (mm), the preview offset (pixels) and the rotation (radians).
    double dragAnchor[2][2] = {};
    int32_t dragOffsetH = 0, dragOffsetV = 0;
    double dragAngle = 0;
    double centreY = 0, centreX = 0;
    double mirrorAxis[4] = {};  // y0, x0, y1, x1 in mm
    double alignAxis[4] = {};
    double referenceBox[4] = {};  // top, left, bottom, right in mm
    int32_t activeAxis = 0, draggedEnd = 0;
    int16_t boxShown = 0;
    void* barPictureA = nullptr;  // item-bar pictures, the item bar's
    void* barPictureB = nullptr;
    // The draw-points tool.
    int32_t drawLoop = -1;
    int32_t drawLive = 0;
    uint32_t drawFlags = 0;  // NODE_DRAW_*
    int32_t drawCode = 2;
    int32_t drawRunFirst = 0, drawRunLast = 0;
    NodePoint* drawHistory = nullptr;  // std::malloc'd, grows as needed
    int32_t drawHistoryPos = 0, drawHistoryTop = 0, drawHistoryCap = 0;
    double drawOriginY = 0, drawOriginX = 0;  // the status line's relative origin, mm
    int32_t boxMinX = 0, boxMaxX = 0, boxMinY = 0, boxMaxY = 0;  // 1/1000 mm
    // The corner and smooth sub-tools.
    int16_t cornerPending = 0;
    int32_t cornerFirst = 0, cornerLast = 0, cornerFirstPoint = 0;
    int32_t cornerX = 0, cornerY = 0, cornerLastPoint = 0, cornerScreen = 0, cornerHandle = 0;
    int16_t smoothPending = 0;
    int32_t smoothLoop = 0;
    // The CAD shapes tool: the kind and corner count, the shape's loop, its corner or centre and
    // its size (mm, signed; the radius of a centred shape), the prototype's own size (mm).
    int32_t cadShape = 0;
    int32_t cadCorners = 5;
    uint32_t cadFlags = 0;  // NODE_CAD_*
    int32_t cadLoop = -1;
    double cadStartX = 0, cadStartY = 0, cadSizeX = 0, cadSizeY = 0;
    double cadOriginX = 0, cadOriginY = 0, cadNaturalW = 1, cadNaturalH = 1;
    int32_t thinPercent = 50;
    DocObject* frontAtEntry = nullptr;  // objects after it were added during the mode
    // Kept for the mode's run: the object's position and the page size at entry.
    double savedPosY = 0, savedPosX = 0;
    double pageWidth = 0, pageHeight = 0;
    // Window points {v, h} of the loop being drawn: capacity points.
    int32_t* screen = nullptr;
    int32_t screenCapacity = 0;
};

// The document model marks a change through the flags word at the record's start.
static_assert(std::is_standard_layout_v<NodeEditState> && offsetof(NodeEditState, flags) == 0);

struct Document;

// The union of the loop boxes of the document's point-edited object, in 1/1000 mm. Without loops
// (or without such an object) the minima are INT32_MAX and the maxima -INT32_MAX. 0.
int node_getExtent(Document* doc, int32_t* minX, int32_t* maxX, int32_t* minY, int32_t* maxY);
// The edited object's world box from its loop boxes; without loops the page (0, 0 to the page's
// width and height).
void node_updateExtent(Document* doc);
// Writes the loops into the object's first part file and marks them unchanged: the outline
// option word from the state, the object back at its position of entry. 1; 0 without an edited
// object or when the file cannot be written.
int node_saveLoops(Document* doc, DocObject* obj);

// What writing and reading characters of fonts need of point-edit mode, until point-edit mode
// offers them itself.

// Results of the module's checks, and the string resource that tells the user of each failure
// (0 for none): the command shows it.
enum : int {
    NODE_OK = 1,
    NODE_E_NO_OBJECT = 0,  // no point-edited object
    NODE_E_BAD_BOX = -1,   // "Ungültige Größeneinstellung !"
};
int node_resultMessage(int result);
// NODE_OK when the edited object's character box has a width and height of at least 0 (exactly
// 0 is accepted); NODE_E_BAD_BOX when not, NODE_E_NO_OBJECT without such an object.
int node_checkBox(Document* doc);
// Appends the request's character of the request's font as new, selected loops: x scaled by
// width / advance, y by height / design units, the character's origin at the position. With
// NODE_GLYPH_METRICS the character box becomes position .. position + width/height and the
// request's spacings the character's, scaled like x. The character's point count; 0 when nothing
// was added (no font, no such character, no edited object).
enum : int32_t { NODE_GLYPH_SELECTED = 0x2, NODE_GLYPH_METRICS = 0x10 };
int32_t node_insertGlyphLoops(Document* doc, CharWriteRequest* request, int32_t flags);
