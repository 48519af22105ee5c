/*
 * Binds the selected objects into a group, draws, edits and dissolves groups, and takes grouping
 * and ungrouping back or repeats them from undo records. Membership is held twice: a member's
 * groupId names its group, and the chain through chainPrev and chainNext is rebuilt from these
 * ids. The selection runs through the same links, so relinking empties it. Members of a group
 * store positions relative to its lower left corner, and the group's size against groupWidth and
 * groupHeight gives their scale. Releasing works this placement back into each member.
 */
#include "document/groups.h"

#include <cfloat>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/doc_calls.h"
#include "document/doc_view.h"
#include "document/object_geometry.h"
#include "document/object_transform.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo.h"
#include "document/undo_records.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

constexpr double kDegToRad = 0.017453292519;
constexpr double kRadToDeg = 57.2957795131;
constexpr uint32_t kPlotPreviewMode = 0x2;
// The sections stored for the group itself, both when it is dissolved and when its dialog changes
// it.
constexpr int32_t kUngroupMask = UNDO_M_GEOMETRY | UNDO_M_GROUP;
// Every member is recorded with the frame section too: only frames carry it, and a frame's
// parameters change with the group's height.
constexpr int32_t kMemberMask = UNDO_M_GEOMETRY | UNDO_M_FRAME;

// Null counts as no group, so the result of obj_findById can be passed in directly.
bool isGroup(const DocObject* obj) {
    return obj && obj->kind == OBJ_KIND_GROUP;
}

void refreshMenus(Document* doc) {
    docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
}

void waitOn() {
    docsvc_do<&DocQuestionServices::beginWait>("beginWait");
}

void waitOff() {
    docsvc_do<&DocQuestionServices::endWait>("endWait");
}

// Writes the values as one block of 4 bytes each, lowest byte first: 258 is stored as 2, 1, 0, 0.
// readInt takes them back one by one, so the order of the values here fixes the order of the reads
// in grp_undoGroup.
bool putInts(Document* doc, std::initializer_list<int32_t> values) {
    bytes::Writer w;
    for (int32_t v : values)
        w.i32le(v);
    return undo_write(doc, w.data().data(), w.size());
}

bool readInt(Document* doc, int32_t* out) {
    uint8_t raw[4];
    if (!undo_read(doc, raw, sizeof raw)) return false;
    *out = int32_t(bytes::getU32le(raw));
    return true;
}

// To be called after any change to an object's position, size or turn. The handles are laid out
// around rawBounds, so the rebuild comes first, and the bounds are brought up to date last.
void placeObject(Document* doc, DocObject* obj) {
    obj_rebuild(obj);
    obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
    obj_updateBounds(doc, obj);
}

// Step 55: the group's id, mark 1, the member count and the members' ids.
void recordGrouping(Document* doc, DocObject* group) {
    // Each write runs only when the one before it succeeded, and a failure falls through to
    // waitOff, so the wait display is ended on every path. The count goes before the ids because
    // grp_undoGroup must know how many to read.
    waitOn();
    if (undo_push(doc, UNDO_GROUP, grp_undoGroup) && putInts(doc, {group->id})) {
        undo_tell(doc, 1);
        const GroupPart& g = group->kindData.group;
        if (putInts(doc, {g.memberCount}))
            for (DocObject* m = g.firstMember; m && putInts(doc, {m->id}); m = m->chainNext) {
            }
    }
    waitOff();
}

// Step 56: the group's id and member count, the group's record, the members' records.
void recordDissolving(Document* doc, DocObject* group) {
    waitOn();
    const GroupPart& g = group->kindData.group;
    // The masks are stored in front of the records they describe, since grp_undoGroup needs them
    // to read those records. The group comes before its members, and one mask serves all members.
    if (undo_push(doc, UNDO_UNGROUP, grp_undoGroup) &&
        putInts(doc, {group->id, g.memberCount, kUngroupMask}) &&
        undo_writeObject(doc, group, kUngroupMask) >= 0 && putInts(doc, {kMemberMask}))
        for (DocObject* m = g.firstMember; m && undo_writeObject(doc, m, kMemberMask) >= 0;
             m = m->chainNext) {
        }
    waitOff();
}

