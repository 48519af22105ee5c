/*
 * Turns the drawn outline of an object or of the selection into a contour file and, unless only
 * the file is wanted, replaces the objects by one point-data object that owns it.
 * cfile_flattenObjects opens the file, makes a state on its stack current and draws the objects
 * into a private document whose drawing slots lead to cfile_collectPoint. The collected points are
 * then written in raw or compact form relative to an origin, and that origin becomes the new
 * object's position. The slots find the state only through gModule.current, so one collection can
 * run at a time.
 */
#include "document/object_flatten.h"

#include <fcntl.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "core/contour_file.h"
#include "core/file_io.h"
#include "core/file_services.h"
#include "core/system.h"
#include "document/contour_object.h"
#include "document/doc_calls.h"
#include "document/groups.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo.h"
#include "document/undo_records.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace {

FlattenModule gModule;

constexpr uint32_t kHoldsText = OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT;

// Masking with 0x7F drops the orientation mark, so a start with code 129 is still recognised as a
// start.
bool isStart(int32_t code) {
    return (code & 0x7F) == PT_START;
}

// A kind's outline through the slots of the private document.
void drawKind(Document* doc, DocObject* obj) {
    switch (obj->kind) {
        case OBJ_KIND_POINTDATA:
            contour_drawObject(doc, obj);
            break;
        case OBJ_KIND_GROUP:
            grp_drawGroup(doc, obj, 1);
            break;
        default:
            docsvc_kindDo<&ObjectKindServices::draw>(obj->kind, "draw", doc, obj, int16_t(1));
            break;
    }
}

// A bitmap or plug-in object as the frame rectangle it covers.
void drawFrameOf(Document* doc, const DocObject* obj) {
    DocObject frame;
    obj_initRecord(&frame, OBJ_KIND_FRAME, doc->viewFlags);
    frame.document = doc;
    frame.height = obj->height;
    frame.width = obj->width;
    frame.rotation = obj->rotation;
    frame.posY = obj->posY;
    frame.posX = obj->posX;
    obj_updateBox(&frame);
    drawKind(doc, &frame);
}

void collectOne(Document* priv, DocObject* obj, uint32_t flags) {
    OutlineCollectState* st = gModule.current;
    if (obj->kind == OBJ_KIND_BITMAP || obj->kind == OBJ_KIND_PLUGIN) {
        // Without CFILE_FLAT_ALL these kinds add no points. A selection of bitmaps alone then ends
        // with a point count of 0, and the flattening fails.
        if (flags & CFILE_FLAT_ALL) drawFrameOf(priv, obj);
    } else {
        // A private record, so that the forced rebuild leaves the object as it was; a text's
        // line blocks, which the drawing may make anew, go back to the object.
        DocObject copy = *obj;
        copy.document = priv;
        copy.needsRebuild = 1;
        drawKind(priv, &copy);
        if (obj->kind == OBJ_KIND_TEXT) {
            TextPart& t = obj->kindData.text;
            const TextPart& c = copy.kindData.text;
            t.lineWidths = c.lineWidths;
            t.lineRecords = c.lineRecords;
            t.lineCount = c.lineCount;
            t.lineRecordCount = c.lineRecordCount;
        }
        // A differing name means that the drawing gave the copy a temp file of its own, which
        // nothing else would delete. The same name is the object's own file and must stay.
        if (copy.tempFile[0] && std::strcmp(copy.tempFile, obj->tempFile) != 0)
            file_deleteTemp(copy.tempFile);
    }
    // The collector closes a loop only when the next start arrives, so the last loop of an object
    // has to be closed here.
    if (st->markOrientation && st->loopOpen) cfile_finishLoopOrientation();
}

// The point that is subtracted from the coordinates on writing and becomes the position of the new
// object: with origin (10, 20) the point (12, 25) is stored as (2, 5).
struct Origin {
    double x, y;
};

