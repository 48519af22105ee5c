// A one-line text object in a TrueType font, laid out and placed, for tests that put lettering
// into a document.
#pragma once

#include <cstring>

#include "document/doc_object.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "fonts/text_object.h"
#include "platform/text.h"

namespace kaltest {

// The text in the font, height mm high, its baseline's left end at (x, y) mm; null without memory.
inline DocObject* addTrueTypeText(Document* doc, const char* font, double height, double x,
                                  double y, const char* text) {
    DocObject* obj = obj_new(doc, OBJ_KIND_TEXT);
    if (!obj) return nullptr;
    obj->id = obj_newId(doc);
    text_copy(obj->name, sizeof obj->name, font);
    text_copy(obj->dirName, sizeof obj->dirName, "TrueType");
    obj->height = height;
    obj->widthFactor = 1.0;
    obj->textRefV = 2;
    obj->posX = x;
    obj->posY = y;
    obj->kindData.text.lineSpacing = 1.2 * height;
    obj->kindData.text.text = strdup(text);
    text_updateLineCount(obj);
    obj_rebuild(obj);
    obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
    obj_updateBounds(doc, obj);
    return obj;
}

}  // namespace kaltest