// The holder's linear map with its scales applied first.
struct HolderMap {
    // The first index is the output (1 for x, 2 for y), the second the input. The scales are
    // already multiplied in; sy is kept apart for lengths that follow the height alone, such as
    // contour distances and frame parameters.
    double g11, g12, g21, g22;
    double sy;
    WorldPoint apply(double x, double y) const {
        // The y row comes first because a WorldPoint is stored y first. The holder's position is
        // not added, so the map also serves directions and offsets.
        return WorldPoint{g21 * x + g22 * y, g11 * x + g12 * y};
    }
};

// Scale is drawn size over reference size, 1 where the reference is 0; then come slant and
// rotation. A group 200 wide with groupWidth 100, unchanged in height and turned 90 degrees, has
// sx 2, sy 1, c 0 and s 1, so the member point (10, 5) lands at (-5, 20). Mirroring, perspective
// and corner distortion do not enter the map.
HolderMap holderMap(const DocObject* h) {
    double refW, refH;
    if (h->kind == OBJ_KIND_PLACED_DOC) {
        refW = h->kindData.placed.placedWidth;
        refH = h->kindData.placed.placedHeight;
    } else {
        refW = h->kindData.group.groupWidth;
        refH = h->kindData.group.groupHeight;
    }
    const double sx = refW != 0 ? h->width * h->widthFactor / refW : 1.0;
    const double sy = refH != 0 ? h->height / refH : 1.0;
    const double a = h->rotation * kDegToRad;
    const double t = std::tan(h->slant * -kDegToRad);
    const double c = std::cos(a), s = std::sin(a);
    return HolderMap{sx * c, sy * (c * t - s), sx * s, sy * (s * t + c), sy};
}

// The factor that splits the drawn width W' of a kind with a natural size into width and width
// factor; 1.0 where the split is undefined (a side of 0).
double naturalFactor(double w, double h, double natW, double natH) {
    // A drawn size of 60 by 20 with a natural size of 40 by 20 gives 60 * 20 / (20 * 40) = 1.5;
    // the caller then stores the width 60 / 1.5 = 40, which has the natural proportions at height
    // 20.
    const double d = h * natW;
    const double f = d != 0 ? w * natH / d : 0.0;
    return f != 0 && std::isfinite(f) ? f : 1.0;
}