// Writes the header, whose box is shifted by the same origin as the points, and then the points in
// the order they came. False on the first failure; the caller then deletes the file.
bool writeRaw(int fd, const OutlineCollectState& st, Origin o) {
    const PointStreamHeader h = cfile_makeStreamHeader(st.pointCount, st.minX - o.x, st.minY - o.y,
                                                       st.maxX - o.x, st.maxY - o.y);
    FioWriter w(fd, 0);
    uint8_t* head = w.reserve(CFILE_STREAM_HEADER_SIZE);
    if (!head) return false;
    cfile_encodeStreamHeader(h, head);
    for (const ContourPoint& p : st.stream) {
        uint8_t* dst = w.reserve(CFILE_RAW_POINT_SIZE);
        if (!dst) return false;
        cfile_encodeRawPoint(ContourPoint{p.code, p.x - o.x, p.y - o.y}, dst);
    }
    return w.flush();
}

int32_t pointClass(int32_t code) {
    const int32_t base = code & 0x7F;
    return base == PT_SPLINE_CLOSED ? PT_SPLINE : base;
}

// The compact form: every loop ends with a line point, a loop of a start alone disappears, a
// spline point at the place of the one before is dropped and a line point there replaces it.
bool writeCompact(int fd, const OutlineCollectState& st, Origin o, ContourFileHeader* out) {
    std::vector<CompactPoint> pts;
    pts.reserve(st.stream.size());
    int32_t prevClass = 0;
    float prevX = 0, prevY = 0;
    bool first = true;
    // Closes the loop before a new start and at the end of the stream. It looks at the class of
    // the last point seen: a start alone is taken out again, and a loop ending in a spline point
    // gets a line point at its end.
    auto endLoop = [&] {
        if (pts.empty()) return;
        if (prevClass == PT_START)
            pts.pop_back();
        else if (prevClass != PT_LINE)
            pts.back().code = PT_LINE;
    };
    for (const ContourPoint& s : st.stream) {
        // The origin is subtracted in double and the result narrowed to float before points are
        // compared. Two points that differ only beyond float precision therefore count as the same
        // place.
        const CompactPoint p{int16_t(s.code & 0xFFFF), float(s.x - o.x), float(s.y - o.y)};
        const int32_t cls = pointClass(p.code);
        bool written = true;
        if (cls == PT_START) {
            // A start skips the test for equal places, so a loop that begins where the last one
            // ended keeps its start.
            if (!first) endLoop();
        } else if (!first && p.x == prevX && p.y == prevY) {
            // Example: a spline point at (5, 5) followed by a line point at (5, 5) leaves only the
            // line point. Two line points at the same place are both kept.
            if (cls == PT_SPLINE)
                written = false;
            else if (prevClass == PT_SPLINE && !pts.empty())
                pts.pop_back();
        }
        if (written) pts.push_back(p);
        prevClass = cls;
        prevX = p.x;
        prevY = p.y;
        first = false;
    }
    endLoop();

    ContourFileHeader h;
    contour_initHeader(&h);
    h.pointCount = int32_t(pts.size());
    FioWriter w(fd, 0);
    uint8_t* head = w.reserve(CFILE_HEADER_SIZE);
    if (!head) return false;
    cfile_encodeHeader(h, head);
    for (const CompactPoint& p : pts) {
        uint8_t* dst = w.reserve(CFILE_COMPACT_POINT_SIZE);
        if (!dst) return false;
        cfile_encodeCompactPoint(p, dst);
    }
    // The buffered points must be in the file before the loop table is written through the same
    // descriptor. The header is copied to out only after that call, because the call receives it
    // by address and the caller takes size and box from it.
    if (!w.flush()) return false;
    if (contour_writeLoopTable(fd, &h, CFILE_TABLE_REF_FROM_BOX) != 0) return false;
    *out = h;
    return true;
}

