#include "output/plot_document.h"

#include <new>

#include "document/document.h"

Document* plot_copyDocument(const Document* source) {
    if (!source) return nullptr;
    Document* copy = nullptr;
    try {
        copy = new Document(*source);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // What belongs to the source's window and editors is not the job's to reach.
    copy->editHook = nullptr;
    copy->statusHook = nullptr;
    copy->window = nullptr;
    copy->prevDoc = copy->nextDoc = nullptr;
    copy->undo = nullptr;
    copy->itemBar = nullptr;
    copy->screenCache = nullptr;
    copy->offscreenDC = nullptr;
    copy->refCount = 0;
    copy->mode = DOC_MODE_OUTPUT_COPY;
    return copy;
}

void plot_freeDocument(Document* copy) {
    delete copy;
}