// Turns one member's placement inside the holder into a placement of its own. The bottom edge and
// the left side are sent through the map as vectors, and width, rotation, slant and height are
// read back from the results, since unequal scales turn a rotated rectangle into a slanted one.
void releaseOne(Document* doc, DocObject* holder, const HolderMap& m, DocObject* p) {
    const bool natural = p->kind == OBJ_KIND_SYMBOL || p->kind == OBJ_KIND_POINTDATA;
    const double L = natural ? p->width * p->widthFactor : p->rawBounds.right - p->rawBounds.left;
    // An object without width has no bottom edge to carry its turn: a unit edge gives the
    // direction, and its width stays 0. It is released with the others all the same. A symbol or
    // point data takes its width from its own size, also when its outline was never drawn and its
    // box is empty.
    const bool flat = L == 0 || (!natural && p->rawBounds.right == p->rawBounds.left);
    const double edge = flat ? 1.0 : L;

    // With sx 2 and sy 1, a member 14.14 wide turned by 45 degrees has the edge (10, 10), which
    // becomes (20, 10): a width of 22.36 and a rotation of 26.57 degrees.
    const double r = p->rotation * kDegToRad;
    const WorldPoint e = m.apply(edge * std::cos(r), edge * std::sin(r));
    const double newRotation = e.x != 0 ? std::atan2(e.y, e.x) * kRadToDeg : 0.0;
    const double newWidth = flat ? 0.0 : std::hypot(e.x, e.y);

    // The vector from the member's origin up its slanted left side, long enough to reach the full
    // height. For the same member, also 14.14 high, it is (-10, 10) and becomes (-20, 10), which
    // gives the slant -(-63.43 + 26.57) = 36.87 and the height 0.8 * 22.36 = 17.89.
    const double h2 = p->kind == OBJ_KIND_TEXT ? p->rawBounds.top - p->rawBounds.bottom : p->height;
    const double q = p->slant * -kDegToRad;
    const double upX = h2 * std::sin(q - r) / std::cos(q);
    const double upY = h2 * std::cos(q - r) / std::cos(q);
    const WorldPoint origin = m.apply(p->posX, p->posY);
    const WorldPoint tip = m.apply(p->posX + upX, p->posY + upY);
    const double ux = tip.x - origin.x, uy = tip.y - origin.y;
    // The position is overwritten only now, because origin and tip are both computed from the old
    // one.
    p->posX = origin.x + holder->posX;
    p->posY = origin.y + holder->posY;
    p->rotation = newRotation;
    // + 0.0: an upright member keeps a slant of 0, never -0.
    if (uy != 0) p->slant = -(std::atan2(ux, uy) * kRadToDeg + newRotation) + 0.0;
    // The corner offsets go through the whole map and so carry the holder's turn themselves, which
    // is why the rotation is set to 0.
    if (p->distortionOn) {
        for (WorldPoint& c : p->cornerOffsets)
            c = m.apply(c.x, c.y);
        p->rotation = 0;
    }
    const double newHeight = std::cos(p->slant * kDegToRad) * std::hypot(ux, uy);
    // Contour distances are lengths without direction, so they follow the height scale without its
    // sign. The outline has to be built again with them.
    if (p->extraContours) {
        const double f = p->height != 0 ? std::fabs(m.sy) : 1.0;
        for (double& d : p->contourDistances)
            d *= f;
        p->needsRebuild = 1;
    }

    if (p->kind == OBJ_KIND_TEXT) {
        const Box oldBox = p->rawBounds;
        const Box newBox{newHeight, 0, 0, newWidth};
        // A text the group did not resize keeps its layout, so that undoing a grouping gives it
        // back as it was; a resized one is laid out anew where the composition placed it (the
        // text code's own shift by the left bearing is for boxes dragged by their edge).
        const double kSame = 1e-9;
        if (std::fabs(newHeight - (oldBox.top - oldBox.bottom)) > kSame ||
            std::fabs(newWidth - (oldBox.right - oldBox.left)) > kSame) {
            const double x = p->posX;
            docsvc_do<&DocViewServices::rescaleText>("rescaleText", p, &oldBox, &newBox, int16_t(1),
                                                     int16_t(0));
            p->posX = x;
        }
    } else {
        p->width = newWidth;
        p->height = newHeight;
        // Until the switch has run, width holds the whole drawn width; kinds with a natural size
        // then move part of it into the factor. The division at the end keeps width * widthFactor
        // equal to newWidth.
        p->widthFactor = 1.0;
        const double sy = std::fabs(m.sy);
        switch (p->kind) {
            case OBJ_KIND_FRAME: {
                FramePart& f = p->kindData.frame;
                f.frameParam1 *= sy;
                f.frameParam2 *= sy;
                for (double& s : f.frameSpacings)
                    s *= sy;
                break;
            }
            case OBJ_KIND_SYMBOL:
                p->widthFactor = naturalFactor(newWidth, newHeight, p->kindData.symbol.naturalWidth,
                                               p->kindData.symbol.naturalHeight);
                break;
            case OBJ_KIND_POINTDATA:
                p->widthFactor =
                    naturalFactor(newWidth, newHeight, p->kindData.pointData.naturalWidth,
                                  p->kindData.pointData.naturalHeight);
                break;
            case OBJ_KIND_PLACED_DOC:
                p->widthFactor = naturalFactor(newWidth, newHeight, p->kindData.placed.placedWidth,
                                               p->kindData.placed.placedHeight);
                break;
            case OBJ_KIND_GROUP:
                p->widthFactor = naturalFactor(newWidth, newHeight, p->kindData.group.groupWidth,
                                               p->kindData.group.groupHeight);
                break;
            default:
                break;
        }
        p->width /= p->widthFactor;
    }
    // Objects released from a placed document carry no membership of it, so only a group's members
    // lose the flag and the id.
    if (holder->kind == OBJ_KIND_GROUP) {
        p->flags &= ~OBJ_F_GROUP_MEMBER;
        p->groupId = 0;
    }
    placeObject(doc, p);
}

}  // namespace

