/*
 * Sets a text along a path or round an arc, and links, changes and dissolves the path case with
 * undo. The commands take path and text from the selection, write an undo record, store flags and
 * offset in the path and then link or unlink the pair. For drawing, a begin function creates a
 * layout bound to an outline pass; the place functions then turn the pass's pen offset into a
 * position and rotation for one glyph, and the free function ends it. The glyph's advance must be
 * in the layout before each placement. Path placement reads the points of the current contour
 * collector, whereas the arc is computed from radius and angle alone.
 */
#include "fonts/text_path.h"

#include <cmath>
#include <new>

#include "core/contour_file.h"
#include "core/services_record.h"
#include "document/doc_calls.h"
#include "document/object_contour_file.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/outline_pass.h"
#include "document/selection.h"
#include "fonts/font_services.h"
#include "fonts/text_object.h"
#include "platform/bytes.h"

namespace {

constexpr double kHalfPi = 1.5707963267948966;
// Linking sets and unlinking clears this same pair of flags on the text, so both directions must
// use the one constant.
constexpr uint32_t kPathText = OBJ_F_PATH_TEXT | OBJ_F_INTERNAL;

void setIdentity(OutlinePass* pass) {
    pass->m11 = pass->m22 = 1.0;
    pass->m12 = pass->m21 = 0.0;
}

void setRotation(OutlinePass* pass, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    pass->m11 = c;
    pass->m12 = -s;
    pass->m21 = s;
    pass->m22 = c;
}

PointDataPart& settings(DocObject* path) {
    return path->kindData.pointData;
}

// The record of a path step as it lies in the undo file, from its kind on.
void writePathRecord(Document* doc, int32_t kind, const DocObject* path, const DocObject* text,
                     int32_t flags, double offset) {
    // The layout is fixed by the readers: 12 bytes of kind and ids, taken by text_pathUndo, then
    // 12 bytes of flags and offset, taken by readPathSettings. A change here has to be made there
    // too.
    bytes::Writer w;
    w.i32le(kind);
    w.i32le(path->id);
    w.i32le(text->id);
    w.i32le(flags);
    w.f64le(offset);
    undo_write(doc, w.data().data(), w.size());
}

// The path's flags and offset at the undo file's position.
bool readPathSettings(Document* doc, PathUndoRecord* record) {
    uint8_t raw[12];
    if (!undo_read(doc, raw, sizeof raw)) return false;
    bytes::Reader r(raw, sizeof raw);
    record->flags = r.i32le();
    record->offset = r.f64le();
    return true;
}

}  // namespace

// --- Linking ----------------------------------------------------------------------------------

void text_attachToPath(Document* doc, DocObject* path, DocObject* text, int16_t redraw) {
    if (!doc || !path || !text) return;
    // Both objects are invalidated before linking moves the text, so that its old place is
    // repainted as well.
    if (redraw) {
        obj_invalidate(doc, path, 1);
        obj_invalidate(doc, text, 1);
    }
    text_linkPartners(doc, path, text, OBJ_F_HOLDS_PATH_TEXT, kPathText);
    // The text's shape now depends on the path, so its earlier outline no longer holds.
    text->needsRebuild = 1;
    // The text first: measuring the path lays the text out along it.
    text_refreshObject(doc, text);
    text_refreshObject(doc, path);
    if (redraw) {
        obj_invalidate(doc, path, 1);
        docsvc_do<&DocWindowServices::updateWindow>("updateWindow", doc);
    }
    docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
}

void text_detachFromPath(Document* doc, DocObject* path, DocObject* text) {
    if (!doc || !path || !text) return;
    text_unlinkPartners(doc, path, text, OBJ_F_HOLDS_PATH_TEXT, kPathText);
    text->needsRebuild = 1;
    text_refreshObject(doc, text);
    text_refreshObject(doc, path);
    obj_invalidate(doc, path, 1);
    obj_invalidate(doc, text, 1);
    docsvc_do<&DocWindowServices::updateWindow>("updateWindow", doc);
    docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
}

