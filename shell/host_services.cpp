/*
 * Serves plug-in calls that arrive as a code and two pointer-sized arguments, through three
 * dispatchers: output, memory with files, and document queries. The code decides whether an
 * argument is a number, an input record or the address for an answer, so code and argument types
 * must change together. The output calls share the plot module's state: an offset, clip or window
 * set by one call is what a later call reads back. The document queries copy plain values or hand
 * out pointers into the live document.
 */
#include "shell/host_services.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cmdlang/default_writers.h"
#include "core/array.h"
#include "core/contour.h"
#include "core/file_services.h"
#include "core/list.h"
#include "core/path.h"
#include "core/system.h"
#include "core/view_coords.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "output/device.h"
#include "output/output_writers.h"
#include "output/path_cache.h"
#include "output/plot_state.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "shell/plug_host.h"

namespace {

constexpr int32_t kTempPathSize = 256;
constexpr int32_t kTitleSize = 256;

// A point of the y-first record as the document's slots take it.
ContourPoint pointOf(const SvcOutRecord& r, int32_t code) {
    ContourPoint p{};
    p.x = r.x;
    p.y = r.y;
    // The caller chooses the code: 1 for a move, 2 for a line.
    p.code = code;
    return p;
}

// The plug-in's array runs top, left, bottom, right. For a window to read back as it was set, Box
// must declare its members in this order too, because boxOf fills them by position.
void copyBox(double out[4], const Box& b) {
    out[0] = b.top;
    out[1] = b.left;
    out[2] = b.bottom;
    out[3] = b.right;
}

Box boxOf(const double in[4]) {
    return Box{in[0], in[1], in[2], in[3]};
}

// The services of a record that names the document: the record and its document are required.
int32_t outObjectSlot(int32_t code, const SvcOutRecord* r) {
    if (!r || !r->document) return SVC_UNSERVED;
    // A slot that the document leaves empty still counts as served: the call returns 0 and nothing
    // is drawn.
    DocDrawSlots& slots = r->document->drawSlots;
    switch (code) {
        case SVC_OUT_OBJECT_BEGIN:
            if (slots.objectBegin) slots.objectBegin(r->document, r->object);
            return 0;
        case SVC_OUT_OBJECT_END:
            if (slots.objectEnd) slots.objectEnd(r->document, r->object);
            return 0;
        case SVC_OUT_MOVE_TO:
            if (slots.moveTo) {
                ContourPoint p = pointOf(*r, 1);
                slots.moveTo(r->document, &p);
            }
            return 0;
        case SVC_OUT_LINE_TO:
            if (slots.lineTo) {
                ContourPoint p = pointOf(*r, 2);
                slots.lineTo(r->document, &p);
            }
            return 0;
        default:
            return SVC_UNSERVED;
    }
}

}  // namespace