// Counts through nested groups: three members, one of them a group of two, give 3 + 2 = 5. A
// member that holds a text adds one more, and only one even with both flags set. Anything but a
// group gives 0.
int32_t grp_countMembers(const Document* doc, const DocObject* group) {
    if (!isGroup(group)) return 0;
    int32_t count = group->kindData.group.memberCount;
    for (const DocObject* m = group->kindData.group.firstMember; m; m = m->chainNext) {
        if (m->kind == OBJ_KIND_GROUP) count += grp_countMembers(doc, m);
        if (m->flags & (OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT)) ++count;
    }
    return count;
}

namespace {
// Ends the group's chain with the member and lets the group take over what the member's kind and
// restrictions tell it.
void appendMember(DocObject* group, DocObject*& last, DocObject* o) {
    GroupPart& g = group->kindData.group;
    o->chainPrev = last;
    o->chainNext = nullptr;
    if (last)
        last->chainNext = o;
    else
        g.firstMember = o;
    last = o;
    g.lastMember = o;
    ++g.memberCount;
    // These bits and restrictions are only ever added here; startChain does not clear them either,
    // so relinking a group keeps what earlier members left in it.
    if (o->kind == OBJ_KIND_BITMAP) group->flags |= OBJ_F_HAS_BITMAP;
    if (o->kind == OBJ_KIND_PLACED_DOC) group->flags |= OBJ_F_HAS_PLACED_DOC;
    if (o->kind == OBJ_KIND_GROUP) group->flags |= OBJ_F_HAS_GROUP;
    group->restrictions |= o->restrictions & OBJ_GROUP_INHERITED;
}

void startChain(DocObject* group) {
    GroupPart& g = group->kindData.group;
    g.firstMember = g.lastMember = nullptr;
    g.memberCount = 0;
    group->chainPrev = nullptr;
}
}  // namespace

// Rebuilds the chain from the ids in one walk over the object list, so the members end up in
// drawing order, whatever order they were selected in.
void grp_relinkMembers(Document* doc, DocObject* group) {
    if (!doc || !isGroup(group)) return;
    startChain(group);
    DocObject* last = nullptr;
    for (DocObject* o = doc->firstObject; o; o = o->next)
        if (o != group && o->groupId == group->id) appendMember(group, last, o);
    // The selection used the links just rewritten, so its head would now lead into the group's
    // chain.
    doc->selection = nullptr;
    doc->selectionCount = 0;
}

void grp_relinkAllMembers(Document* doc) {
    if (!doc) return;
    // Two passes are needed because a member may stand before its group in the object list. The
    // first finds every group and empties its chain, the second hands out the members; this avoids
    // one walk over the list per group. If two groups share an id, the first one gets the members.
    std::unordered_map<int32_t, std::pair<DocObject*, DocObject*>> groups;  // group, last member
    for (DocObject* o = doc->firstObject; o; o = o->next)
        if (isGroup(o) && groups.try_emplace(o->id, o, nullptr).second) startChain(o);
    for (DocObject* o = doc->firstObject; o; o = o->next) {
        // The id 0 means no group. An id without a group in the list is passed over.
        if (!o->groupId) continue;
        auto it = groups.find(o->groupId);
        if (it != groups.end() && it->second.first != o)
            appendMember(it->second.first, it->second.second, o);
    }
    doc->selection = nullptr;
    doc->selectionCount = 0;
}

// Reaches the direct members only; the members of a nested group are not placed from here.
void grp_updateMembers(Document* doc, DocObject* group) {
    if (!isGroup(group)) return;
    for (DocObject* m = group->kindData.group.firstMember; m; m = m->chainNext)
        placeObject(doc, m);
}

