// The text dialog and the in-place text editor (the font library's user interface fills it).
#pragma once

#include "document/doc_service_types.h"

constexpr int32_t DOC_TEXT_EDIT_SERVICES_VERSION = 1;

struct DocTextEditServices {
    int32_t version = DOC_TEXT_EDIT_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(DocTextEditServices));

    // The extent of the text being edited in place. Without: the stored bounds stand.
    int (*textEditExtent)(Box* out, Document* doc, DocObject* obj);

    // The text dialog on a new text object, the selection head: non-zero when confirmed.
    // Without: cancelled.
    int (*textDialog)(Document* doc, DocObject* text);

    // In-place text editing: the selected characters of the edited text, from start up to end
    // (either way round); non-zero when the editor runs and has a selection. Inserting a text at
    // the caret, which is placed again behind it. Without: nothing selected; nothing inserted.
    int (*textEditSelection)(Document* doc, int32_t* start, int32_t* end);
    void (*textEditInsertText)(Document* doc, const char* text);

    // The edit in place written into its object before the document is saved (the edit goes
    // on), and ended before the document goes. Without: nothing is edited in place.
    int (*textEditStore)(Document* doc);
    int (*textEditEnd)(Document* doc);

    // Around a repaint while an editor runs: before it, the text editor's marks are taken away;
    // after the other objects, the edited text is drawn by the editor on full repaints. Both do
    // nothing while the text editor does not run. Without: no marks are taken away and the edited
    // object is not drawn.
    void (*hideEditorMarks)(Document* doc);
    void (*drawEditedObject)(Document* doc, DocObject* obj, int16_t fullRepaint);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record
// of another version or size, which changes nothing.
int doc_installTextEditServices(const DocTextEditServices* services);
// The installed record; every entry is null before the first install.
const DocTextEditServices& doc_textEditServices();
inline const DocTextEditServices& docsvc_record(const DocTextEditServices*) {
    return doc_textEditServices();
}