// Serves two cases: a selected path that already holds a text has its settings changed, while two
// selected free objects, in either order, are linked anew. Up to the dialog's confirmation nothing
// in the document is altered, so each early return leaves it as it was.
int text_onPathCmd(Document* doc) {
    DocObject* head = doc ? doc->selection : nullptr;
    if (!head) return TEXT_CMD_CANCELLED;
    DocObject *path, *text;
    PathTextDialogRecord values{doc, 0, 1, 0.0};
    const bool linked = (head->flags & OBJ_F_HOLDS_PATH_TEXT) && head->attached;
    if (linked) {
        path = head;
        text = head->attached;
        const int32_t flags = settings(path).pathTextFlags;
        // The dialog counts alignments from 0 and the path stores them from 1: stored
        // TEXT_PATH_CENTRE (2) is shown as 1. The sum below reverses this, so alignment 1 with
        // turning on gives 0x1000 + 1 + 1 = 0x1002.
        values.alignment = (flags & TEXT_PATH_ALIGN_MASK) - 1;
        values.turn = (flags & TEXT_PATH_TURN) ? 1 : 0;
        values.offset = settings(path).pathTextOffset;
    } else {
        DocObject* second = head->chainNext;
        if (!second) return TEXT_CMD_CANCELLED;
        // With two point-data objects the second lands in text and the kind check below rejects
        // the pair; two texts fail on path in the same way.
        const bool headIsPath = head->kind == OBJ_KIND_POINTDATA;
        path = headIsPath ? head : second;
        text = headIsPath ? second : head;
        // Only a free point-data object carries a text, and only a free text is carried.
        if (path->kind != OBJ_KIND_POINTDATA || text->kind != OBJ_KIND_TEXT ||
            text_isCarrier(path) || text_isCarrier(text))
            return TEXT_CMD_CANCELLED;
        ContourFileHeader header{};
        contour_readFileInfo(path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &header);
        if (header.pointCount > TEXT_PATH_MAX_POINTS) return TEXT_PATH_E_POINTS;
    }

    auto dialog = font_services().pathTextDialog;
    if (!dialog) core_traceMissingService("pathTextDialog");
    if (!dialog || !dialog(doc, &values)) return TEXT_CMD_CANCELLED;

    const int32_t flags = (values.turn ? TEXT_PATH_TURN : 0) + values.alignment + 1;
    // The record is written before the path's settings are overwritten, since a changed link saves
    // the old values from there. If no undo entry can be had, the command still goes ahead.
    if (undo_push(doc, UNDO_TEXT_ON_PATH, text_pathUndo)) {
        if (linked) {
            writePathRecord(doc, TEXT_UNDO_CHANGED, path, text, settings(path).pathTextFlags,
                            settings(path).pathTextOffset);
            // Marks the place of the new settings as slot 1, where redo seeks. They consist of
            // flags and offset alone, because kind and ids are read from the front of the record
            // in both directions.
            undo_tell(doc, 1);
            bytes::Writer w;
            w.i32le(flags);
            w.f64le(values.offset);
            undo_write(doc, w.data().data(), w.size());
        } else {
            writePathRecord(doc, TEXT_UNDO_LINKED, path, text, flags, values.offset);
        }
    }
    settings(path).pathTextFlags = flags;
    settings(path).pathTextOffset = values.offset;
    // This also runs for a pair already linked: linking again sets the same flags and pointers,
    // and the refresh lays the text out with the new settings.
    text_attachToPath(doc, path, text, 1);
    doc_setModified(doc, 1);
    return TEXT_CMD_DONE;
}

void text_detachFromPathCmd(Document* doc) {
    DocObject* path = doc ? doc->selection : nullptr;
    if (!path || !(path->flags & OBJ_F_HOLDS_PATH_TEXT) || !path->attached) return;
    DocObject* text = path->attached;
    // The entry type differs from that of linking, but the handler is shared: the kind inside the
    // record tells it which way to go.
    if (undo_push(doc, UNDO_DISSOLVE, text_pathUndo))
        writePathRecord(doc, TEXT_UNDO_UNLINKED, path, text, settings(path).pathTextFlags,
                        settings(path).pathTextOffset);
    text_detachFromPath(doc, path, text);
    doc_setModified(doc, 1);
}

