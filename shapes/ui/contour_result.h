// The last step of the shape commands that replace an object by the outline they computed.
#pragma once

#include "document/document.h"

// Turns the object into a contour object of the loop file result (a plain name in the temp
// directory, used up and emptied): a new id, marked edited by dialog, its old compact file
// deleted, the result's own box as its reference size, its attributes reset.
void contour_takeResult(Document* doc, DocObject* obj, char* result);