// For a single object only its own mark counts; for the selection one marked object stops the
// whole flattening.
bool restricted(const Document* doc, const DocObject* obj) {
    if (obj) return obj->restrictions & OBJ_NO_FLATTEN;
    for (const DocObject* o = doc->selection; o; o = o->chainNext)
        if (o->restrictions & OBJ_NO_FLATTEN) return true;
    return false;
}

// Makes the target the contour object of the file, in one undo step with what goes.
void replaceObjects(Document* doc, DocObject* obj, DocObject* target, const char* path,
                    const std::string& fileName, const ContourFileHeader& h, Origin o,
                    int16_t keepOthers) {
    // With the others kept, only the target goes into the step.
    DocObject* recorded = obj || keepOthers ? target : nullptr;
    // The number of objects the compound covers, plus one for the final record of the target. A
    // target without members that holds a text gives 2, so the compound is opened with 3.
    int32_t count = sel_count(doc, 1);
    if (recorded) {
        count = 1 + grp_countMembers(doc, target);
        if ((target->flags & kHoldsText) && target->attached) ++count;
    }
    undo_beginCompound(doc, count + 1, UNDO_MAKE_POINT_DATA);
    undo_saveObjects(doc, recorded, UNDO_M_QUIET_REDO | UNDO_M_RELINK | UNDO_M_GEOMETRY);

    // The release has to run while kind still names the old kind. Clearing the shared kind data
    // afterwards keeps the old kind's bytes from being read as point data.
    if (target->kind != OBJ_KIND_POINTDATA) {
        obj_releaseKindData(doc, target, 1);
        std::memset(&target->kindData, 0, sizeof target->kindData);
    }
    target->flags = (target->flags | OBJ_F_DIALOG_EDITED) & ~OBJ_F_DISTORTED_ARC;
    target->restrictions &= ~(OBJ_NO_CONTOUR | OBJ_NO_COLOUR | OBJ_NO_SHADOW);
    // The stored points are relative to the origin, so placing the object there leaves the outline
    // where it was. With absolute coordinates the origin is (0, 0) and the points carry the
    // position themselves.
    target->posX = o.x;
    target->posY = o.y;
    PointDataPart& pd = target->kindData.pointData;
    // Size and natural size are set equal, so the points are shown unscaled. Rotation, slant,
    // mirroring, distortion and the like are reset below because the collected outline already
    // contains them; left set, they would be applied twice.
    target->width = pd.naturalWidth = h.refWidth;
    target->height = pd.naturalHeight = h.refHeight;
    target->widthFactor = 1.0;
    pd.extentBox[0] = h.minX;
    pd.extentBox[1] = h.minY;
    pd.extentBox[2] = h.maxX;
    pd.extentBox[3] = h.maxY;
    target->keepOriginal = 1;
    target->extraContours = 0;
    target->distortionOn = 0;
    target->perspectiveOn = 0;
    target->perspA = target->perspB = 0;
    target->slant = target->rotation = 0;
    target->mirrorX = target->mirrorY = 0;
    target->sphere = 0;
    target->kind = OBJ_KIND_POINTDATA;
    target->id = obj_newId(doc);

    if (!target->partFiles) contour_initFileSlots(doc, target);
    if (target->partFiles) {
        PartFileSlot& slot = target->partFiles[0];
        // A former part file is deleted, unless path named that same file: it then holds the new
        // outline, and deleting it would lose the result.
        if (slot.name[0] && !(path && std::strcmp(path, slot.name) == 0))
            file_deleteTemp(slot.name);
        text_copy(slot.name, sizeof slot.name, fileName.c_str());
    }

    sel_drawHandles(doc, nullptr, nullptr);
    // The outline already includes the text, so the attached text goes. Its colour is taken over
    // first, while the text still exists.
    if ((target->flags & kHoldsText) && target->attached) {
        DocObject* text = target->attached;
        target->colour = text->colour;
        target->colourEntry = text->colourEntry;
        target->flags &= ~kHoldsText;
        obj_delete(doc, text, 0, 0);
        target->attached = nullptr;
        target->attachedId = 0;
    }
    // The other selected objects are listed before the first one is deleted, because deleting
    // changes the chain being walked. With a single object given, or with keepOthers, nothing more
    // is removed.
    if (!keepOthers && !obj) {
        std::vector<DocObject*> others;
        for (DocObject* x = target->chainNext; x; x = x->chainNext)
            others.push_back(x);
        for (DocObject* x : others)
            obj_delete(doc, x, 1, 1);
    }
    // Written after the changes and deletions, so that the record holds the finished contour
    // object.
    undo_writeObject(
        doc, target,
        UNDO_M_QUIET_UNDO | UNDO_M_CREATED | UNDO_M_CONTOUR | UNDO_M_OUTLINE | UNDO_M_GEOMETRY);
    undo_endCompound(doc);
    sel_add(doc, target, 1);
}

}  // namespace