int16_t text_pathUndo(Document* doc, UndoEntry*, int32_t direction) {
    uint8_t raw[12];
    if (!undo_read(doc, raw, sizeof raw)) return 0;
    bytes::Reader r(raw, sizeof raw);
    PathUndoRecord record{};
    record.kind = r.i32le();
    record.pathId = r.i32le();
    record.textId = r.i32le();
    // A changed link keeps the old settings first and the new ones at slot 1.
    if (record.kind == TEXT_UNDO_CHANGED && direction == UNDO_DIR_REDO && !undo_seek(doc, 1))
        return 0;
    if (!readPathSettings(doc, &record)) return 0;
    return text_applyPathUndo(doc, record, direction);
}

int16_t text_applyPathUndo(Document* doc, const PathUndoRecord& record, int32_t direction) {
    if (!doc) return 0;
    DocObject* path = obj_findById(doc, record.pathId);
    DocObject* text = obj_findById(doc, record.textId);
    if (!path || !text) return 0;
    // The caller has already picked old or new settings by direction, so undo and redo are the
    // same assignment here.
    if (record.kind == TEXT_UNDO_CHANGED) {
        settings(path).pathTextFlags = record.flags;
        settings(path).pathTextOffset = record.offset;
        obj_invalidate(doc, path, 1);
        text_refreshObject(doc, path);
        // The first call covered the place before the refresh, this one covers the place after it.
        obj_invalidate(doc, path, 1);
        return 1;
    }
    sel_clear(doc);
    // True for undoing a link and for redoing a dissolve; the two other combinations link the pair
    // again.
    const bool unlink = (record.kind == TEXT_UNDO_LINKED) == (direction == UNDO_DIR_UNDO);
    if (unlink) {
        text_detachFromPath(doc, path, text);
    } else {
        settings(path).pathTextFlags = record.flags;
        settings(path).pathTextOffset = record.offset;
        text_attachToPath(doc, path, text, 1);
    }
    // Detaching has already selected the text, so after an unlink both objects are selected, ready
    // for the command to be repeated; after a link it is the path alone.
    sel_add(doc, path, 1);
    return 1;
}

// --- Placement along the path -----------------------------------------------------------------

PathTextLayout* text_beginPathLayout(Document* doc, DocObject* text, OutlinePass* pass) {
    if (!doc || !text || !pass || !text->attached) return nullptr;
    auto* layout = new (std::nothrow) PathTextLayout{};
    if (!layout) return nullptr;
    DocObject* path = text->attached;
    const int32_t flags = settings(path).pathTextFlags;
    // The path's length and the text's width decide the start: with 100 and 40, centred text
    // starts at 30 and end-aligned text at 60. A text wider than its path gets a negative start,
    // which text_pointAtLength answers on the extension of the first segment.
    const double length = path->statLength, width = pass->mirrorWidth;
    layout->document = doc;
    layout->text = text;
    layout->pass = pass;
    switch (flags & TEXT_PATH_ALIGN_MASK) {
        case TEXT_PATH_CENTRE:
            layout->startDistance = (length - width) / 2;
            break;
        case TEXT_PATH_END:
            layout->startDistance = length - width;
            break;
        default:
            layout->startDistance = 0;
            break;
    }
    layout->offset = settings(path).pathTextOffset;
    layout->turn = (flags & TEXT_PATH_TURN) ? 1 : 0;
    pass->flags |= OUTLINE_F_MATRIX;
    // Without TEXT_PATH_TURN no later step here writes the matrix, so the identity set now keeps
    // the glyphs upright.
    setIdentity(pass);
    return layout;
}

void text_freePathLayout(PathTextLayout* layout) {
    delete layout;
}