int grp_groupSelection(Document* doc, uint32_t flags, int32_t id) {
    // At least two objects must be selected.
    if (!doc || !doc->selection || !doc->selection->chainNext) return GRP_ERR_NOT_DONE;
    DocObject* group = obj_new(doc, OBJ_KIND_GROUP);
    if (!group) return GRP_ERR_NO_OBJECT;
    // A redo passes the former id, so that undo records naming the group by its id find it again;
    // -1 keeps the id obj_new gave.
    if (id != -1) group->id = id;
    if (!(flags & GRP_F_KEEP_HANDLES)) sel_drawHandles(doc, nullptr, nullptr);
    // This walk has to be finished before grp_relinkMembers, which rewrites the links it follows
    // and picks the members by the groupId set here.
    for (DocObject* o = doc->selection; o; o = o->chainNext) {
        o->groupId = group->id;
        o->flags |= OBJ_F_GROUP_MEMBER;
    }
    grp_relinkMembers(doc, group);

    GroupPart& g = group->kindData.group;
    // The box starts inside out, so the first member replaces all four sides.
    Box box{-DBL_MAX, DBL_MAX, DBL_MAX, -DBL_MAX};
    for (DocObject* m = g.firstMember; m; m = m->chainNext) {
        box.top = std::fmax(box.top, m->bounds.top);
        box.right = std::fmax(box.right, m->bounds.right);
        box.left = std::fmin(box.left, m->bounds.left);
        box.bottom = std::fmin(box.bottom, m->bounds.bottom);
    }
    group->posX = box.left;
    group->posY = box.bottom;
    // Reference size and drawn size start out equal, which makes both scales in holderMap 1 until
    // the group is resized.
    g.groupWidth = group->width = box.right - box.left;
    g.groupHeight = group->height = box.top - box.bottom;
    // From here on the members' positions count from the group's lower left corner: posX 130 in a
    // group beginning at 100 becomes 30. releaseOne adds the corner back.
    for (DocObject* m = g.firstMember; m; m = m->chainNext) {
        m->posX -= group->posX;
        m->posY -= group->posY;
    }
    placeObject(doc, group);
    grp_updateMembers(doc, group);

    doc->selection = nullptr;
    doc->selectionCount = 0;
    sel_add(doc, group, 0);
    if (!(flags & GRP_F_NO_HANDLES)) sel_drawHandles(doc, group, nullptr);
    // Recorded last, when the group has its final id and its chain is complete.
    if (flags & GRP_F_UNDO) recordGrouping(doc, group);
    refreshMenus(doc);
    return GRP_OK;
}

int grp_ungroup(Document* doc, DocObject* group, int16_t withUndo) {
    if (!doc || !isGroup(group)) return GRP_ERR_NOT_DONE;
    bool repaint = false;
    if (withUndo) {
        // These effects belong to the group as a whole and cannot be passed to the members by a
        // linear map, so the user is asked first. When the question service is not installed, the
        // answer counts as yes.
        if (group->mirrorX || group->mirrorY || group->perspectiveOn || group->distortionOn) {
            char text[256];
            res_getString(RES_STR_UNGROUP_LOSES, text, sizeof text);
            if (!docsvc_call<&DocQuestionServices::askYesNo>("askYesNo", 1, 1,
                                                             static_cast<const char*>(text)))
                return GRP_ERR_NOT_DONE;
            group->mirrorX = group->mirrorY = 0;
            group->perspectiveOn = group->distortionOn = 0;
            repaint = true;
        }
        // Has to run before grp_releaseMembers, which overwrites the relative positions that undo
        // brings back.
        recordDissolving(doc, group);
    }
    if (group->flags & OBJ_F_HIDDEN) repaint = true;

    // The old selection is dropped before the member chain is taken over as the new one.
    sel_clear(doc);
    GroupPart& g = group->kindData.group;
    grp_releaseMembers(doc, group, g.firstMember);
    // The group's chain becomes the selection as it stands, without relinking, because both use
    // chainNext.
    doc->selection = g.firstMember;
    doc->prevSelection = g.lastMember;
    doc->selectionCount = g.memberCount;
    if (g.firstMember) g.firstMember->chainPrev = nullptr;
    // The group gives up its members before obj_delete, so the selection alone holds them when the
    // group goes.
    g.firstMember = g.lastMember = nullptr;
    g.memberCount = 0;

    Rect16 area{};
    if (repaint) area = sel_getWindowRect(doc, 1);
    obj_delete(doc, group, 0, 0);
    if (repaint) {
        docsvc_do<&DocWindowServices::invalidateRect>("invalidateRect", doc,
                                                      static_cast<const Rect16*>(&area));
        docsvc_do<&DocWindowServices::updateWindow>("updateWindow", doc);
    } else {
        sel_drawHandles(doc, nullptr, nullptr);
    }
    refreshMenus(doc);
    return GRP_OK;
}

