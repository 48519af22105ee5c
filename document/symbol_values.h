// The working values of the symbol dialog (dialog 135) and their rules: which of height, width
// and width factor is computed from the other two against the symbol's natural size, the limits
// checked on OK, and how the values go into the symbol object.
#pragma once

#include <cstdint>
#include <string>

#include "document/doc_object.h"
#include "document/document.h"

enum : int {
    RES_STR_SYMBOL_NO_SIZE = 2013,
    RES_STR_SYMBOL_FACTOR_RANGE = 2014,
};

// Which value the dialog computes.
enum : int32_t {
    SYMBOL_COMPUTE_HEIGHT = 0,
    SYMBOL_COMPUTE_WIDTH = 1,
    SYMBOL_COMPUTE_FACTOR = 2,
};

constexpr double SYMBOL_FACTOR_MIN = 0.1;
constexpr double SYMBOL_FACTOR_MAX = 10.0;

struct SymbolDialogValues {
    uint32_t flags;
    double width;  // as shown: the object's width x width factor
    double height;
    double widthFactor;
    double posX, posY;
    char fileName[64];
    char dirName[32];
    char itemName[64];  // empty for a file of one symbol
    double naturalWidth, naturalHeight;
    double extent[4];  // x min, y min, x max, y max of the symbol
    int32_t computed;  // SYMBOL_COMPUTE_*
};

// The values of the object; the height is computed.
void obj_symbolFillValues(const DocObject* obj, SymbolDialogValues* v);
// Computes the chosen value from the other two (0 where the natural size or a divisor is 0).
void obj_symbolRecompute(SymbolDialogValues* v);
// The check of OK: 0 when the values may be taken; otherwise the id of the message that tells the
// user why (size missing, factor outside 10 .. 1000 %), whose text obj_symbolCheckText makes.
int obj_symbolCheckValues(const SymbolDialogValues& v);
std::string obj_symbolCheckText(int answer);
// Writes the values into the object and rebuilds it, as one undo step unless the object is being
// placed or the document forbids it.
void obj_symbolApplyValues(Document* doc, DocObject* obj, const SymbolDialogValues& v);
