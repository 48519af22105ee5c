// The shared hidden documents of placed-document objects: one per file, counted by refCount and
// destroyed with its last holder; and the dialog through which a document is placed or changed.
#pragma once

#include <cstdint>

#include "document/doc_services.h"
#include "document/document.h"

enum : int {
    RES_STR_CANNOT_PLACE = 2053,
    RES_STR_PLACED_TITLE = 2314,
};

enum : int16_t { CMD_PLACE_DOCUMENT = 273 };

// Finds the hidden document of the object's file, or opens it, and takes over its page size and
// restrictions. 0; -1 when there is no document (the object then draws nothing). A file already
// being opened for a placement further up is not opened again inside itself.
int obj_attachPlacedDocument(Document* doc, DocObject* obj);
// Drops the object's reference; the last one destroys the document. 0; 1 when it held none.
int obj_releasePlacedDocument(Document* doc, DocObject* obj);
// A copy of a placed-document object takes a reference of its own.
void obj_attachPlacedCopy(Document* doc, DocObject* copy);

// Menu 273: a new placed-document object through the dialog. Whether it was confirmed.
int obj_placeDocument(Document* doc);
// The dialog on the selection head: 1 when confirmed.
int obj_placedDocumentDialog(Document* doc);
int placedoc_dlg_cb(ObjectGeometryValues* values, int32_t event);
