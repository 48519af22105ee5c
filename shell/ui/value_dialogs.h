// The small dialogs that ask for values: one number (177), an object's position, size and width
// factor against its unscaled size (143), and the name and directory under which a font or a
// symbol is stored (141). Each answers the shared dialog result: 1 when the user confirmed.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

struct Document;
struct ObjectGeometryValues;

enum : int {
    RES_DLG_NUMBER = 177,
    RES_DLG_GEOMETRY = 143,
    RES_DLG_NAME = 141,
};

// A text argument: a string resource id below 32767, else a pointer to the text; -1 for none.
using ValueText = intptr_t;
inline ValueText value_text(const char* text) {
    return reinterpret_cast<intptr_t>(text);
}

// --- one number --------------------------------------------------------------------------------

enum : int {
    NUMBER_FIELD = 4,
    NUMBER_PROMPT = 5,
    NUMBER_UNIT = 6,
};

// Flags of the number dialog.
enum : int32_t {
    NUMBER_F_LENGTH = 0x01,        // millimetres, shown in the document's unit
    NUMBER_F_ANGLE = 0x02,         // radians, shown in degrees
    NUMBER_F_LIMITS = 0x10,        // minimum .. maximum (millimetres or degrees), inclusive
    NUMBER_F_SIGNED_ANGLE = 0x20,  // first brought into -180 .. 180
    NUMBER_F_FULL_ANGLE = 0x40,    // first brought into 0 .. 360
    NUMBER_F_TEXTS = 0x80,         // prompt and unit label are texts, not resource ids
    NUMBER_F_EMPTY = 0x100,        // the field starts empty
};

struct NumberRequest {
    Document* document;
    ValueText prompt;
    ValueText unitLabel;
    double value;
    double minimum;
    double maximum;
    int32_t flags;
};

// Normalises the request's value by NUMBER_F_SIGNED_ANGLE and NUMBER_F_FULL_ANGLE (a whole number
// of turns at once, so that a huge angle costs no more than a small one) and checks the limits of
// NUMBER_F_LIMITS. 1 when acceptable; 0 for a value outside the limits or one that is not finite.
int number_checkRange(NumberRequest* request);
// Runs dialog 177 for the document (required: without one nothing runs and the answer is 0); on
// OK *value gets the number (millimetres, radians or as typed). The dialog result.
int app_askNumberDialog(Document* doc, ValueText prompt, ValueText unitLabel, double* value,
                        double minimum, double maximum, int32_t flags);
long number_dlg_cb(WINDOW win, EVENT* ep);

// --- position, size and width factor ------------------------------------------------------------

enum : int {
    GEOM_HEIGHT = 4,
    GEOM_WIDTH = 5,
    GEOM_FACTOR = 6,  // per cent
    GEOM_POS_X = 7,
    GEOM_POS_Y = 8,
    GEOM_UNSCALED_HEIGHT = 9,
    GEOM_UNSCALED_WIDTH = 10,
    GEOM_COMPUTE_HEIGHT = 11,
    GEOM_COMPUTE_WIDTH = 12,
    GEOM_COMPUTE_FACTOR = 13,
    GEOM_SET = 14,
    GEOM_CONTENT = 15,
    GEOM_TITLE = 16,
    GEOM_SECOND_LABEL = 17,
};

// Flags of the record.
enum : uint8_t {
    GEOM_F_SET_BUTTON = 0x01,    // "setzen" shown
    GEOM_F_TITLE = 0x02,         // label 16 shows the title
    GEOM_F_SECOND_LABEL = 0x04,  // label 17 shows the second label
    GEOM_F_ROUTINE = 0x08,       // the routine is called
    GEOM_F_NO_CONTENT = 0x10,    // label 17 hidden, no content text
    GEOM_F_AUTO_SET = 0x20,      // with GEOM_F_SET_BUTTON: "setzen" pressed 200 ms after opening
};

// Codes the routine is called with; a non-zero answer to CANCEL or OK keeps the dialog open.
enum : int {
    GEOM_CALL_FILLED = 1,
    GEOM_CALL_SET = 2,
    GEOM_CALL_CANCEL = 3,
    GEOM_CALL_OK = 4,
    GEOM_CALL_DESTROY = 5,
};

struct GeometryRequest;
using GeometryRoutine = int (*)(GeometryRequest* request, int code);

// Lengths in millimetres.
struct GeometryRequest {
    ValueText title;
    uint8_t flags;
    Document* document;
    double posY;
    double posX;
    double width;  // before the width factor
    double height;
    double widthFactor;  // 1.0 undistorted
    double unscaledWidth;
    double unscaledHeight;
    ValueText secondLabel;
    char content[254];
    GeometryRoutine routine;
    int16_t closeRequest;
};

// Runs dialog 143 on the record; on OK it gets position, height, width before the factor and the
// factor. The dialog result.
int app_objectGeometryDialog(GeometryRequest* request);
long geometry_dlg_cb(WINDOW win, EVENT* ep);
// The document model's geometry dialog over app_objectGeometryDialog.
int app_objectGeometryService(Document* doc, ObjectGeometryValues* values);

// --- name of a font or symbol -------------------------------------------------------------------

enum : int {
    NAME_FIELD = 4,
    NAME_PROMPT = 5,
    NAME_DIRECTORIES = 7,
};

enum : int32_t { NAME_MODE_FONT = 0, NAME_MODE_SYMBOL = 1 };

struct NameRequest {
    int32_t mode;
    char name[64];
    char dirName[32];
    char prompt[128];
};

// Runs dialog 141: the prompt is promptText, else string promptId. On OK the name and the
// directory's display name are copied back (where given); an existing one is replaced only when
// the user agrees. The dialog result (0 too when there is no memory for the record).
int app_askNameDialog(int32_t mode, char* name, char* dirName, int promptId,
                      const char* promptText);
long name_dlg_cb(WINDOW win, EVENT* ep);
