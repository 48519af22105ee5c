#include "shell/ui/doc_window_events.h"

#include "core/message_bus.h"
#include "core/messages.h"
#include "document/doc_calls.h"
#include "document/document.h"
#include "document/ui/doc_paint.h"
#include "document/ui/doc_registry.h"
#include "document/ui/documents.h"

long app_document_win_cb(WINDOW win, EVENT* ep) {
    auto* doc = reinterpret_cast<Document*>(xvt_vobj_get_data(win));
    if (!doc || !ep) return 0;
    if (doc->editHook && doc->editHook(doc, ep)) return 0;
    if (doc_windowListEvent(win, ep)) return 0;
    switch (ep->type) {
        case E_DESTROY:
            doc_destroy(doc);
            break;
        case E_FOCUS:
            if (ep->v.active.active) {
                doc_activateWindow(win);
                docsvc_do<&DocumentServices::updateMenus>("updateMenus", doc);
            }
            break;
        case E_CLOSE:
            doc_close(doc);
            break;
        case E_UPDATE: {
            doc->updateRect = Rect16{ep->v.update.rct.top, ep->v.update.rct.left,
                                     ep->v.update.rct.bottom, ep->v.update.rct.right};
            BusDrawRecord rec{};
            rec.header = BusRecordHeader{BUSREC_DRAW, int32_t(sizeof rec), doc, nullptr};
            rec.window = rec.surface = win;
            message_send(MSG_DOC_PAINT_BEGIN, reinterpret_cast<intptr_t>(&rec), 0);
            doc_paintWindow(doc);
            message_send(MSG_DOC_PAINT_END, reinterpret_cast<intptr_t>(&rec), 0);
            break;
        }
        default:
            break;
    }
    return 0;
}
