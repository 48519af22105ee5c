/*
 * Carries a symbol's size, place and names from the object into the dialog's working values and
 * back. The values are filled from the object, recomputed as the user edits them, checked, and
 * only then applied, because applying divides by the width factor that the check keeps above zero.
 * The dialog's width includes that factor while the object's does not.
 */
#include "document/symbol_values.h"

#include <string>

#include "document/doc_calls.h"
#include "document/object_geometry.h"
#include "document/undo_records.h"
#include "platform/numtext.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

constexpr uint32_t kNoUndoMode = 0x800;
constexpr int32_t kSymbolUndoMask = UNDO_M_GEOMETRY | UNDO_M_NAMES | UNDO_M_OUTLINE;

// The text of the message with its two numbers put into its "%d"s and "%%" made "%": the text
// is a resource, never used as a format.
std::string withNumbers(int id, int first, int second) {
    char text[256] = "";
    res_getString(id, text, sizeof text);
    const std::string numbers[2] = {std::to_string(first), std::to_string(second)};
    int used = 0;
    // A third %d gets a null answer instead of a number, so the array is not read past its end.
    return docsvc_fillPercents(text, [&](char c) -> const char* {
        return c == 'd' && used < 2 ? numbers[used++].c_str() : nullptr;
    });
}

}  // namespace

void obj_symbolFillValues(const DocObject* obj, SymbolDialogValues* v) {
    if (!obj || !v) return;
    *v = SymbolDialogValues{};
    const SymbolPart& s = obj->kindData.symbol;
    v->flags = obj->flags;
    // An object 20 wide with factor 1.5 shows as 30; applying divides by the factor again and
    // stores 20.
    v->width = obj->width * obj->widthFactor;
    v->height = obj->height;
    v->widthFactor = obj->widthFactor;
    v->posX = obj->posX;
    v->posY = obj->posY;
    text_copy(v->fileName, sizeof v->fileName, obj->name);
    text_copy(v->dirName, sizeof v->dirName, obj->dirName);
    text_copy(v->itemName, sizeof v->itemName, s.symbolFile);
    v->naturalWidth = s.naturalWidth;
    v->naturalHeight = s.naturalHeight;
    for (int i = 0; i < 4; ++i)
        v->extent[i] = s.extentBox[i];
    v->computed = SYMBOL_COMPUTE_HEIGHT;
}

void obj_symbolRecompute(SymbolDialogValues* v) {
    if (!v) return;
    const double W = v->width, H = v->height, F = v->widthFactor;
    const double ow = v->naturalWidth, oh = v->naturalHeight;
    switch (v->computed) {
        case SYMBOL_COMPUTE_HEIGHT:
            // Keeps width / (height x factor) equal to the natural width / height. With a natural
            // size of 10 x 5, width 30 and factor 1.5, the height is 30 * 5 / (10 * 1.5) = 10.
            v->height = F != 0 && ow != 0 ? W * oh / (ow * F) : 0;
            break;
        case SYMBOL_COMPUTE_WIDTH:
            v->width = oh != 0 ? double(float(ow * F * H / oh)) : 0;
            // The trip through float rounds the width to about seven significant digits; the other
            // two results keep full double precision.
            break;
        case SYMBOL_COMPUTE_FACTOR:
            v->widthFactor = H != 0 && ow != 0 ? W * oh / (ow * H) : 0;
            break;
        default:
            break;
    }
}

int obj_symbolCheckValues(const SymbolDialogValues& v) {
    // The comparisons are negated so that a NaN, for which every ordering test is false, is
    // refused too.
    if (!(v.width > 0) || !(v.height > 0)) return RES_STR_SYMBOL_NO_SIZE;
    if (!(v.widthFactor >= SYMBOL_FACTOR_MIN) || v.widthFactor > SYMBOL_FACTOR_MAX)
        return RES_STR_SYMBOL_FACTOR_RANGE;
    return 0;
}

std::string obj_symbolCheckText(int answer) {
    if (answer == RES_STR_SYMBOL_FACTOR_RANGE)
        return withNumbers(answer, int(SYMBOL_FACTOR_MIN * 100), int(SYMBOL_FACTOR_MAX * 100));
    return answer ? docsvc_stringWith(answer, "") : "";
}

void obj_symbolApplyValues(Document* doc, DocObject* obj, const SymbolDialogValues& v) {
    if (!doc || !obj) return;
    obj->needsRebuild = 1;
    // Decided once, so that the begin and the end of the undo step stay paired whatever happens
    // between them.
    const bool withUndo = !doc->placementPending && !(doc->mode & kNoUndoMode);
    if (withUndo) undo_beginObjectStep(doc, nullptr, kSymbolUndoMask, UNDO_CHANGE_SYMBOL);
    SymbolPart& s = obj->kindData.symbol;
    text_copy(obj->name, sizeof obj->name, v.fileName);
    text_copy(obj->dirName, sizeof obj->dirName, v.dirName);
    text_copy(s.symbolFile, sizeof s.symbolFile, v.itemName);
    obj->flags = v.flags;
    obj->posX = v.posX;
    obj->posY = v.posY;
    obj->width = v.width / v.widthFactor;
    obj->height = v.height;
    obj->widthFactor = v.widthFactor;
    s.naturalWidth = v.naturalWidth;
    s.naturalHeight = v.naturalHeight;
    for (int i = 0; i < 4; ++i)
        s.extentBox[i] = v.extent[i];
    obj_rebuild(obj);
    if (withUndo) undo_endObjectStep(doc, nullptr);
}