int32_t svc_out_dispatch(int32_t code, intptr_t p1, intptr_t p2) {
    PlotModule& m = plot_module();
    switch (code) {
        case SVC_OUT_OBJECT_BEGIN:
        case SVC_OUT_OBJECT_END:
        case SVC_OUT_MOVE_TO:
        case SVC_OUT_LINE_TO:
            return outObjectSlot(code, svc_ptr<const SvcOutRecord>(p1));
        case SVC_OUT_SET_PEN_SPEED: {
            const auto* r = svc_ptr<const SvcOutRecord>(p1);
            // The record must be present although its fields are not read here; the speed itself
            // comes in p2.
            if (!r) return SVC_UNSERVED;
            if (output_writers().penSpeed) output_writers().penSpeed(0, int32_t(p2));
            return 0;
        }
        case SVC_OUT_SELECT_PEN: {
            const auto* r = svc_ptr<const SvcOutRecord>(p1);
            if (!r || !r->document) return SVC_UNSERVED;
            // Unlike the other slots, an empty penSelect does not drop the call: the default pen
            // selection takes over.
            if (r->document->drawSlots.penSelect)
                r->document->drawSlots.penSelect(r->document, r->object, int32_t(p2));
            else
                cmdl_selectPenDefault(r->document, r->object, int32_t(p2));
            return 0;
        }
        case SVC_OUT_REPLAY_PATH:
            // The replay's own result is the answer, not a fixed 0.
            return plot_replayCachedLoops(svc_ptr<Path>(p1), int32_t(p2));
        case SVC_OUT_SET_OFFSET:
        case SVC_OUT_GET_OFFSET: {
            auto* x = svc_ptr<double>(p1);
            auto* y = svc_ptr<double>(p2);
            if (!x || !y) return SVC_UNSERVED;
            // Along travels in p1 and across in p2.
            if (code == SVC_OUT_SET_OFFSET) {
                m.copyOffsetAlong = *x;
                m.copyOffsetAcross = *y;
            } else {
                *x = m.copyOffsetAlong;
                *y = m.copyOffsetAcross;
            }
            return 0;
        }
        case SVC_OUT_GET_ABORT:
            // The flag is written as 16 bits, so the plug-in must pass an int16_t; the rest of a
            // wider variable would keep its old contents.
            if (!p1) return SVC_UNSERVED;
            *svc_ptr<int16_t>(p1) = m.abortRequested ? 1 : 0;
            return 0;
        case SVC_OUT_SET_CLIP_WINDOW:
            if (!p1) return SVC_UNSERVED;
            // clipRect is only a pointer, so the box is first copied into the module. Pointing at
            // the plug-in's array would leave it dangling once that array is gone.
            m.serviceClip = boxOf(svc_ptr<const double>(p1));
            m.clipRect = &m.serviceClip;
            return 0;
        case SVC_OUT_GET_CLIP_WINDOW:
            if (!p1) return SVC_UNSERVED;
            // Without a clip the plug-in gets the values of Box{} and still a result of 0, so the
            // result does not tell it that no clip is set.
            copyBox(svc_ptr<double>(p1), m.clipRect ? *m.clipRect : Box{});
            return 0;
        case SVC_OUT_WRITE_RAW:
            if (!p1) return SVC_UNSERVED;
            // The answer is 0 with or without a writer, so it is no proof that the bytes went out.
            if (output_writers().portWrite)
                output_writers().portWrite(&dev_module().plotterSettings.port,
                                           svc_ptr<const void>(p1), int32_t(p2));
            return 0;
        case SVC_OUT_GET_WINDOW:
        case SVC_OUT_SET_WINDOW: {
            auto* window = svc_ptr<double>(p1);
            auto* origin = svc_ptr<double>(p2);
            if (!window || !origin) return SVC_UNSERVED;
            // A drawing area of 0 x 0 leaves nothing to draw in.
            if (code == SVC_OUT_SET_WINDOW && window[0] == window[2] && window[1] == window[3])
                return SVC_UNSERVED;
            // The refusal above needs both sides to be zero: {5, 3, 5, 3} stops there, while {5,
            // 3, 5, 10}, with height 0 and width 7, gets this far.
            if (code == SVC_OUT_GET_WINDOW) {
                copyBox(window, m.segRect);
                // The origin has across first and along second, the reverse of the copy offset's
                // order.
                origin[0] = m.segOffsetAcross;
                origin[1] = m.segOffsetAlong;
            } else {
                // Rectangle and origin are replaced together, so a plug-in that wants to change
                // one of them must read both first.
                m.segRect = boxOf(window);
                m.segOffsetAcross = origin[0];
                m.segOffsetAlong = origin[1];
            }
            return 0;
        }
        default:
            return SVC_UNSERVED;
    }
}