void text_pointAtLength(const PathTextLayout* layout, double distance, WorldPoint* out) {
    if (!out) return;
    *out = WorldPoint{0, 0};
    const OutlinePass* c = contour_currentCollector();
    if (!layout || !c || !c->collected || c->collectedCount <= 0) return;
    const ContourPoint* p = c->collected;
    const int32_t n = c->collectedCount;
    // A t below 0 or above 1 gives a point on the segment's extension, which the last lines of
    // this function use. WorldPoint takes y before x.
    auto along = [&](int32_t i, double t) {
        const ContourPoint &a = p[i], &b = p[i + 1];
        return WorldPoint{a.y + t * (b.y - a.y), a.x + t * (b.x - a.x)};
    };
    auto length = [&](int32_t i) { return std::hypot(p[i + 1].x - p[i].x, p[i + 1].y - p[i].y); };

    double sum = 0;
    int32_t firstSegment = -1, lastSegment = -1;
    double lastStart = 0;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const double l = length(i);
        // Segments of no length, made by repeated points, are passed over because the position is
        // found by dividing by the length.
        if (l <= 0) continue;
        if (firstSegment < 0) firstSegment = i;
        // The start belongs to the segment and the end to the next one. With lengths 10 and 20,
        // distance 15 lies in the second at t = (15 - 10) / 20 = 0.25; distance 36 matches none
        // and ends up on the last at t = 26 / 20 = 1.3.
        if (distance >= sum && distance < sum + l) {
            *out = along(i, (distance - sum) / l);
            return;
        }
        lastSegment = i;
        lastStart = sum;
        sum += l;
    }
    if (lastSegment < 0) {
        *out = WorldPoint{p[0].y, p[0].x};
        return;
    }
    // Beyond the end on the last segment's extension, before the start on the first one's.
    if (distance < 0)
        *out = along(firstSegment, distance / length(firstSegment));
    else
        *out = along(lastSegment, (distance - lastStart) / length(lastSegment));
}

int text_placeGlyphOnPath(PathTextLayout* layout) {
    if (!layout || !layout->pass || !layout->text) return 0;
    OutlinePass* pass = layout->pass;
    const DocObject* text = layout->text;
    // offsetX and offsetY are input and output: they come in as the pen position in the laid-out
    // text and leave as the glyph's shift from the text's position. They must be set afresh for
    // each glyph.
    const double s0 = pass->offsetX + layout->startDistance;
    WorldPoint p0, p1;
    text_pointAtLength(layout, s0, &p0);
    text_pointAtLength(layout, s0 + layout->advance, &p1);
    // The direction is that of the chord between the points under the glyph's start and end, so a
    // glyph across a bend takes the mean direction.
    const double angle = std::atan2(p1.y - p0.y, p1.x - p0.x);
    if (layout->turn) setRotation(pass, angle);
    const double d = layout->offset + pass->offsetY;
    // The glyph moves by d along the normal (-sin, cos) of the chord: at angle 0 that is d in y,
    // at a right angle it is -d in x. This applies even when the glyph itself is not turned.
    pass->offsetX = p0.x - text->posX - d * std::sin(angle);
    pass->offsetY = p0.y - text->posY + d * std::cos(angle);
    return 0;
}

// --- Placement on an arc ----------------------------------------------------------------------

ArcTextLayout* text_beginArcLayout(Document* doc, DocObject* text, OutlinePass* pass) {
    if (!doc || !text || !pass) return nullptr;
    auto* layout = new (std::nothrow) ArcTextLayout{};
    if (!layout) return nullptr;
    const TextPart& t = text->kindData.text;
    layout->document = doc;
    layout->text = text;
    layout->pass = pass;
    layout->ascent = t.ascent * text->height;
    layout->radius = t.arcRadius;
    // arcAngle is half the angle spanned, and its sign chooses the side. With 30 degrees the arc
    // runs from 60 to 120 degrees, symmetrical about the quarter turn.
    layout->startAngle = kHalfPi - std::fabs(t.arcAngle);
    layout->currentAngle = layout->startAngle;
    layout->below = t.arcAngle < 0 ? 1 : 0;
    const double r = t.arcRadius + (layout->below ? layout->ascent : 0);
    // The centre is chosen so that the arc's start falls on the origin. For radius 100 and 30
    // degrees it is 50 and 86.6, and text_arcPoint at v = 0, u = 0 gives 50 - 100 * cos 60 = 0 in
    // x and 0 in y. Below, the origin lies one ascent further out.
    layout->centreX = std::fabs(std::sin(t.arcAngle) * r);
    layout->centreY = std::cos(t.arcAngle) * r * (layout->below ? -1 : 1);
    pass->flags |= (text->flags & OBJ_F_DISTORTED_ARC) ? OUTLINE_F_SUBDIVIDE : OUTLINE_F_MATRIX;
    setIdentity(pass);
    pass->arcLayout = layout;
    return layout;
}