void grp_releaseMembers(Document* doc, DocObject* holder, DocObject* first) {
    if (!doc || !holder) return;
    // Taken once, before any member changes. The holder must be a group or a placed document, for
    // holderMap reads the reference size from one of these two parts.
    const HolderMap m = holderMap(holder);
    if (holder->kind == OBJ_KIND_GROUP) {
        for (DocObject* p = first; p; p = p->chainNext)
            releaseOne(doc, holder, m, p);
    } else {
        // A placed document's objects are linked through next, which also runs through the members
        // of its groups. Those are skipped: their positions are relative to their own group, and
        // only that group is moved.
        for (DocObject* p = first; p; p = p->next)
            if (!(p->flags & OBJ_F_GROUP_MEMBER)) releaseOne(doc, holder, m, p);
    }
}

void grp_measureMember(Document* doc, DocObject* group, DocObject* member) {
    if (!doc || !group || !member) return;
    // The member is changed freely below and then put back from this copy; only the measured
    // values are carried over.
    const DocObject kept = *member;
    const int32_t mode = doc->screenCacheMode;
    const uint32_t extra = doc->viewFlags & VIEW_F_EXTRA_CONTOURS;
    // One of the transient modes named in the document record. Mode and contour flag are put back
    // right after the drawing; the flag is set again only if it was set before.
    doc->screenCacheMode = 98;
    doc->viewFlags &= ~VIEW_F_EXTRA_CONTOURS;
    if (member->kind != OBJ_KIND_BITMAP) obj_rebuild(member);
    // A shape that holds a text is measured alone.
    member->flags &= ~OBJ_F_HOLDS_SHAPE_TEXT;
    obj_draw(doc, member, 0);
    member->flags = kept.flags;
    doc->screenCacheMode = mode;
    doc->viewFlags |= extra;

    // The handles are laid out around rawBounds without turn, slant, distortion or arc. The fields
    // are zeroed for this computation only.
    member->rotation = member->slant = 0;
    member->distortionOn = 0;
    if (member->kind == OBJ_KIND_TEXT) member->kindData.text.arcAngle = 0;
    obj_computeHandles(doc, member, &member->rawBounds, member->handles);
    // With flags and group id cleared, the bounds are worked out as for an object of its own
    // rather than a group's member.
    if (member->kind != OBJ_KIND_GROUP) {
        member->flags = 0;
        member->groupId = 0;
        obj_updateBounds(doc, member);
    }
    const Rect16 windowRect = member->windowRect;
    const Box bounds = member->bounds;
    WorldPoint handles[8];
    for (int i = 0; i < 8; ++i)
        handles[i] = member->handles[i];
    // The pointer as it stands after the drawing is kept, because the one in the copy may be out
    // of date by then.
    double* lineWidths = member->kind == OBJ_KIND_TEXT ? member->kindData.text.lineWidths : nullptr;
    *member = kept;
    member->windowRect = windowRect;
    member->bounds = bounds;
    for (int i = 0; i < 8; ++i)
        member->handles[i] = handles[i];
    if (member->kind == OBJ_KIND_TEXT) member->kindData.text.lineWidths = lineWidths;
}