// Blocks come from this program's C heap and must go back through SVC_MEM_FREE or SVC_MEM_REALLOC,
// not through another allocator.
int32_t svc_mem_dispatch(int32_t code, intptr_t p1, intptr_t p2) {
    switch (code) {
        case SVC_MEM_ALLOC:
            // A result of 0 does not mean that memory was found: failure and a negative size show
            // as a null pointer. Size 0 is raised to 1, so that null cannot also stand for an
            // empty block.
            if (!p1) return SVC_UNSERVED;
            *svc_ptr<void*>(p1) = p2 >= 0 ? std::calloc(1, size_t(p2) ? size_t(p2) : 1) : nullptr;
            return 0;
        case SVC_MEM_REALLOC: {
            if (!p1) return SVC_UNSERVED;
            // The block is input and output: a null one makes realloc allocate afresh. Added bytes
            // are not zeroed as they are for SVC_MEM_ALLOC, and size 0 becomes 1 because realloc
            // with 0 may free the block.
            void** block = svc_ptr<void*>(p1);
            *block = p2 >= 0 ? std::realloc(*block, size_t(p2) ? size_t(p2) : 1) : nullptr;
            return 0;
        }
        case SVC_MEM_FREE:
            // free accepts null, so this code needs no check.
            std::free(svc_ptr<void>(p1));
            return 0;
        case SVC_MEM_LIST_MODULE:
        case SVC_MEM_ARRAY_MODULE:
        case SVC_MEM_CONTOUR_MODULE:
        case SVC_MEM_PATH_MODULE: {
            if (!p1) return SVC_UNSERVED;
            // The four pointers have different types; the casts to void* give the conditional
            // expression one common type.
            void* module = code == SVC_MEM_LIST_MODULE      ? static_cast<void*>(list_getRegistry())
                           : code == SVC_MEM_ARRAY_MODULE   ? static_cast<void*>(arr_getRegistry())
                           : code == SVC_MEM_CONTOUR_MODULE ? static_cast<void*>(contour_getPool())
                                                            : static_cast<void*>(path_getPool());
            *svc_ptr<void*>(p1) = module;
            return 0;
        }
        case SVC_FILE_TEMP: {
            auto* path = svc_ptr<char>(p1);
            auto* fd = svc_ptr<int32_t>(p2);
            // Once both addresses are known to be there, *fd starts at -1, so that a later refusal
            // leaves no stale descriptor for the plug-in to close.
            if (!path || !fd) return SVC_UNSERVED;
            *fd = -1;
            char name[64];
            UniqueFd made(sys_createTempFile(name, sizeof name));
            if (!made.valid()) return SVC_UNSERVED;
            // sys_createTempFile fills in a bare name, while the plug-in needs the directory as
            // well to open the file again.
            std::string full = path_join(sys_kindDirectory(FILE_KIND_TEMP), name);
            // A path that the plug-in's buffer cannot hold whole would name another file.
            if (!text_copyWhole(path, kTempPathSize, full)) {
                // The plug-in will not learn this name, so nobody else could remove the file. It
                // is closed first, then deleted.
                made.reset();
                file_deleteTemp(name);
                return SVC_UNSERVED;
            }
            *fd = made.release();  // the plug-in closes it
            return 0;
        }
        case SVC_FILE_DELETE: {
            if (!p1) return SVC_UNSERVED;
            // file_deleteTemp takes a bare name, as in the clean-up above, so the directory the
            // plug-in passed is ignored: "/a/b/x" is deleted as "x".
            std::string name = path_baseName(svc_ptr<const char>(p1));
            file_deleteTemp(name.c_str());
            return 0;
        }
        case SVC_PLUG_FIND:
            // p1 is the plug-in's id and p2 the address for the answer. An unknown id stores 0
            // there and still returns 0.
            if (!p2) return SVC_UNSERVED;
            *svc_ptr<intptr_t>(p2) = reinterpret_cast<intptr_t>(plug_findListener(int32_t(p1)));
            return 0;
        default:
            return SVC_UNSERVED;
    }
}

