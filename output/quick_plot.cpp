/*
 * Runs one hidden document through a loop of dialog, plot window and dialog again.
 * plot_quickPlotInit makes the document and its two objects, and until then attaching, running and
 * editing return at once. plot_quickPlotRun attaches one object as the selection, which
 * plot_quickPlotEdit then works on. The active flag closes the loop: a confirmed dialog sets it,
 * plot_quickPlotWindowClosed reopens the dialog while it is set, and a cancelled dialog clears it.
 */
#include "output/quick_plot.h"

#include <new>

#include "core/transform.h"
#include "document/doc_calls.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/spline_draw.h"
#include "document/undo.h"
#include "output/output_report.h"
#include "output/output_services.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

QuickPlotModule gModule;

// A text's position fields stay hidden and no undo is kept for its changes.
constexpr uint32_t QUICKPLOT_DOC_MODE = 0x800;

// Clears links and counts without freeing anything, so the objects live on through gModule alone.
// Either pointer may be null after a failed obj_new.
void detachAll(Document* doc) {
    for (DocObject* o : {gModule.text, gModule.symbol})
        if (o) o->prev = o->next = o->chainPrev = o->chainNext = nullptr;
    doc->firstObject = doc->lastObject = nullptr;
    doc->selection = nullptr;
    doc->objectCount = doc->selectionCount = 0;
}

void setUp(Document* doc) {
    doc_initRecord(doc, DOC_F_UNTITLED);
    doc->window = nullptr;
    doc->mode = QUICKPLOT_DOC_MODE;
    doc->pageWidth = doc->pageHeight = -1.0;
    doc->unit = 0;
    doc->flags = DOC_F_UNTITLED;
    doc->viewFlags = VIEW_F_EXTRA_CONTOURS;
    doc->screenCacheMode = 0;
    doc->signFrame = nullptr;
    doc->signFrameOn = 0;
    geo_initTransform(&doc->currentTransform);
    const DocScreenServices& svc = doc_screenServices();
    doc->drawSlots = DocDrawSlots{};
    doc->drawSlots.penSelect = svc.screenSelectPen;
    doc->drawSlots.moveTo = svc.polyMoveTo;
    doc->drawSlots.lineTo = svc.polyLineTo;
    doc->drawSlots.curveTo = spline_emitToDevice;
    doc->repaintAll = 1;
    doc->originX = doc->originY = 0;
    doc->zoom = 1.0;
    doc->pixelsPerMmX = doc->pixelsPerMmY = 1.0;
    doc->viewRect = Rect16{};
    doc->textDefaults = DocTextDefaults{};
}

}  // namespace

QuickPlotModule& plot_quickPlotModule() {
    return gModule;
}

int plot_quickPlotInit() {
    // Keeps an existing document; making another would overwrite the pointers and leak the first
    // one with its objects.
    if (gModule.document) return 0;
    auto* doc = new (std::nothrow) Document;
    if (!doc) {
        outrep_keep(RES_STR_NO_MEMORY);
        return 0;
    }
    setUp(doc);
    undo_create(doc);
    gModule.document = doc;
    // A null result is tolerated: choosing that kind later attaches nothing, and
    // plot_quickPlotEdit returns without a selection.
    gModule.text = obj_new(doc, OBJ_KIND_TEXT);
    gModule.symbol = obj_new(doc, OBJ_KIND_SYMBOL);
    if (gModule.symbol) gModule.symbol->width = gModule.symbol->height = 0.0;
    detachAll(doc);
    doc->flags &= ~DOC_F_MODIFIED;
    gModule.active = 0;
    return 0;
}

int plot_quickPlotCleanup() {
    Document* doc = gModule.document;
    if (!doc) return 0;
    for (DocObject** o : {&gModule.symbol, &gModule.text}) {
        if (!*o) continue;
        // Attached first, so that the document's list and counts hold exactly this object when it
        // is deleted. The pointer must then become null, because the next attach writes through
        // both pointers in detachAll.
        plot_quickPlotAttach(*o);
        obj_delete(doc, *o, 0, 1);
        *o = nullptr;
    }
    undo_destroy(doc);
    delete doc;
    gModule = QuickPlotModule{};
    return 0;
}

void plot_quickPlotAttach(DocObject* obj) {
    Document* doc = gModule.document;
    if (!doc) return;
    detachAll(doc);
    if (obj) {
        doc->firstObject = doc->lastObject = obj;
        doc->objectCount = 1;
        doc->selection = obj;
        doc->selectionCount = 1;
    }
    // Read at each attach, so a unit changed between two menu commands is picked up; 0 when the
    // service is absent.
    auto unit = output_services().currentUnit;
    doc->unit = unit ? unit() : 0;
}

void plot_quickPlotRun(int32_t what) {
    if (!gModule.document) return;
    plot_quickPlotAttach(what == QUICKPLOT_TEXT ? gModule.text : gModule.symbol);
    plot_quickPlotEdit();
}

void plot_quickPlotEdit() {
    Document* doc = gModule.document;
    DocObject* obj = doc ? doc->selection : nullptr;
    if (!obj) return;
    const OutputServices& out = output_services();
    const int32_t title = obj->kind == OBJ_KIND_TEXT ? QUICKPLOT_STR_TEXT : QUICKPLOT_STR_SYMBOL;
    char name[sizeof doc->file.name] = {};
    res_getString(title, name, int(sizeof name));
    text_copy(doc->file.name, sizeof doc->file.name, name);
    if (out.setDialogTitle) out.setDialogTitle(title);
    const int ok = docsvc_kindCall<&ObjectKindServices::edit>(obj->kind, "edit", 0, doc, obj);
    if (ok) {
        // The position is set before the rebuild and the bounds, so that the right and top edges,
        // measured from (0, 0), can serve as page width and height.
        obj->posX = obj->posY = 0;
        obj_rebuild(obj);
        obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
        obj_updateBounds(doc, obj);
        doc->pageWidth = obj->bounds.right;
        doc->pageHeight = obj->bounds.top;
        // Set before the window opens, so that a close reported during that call already finds it.
        gModule.active = 1;
        if (out.openPlotWindow) out.openPlotWindow(doc);
    } else {
        gModule.active = 0;
        if (out.activateFocusDocument) out.activateFocusDocument();
    }
}

void plot_quickPlotWindowClosed() {
    if (gModule.active) plot_quickPlotEdit();
}

int16_t plot_quickPlotActive() {
    return gModule.active;
}
