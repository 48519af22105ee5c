/*
 * Keeps the edited object in step with its loops: its bounds come from the loop boxes, its first
 * part file from the loop store. Characters of a font come in the other way, scaled from design
 * units to mm and handed point by point to node_addPoint, which builds them as loops at the end of
 * the same store; node_finishLoop must close the last one. The character box in nodeRefBox is set
 * from such a request and checked by node_checkBox before use as a frame.
 */
#include "nodeedit/node_edit.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "core/contour.h"
#include "core/node_store.h"
#include "core/system.h"
#include "document/contour_object.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "document/undo.h"
#include "fonts/fnt_file.h"
#include "fonts/font_manager.h"
#include "nodeedit/node_capture.h"
#include "platform/text.h"

namespace {
int32_t store_loopCount(const DocObject* obj) {
    return obj->kindData.pointData.nodeStore.nodeLoopCount;
}
}  // namespace

// Reads the boxes stored with the loops, so no loop has to be locked; they must be up to date.
// Each output pointer may be null.
int node_getExtent(Document* doc, int32_t* minX, int32_t* maxX, int32_t* minY, int32_t* maxY) {
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = -INT32_MAX, y1 = -INT32_MAX;
    if (DocObject* obj = cfile_editedObject(doc)) {
        const NodeStore& store = obj->kindData.pointData.nodeStore;
        for (int32_t i = 0; i < store.nodeLoopCount; ++i) {
            const NodeLoop& loop = store.nodeLoops[i];
            x0 = std::min(x0, loop.minX);
            y0 = std::min(y0, loop.minY);
            x1 = std::max(x1, loop.maxX);
            y1 = std::max(y1, loop.maxY);
        }
    }
    if (minX) *minX = x0;
    if (maxX) *maxX = x1;
    if (minY) *minY = y0;
    if (maxY) *maxY = y1;
    return 0;
}

void node_updateExtent(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    if (!obj) return;
    int32_t x0, x1, y0, y1;
    node_getExtent(doc, &x0, &x1, &y0, &y1);
    // Inverted limits mean that no loop has contributed a box.
    if (x0 > x1 || y0 > y1) {
        obj->bounds = Box{doc->pageHeight, 0, 0, doc->pageWidth};
        return;
    }
    // Box takes top, left, bottom, right, so the largest y comes first.
    obj->bounds = Box{y1 * 0.001, x0 * 0.001, y0 * 0.001, x1 * 0.001};
}

int node_saveLoops(Document* doc, DocObject* obj) {
    if (!obj || obj != cfile_editedObject(doc)) return 0;
    NodeEditState* st = obj->nodeEdit;
    const int16_t option = st && (st->flags & NODE_EDIT_OUTLINE_OPTION) ? 2 : 0;
    obj->keepOriginal = option;
    // An object without part files gets its slots here, before slot 0 is used.
    if ((!obj->partFiles || obj->partFileCount < 1) && contour_initFileSlots(doc, obj) != 0)
        return 0;
    PartFileSlot& slot = obj->partFiles[0];
    const int32_t written = cfile_writeLoops(doc, slot.name, sizeof slot.name, FILE_KIND_TEMP, 0,
                                             nullptr, CFILE_LOOPS_TAKE_SIZE | CFILE_LOOPS_RUN_ENDS);
    if (st) {
        // Set after the write, so the position of entry stands whatever the write has done to it.
        obj->posY = st->savedPosY;
        obj->posX = st->savedPosX;
    }
    if (doc->selection) doc->selection->keepOriginal = 0;
    if (st) st->flags &= ~uint32_t(NODE_EDIT_CHANGED);
    obj->needsRebuild = 1;
    // An object without loops has nothing to write and counts as saved.
    return written > 0 || (store_loopCount(obj) == 0) ? 1 : 0;
}

namespace {

NodeStore* editedStore(Document* doc, DocObject** objOut = nullptr) {
    DocObject* obj = cfile_editedObject(doc);
    if (objOut) *objOut = obj;
    return obj ? &obj->kindData.pointData.nodeStore : nullptr;
}

enum : int { RES_STR_BAD_BOX = 2059 };
constexpr double kZeroSize = 0.0001;  // what a width or height of 0 counts as

}  // namespace