FlattenModule& cfile_flattenModule() {
    return gModule;
}

void cfile_resetFlattenModule() {
    gModule = FlattenModule{};
}

// Adds the closing edge and marks the start when the sum is positive. The sum is twice the signed
// area, with spline points counted as plain corners: the square (0,0), (2,0), (2,2), (0,2) gives 0
// + 0 + 8 + 0 = 8, so it is counter-clockwise and its start becomes 129. The other direction gives
// -8 and stays unmarked. loopOpen makes a second call do nothing.
void cfile_finishLoopOrientation() {
    OutlineCollectState* st = gModule.current;
    if (!st || !st->loopOpen) return;
    st->area += (st->prevX - st->startX) * (st->prevY + st->startY);
    if (st->area > 0 && st->startOffset < st->stream.size())
        st->stream[st->startOffset] =
            ContourPoint{PT_POSITIVE_AREA | PT_START, st->startX, st->startY};
    st->loopOpen = 0;
}

void cfile_collectPoint(Document*, const ContourPoint* p) {
    OutlineCollectState* st = gModule.current;
    if (!st || !p) return;
    ContourPoint pt = *p;
    if (pt.code == 6) pt.code = PT_LINE;
    const bool start = isStart(pt.code);
    if (st->markOrientation) {
        if (start) {
            // The previous loop is closed first, while startX, startY and the last point still
            // belong to it. startOffset is the index that the push below will give this start.
            cfile_finishLoopOrientation();
            st->startOffset = st->stream.size();
            st->startX = pt.x;
            st->startY = pt.y;
            st->area = 0;
            st->loopOpen = 1;
        } else {
            st->area += (st->prevY + pt.y) * (st->prevX - pt.x);
        }
    }
    ++st->pointCount;
    if (start) ++st->loopCount;
    st->stream.push_back(pt);
    st->minX = std::min(st->minX, pt.x);
    st->maxX = std::max(st->maxX, pt.x);
    st->minY = std::min(st->minY, pt.y);
    st->maxY = std::max(st->maxY, pt.y);
    // Updated last, because the area step above needs the point before this one.
    st->prevX = pt.x;
    st->prevY = pt.y;
}

void cfile_collectOutlines(Document* doc, DocObject* obj) {
    OutlineCollectState* st = gModule.current;
    if (!doc || !st) return;
    // A private document whose only receivers are the collector's slots: nothing reaches the
    // window, the screen cache or the undo file.
    Document priv = *doc;
    priv.viewFlags &= ~(VIEW_F_SMOOTH_CURVES | VIEW_F_SCREEN);
    priv.screenCacheMode = 0;
    priv.undo = nullptr;
    priv.drawSlots = DocDrawSlots{};
    priv.drawSlots.moveTo = cfile_collectPoint;
    priv.drawSlots.lineTo = cfile_collectPoint;

    st->pointCount = st->loopCount = 0;
    st->stream.clear();
    // The first point replaces these values. When no point arrives they remain, and the point
    // count of 0 keeps the caller from writing them.
    st->minX = st->minY = DBL_MAX;
    st->maxX = st->maxY = -1.7976931348623158e307;
    if (obj) {
        collectOne(&priv, obj, st->flags);
        return;
    }
    // Group members in the chain are skipped because their group draws them; otherwise their
    // outlines would be collected twice. An object passed in directly is collected even if it is a
    // member.
    for (DocObject* o = doc->selection; o; o = o->chainNext)
        if (!(o->flags & OBJ_F_GROUP_MEMBER)) collectOne(&priv, o, st->flags);
}