// Draws the members through the group's transform, which stays installed in the document during
// the loop and is taken out at the end. At most one special mapping is active, chosen in the order
// perspective, corner distortion, sphere.
void grp_drawGroup(Document* doc, DocObject* group, int16_t force) {
    if (!doc || !isGroup(group)) return;
    const bool output = doc->mode & (DOC_MODE_OUTPUT_COPY | kPlotPreviewMode);
    GroupPart& g = group->kindData.group;
    Transform& t = g.groupTransform;
    geo_initTransform(&t);
    enum { NONE, PERSPECTIVE, CORNERS, SPHERE } special = NONE;
    if (group->perspectiveOn) {
        docsvc_do<&DocTransformServices::beginPerspective>(
            "beginPerspective", static_cast<const DocObject*>(group), 0, &t);
        special = PERSPECTIVE;
    } else if (group->distortionOn) {
        geo_setupCornerDistortion(group, &t);
        special = CORNERS;
    } else if (group->sphere != 0) {
        docsvc_do<&DocTransformServices::beginSphere>("beginSphere",
                                                      static_cast<const DocObject*>(group), &t);
        special = SPHERE;
    }
    // The statistics are gathered anew at each drawing, as the sum over the members drawn.
    group->statLength = 0;
    group->statPoints = group->statLoops = 0;
    uint32_t prevFlags = 0;
    geo_buildObjectTransform(doc, group, &t, &prevFlags);

    // For output the job decides which member follows; without its service the plain chain is
    // used, as on the screen.
    auto next = [&](DocObject* m) {
        if (!output) return m->chainNext;
        return docsvc_call<&DocJobServices::nextOutputObject>("nextOutputObject", m->chainNext, doc,
                                                              m, int32_t(1));
    };
    DocObject* m = output ? docsvc_call<&DocJobServices::nextOutputObject>(
                                "nextOutputObject", g.firstMember, doc, group, 4)
                          : g.firstMember;
    for (; m; m = next(m)) {
        // Starting values from the group. Members measured below get rectangles of their own;
        // nested groups, placed documents and members drawn in preview go on with these.
        m->windowRect = group->windowRect;
        m->bounds = group->bounds;
        if (!(doc->viewFlags & VIEW_F_PREVIEW) && m->kind != OBJ_KIND_GROUP &&
            m->kind != OBJ_KIND_PLACED_DOC)
            grp_measureMember(doc, group, m);
        bool plotted = false;
        if (output) {
            void* context = nullptr;
            int32_t value = 0, device = 0;
            // Only when no print is running may the job plot the member itself; a non-zero answer
            // means it did, and obj_draw is left out.
            const bool printing = docsvc_call<&DocJobServices::printState>(
                                      "printState", 0, &context, &value, &device) != 0;
            if (!printing)
                plotted = docsvc_call<&DocJobServices::plotGroupMember>("plotGroupMember", 0, doc,
                                                                        m) != 0;
        }
        if (!plotted) obj_draw(doc, m, force);
        group->statLength += m->statLength;
        group->statPoints += m->statPoints;
        group->statLoops += m->statLoops;
    }

    // The special mapping is closed on the same record it was opened on, before the document's
    // former transform flags are put back.
    switch (special) {
        case PERSPECTIVE:
            docsvc_do<&DocTransformServices::endPerspective>("endPerspective", &t);
            break;
        case CORNERS:
            geo_clearCornerDistortion(&t);
            break;
        case SPHERE:
            docsvc_do<&DocTransformServices::endSphere>("endSphere", &t);
            break;
        default:
            break;
    }
    geo_setDocumentTransform(doc, &t, prevFlags);
}

