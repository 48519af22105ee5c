// Placed documents (kind 5): another document file shown inside this one as a single object. The
// file is opened once as a hidden document that every object showing it shares (document/ui/
// placed_docs.h); here it is drawn under the placing object's transform, checked, and dissolved
// into its objects.
#pragma once

#include <cstdint>

#include "document/doc_object.h"
#include "document/document.h"

enum : int {
    PLACED_E_DIRECTORY = -1,  // obj_checkPlacedDocument: the directory is not there
    PLACED_E_FILE = -2,       // the file cannot be opened
    PLACED_E_REFUSED = -1,    // obj_dissolvePlacedDocument: the user kept the object
};

enum : int { RES_STR_DISSOLVE_LOSES = 2320 };

// True when the two file specifications name the same file.
bool obj_sameFile(const FileSpec& a, const FileSpec& b);
// True when drawing the object's placed document now would draw a document inside itself: its
// file is that of the document the object lies in, or of a document that places that one and is
// being drawn.
bool obj_placesItself(const DocObject* obj);

// Draws the placed document's sign frame and objects under the object's transform and adds their
// statistics to the object's; a placement of a document inside itself draws nothing.
void obj_drawPlacedDocument(Document* doc, DocObject* obj, int16_t mode);
// 0 when the placed file can be opened for reading; PLACED_E_DIRECTORY, PLACED_E_FILE.
int obj_checkPlacedDocument(Document* doc, DocObject* obj);
// Copies the placed document's objects into the document in place of the object, with undo; a
// mirrored or distorted object asks first. 0, PLACED_E_REFUSED (or no document held).
int obj_dissolvePlacedDocument(Document* doc, DocObject* obj);