int16_t cfile_flattenObjects(Document* doc, DocObject* obj, const char* path, uint32_t flags,
                             int16_t absolute, int16_t fileOnly, int16_t keepOthers,
                             int16_t markOrientation) {
    if (!doc) return 0;
    OutlineCollectState state{};
    if (gModule.current) return 0;  // one flattening at a time
    // The checks that can refuse come before the wait display and the file, so these exits have
    // nothing to undo. From beginWait on, each exit must call endWait.
    if (!(flags & CFILE_FLAT_ALL) && restricted(doc, obj)) return 0;
    DocObject* target = obj ? obj : doc->selection;
    if (!target) return 0;
    // The name is joined to the temp directory below, so it has to be a plain name for the file to
    // stay in that directory.
    if (path && !path_isPlainName(path)) return 0;

    docsvc_do<&DocQuestionServices::beginWait>("beginWait");
    std::string name;
    UniqueFd dest;
    if (path) {
        name = path;
        const std::string full = path_join(sys_kindDirectory(FILE_KIND_TEMP), name);
        dest.reset(::open(full.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    } else {
        char made[256] = "";
        dest.reset(sys_createTempFile(made, sizeof made));
        name = made;
    }
    if (!dest.valid()) {
        docsvc_do<&DocQuestionServices::endWait>("endWait");
        return 0;
    }
    gModule.lastFile = name;
    state.markOrientation = markOrientation;
    state.flags = flags;
    // Current points to a local variable, so it is set only around the collection and cleared
    // before the function can return.
    gModule.current = &state;
    cfile_collectOutlines(doc, obj);
    gModule.current = nullptr;

    // Relative files take the lower-left of the extent as origin, so their smallest x and y are 0.
    const Origin origin = absolute ? Origin{0, 0} : Origin{state.minX, state.minY};
    ContourFileHeader header{};
    bool ok = state.pointCount > 0;
    if (ok && (flags & CFILE_FLAT_COMPACT))
        ok = writeCompact(dest.get(), state, origin, &header);
    else if (ok)
        ok = writeRaw(dest.get(), state, origin);
    dest.reset();
    if (!ok) {
        // No outline, or a file that could not be written whole: nothing is left behind.
        file_deleteTemp(name.c_str());
        docsvc_do<&DocQuestionServices::endWait>("endWait");
        return 0;
    }
    // The compact writer has already filled the header; for the raw form the box is worked out
    // here. With an extent of 10 to 30 in x, the relative box is 0 to 20 and the width 20; in
    // absolute coordinates it stays 10 to 30 and the width is 30, measured from the drawing's
    // origin.
    if (!(flags & CFILE_FLAT_COMPACT)) {
        header.minX = float(state.minX - origin.x);
        header.minY = float(state.minY - origin.y);
        header.maxX = float(state.maxX - origin.x);
        header.maxY = float(state.maxY - origin.y);
        header.refWidth = header.maxX;
        header.refHeight = header.maxY;
    }

    if (!fileOnly) {
        replaceObjects(doc, obj, target, path, name, header, origin, keepOthers);
        // The rebuild follows the replacement, when kind and file name are in place. Handles and
        // bounds come after it, and the area is invalidated last, with the new bounds.
        obj_rebuild(target);
        obj_computeHandles(doc, target, &target->rawBounds, target->handles);
        obj_updateBounds(doc, target);
        obj_invalidate(doc, target, 1);
    }
    doc_setModified(doc, 1);
    docsvc_do<&DocQuestionServices::endWait>("endWait");
    return 1;
}
