/*
 * Ties an object to a one-loop shape and bends the object's recorded outline into it. The menu
 * commands check the selection, write an undo record and then link or unlink through
 * text_attachToShape and text_detachFromShape, which text_applyShapeUndo reuses for undo and redo.
 * For drawing, text_loadShapeBoundary streams the recorded temp file through an outline pass, and
 * text_mapPointIntoShape moves a point by the shape's outline held in the current collector. The
 * two halves meet in shapeFitValue, a percentage and flags packed into one integer on the shape.
 */
#include "fonts/text_shape.h"

#include <fcntl.h>

#include <optional>
#include <string>
#include <utility>

#include "core/contour_file.h"
#include "core/file_services.h"
#include "core/services_record.h"
#include "document/doc_calls.h"
#include "document/object_contour_file.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/outline_pass.h"
#include "document/selection.h"
#include "fonts/font_manager.h"
#include "fonts/font_services.h"
#include "fonts/text_layout.h"
#include "fonts/text_object.h"
#include "fonts/text_path.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"

namespace {

constexpr uint32_t kSetFlags = OBJ_F_SHAPE_TEXT | OBJ_F_RECORD_OUTLINE | OBJ_F_INTERNAL;
// Five 32-bit values; it must grow together with writeShapeRecord and text_shapeUndo, which write
// and read them in the same order.
constexpr size_t kRecordSize = 20;

void writeShapeRecord(Document* doc, const ShapeUndoRecord& record) {
    bytes::Writer w;
    for (int32_t v : {record.kind, record.shapeId, record.objectId, record.oldMode, record.newMode})
        w.i32le(v);
    undo_write(doc, w.data().data(), w.size());
}

// The two crossings of the shape's outline nearest to the low end of a line through it (both at
// `far` when there is none; one crossing gives both). Segments run from p to q; `along` reads the
// coordinate the line is drawn at, `across` the one measured along it.
template <typename Along, typename Across>
void nearestCrossings(const OutlinePass& collector, double at, double shift, double far,
                      double* low, double* high, Along along, Across across) {
    double c0 = far, c1 = far;
    int crossings = 0;
    for (int32_t i = 0; i + 1 < collector.collectedCount; ++i) {
        const ContourPoint &p = collector.collected[i], &q = collector.collected[i + 1];
        const double pa = along(p), qa = along(q);
        // A segment counts its start p but not its end q, so a corner shared by two segments is
        // counted once. Segments parallel to the line are skipped, which also keeps the divisor
        // below from being zero.
        if (pa == qa || !((pa <= at && at < qa) || (qa < at && at <= pa))) continue;
        // Linear interpolation, then measured from the box's edge through shift. A segment from
        // (0, 0) to (10, 20) crossed at y = 5 gives 0 + 5 * 10 / 20 = 2.5 before the shift.
        const double c = across(p) + (at - pa) * (across(q) - across(p)) / (qa - pa) - shift;
        ++crossings;
        // Keeps the two smallest values. In a concave shape crossed at 10, 40, 60 and 90 the
        // result is 10 and 40, so the object fills the first stretch alone.
        if (c < c0) {
            c1 = c0;
            c0 = c;
        } else if (c < c1) {
            c1 = c;
        }
    }
    if (crossings == 1) c1 = c0;
    *low = c0;
    *high = c1;
}

}  // namespace

// 90 percent gives 10 * 0.005 = 0.05 on each side, which leaves 0.9 of the extent between the
// margins.
double text_shapeMargin(int32_t percent) {
    return (100 - percent) * 0.005;
}

// --- Linking ----------------------------------------------------------------------------------

void text_attachToShape(Document* doc, DocObject* shape, DocObject* obj, int16_t redraw) {
    if (!doc || !shape || !obj) return;
    text_linkPartners(doc, shape, obj, OBJ_F_HOLDS_SHAPE_TEXT, kSetFlags);
    if (redraw) {
        obj_invalidate(doc, shape, 1);
        obj_invalidate(doc, obj, 1);
        docsvc_do<&DocWindowServices::updateWindow>("updateWindow", doc);
    }
    docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
}