int32_t svc_docQuery_dispatch(int32_t code, intptr_t p1, intptr_t p2) {
    auto* doc = svc_ptr<Document>(p1);
    // Both pointers are checked once for all codes, so the cases below use p2 directly, with the
    // type that belongs to the code.
    if (!doc || !p2) return SVC_UNSERVED;
    switch (code) {
        case SVC_DOC_OBJECT_COUNT:
            *svc_ptr<int32_t>(p2) = doc->objectCount;
            return 0;
        case SVC_DOC_SELECTION_COUNT:
            *svc_ptr<int32_t>(p2) = doc->selectionCount;
            return 0;
        case SVC_DOC_FIRST_OBJECT:
            *svc_ptr<DocObject*>(p2) = doc->firstObject;
            return 0;
        case SVC_DOC_NEXT_OBJECT: {
            // p2 holds the current object on entry and its successor on return. Null stays null,
            // so a loop begun with SVC_DOC_FIRST_OBJECT can run until it sees null.
            DocObject** obj = svc_ptr<DocObject*>(p2);
            if (*obj) *obj = (*obj)->next;
            return 0;
        }
        case SVC_DOC_FIRST_SELECTED:
            *svc_ptr<DocObject*>(p2) = doc->selection;
            return 0;
        case SVC_DOC_NEXT_SELECTED: {
            // The selection is linked through chainNext; following next here would lead to objects
            // that are not selected.
            DocObject** obj = svc_ptr<DocObject*>(p2);
            if (*obj) *obj = (*obj)->chainNext;
            return 0;
        }
        case SVC_DOC_WINDOW:
            *svc_ptr<void*>(p2) = doc->window;
            return 0;
        case SVC_DOC_MODE:
            *svc_ptr<int32_t>(p2) = int32_t(doc->mode);
            return 0;
        case SVC_DOC_MEASURE: {
            auto* r = svc_ptr<SvcUnitRecord>(p2);
            r->unit = doc->unit;
            // The factor turns millimetres into the document's unit: 1 / 25.4 for inches and 72 /
            // 25.4 for points, so 10 mm become about 0.39 inch or 28.3 pt. Any other unit counts
            // as millimetres.
            r->factor = doc->unit == UNIT_INCH    ? 0.039370078
                        : doc->unit == UNIT_POINT ? 2.83464567
                                                  : 1.0;
            // The text can be put straight after a number, which is why " pt" and " mm" carry a
            // space and the inch sign does not.
            text_copy(r->text, sizeof r->text,
                      doc->unit == UNIT_INCH    ? "\""
                      : doc->unit == UNIT_POINT ? " pt"
                                                : " mm");
            return 0;
        }
        case SVC_DOC_TITLE:
            // The call has no argument for a buffer size, so the plug-in must provide kTitleSize
            // bytes.
            text_copy(svc_ptr<char>(p2), kTitleSize, text_view(doc->file.name));
            return 0;
        case SVC_DOC_VIEW: {
            auto* v = svc_ptr<SvcViewRecord>(p2);
            v->top = doc->viewRect.top;
            v->left = doc->viewRect.left;
            v->bottom = doc->viewRect.bottom;
            v->right = doc->viewRect.right;
            v->originX = doc->originX;
            v->originY = doc->originY;
            v->pixelsPerMmX = doc->pixelsPerMmX;
            v->pixelsPerMmY = doc->pixelsPerMmY;
            return 0;
        }
        case SVC_DOC_PAGE_SIZE:
            // Two doubles are written, height before width.
            svc_ptr<double>(p2)[0] = doc->pageHeight;
            svc_ptr<double>(p2)[1] = doc->pageWidth;
            return 0;
        case SVC_DOC_INFO: {
            PluginHost* host = plug_host();
            if (!host) return SVC_UNSERVED;
            // The table belongs to the host and is refilled by each call, so an answer for one
            // document is overwritten by the next. Its entries point into the document's own
            // strings and go stale when those change. The remarks follow the last info text, so
            // the table needs size() + 1 entries.
            for (size_t i = 0; i < doc->infoTexts.size(); ++i)
                host->infoTexts[i] = doc->infoTexts[i].c_str();
            host->infoTexts[doc->infoTexts.size()] = doc->remarks.c_str();
            *svc_ptr<const char* const*>(p2) = host->infoTexts;
            return 0;
        }
        default:
            return SVC_UNSERVED;
    }
}
