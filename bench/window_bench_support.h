// What the screen benchmarks start from: the program's services and screen drawing, and one
// document window of the given size over a 1000 x 800 mm page, drawing through the screen's slots.
#pragma once

#include <memory>

#include "core/message_bus.h"
#include "document/document.h"
#include "document/objects.h"
#include "document_bench_support.h"
#include "platform/xvt/xvt.h"
#include "resources/res_set.h"
#include "shell/startup.h"
#include "shell/ui/doc_window_events.h"
#include "shell/ui/screen_draw.h"
#include "shell/ui/view.h"

namespace kalbench {

struct WindowOptions {
    short width = 1280, height = 900;
    bool messages = true;       // the message bus started and ended with the window
    bool polygons = true;       // drawn as polygons (the cache and the fill), else as screen lines
    uint32_t viewFlagsOff = 0;  // beside the status line
    int32_t screenCacheMode = -1;  // kept as the new document has it when negative
};

struct BenchWindow {
    DocumentScratch scratch;
    std::unique_ptr<Document> doc = std::make_unique<Document>();
    WINDOW win = NULL_WIN;
    bool messages;

    BenchWindow(const char* name, const WindowOptions& o) : scratch{name}, messages(o.messages) {
        res_useBuiltinSet();
        app_installServices();
        if (messages) message_initModule();
        view_initScreenDrawing();
        doc_initRecord(doc.get(), DOC_F_NEW);
        doc->pageWidth = 1000;
        doc->pageHeight = 800;
        doc->viewFlags &= ~(VIEW_F_STATUS | o.viewFlagsOff);
        if (o.screenCacheMode >= 0) doc->screenCacheMode = o.screenCacheMode;
        doc->drawSlots.penSelect = view_screenSelectPen;
        doc->drawSlots.moveTo = o.polygons ? view_polyMoveTo : view_screenMoveTo;
        doc->drawSlots.lineTo = o.polygons ? view_polyLineTo : view_screenLineTo;
        RCT r{0, 0, o.height, o.width};
        win = xvt_win_create(W_DOC, &r, "bench", 0, NULL_WIN, WSF_HSCROLL | WSF_VSCROLL, EM_ALL,
                             app_document_win_cb, reinterpret_cast<long>(doc.get()));
        doc->window = win;
    }
    ~BenchWindow() {
        while (doc->firstObject)
            obj_delete(doc.get(), doc->firstObject, 0, 1);
        xvt_vobj_set_data(win, 0);
        xvt_vobj_destroy(win);
        view_cleanupScreenDrawing();
        view_resetScreenModule();
        if (messages) message_cleanupModule();
        xvt_app_process_pending_events();
    }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;
};

}  // namespace kalbench