void text_detachFromShape(Document* doc, DocObject* shape, DocObject* obj) {
    if (!doc || !shape || !obj) return;
    text_unlinkPartners(doc, shape, obj, OBJ_F_HOLDS_SHAPE_TEXT, kSetFlags);
    text_refreshObject(doc, obj);
    obj_invalidate(doc, shape, 1);
    obj_invalidate(doc, obj, 1);
    docsvc_do<&DocWindowServices::updateWindow>("updateWindow", doc);
    docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
    // The temp file goes last, and its name is cleared so that the object no longer refers to a
    // deleted file.
    if (obj->tempFile[0]) file_deleteTemp(obj->tempFile);
    obj->tempFile[0] = 0;
}

int text_fitIntoShapeCmd(Document* doc) {
    DocObject* head = doc ? doc->selection : nullptr;
    if (!head) return TEXT_CMD_CANCELLED;
    DocObject *shape, *obj;
    int32_t mode;
    const bool linked = (head->flags & OBJ_F_HOLDS_SHAPE_TEXT) && head->attached;
    if (linked) {
        shape = head;
        obj = head->attached;
        mode = shape->shapeFitValue;
    } else {
        DocObject* second = head->chainNext;
        if (!second) return TEXT_CMD_CANCELLED;
        // Of two point-data objects the one with fewer points becomes the shape; on a tie the
        // first selected does. If the first is no point-data object the second is taken as the
        // shape, and its kind is checked below.
        if (head->kind == OBJ_KIND_POINTDATA) {
            shape = head;
            obj = second;
            if (second->kind == OBJ_KIND_POINTDATA && second->statPoints < head->statPoints)
                std::swap(shape, obj);
        } else {
            obj = head;
            shape = second;
        }
        // Zeroed first, so a header that stays unfilled shows no loops and is refused.
        ContourFileHeader header{};
        contour_readFileInfo(shape, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &header);
        // The first reason that applies is returned. These checks guard new links; changing an
        // existing link skips them.
        int refusal = 0;
        if (shape->kind != OBJ_KIND_POINTDATA || header.loopCount != 1)
            refusal = TEXT_SHAPE_E_LOOPS;
        else if (header.pointCount > TEXT_SHAPE_MAX_POINTS)
            refusal = TEXT_SHAPE_E_POINTS;
        else if (obj->restrictions & OBJ_NO_SHAPE_FIT)
            refusal = TEXT_SHAPE_E_REFUSED;
        else if (text_isCarrier(shape))
            refusal = TEXT_SHAPE_E_SHAPE_BUSY;
        else if (text_isCarrier(obj))
            refusal = TEXT_SHAPE_E_OBJECT_BUSY;
        if (refusal) return refusal;
        mode = TEXT_SHAPE_DEFAULT_PERCENT | TEXT_SHAPE_FIT_ROWS;
    }

    ShapeTextDialogRecord values{};
    values.fitRows = (mode & TEXT_SHAPE_FIT_ROWS) ? 1 : 0;
    values.fitColumns = (mode & TEXT_SHAPE_FIT_COLUMNS) ? 1 : 0;
    values.showShape = (mode & TEXT_SHAPE_SHOW) ? 1 : 0;
    values.document = doc;
    values.shape = shape;
    values.percent = mode & TEXT_SHAPE_PERCENT_MASK;
    auto dialog = font_services().shapeTextDialog;
    if (!dialog) core_traceMissingService("shapeTextDialog");
    // Nothing has been changed up to here, so a cancelled or missing dialog leaves the link as it
    // was.
    if (!dialog || !dialog(doc, &values)) return TEXT_CMD_CANCELLED;

    const int32_t newMode =
        (values.percent & TEXT_SHAPE_PERCENT_MASK) | (values.fitRows ? TEXT_SHAPE_FIT_ROWS : 0) |
        (values.fitColumns ? TEXT_SHAPE_FIT_COLUMNS : 0) | (values.showShape ? TEXT_SHAPE_SHOW : 0);
    // The record depends on undo_push accepting the step; the link is made either way.
    if (undo_push(doc, UNDO_SHAPE_TEXT, text_shapeUndo))
        writeShapeRecord(
            doc, ShapeUndoRecord{linked ? TEXT_SHAPE_UNDO_MODE : TEXT_SHAPE_UNDO_LINKED, shape->id,
                                 obj->id, linked ? mode : 0, newMode});
    // Stored before linking, because text_attachToShape updates the window and drawing reads the
    // mode from the shape.
    shape->shapeFitValue = newMode;
    text_attachToShape(doc, shape, obj, 1);
    doc_setModified(doc, 1);
    return TEXT_CMD_DONE;
}

