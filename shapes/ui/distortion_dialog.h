// The sphere effect's command and dialog 174: the used areas of the object's box in x and y
// (percent), the sphere's size and the object's position; and switching the effect off when the
// object is dissolved. Both are undo steps of the selection's geometry.
#pragma once

#include <cstdint>

#include "document/document.h"
#include "platform/xvt/xvt.h"

enum : int {
    RES_DLG_SPHERE = 174,
    SPHERE_AREA_X = 4,  // percent
    SPHERE_AREA_Y = 5,
    SPHERE_SIZE_Y = 6,  // lengths in the document's unit
    SPHERE_SIZE_X = 7,
    SPHERE_POS_X = 8,
    SPHERE_POS_Y = 9,
    SPHERE_SAME_SIZE = 10,  // "Höhe und Breite gleich"
};
// The used areas a sphere accepts, percent.
constexpr int32_t SPHERE_MIN_AREA = 20;
constexpr int32_t SPHERE_MAX_AREA = 95;

struct SphereValues {
    int32_t areaX, areaY;  // percent
    double sizeX, sizeY;   // mm
    double posX, posY;
    int16_t sameSize;
};

struct SphereDialogStatics {
    SphereValues values;
    long timer;
};

struct SphereDialogCall {
    Document* document;
    SphereValues* values;  // written back only on OK
    int result;            // 1 after OK
    SphereDialogStatics* statics;
};

long sphere_dlg_cb(WINDOW win, EVENT* ep);
// The menu command on the selection head: 0 done, 1 cancelled, -1 refused (a beep) for an object
// that takes no sphere or has no extent.
int sphere_effectCmd(Document* doc);
// Switches the object's sphere effect off with undo.
void sphere_removeEffect(Document* doc, DocObject* obj);
