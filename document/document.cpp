/*
 * Gives a document record its starting values and keeps its modified flag in step with the window
 * title. doc_initRecord belongs at the start of a record's life: it overwrites every field,
 * pointers included, and frees nothing they point at.
 */
#include "document/document.h"

#include <string>

#include "document/doc_calls.h"
#include "document/doc_object.h"

int doc_initRecord(Document* doc, uint32_t modeArg) {
    if (!doc) return DOC_ERR_NULL;
    *doc = Document{};
    doc->mode = DOC_MODE_EDIT;
    doc->pageWidth = doc->pageHeight = -1.0;
    doc->flags = modeArg;
    // Placed documents never draw through the screen cache.
    doc->viewFlags = (modeArg & DOC_F_PLACED) ? 0x0CF : 0x1CF;
    doc->refCount = 1;
    doc->screenCacheMode = 1;
    doc->repaintAll = 1;
    doc->tool = 1;
    doc->toolCount = DOC_NORMAL_TOOL_COUNT;
    doc->textDefaults.widthFactor = 1.0;
    doc->textDefaults.computedValue = 1;
    doc->gridStepY = doc->gridStepX = 10.0;
    doc->snapStepY = doc->snapStepX = 10.0;
    doc->angleSnap = 15.0;
    doc->slantSnap = 5.0;
    geo_initTransform(&doc->currentTransform);
    doc->zoom = 1.0;
    // The history index counts from 0, so -1 stands for an empty history.
    doc->viewHistoryTop = -1;
    doc->pixelsPerMmX = doc->pixelsPerMmY = 1.0;
    return 0;
}

void doc_setModified(Document* doc, int16_t modified) {
    if (!doc) return;
    // In point-edit mode the change is the edited object's: the first word of its edit state
    // holds the changed bit.
    if (doc->mode & DOC_MODE_NODE_EDIT) {
        DocObject* obj = doc->selection;
        // Only setting is passed on here; a call with modified 0 leaves the edit state's bit as it
        // is.
        if (modified && obj && obj->nodeEdit)
            *reinterpret_cast<uint32_t*>(obj->nodeEdit) |= DOC_NODE_EDIT_CHANGED;
        return;
    }
    if (doc->mode & DOC_MODE_TEXT_EDIT) return;
    const uint32_t was = doc->flags & DOC_F_MODIFIED;
    if (modified)
        doc->flags |= DOC_F_MODIFIED;
    else
        doc->flags &= ~DOC_F_MODIFIED;
    // The title is written only when the bit really flips, so repeated calls with the same value
    // never reach the window.
    if ((doc->flags & DOC_F_MODIFIED) == was || !doc->window) return;
    std::string title = doc->file.name;
    if (modified) title += " *";
    docsvc_call<&DocWindowServices::setWindowTitle>("setWindowTitle", 0, doc->window,
                                                    title.c_str());
}