void text_detachFromShapeCmd(Document* doc) {
    DocObject* shape = doc ? doc->selection : nullptr;
    if (!shape || !(shape->flags & OBJ_F_HOLDS_SHAPE_TEXT) || !shape->attached) return;
    DocObject* obj = shape->attached;
    // Recorded while the shape still names its partner. The mode does not change, so it stands in
    // both fields.
    if (undo_push(doc, UNDO_DISSOLVE, text_shapeUndo))
        writeShapeRecord(doc, ShapeUndoRecord{TEXT_SHAPE_UNDO_UNLINKED, shape->id, obj->id,
                                              shape->shapeFitValue, shape->shapeFitValue});
    text_detachFromShape(doc, shape, obj);
    doc_setModified(doc, 1);
}

int16_t text_shapeUndo(Document* doc, UndoEntry*, int32_t direction) {
    uint8_t raw[kRecordSize];
    if (!undo_read(doc, raw, sizeof raw)) return 0;
    bytes::Reader r(raw, sizeof raw);
    ShapeUndoRecord record{};
    for (int32_t* v :
         {&record.kind, &record.shapeId, &record.objectId, &record.oldMode, &record.newMode})
        *v = r.i32le();
    return text_applyShapeUndo(doc, record, direction);
}

int16_t text_applyShapeUndo(Document* doc, const ShapeUndoRecord& record, int32_t direction) {
    if (!doc) return 0;
    DocObject* shape = obj_findById(doc, record.shapeId);
    DocObject* obj = obj_findById(doc, record.objectId);
    if (!shape || !obj) return 0;
    sel_clear(doc);
    // Undoing a link and redoing an unlink both detach; the other two combinations attach. The
    // comparison below folds these four cases: for a link undone both sides are true, for an
    // unlink redone both are false.
    const bool undo = direction == UNDO_DIR_UNDO;
    if (record.kind == TEXT_SHAPE_UNDO_MODE) {
        shape->shapeFitValue = undo ? record.oldMode : record.newMode;
        obj_invalidate(doc, shape, 1);
        sel_add(doc, shape, 1);
    } else if ((record.kind == TEXT_SHAPE_UNDO_LINKED) == undo) {
        text_detachFromShape(doc, shape, obj);
        sel_add(doc, shape, 1);
    } else {
        text_attachToShape(doc, shape, obj, 1);
        sel_add(doc, shape, 1);
    }
    sel_drawHandles(doc, nullptr, nullptr);
    return 1;
}

// --- Drawing into the shape -------------------------------------------------------------------