int grp_editGroup(Document* doc, DocObject* group) {
    if (!doc || !isGroup(group)) return 0;
    GroupPart& g = group->kindData.group;
    // A group still waiting to be placed has no position worth showing and gets no undo step of
    // its own.
    const bool pending = doc->placementPending != 0;
    ObjectGeometryValues v{};
    v.labelId = RES_STR_GROUP_LABEL;
    v.options = 2;
    v.posY = pending ? 0 : group->posY;
    v.posX = pending ? 0 : group->posX;
    v.width = group->width;
    v.height = group->height;
    v.widthFactor = group->widthFactor;
    v.naturalWidth = g.groupWidth;
    v.naturalHeight = g.groupHeight;
    char format[64];
    res_getString(RES_STR_GROUP_CONTENT, format, sizeof format);
    std::string content = format;
    // The count is put in by search and replace, so the resource string is never used as a format;
    // a string without %d is shown unchanged.
    if (size_t at = content.find("%d"); at != std::string::npos)
        content.replace(at, 2, std::to_string(g.memberCount));
    text_copy(v.content, sizeof v.content, content.c_str());

    const int result =
        docsvc_call<&DocDialogServices::objectGeometryDialog>("objectGeometryDialog", 0, doc, &v);
    if (!result) return result;
    // Opened before the first field changes, so that the step holds the old values.
    if (!pending) undo_beginObjectStep(doc, nullptr, kUngroupMask, UNDO_CHANGE_GROUP);
    group->posY = v.posY;
    group->posX = v.posX;
    // groupWidth and groupHeight stay as they are, and so the new size becomes the members' scale:
    // 150 entered for a groupWidth of 100 draws them 1.5 times as wide.
    group->height = v.height;
    group->width = v.width;
    group->widthFactor = v.widthFactor;
    // Saved before placeObject works out the new bounds, so that both the old and the new area are
    // repainted.
    const Rect16 old = group->windowRect;
    placeObject(doc, group);
    docsvc_do<&DocWindowServices::invalidateRect>("invalidateRect", doc, &old);
    obj_invalidate(doc, group, 1);
    if (!pending) undo_endObjectStep(doc, nullptr);
    return result;
}

// Serves both kinds of record in both directions. Redoing a grouping and undoing an ungrouping
// make a group; the two other cases dissolve one. Both records begin with id and count, so these
// are read before the cases part.
int16_t grp_undoGroup(Document* doc, UndoEntry* entry, int32_t direction) {
    int32_t id = 0, count = 0;
    if (!readInt(doc, &id) || !readInt(doc, &count)) return 1;
    const bool grouping = entry && entry->name == UNDO_GROUP;
    if (grouping && direction == UNDO_DIR_REDO) {
        sel_clear(doc);
        // The selection is rebuilt from the stored ids; an id that finds no object is passed over.
        for (int32_t i = 0; i < count; ++i) {
            int32_t memberId = 0;
            if (!readInt(doc, &memberId)) break;
            if (DocObject* m = obj_findById(doc, memberId)) sel_add(doc, m, 0);
        }
        sel_drawHandles(doc, nullptr, nullptr);
        // The former id is handed on, and without GRP_F_UNDO the redo writes no record of its own.
        grp_groupSelection(doc, 0, id);
    } else if (!grouping && direction == UNDO_DIR_UNDO) {
        sel_clear(doc);
        int32_t mask = 0;
        if (readInt(doc, &mask)) {
            // The group is created again from its record before its members are read.
            undo_readObject(doc, mask | UNDO_M_CREATED | UNDO_M_QUIET | UNDO_M_KEEP_SELECTION, 1);
            int32_t memberMask = 0;
            if (readInt(doc, &memberMask))
                for (int32_t i = 0; i < count && undo_fd(doc) >= 0; ++i)
                    undo_readObject(
                        doc, memberMask | UNDO_M_NO_REBUILD | UNDO_M_QUIET | UNDO_M_KEEP_SELECTION,
                        1);
        }
        Box all;
        sel_getBounds(&all, doc, 1);
        if (DocObject* group = obj_findById(doc, id); isGroup(group)) {
            // The chain is linked anew from the group ids. It must stand before grp_updateMembers
            // walks it, and the group is selected only afterwards, because relinking empties the
            // selection.
            grp_relinkMembers(doc, group);
            grp_updateMembers(doc, group);
            placeObject(doc, group);
            sel_add(doc, group, 0);
            sel_drawHandles(doc, group, nullptr);
            if (group->distortionOn || group->perspectiveOn || (group->flags & OBJ_F_HIDDEN)) {
                const Rect16 r = coord_boxToWindow(doc, &all);
                docsvc_do<&DocWindowServices::invalidateRect>("invalidateRect", doc, &r);
            }
        }
    } else {
        // With withUndo 0 nothing is asked and nothing new is recorded.
        if (DocObject* group = obj_findById(doc, id); isGroup(group)) grp_ungroup(doc, group, 0);
    }
    refreshMenus(doc);
    return 1;
}
