// The service groups on objects, the running job, undo, object attributes, colour tables and
// images.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/list.h"
#include "core/message_bus.h"
#include "core/transform.h"
#include "core/ui/ui_fields.h"
#include "document/contour_object.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/groups.h"
#include "document/object_dialogs.h"
#include "document/object_geometry.h"
#include "document/object_order.h"
#include "document/object_transform.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo_records.h"
#include "exchange/bitmap.h"
#include "exchange/colour.h"
#include "exchange/ui/bitmap_draw.h"
#include "exchange/ui/import_command.h"
#include "output/device.h"
#include "output/output_services.h"
#include "output/plot_state.h"
#include "output/print.h"
#include "platform/text.h"
#include "resources/res_set.h"
#include "shell/ui/host_services.h"
#include "shell/ui/screen_draw.h"

namespace {

// Room in bytes, with the final zero, that a plug-in's buffer must have for the source file path
// and the short name; specOf also cuts incoming paths to one less than this.
constexpr int kPathRoom = 256;
constexpr int kNameRoom = 254;
// Resource texts and plug-in descriptions are cut at this many characters, so the buffers here are
// one larger for the final zero.
constexpr int kResourceChars = 127;
constexpr int32_t kMostDeviceNameChars = 254;

enum : int {
    RES_STR_POINTS = 2136,
    RES_STR_FRAME = 2113,
    RES_STR_SYMBOL = 2115,
    RES_STR_BITMAP = 2162,
    RES_STR_PLACED_DOC = 2163,
};

// The import's flag bits from the service's: 1, 2, 4 and 8 stay, 0x10, 0x20 and 0x40 move.
int32_t importFlags(int32_t flags) {
    // Bits above 0x40 are dropped. Example: 0x31 keeps its 1, turns 0x10 into 0x40 and 0x20 into
    // 0x10, which gives 0x51. Building the result in a separate variable keeps a moved bit from
    // being moved a second time.
    int32_t out = flags & 0xF;
    if (flags & 0x10) out |= 0x40;
    if (flags & 0x20) out |= 0x10;
    if (flags & 0x40) out |= 0x20;
    return out;
}

// The undo mask of a new object written whole.
int32_t createdMask(const DocObject* obj) {
    // The kind is used as a table index without a check, so the object must have a valid one.
    return undoKindMask[obj->kind] | UNDO_M_CREATED;
}

// Turns what an import left selected into one finished object: several objects are grouped first,
// then the head of the selection is taken as the result. It may take over the place of the source
// object, and is then either shown in its properties dialog or recorded for undo at once.
// SVC_UNSERVED means that nothing was selected or that the dialog was turned down; source may be
// null.
int32_t finishImport(Document* doc, DocObject* source, int32_t flags) {
    const int32_t selected = sel_count(doc, 0);
    doc->placementPending = 1;
    if (selected > 1) grp_groupSelection(doc, uint32_t(flags), -1);
    DocObject* made = doc->selection;
    // The pending mark was set above before the outcome was known, so this early way out has to
    // take it back.
    if (!made) {
        doc->placementPending = 0;
        return SVC_UNSERVED;
    }
    // Only position, size and width factor come over from the source. The derived data is then
    // renewed in the same order as in updateObject: rebuild, handles from the raw bounds, and last
    // the bounds.
    if ((flags & SVC_IMPORT_F_TAKE_PLACE) && source) {
        made->posX = source->posX;
        made->posY = source->posY;
        made->width = source->width;
        made->height = source->height;
        made->widthFactor = source->widthFactor;
        obj_rebuild(made);
        obj_computeHandles(doc, made, &made->rawBounds, made->handles);
        obj_updateBounds(doc, made);
    }
    bool kept = true;
    if (flags & SVC_IMPORT_F_EDIT) {
        // When the dialog is accepted, this function writes no undo record and leaves
        // placementPending set.
        kept = obj_editProperties(doc, made) != 0;
    } else {
        doc->placementPending = 0;
        doc->mouseCaptured = 0;
        obj_invalidate(doc, made, 1);
        const bool replace = (flags & SVC_IMPORT_F_REPLACE_SOURCE) && source;
        // The compound is announced with its number of parts: two when the source's removal and
        // the new object belong to one undo step, otherwise one.
        undo_beginCompound(doc, replace ? 2 : 1, 0);
        if (replace) {
            // The source has to be saved while it still exists; after obj_delete there would be
            // nothing left to record.
            undo_saveObjects(doc, source, 0);
            obj_delete(doc, source, 1, 1);
        }
        // Written whole with the created mark, so that undo knows the object did not exist before
        // the step.
        undo_writeObject(doc, made, createdMask(made));
        undo_endCompound(doc);
    }
    if (kept || flags == 0) return 0;
    // Reached when the dialog was turned down. The object leaves the selection before it is
    // deleted, so that the selection does not keep a pointer to it.
    sel_remove(doc, made);
    obj_delete(doc, made, 1, 1);
    doc->placementPending = 0;
    doc->mouseCaptured = 0;
    return SVC_UNSERVED;
}

// Renews an object's derived data after a plug-in changed its fields. In the record, first asks
// for a repaint of the area the object covered before and second for one of the area it covers
// now; a moved object needs both.
int32_t updateObject(Document* doc, DocObject* obj, const SvcObjectRecord& r) {
    // Copied before the rebuild, because the window rectangle may be different once the bounds are
    // updated.
    const Rect16 old = obj->windowRect;
    obj_rebuild(obj);
    obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
    obj_updateBounds(doc, obj);
    if (r.first && doc->window) {
        RCT rect{old.top, old.left, old.bottom, old.right};
        xvt_dwin_invalidate_rect(static_cast<WINDOW>(doc->window), &rect);
    }
    if (r.second) obj_invalidate(doc, obj, 1);
    return 0;
}

// Width and height as the object is shown: groups scale their members, a top-level object goes
// through the document's scales.
void shownSize(Document* doc, const DocObject* obj, double* width, double* height) {
    // The raw box gives the size for most kinds. Height is top minus bottom, as document
    // coordinates grow upwards. Text replaces the width by its stored one but keeps the box's
    // height; a placed document uses both stored values.
    double w = obj->rawBounds.right - obj->rawBounds.left;
    double h = obj->rawBounds.top - obj->rawBounds.bottom;
    if (obj->kind == OBJ_KIND_TEXT) w = obj->width;
    if (obj->kind == OBJ_KIND_PLACED_DOC) {
        w = obj->width;
        h = obj->height;
    }
    if (obj->flags & OBJ_F_GROUP_MEMBER) {
        // A broken chain ends the walk; a loop of ids cannot outlast the document's objects.
        int32_t steps = doc->objectCount;
        for (const DocObject* g = obj_findById(doc, obj->groupId); g && steps-- > 0;
             g = g->groupId ? obj_findById(doc, g->groupId) : nullptr) {
            // Each enclosing group scales by its present width over the width stored for its
            // members, and the height also by its width factor. Example: a group stored 100 wide
            // and now 50, with factor 2, shows a member of 20 by 10 as 10 by 10. A stored width of
            // 0 counts as scale 1, which avoids the division.
            const double stored = g->kindData.group.groupWidth;
            const double fx = stored != 0 ? g->width / stored : 1.0;
            w *= fx;
            h *= fx * g->widthFactor;
        }
    } else {
        // Placement and matrix are left out because the pair is a size, not a point: an offset or
        // a rotation would spoil it.
        geo_transformPoint(doc, obj, &w, &h, XFP_NO_PLACEMENT | XFP_NO_MATRIX);
    }
    *width = w;
    *height = h;
}

// Copies the resource string into out, cut to the smaller of size and kResourceChars.
void resourceText(int id, char* out, size_t size) {
    char buffer[kResourceChars + 1];
    text_copy(out, size, text_view(res_getString(id, buffer, sizeof buffer), kResourceChars));
}

// The description of 0xD19 (and its length for 0xD18).
std::string description(const DocObject* obj) {
    // Returning this buffer builds a std::string from it, so the caller gets its own copy and not
    // a pointer into this frame.
    char buffer[kResourceChars + 1] = {};
    switch (obj->kind) {
        case OBJ_KIND_FRAME:
            resourceText(RES_STR_FRAME, buffer, sizeof buffer);
            return buffer;
        case OBJ_KIND_TEXT:
            // A text object may have no text yet; it then counts as an empty description.
            return obj->kindData.text.text ? obj->kindData.text.text : "";
        case OBJ_KIND_SYMBOL: {
            std::string lib(text_view(obj->kindData.symbol.symbolFile));
            // A symbol from a named file is described by that name between two @ signs; without a
            // name the general word for a symbol is used.
            if (!lib.empty()) return "@" + lib + "@";
            resourceText(RES_STR_SYMBOL, buffer, sizeof buffer);
            return buffer;
        }
        case OBJ_KIND_POINTDATA:
            return objdlg_pointCountText(obj->statPoints);
        case OBJ_KIND_BITMAP:
            resourceText(RES_STR_BITMAP, buffer, sizeof buffer);
            return buffer;
        case OBJ_KIND_PLACED_DOC:
            resourceText(RES_STR_PLACED_DOC, buffer, sizeof buffer);
            return buffer;
        case OBJ_KIND_PLUGIN: {
            // Zeroed beforehand, so an owner that does not answer the message, or a plug-in object
            // without an owner, gives an empty description.
            char owned[kResourceChars + 1] = {};
            if (obj->kindData.plugin.owner)
                message_sendTo(list_nodeOf(obj->kindData.plugin.owner), MSG_PLUGOBJ_DESCRIPTION,
                               reinterpret_cast<intptr_t>(owned));
            // The owner writes straight into the buffer; the forced final zero ends the text even
            // when all 128 bytes were filled.
            owned[kResourceChars] = 0;
            return owned;
        }
        default:
            return "";
    }
}

std::string shortName(const DocObject* obj) {
    switch (obj->kind) {
        case OBJ_KIND_FRAME: {
            const FramePart& f = obj->kindData.frame;
            // Shape 3 gives the letter E and every other shape R, followed by the style number:
            // shape 3 with style 2 is "E2", shape 1 with style 2 is "R2".
            return (f.frameShape == 3 ? "E" : "R") + std::to_string(f.frameStyle);
        }
        case OBJ_KIND_POINTDATA: {
            char buffer[kResourceChars + 1];
            resourceText(RES_STR_POINTS, buffer, sizeof buffer);
            return buffer;
        }
        case OBJ_KIND_GROUP:
            return "";
        default: {
            std::string name(text_view(obj->name));
            // Only the last extension goes: "map.v2.dxf" becomes "map.v2", and a name without a
            // dot stays whole.
            if (size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
            return name;
        }
    }
}

// Stores one value at the address in p2 and returns 0, so that a case can end with it. p2 is not
// tested here; the callers have to rule out 0 first, and the plug-in's variable must have exactly
// the type T.
template <typename T>
int32_t put(intptr_t p2, T value) {
    *svc_ptr<T>(p2) = value;
    return 0;
}

// Writes two consecutive doubles; like put, it relies on the caller having tested p2.
int32_t putPair(intptr_t p2, double a, double b) {
    svc_ptr<double>(p2)[0] = a;
    svc_ptr<double>(p2)[1] = b;
    return 0;
}

// Writes value into p when p is given.
template <typename T>
void give(intptr_t p, T value) {
    // The width written follows the type of value, so a literal must be of the type the plug-in
    // expects: 0.0 writes a double, where a plain 0 would write an int.
    if (p) *svc_ptr<T>(p) = value;
}

// A null or empty path gives an all-zero spec. Longer paths are cut at 255 characters before they
// are split.
FileSpec specOf(const char* path) {
    FileSpec spec{};
    if (path && path[0]) ui_splitPath(std::string(text_view(path, kPathRoom - 1)).c_str(), &spec);
    return spec;
}

}  // namespace

static_assert(SVC_IMPORT_UNDO_CODE == IMP_UNDO_CODE, "plug-ins name the import's undo step");

// Serves the requests on objects. Most use an SvcObjectRecord with a document, and results go back
// in its fields; each case tests the object itself, since creating and finishing an import can do
// without one.
int32_t svc_obj_dispatch(int32_t code, intptr_t p1, intptr_t p2) {
    // The import has a record type of its own, so it must be handled before p1 is read as an
    // SvcObjectRecord.
    if (code == SVC_OBJ_IMPORT_FILE) {
        const auto* r = svc_ptr<const SvcImportRecord>(p1);
        if (!r) return SVC_UNSERVED;
        auto import = doc_hostServices().importFile;
        // The importer is a function the host installs; until it has done so, the request counts
        // as not served.
        if (!import) return SVC_UNSERVED;
        return import(r->document, r->second, r->path, importFlags(r->flags), r->fifth, 0,
                      r->seventh, r->eighth);
    }
    auto* r = svc_ptr<SvcObjectRecord>(p1);
    if (!r || !r->document) return SVC_UNSERVED;
    Document* doc = r->document;
    DocObject* obj = r->object;
    switch (code) {
        case SVC_OBJ_INVALIDATE:
            if (!obj) return SVC_UNSERVED;
            obj_invalidate(doc, obj, 1);
            return 0;
        case SVC_OBJ_NEW:
            // The kind is checked at full pointer width, before the cast to 32 bits could turn an
            // impossible number into a valid one.
            if (r->first < 0 || r->first >= OBJ_KIND_COUNT) return SVC_UNSERVED;
            r->object = obj_new(doc, int32_t(r->first));
            return 0;
        case SVC_OBJ_READ_LOOPS:
            if (!obj) return SVC_UNSERVED;
            // The loops are handed back as an address in first, which is why that field is as wide
            // as a pointer.
            r->first = reinterpret_cast<intptr_t>(contour_readObjectLoops(doc, obj));
            return 0;
        case SVC_OBJ_LOAD_EXTENT:
            if (!obj) return SVC_UNSERVED;
            return contour_loadObjectExtent(doc, obj, svc_ptr<Path>(r->first), int32_t(p2),
                                            svc_ptr<ProgressBox>(r->second));
        case SVC_OBJ_UPDATE:
            if (!obj) return SVC_UNSERVED;
            return updateObject(doc, obj, *r);
        case SVC_OBJ_SET_HIDDEN_IMAGE:
            // Reduced to 0 or 1 before it is narrowed: a plain cast to 16 bits would turn 0x10000
            // into 0. This request differs from the next one only in the last argument, which
            // stays 0 here.
            obj_setHidden(doc, obj, int16_t(r->first != 0), 0);
            return 0;
        case SVC_OBJ_SET_IMAGE_HIDDEN:
            obj_setHidden(doc, obj, int16_t(r->first != 0), int16_t(r->first != 0));
            return 0;
        case SVC_OBJ_FINISH_IMPORT:
            // The object passed along is the import's source and may be null; first carries the
            // SVC_IMPORT_F bits.
            return finishImport(doc, obj, int32_t(r->first));
        default:
            return SVC_UNSERVED;
    }
}

// Answers questions about the running job from the plot, device and printer state without changing
// it. p1 and p2 are two separate places for results; for the numeric answers either may be 0 when
// the plug-in wants only the other.
int32_t svc_job_dispatch(int32_t code, intptr_t p1, intptr_t p2) {
    PlotModule& m = plot_module();
    const PlotState* s = &m.plotState;
    DeviceModule& dev = dev_module();
    const PlotterSettings& user = dev.plotterSettings;
    switch (code) {
        case SVC_JOB_IS_PRINTING:
            return m.printMode ? 1 : 0;
        case SVC_JOB_DEVICE_NAME: {
            if (!p1) return 0;
            // p2 is the number of characters wanted, without the final zero. It is limited while
            // still pointer-wide, so that the cast cannot wrap.
            const int32_t most = p2 < 0                      ? 0
                                 : p2 > kMostDeviceNameChars ? kMostDeviceNameChars
                                                             : int32_t(p2);
            const int32_t at = dev.currentDeviceIndex;
            // With no plotter list, or an index outside it, the name is empty and the request
            // still succeeds.
            const char* name =
                dev.plotterList && at >= 0 && at < dev.plotterCount ? dev.plotterList[at].name : "";
            // The array size in sizeof is settled when compiling, so a null plotterList is not
            // read here. The caller's buffer needs one byte more than the count asked for: with p2
            // = 10 up to 11 bytes are written.
            std::string cut(text_view(name, std::min<size_t>(sizeof dev.plotterList->name, most)));
            std::memcpy(svc_ptr<char>(p1), cut.c_str(), cut.size() + 1);
            return 0;
        }
        case SVC_JOB_ORIGIN:
            give(p1, s ? s->jobOriginX : 0.0);
            give(p2, s ? s->jobOriginY : 0.0);
            return 0;
        case SVC_JOB_PAGE_SIZE:
            give(p1, s ? s->pieceLength : 0.0);
            give(p2, s ? s->pieceWidth : 0.0);
            return 0;
        case SVC_JOB_AREA:
            give(p1, s ? s->usableLength : 0.0);
            give(p2, s ? s->usableWidth : 0.0);
            return 0;
        case SVC_JOB_SCALE:
            give(p1, s ? s->scale : 0.0);
            return 0;
        case SVC_JOB_EXTENT: {
            const Box w = m.segRect;
            // The user's offset is added to the segment's size unless the job keeps its margin in
            // that direction: 100 wide with an offset of 5 gives 105, or 100 when keepMarginX is
            // set.
            give(p1, w.right - w.left + (s && s->keepMarginX ? 0.0 : user.xOffset));
            give(p2, w.top - w.bottom + (s && s->keepMarginY ? 0.0 : user.yOffset));
            return 0;
        }
        case SVC_JOB_RESOLUTION: {
            // The printer's pixels per millimetre while it is the output device.
            if (const PrintRecord* printer = m.printMode ? prn_record() : nullptr) {
                give(p1, printer->xScale);
                give(p2, printer->yScale);
                return 0;
            }
            // A plotter has one resolution for both directions, and 0 when no device record is
            // loaded.
            const double r = dev.deviceRecord ? dev.deviceRecord->resolution : 0.0;
            give(p1, r);
            give(p2, r);
            return 0;
        }
        case SVC_JOB_ORIENTATION:
            // These two answers are 16-bit values, unlike the doubles of the neighbouring cases,
            // so the plug-in must pass addresses of 16-bit variables.
            give(p1, int16_t(m.optRotate));
            give(p2, int16_t(m.optMirror));
            return 0;
        case SVC_JOB_MARGINS:
            give(p1, user.xOffset);
            give(p2, user.yOffset);
            return 0;
        default:
            return SVC_UNSERVED;
    }
}

// Passes undo requests on to the undo module. The record's spare fields have fixed roles here:
// first is the step's name, second the mask and third the count. Nothing checks that a begin is
// followed by its end; the plug-in must pair them itself.
int32_t svc_undo_dispatch(int32_t code, intptr_t p1, intptr_t) {
    auto* r = svc_ptr<SvcObjectRecord>(p1);
    if (!r || !r->document) return SVC_UNSERVED;
    Document* doc = r->document;
    DocObject* obj = r->object;
    // A step code or the address of the step's name text: kept whole.
    const UndoName name = UndoName(r->first);
    const int32_t mask = int32_t(r->second);
    const int32_t count = int32_t(r->third);
    int result = 0;
    switch (code) {
        case SVC_UNDO_BEGIN:
            result = undo_beginObjectStep(doc, obj, mask, name);
            break;
        case SVC_UNDO_END:
            result = undo_endObjectStep(doc, obj);
            break;
        case SVC_UNDO_BEGIN_GROUP:
            result = undo_beginCompound(doc, count, name);
            break;
        case SVC_UNDO_END_GROUP:
            result = undo_endCompound(doc);
            break;
        case SVC_UNDO_RECORD_NEW:
            result = undo_recordNewObject(doc, obj, name);
            break;
        case SVC_UNDO_RECORD_LIST:
            result = undo_saveObjects(doc, obj, mask);
            break;
        case SVC_UNDO_WRITE_OBJECT:
            // This call's outcome is not passed on; the plug-in gets 0.
            undo_writeObject(doc, obj, mask);
            return 0;
        case SVC_UNDO_BEGIN_STEP:
            result = undo_openObjectStep(doc, count, mask, name);
            break;
        case SVC_UNDO_TELL:
            result = undo_markEnd(doc);
            break;
        default:
            return SVC_UNSERVED;
    }
    // Cut to 16 bits and widened again with its sign: -1 stays -1, but only the low 16 bits of a
    // result count.
    return int16_t(result);
}

// Reads and writes single attributes. Here p1 is the object itself, not a record, and p2 the
// address of a value whose type depends on the code. The setters only store: after changing
// position or size a plug-in has to ask for SVC_OBJ_UPDATE to have the derived data renewed.
int32_t svc_attr_dispatch(int32_t code, intptr_t p1, intptr_t p2) {
    auto* obj = svc_ptr<DocObject>(p1);
    if (!obj || !p2) return SVC_UNSERVED;
    Document* doc = obj->document;
    switch (code) {
        case SVC_ATTR_GET_COLOUR: {
            auto* out = svc_ptr<ColourEntry>(p2);
            // A named entry is given as it stands. Without a name the entry is worked out from the
            // low 24 bits of the object's colour.
            if (obj->colourEntry.name[0])
                *out = obj->colourEntry;
            else {
                const uint32_t rgb = obj->colour & 0xFFFFFF;
                col_rgbToCmyk(&rgb, out);
            }
            return 0;
        }
        case SVC_ATTR_SET_COLOUR: {
            const auto* in = svc_ptr<const ColourEntry>(p2);
            if (in->name[0]) obj->colourEntry = *in;
            uint32_t rgb = 0;
            col_cmykToRgb(in, &rgb);
            obj->colour = rgb;
            return 0;
        }
        case SVC_ATTR_GET_RGB:
            return put<uint32_t>(p2, obj->colour);
        case SVC_ATTR_SET_RGB:
            obj->colour = *svc_ptr<const uint32_t>(p2);
            return 0;
        case SVC_ATTR_GET_ENTRY:
            return put<ColourEntry>(p2, obj->colourEntry);
        case SVC_ATTR_SET_ENTRY:
            obj->colourEntry = *svc_ptr<const ColourEntry>(p2);
            return 0;
        case SVC_ATTR_GEOMETRY: {
            auto* g = svc_ptr<SvcGeometryRecord>(p2);
            // The two boxes are copied in the order top, left, bottom, right, the raw one first;
            // the plug-in's arrays depend on that order.
            const Box* boxes[] = {&obj->rawBounds, &obj->bounds};
            double* outs[] = {g->raw, g->box};
            for (int i = 0; i < 2; ++i) {
                outs[i][0] = boxes[i]->top;
                outs[i][1] = boxes[i]->left;
                outs[i][2] = boxes[i]->bottom;
                outs[i][3] = boxes[i]->right;
            }
            // The handles are laid out as x, y pairs, so handle 3 is at indexes 6 and 7.
            for (int i = 0; i < 8; ++i) {
                g->handles[2 * i] = obj->handles[i].x;
                g->handles[2 * i + 1] = obj->handles[i].y;
            }
            g->rotation = obj->rotation;
            g->windowTop = obj->windowRect.top;
            g->windowLeft = obj->windowRect.left;
            g->windowBottom = obj->windowRect.bottom;
            g->windowRight = obj->windowRect.right;
            return 0;
        }
        case SVC_ATTR_GET_KIND:
            return put<int32_t>(p2, obj->kind);
        case SVC_ATTR_IS_SELECTED:
            // An object need not belong to a document; one without a document counts as not
            // selected.
            return put<int16_t>(p2, int16_t(doc && sel_isSelected(doc, obj) ? 1 : 0));
        case SVC_ATTR_IS_GROUP_MEMBER:
            // The answer is the masked bit itself, not 1, so plug-ins must test for nonzero. The
            // cast keeps it only while the flag lies in the low 16 bits.
            return put<int16_t>(p2, int16_t(obj->flags & OBJ_F_GROUP_MEMBER));
        case SVC_ATTR_IS_INTERNAL:
            return put<int16_t>(p2, int16_t(obj->flags & OBJ_F_INTERNAL));
        case SVC_ATTR_IS_TEXT_CARRIER:
            // Either of two bits is enough, so a positive answer can be 0x100, 0x800 or 0x900.
            return put<int16_t>(p2, int16_t(obj->flags & 0x900));
        case SVC_ATTR_IS_LINKED_TEXT:
            return put<int16_t>(p2, int16_t(obj->flags & 0x1200));
        case SVC_ATTR_CAN_2:
            return put<int16_t>(p2, int16_t(obj->restrictions & 0x2));
        case SVC_ATTR_SOURCE_FILE: {
            FileSpec spec{};
            obj_getSourceFile(obj, &spec);
            // An object without a source file is no error: the result is 0 and the plug-in's
            // buffer stays as it was.
            if (!spec.name[0]) return 0;
            return ui_joinPath(&spec, svc_ptr<char>(p2), kPathRoom, 0);
        }
        case SVC_ATTR_GET_POSITION:
            return putPair(p2, obj->posX, obj->posY);
        case SVC_ATTR_SET_POSITION:
            obj->posX = svc_ptr<const double>(p2)[0];
            obj->posY = svc_ptr<const double>(p2)[1];
            return 0;
        case SVC_ATTR_GET_SIZE: {
            double w = 0, h = 0;
            shownSize(doc, obj, &w, &h);
            return putPair(p2, w, h);
        }
        case SVC_ATTR_SET_SIZE:
            // These are the stored values, not the shown ones that SVC_ATTR_GET_SIZE gives. For a
            // member of a group shown at half size, writing back what was read would store the
            // half.
            obj->width = svc_ptr<const double>(p2)[0];
            obj->height = svc_ptr<const double>(p2)[1];
            return 0;
        case SVC_ATTR_GET_PLUGDATA:
            return put<PlugDataList*>(p2, obj->plugData);
        case SVC_ATTR_SET_PLUGDATA:
            // Only the pointer is replaced; the list that was there before is not freed here.
            obj->plugData = *svc_ptr<PlugDataList*>(p2);
            return 0;
        case SVC_ATTR_GET_CAPS:
            return put<int32_t>(p2, int32_t(obj->restrictions));
        case SVC_ATTR_SET_CAPS:
            obj->restrictions = uint32_t(*svc_ptr<const int32_t>(p2));
            return 0;
        case SVC_ATTR_SHORT_NAME: {
            std::string name = shortName(obj);
            text_copy(svc_ptr<char>(p2), kPathRoom, name);
            return 0;
        }
        case SVC_ATTR_TEXT_LENGTH: {
            const char* text = obj->kind == OBJ_KIND_TEXT ? obj->kindData.text.text : nullptr;
            // The length is in bytes without the final zero; other kinds and missing text give 0.
            return put<int32_t>(p2, text ? int32_t(std::strlen(text)) : 0);
        }
        case SVC_ATTR_TEXT:
            // Hands out the address of the object's own text pointer, not a copy, so it is good
            // only as long as the object lives.
            return put<char**>(p2, obj->kind == OBJ_KIND_TEXT ? &obj->kindData.text.text : nullptr);
        case SVC_ATTR_BOUNDS:
            return putPair(p2, obj->bounds.right - obj->bounds.left,
                           obj->bounds.top - obj->bounds.bottom);
        case SVC_ATTR_GET_ID:
            return put<int32_t>(p2, obj->id);
        case SVC_ATTR_DESC_LENGTH:
            return put<int32_t>(p2, int32_t(description(obj).size()));
        case SVC_ATTR_DESCRIPTION: {
            std::string text = description(obj);
            // No size limit applies here: the plug-in must have asked for SVC_ATTR_DESC_LENGTH and
            // provide one byte more than that. The text is built afresh for both requests, so the
            // object must not change in between.
            std::memcpy(svc_ptr<char>(p2), text.c_str(), text.size() + 1);
            return 0;
        }
        default:
            return SVC_UNSERVED;
    }
}

// Serves colour tables and the list of recent ones. What p1 and p2 mean changes with the code: p1
// may be a table, the address of a table pointer or a file spec. The variables at the top are only
// different readings of the same numbers, and none may be followed before the case is known.
int32_t svc_colourTable_dispatch(int32_t code, intptr_t p1, intptr_t p2) {
    if (!p1) return SVC_UNSERVED;
    const DocHostServices& d = doc_hostServices();
    auto* table = svc_ptr<ColourTable>(p1);
    const auto* spec = svc_ptr<const FileSpec>(p2);
    // For the recent tables p2 is a count, held between 0 and COL_RECENT_TABLES before it is
    // narrowed.
    const int32_t count = p2 < 0 ? 0 : p2 > COL_RECENT_TABLES ? COL_RECENT_TABLES : int32_t(p2);
    switch (code) {
        case SVC_COL_TABLE_READ: {
            auto** out = svc_ptr<ColourTable*>(p1);
            *out = nullptr;
            if (!spec) return SVC_UNSERVED;
            auto* made = static_cast<ColourTable*>(std::calloc(1, sizeof(ColourTable)));
            if (!made) return 0;
            const int result = col_readTable(made, spec);
            // A failed read may have filled part of the table, so its contents are released before
            // the table itself; the plug-in's pointer stays null.
            if (result != 0) {
                col_destroyTable(made);
                std::free(made);
                return result;
            }
            *out = made;
            return 0;
        }
        case SVC_COL_TABLE_WRITE:
            return d.writeColourTable ? d.writeColourTable(table, spec, 0) : SVC_UNSERVED;
        case SVC_COL_TABLE_FREE: {
            const int result = col_destroyTable(table);
            // The struct came from calloc in SVC_COL_TABLE_READ, so it goes back through free,
            // after its contents. The plug-in's pointer is dead from here on, whatever the result
            // says.
            std::free(table);
            return result;
        }
        case SVC_COL_TABLE_NAME:
            if (!p2) return SVC_UNSERVED;
            text_copy(svc_ptr<char>(p2), kNameRoom, text_view(table->name));
            return 0;
        case SVC_COL_TABLE_ENTRIES:
            if (!p2) return SVC_UNSERVED;
            // The entries still belong to the table and end with it.
            return put<DynArray*>(p2, table->entries);
        case SVC_COL_TABLE_COPY:
            if (!p2) return SVC_UNSERVED;
            *svc_ptr<FileSpec>(p2) = table->file;
            return 0;
        case SVC_COL_TABLE_OPEN_DIALOG:
            return d.openColourTableDialog ? d.openColourTableDialog(svc_ptr<FileSpec>(p1))
                                           : SVC_UNSERVED;
        case SVC_COL_TABLE_SAVE_DIALOG:
            return d.saveColourTableDialog ? d.saveColourTableDialog(svc_ptr<FileSpec>(p1))
                                           : SVC_UNSERVED;
        case SVC_COL_RECENT_ADD:
            return col_addRecentTable(svc_ptr<const FileSpec>(p1));
        case SVC_COL_RECENT_GET:
            return col_getRecentTables(svc_ptr<FileSpec>(p1), count);
        case SVC_COL_RECENT_SET:
            return col_setRecentTables(svc_ptr<const FileSpec>(p1), count);
        default:
            return SVC_UNSERVED;
    }
}

// Serves bitmaps through one record: image is the handle, while value and extra change their
// meaning with the code and often carry both an argument and the answer.
int32_t svc_image_dispatch(int32_t code, intptr_t p1, intptr_t) {
    // Here p1 is a text buffer, not a record, so this has to come before the record is read.
    if (code == SVC_IMG_FILTER_TEXT) {
        if (!p1) return SVC_UNSERVED;
        bmp_getFilterText(svc_ptr<char>(p1));
        return 0;
    }
    auto* r = svc_ptr<SvcImageRecord>(p1);
    if (!r) return SVC_UNSERVED;
    switch (code) {
        case SVC_IMG_PROBE: {
            FileSpec spec = specOf(r->path);
            return bmp_probeFile(&spec, r->info, nullptr);
        }
        case SVC_IMG_INFO:
            return bmp_getInfo(r->image, r->info);
        case SVC_IMG_LOAD: {
            FileSpec spec = specOf(r->path);
            // The flags go in and come back through value, as bmp_load receives their address. The
            // plug-in sees whether loading worked by the handle in image.
            int32_t flags = int32_t(r->value);
            r->image = bmp_load(&spec, r->info, &flags);
            r->value = flags;
            return 0;
        }
        case SVC_IMG_LOCK:
            return bmp_lock(r->image);
        case SVC_IMG_UNLOCK:
            return bmp_unlock(r->image);
        case SVC_IMG_FREE: {
            const int result = bmp_free(r->image);
            // The handle is cleared only when freeing succeeded, so that after a failure the
            // plug-in still holds it.
            if (result == 0) r->image = nullptr;
            return result;
        }
        case SVC_IMG_DRAW: {
            const auto* rect = svc_ptr<const RCT>(r->extra);
            if (!r->image || !rect) return SVC_UNSERVED;
            if (!r->value) {  // the page of the running print job, in device pixels
                auto draw = output_services().bitmapDraw;
                // The print function takes left, top, right, bottom, while RCT and Rect16 start
                // with top.
                const int16_t pixels[4] = {rect->left, rect->top, rect->right, rect->bottom};
                return draw ? draw(r->image, pixels) : SVC_UNSERVED;
            }
            Rect16 at{int16_t(rect->top), int16_t(rect->left), int16_t(rect->bottom),
                      int16_t(rect->right)};
            // The rectangle is passed by address and read again afterwards, so any shift made for
            // the target window carries over into the drawing.
            WINDOW target = view_getDrawDc(&at);
            if (!target) return SVC_UNSERVED;
            RCT moved{at.top, at.left, at.bottom, at.right};
            const int drawn = bmp_drawDib(target, &moved, r->image);
            // Negative codes are passed on; any other outcome becomes 0, the services' sign of
            // success.
            return drawn < 0 ? drawn : 0;
        }
        case SVC_IMG_OPEN_DIALOG:
            return svc_imageOpenDialog(r);
        case SVC_IMG_GET_BITS:
            r->value = reinterpret_cast<intptr_t>(bmp_getDibHandle(r->image));
            return 0;
        case SVC_IMG_PALETTE:
        case SVC_IMG_ROW: {
            // The plug-in's buffer holds the whole table or row, as the interface says.
            BitmapInfo info{};
            // The palette needs the number of colours and the row its byte length. If the
            // information cannot be had, the plug-in's buffer is not touched.
            if (const int rc = bmp_getInfo(r->image, &info); rc != 0) return rc;
            uint8_t* buffer = svc_ptr<uint8_t>(r->extra);
            if (code == SVC_IMG_PALETTE) return bmp_getPalette(r->image, buffer, info.colours);
            return bmp_getRow(r->image, int32_t(r->value), buffer, size_t(info.rowBytes));
        }
        case SVC_IMG_TO_GREY8: {
            BitmapHandle* grey = bmp_toGrey8(r->image, int32_t(r->value), 0);
            // The grey copy is a new handle in extra, 0 on failure; the original stays in image,
            // and the plug-in has both to free.
            r->extra = reinterpret_cast<intptr_t>(grey);
            return grey ? 0 : SVC_UNSERVED;
        }
        case SVC_IMG_PRINT: {
            auto print = doc_jobServices().printBitmap;
            if (!print || !r->image || !r->extra) return SVC_UNSERVED;
            return print(r->image, svc_ptr<const double>(r->extra));
        }
        case SVC_IMG_ROTATE90: {
            const auto* angle = svc_ptr<const double>(r->extra);
            BitmapHandle* turned =
                angle ? bmp_rotate90(r->image, int32_t(r->value), *angle) : nullptr;
            // Overwrites the address of the angle that came in through the same field, so a
            // plug-in must set extra again before it repeats the call. Without an angle nothing is
            // turned.
            r->extra = reinterpret_cast<intptr_t>(turned);
            return turned ? 0 : SVC_UNSERVED;
        }
        default:
            return SVC_UNSERVED;
    }
}