void text_loadShapeBoundary(Document* doc, DocObject* obj) {
    if (!doc || !obj) return;
    std::optional<std::string> path =
        obj->tempFile[0] ? contour_filePath(obj, obj->tempFile) : std::nullopt;
    // An object without a recorded file gets descriptor -1 and so takes the same report as a file
    // that cannot be opened.
    UniqueFd file(path ? ::open(path->c_str(), O_RDONLY | O_CLOEXEC) : -1);
    if (!file.valid()) {
        font_reports().keep(FONT_REPORT_NOT_FOUND, 0, path ? path_baseName(*path) : obj->tempFile);
        return;
    }
    ContourFileInfo info;
    if (contour_readInfoFd(file.get(), &info) != 0 || info.pointCount <= 0 || info.width == 0 ||
        info.height == 0 || !fio_seek(file.get(), info.dataOffset))
        return;
    // The mapping takes the object's size from rawBounds, so the recorded outline's box must be
    // stored before the pass runs.
    obj->rawBounds =
        Box{info.originY + info.height, info.originX, info.originY, info.originX + info.width};

    OutlinePass pass{};
    pass.flags = OUTLINE_F_BUFFER | OUTLINE_F_POINTS10;
    pass.pointCount = info.pointCount;
    pass.sourceFile = file.get();
    pass.scaleX = pass.scaleY = 1.0;
    // Moves the box's corner to zero: a point at x = 50 in a box from 20 to 60 arrives as 30,
    // which the mapping reads as u = 30 / 40 = 0.75.
    pass.offsetX = -info.originX;
    pass.offsetY = -info.originY;
    pass.mirrorWidth = info.width;
    pass.mirrorHeight = info.height;
    contour_beginOutlinePass(&pass, doc, obj);
    contour_runOutlinePass(&pass);
    contour_endOutlinePass(&pass);
}

void text_mapPointIntoShape(Document*, double x, double y, double* outX, double* outY,
                            OutlinePass* pass) {
    if (!outX || !outY) return;
    *outX = x;
    *outY = y;
    // Without a collector, its owner or its gathered points, the point keeps the unmapped values
    // already stored.
    const OutlinePass* collector = contour_currentCollector();
    if (!collector || !collector->owner || !collector->collected || !pass || !pass->object) return;
    const DocObject* shape = collector->owner;
    const Box& own = pass->object->rawBounds;
    const double w = own.right - own.left, h = own.top - own.bottom;
    if (w == 0 || h == 0) return;
    const Box& box = shape->rawBounds;
    const double width = box.right - box.left, height = box.top - box.bottom;
    // The box's left and bottom from the shape's position, in which its outline was gathered.
    const double left = box.left - shape->posX, bottom = box.bottom - shape->posY;
    const int32_t mode = shape->shapeFitValue;
    const double m = text_shapeMargin(mode & TEXT_SHAPE_PERCENT_MASK);
    const double u = x / w, v = y / h;

    // At 90 percent and a width of 200, u = 0 lands at 10 and u = 1 at 190. This stretch over the
    // box is the whole result when neither fit flag is set.
    double mappedX = m * width + u * (1 - 2 * m) * width;
    double mappedY = m * height + v * (1 - 2 * m) * height;
    auto px = [](const ContourPoint& p) { return p.x; };
    auto py = [](const ContourPoint& p) { return p.y; };
    // Columns go first, cutting the shape vertically at mappedX. With both flags set the row step
    // cuts at the y found here, so swapping the two would move the points.
    if (mode & TEXT_SHAPE_FIT_COLUMNS) {
        double y0, y1;
        nearestCrossings(*collector, mappedX + left, bottom, height, &y0, &y1, px, py);
        mappedY = y0 + m * (y1 - y0) + v * (1 - 2 * m) * (y1 - y0);
    }
    if (mode & TEXT_SHAPE_FIT_ROWS) {
        // Crossings at 30 and 130 with m = 0.05 and u = 0.5 give 30 + 5 + 0.45 * 100 = 80. Where
        // the row misses the outline both values are width, and the points collapse onto the box's
        // right edge.
        double x0, x1;
        nearestCrossings(*collector, mappedY + bottom, left, width, &x0, &x1, py, px);
        mappedX = x0 + m * (x1 - x0) + u * (1 - 2 * m) * (x1 - x0);
    }
    *outX = mappedX + left;
    *outY = mappedY + bottom;
}