void text_freeArcLayout(ArcTextLayout* layout) {
    // The pass is cleared only while it still refers to this layout, so one begun later on the
    // same pass stays connected.
    if (layout && layout->pass && layout->pass->arcLayout == layout)
        layout->pass->arcLayout = nullptr;
    delete layout;
}

WorldPoint text_arcPoint(const ArcTextLayout* layout, double v, double u) {
    if (!layout) return WorldPoint{0, 0};
    // A greater v means a greater y on both sides: away from the centre above, towards it below.
    // The distance u is divided by this same r, so it is arc length at that height; r must not be
    // 0.
    const double r = layout->below ? layout->radius - v : layout->radius + v;
    const double a = u / r + layout->currentAngle;
    const double y = r * std::sin(a);
    return WorldPoint{(layout->below ? -y : y) - layout->centreY,
                      layout->centreX - r * std::cos(a)};
}

int text_placeGlyphOnArc(ArcTextLayout* layout) {
    if (!layout || !layout->pass || !layout->text) return 0;
    // Two points so close together give no usable direction for the rotation.
    if (layout->advance < 0.001) return TEXT_ARC_E_NO_ADVANCE;
    OutlinePass* pass = layout->pass;
    const DocObject* text = layout->text;
    // Starting over from startAngle keeps the alignment shift below from adding up from glyph to
    // glyph.
    layout->currentAngle = layout->startAngle;
    const double v = pass->offsetY - layout->baselineShift;
    if (text->textAlign != 0) {
        const double t = layout->below ? -v : v;
        // Width over radius at the glyph's height is the angle the line takes up. Width 50 at
        // radius 100 gives 0.5, so a centred line starts 0.25 before the quarter turn; with
        // textAlign 2 it starts 0.5 before the arc's end.
        const double w = pass->mirrorWidth / (layout->radius + t);
        if (text->textAlign == 2)
            layout->currentAngle += 2 * std::fabs(text->kindData.text.arcAngle) - w;
        else
            layout->currentAngle = kHalfPi - w / 2;
    }
    const WorldPoint p0 = text_arcPoint(layout, v, pass->offsetX);
    const WorldPoint p1 = text_arcPoint(layout, v, pass->offsetX + layout->advance);
    const double angle = std::atan2(p1.y - p0.y, p1.x - p0.x);
    setRotation(pass, angle);
    // The baseline shift was taken out of v so that it does not alter the radius, and returns here
    // along the glyph's own normal.
    const double d = layout->baselineShift - (layout->below ? layout->ascent : 0);
    pass->offsetX = p0.x - d * std::sin(angle);
    pass->offsetY = p0.y + d * std::cos(angle);
    return 0;
}

void text_mapPointOnArc(Document*, double x, double y, double* outX, double* outY,
                        OutlinePass* pass) {
    if (!outX || !outY) return;
    *outX = x;
    *outY = y;
    const auto* layout = pass ? static_cast<const ArcTextLayout*>(pass->arcLayout) : nullptr;
    if (!layout || layout->radius == 0) return;
    // The angle depends on x and the base radius alone, so points of equal x stay on one ray from
    // the centre, and y becomes the distance along it.
    double a = x / layout->radius + layout->currentAngle;
    double px = layout->centreX - std::cos(a) * layout->radius;
    double py = std::sin(a) * layout->radius;
    if (layout->below) {
        py = -py;
        // Negating the angle after py is formed keeps the cosine and flips the sine, so the terms
        // below run towards the centre for growing v. Here y = ascent falls on the base radius,
        // and y = 0 one ascent outside it.
        a = -a;
    }
    py -= layout->centreY;
    const double v = y - (layout->below ? layout->ascent : 0);
    if (layout->below) {
        px += std::cos(a) * v;
        py -= std::sin(a) * v;
    } else {
        px -= std::cos(a) * v;
        py += std::sin(a) * v;
    }
    *outX = px;
    *outY = py;
}