int node_resultMessage(int result) {
    return result == NODE_E_BAD_BOX ? RES_STR_BAD_BOX : 0;
}

int node_checkBox(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    if (!obj) return NODE_E_NO_OBJECT;
    const double* box = obj->kindData.pointData.nodeRefBox;  // min y, min x, max y, max x
    // Only a negative size fails. A box of 10, 20, 10, 60 is 40 wide and 0 high: the height
    // becomes 0.0001, the result is NODE_OK and the object is marked outline only.
    double width = box[3] - box[1], height = box[2] - box[0];
    // A frame without width or height passes; such an outline is not filled.
    if (width == 0 || height == 0) obj->flags |= OBJ_F_OUTLINE_ONLY;
    if (width == 0) width = kZeroSize;
    if (height == 0) height = kZeroSize;
    return width > 0 && height > 0 ? NODE_OK : NODE_E_BAD_BOX;
}

int32_t node_insertGlyphLoops(Document* doc, CharWriteRequest* r, int32_t flags) {
    DocObject* obj = nullptr;
    if (!r || !editedStore(doc, &obj)) return 0;
    char name[64];
    text_copy(name, sizeof name, r->fontName);
    FontHandle* font = font_open(r->list, name, r->directory, 0);
    if (!font) return 0;
    const char character[2] = {char(r->character), 0};
    GlyphMetrics m{};
    Glyph* glyph = nullptr;
    // The advance is the divisor of the x scale, so a character without a positive one is refused.
    if (font_getGlyphMetrics(font, character, &m) != 0 || m.advance <= 0 ||
        !(glyph = font_newGlyph(font, character))) {
        font_close(font);
        return 0;
    }
    // A width of 10 mm for an advance of 500 units gives 0.02 mm per unit. Units below 1 count as
    // 1 to keep the division defined.
    const double sx = r->width / m.advance, sy = r->height / std::max(double(m.units), 1.0);
    const int32_t add = flags & NODE_GLYPH_SELECTED ? NODE_ADD_SELECTED : 0;
    GlyphPoint* points = nullptr;
    const NodeStore& store = obj->kindData.pointData.nodeStore;
    // The glyph comes in batches; a count of 0 or less ends it.
    for (int32_t n; (n = font_readGlyphPoints(glyph, &points)) > 0;) {
        for (int32_t i = 0; i < n; ++i) {
            int32_t code = points[i].code & 0xF;
            // Codes 0 and 6 are taken as line points.
            if (code == 0 || code == 6) code = PT_LINE;
            const double x = points[i].x * sx + r->positionX, y = points[i].y * sy + r->positionY;
            // A loop stays well inside the largest buffer: a long one ends at this point, which
            // starts the next one again.
            const int32_t held =
                store.nodeLoopCount > 0 ? store.nodeLoops[store.nodeLoopCount - 1].pointSlots : 0;
            // The last loop in the table is the one being built; its count is read anew for each
            // point because node_addPoint changes it. A line point may split earlier, past
            // CFILE_LOOP_SPLIT_LINE, while a curve point waits for the higher count. The point is
            // added twice, as a line to end this loop and as the start of the next, so the two
            // pieces meet.
            if (code != PT_START && (held >= CFILE_LOOP_SPLIT + 1 ||
                                     (held > CFILE_LOOP_SPLIT_LINE && code == PT_LINE))) {
                node_addPoint(doc, obj, PT_LINE, x, y, add);
                code = PT_START;
            }
            node_addPoint(doc, obj, code, x, y, add);
        }
    }
    // No start point follows the last loop, so it has to be finished here.
    node_finishLoop(doc, 0);
    font_freeGlyph(glyph);
    font_close(font);
    if (flags & NODE_GLYPH_METRICS) {
        // The order is min y, min x, max y, max x, as node_checkBox reads it.
        double* box = obj->kindData.pointData.nodeRefBox;
        box[0] = r->positionY, box[1] = r->positionX;
        box[2] = r->positionY + r->height, box[3] = r->positionX + r->width;
        r->leftSpacing = m.leftSpacing * sx;
        r->rightSpacing = m.rightSpacing * sx;
    }
    // The font's own count, so points doubled by a split are not in it.
    return m.pointCount;
}
