/*
 * Keeps the stored form of a text consistent: it splits the characters into lines, counts them,
 * grows and frees the run and line arrays, and ties a text to its carrier. text_countLines walks
 * the string with text_splitLine; text_updateLineCount stores the number from which
 * text_growLineArray sizes a first array. Growth takes memory through one shared module record.
 * Linking and unlinking leave the geometry alone, so text_refreshObject has to follow them.
 */
#include "fonts/text_object.h"

#include <cstdlib>
#include <cstring>

#include "core/program_settings.h"
#include "document/object_geometry.h"
#include "document/selection.h"

namespace {

TextModule gModule{std::calloc, std::realloc};

// Grows an owned array of records to `wanted` records, the new ones zeroed.
template <typename T>
bool growArray(T*& array, int32_t capacity, int32_t wanted) {
    if (wanted <= 0) return false;
    if (!array) {
        auto* made = static_cast<T*>(gModule.allocate(size_t(wanted), sizeof(T)));
        if (!made) return false;
        array = made;
        return true;
    }
    // A failed reallocation leaves the old block alive, so the result is held apart and the
    // caller's array stays valid.
    auto* grown = static_cast<T*>(gModule.reallocate(array, size_t(wanted) * sizeof(T)));
    if (!grown) return false;
    const int32_t kept = capacity > 0 ? capacity : 0;
    // Reallocation leaves the added bytes undefined, so the tail is cleared: from 5 to 10 records,
    // those at 5 to 9. This relies on the passed capacity being the true old one.
    std::memset(static_cast<void*>(grown + kept), 0, size_t(wanted - kept) * sizeof(T));
    array = grown;
    return true;
}

}  // namespace

TextModule& text_module() {
    return gModule;
}

void text_resetModule() {
    gModule.allocate = std::calloc;
    gModule.reallocate = std::realloc;
}

int text_bindSettings() {
    cfg_bindInt("IREFV", &gModule.textRefV);
    return 0;
}

void text_unbindSettings() {
    cfg_unbindRange(&gModule.textRefV, sizeof gModule.textRefV);
}

// For "ab", CR LF, "cd", position 0 gives length 2 and end 2; the next line starts at 0 + 2 + 2 =
// 4 and has end 0, which stops a caller's loop. A lone LF ends no line.
TextLineSpan text_splitLine(std::string_view text, size_t at) {
    if (at > text.size()) at = text.size();
    const size_t cr = text.find('\r', at);
    if (cr == std::string_view::npos) return TextLineSpan{at, text.size() - at, 0};
    const size_t end = cr + 1 < text.size() && text[cr + 1] == '\n' ? 2 : 1;
    return TextLineSpan{at, cr - at, end};
}

int text_countLines(DocObject* obj, int32_t* charCount, int32_t* lineCount) {
    if (!obj) return TEXT_ERR_NO_OBJECT;
    if (obj->kind != OBJ_KIND_TEXT) return TEXT_ERR_NOT_TEXT;
    char* text = obj->kindData.text.text;
    if (!text) return TEXT_ERR_NO_TEXT;
    if (!charCount && !lineCount) return TEXT_ERR_NO_OUTPUT;

    const std::string_view view(text);
    int32_t chars = 0;
    for (char c : view)
        if (c != ' ' && c != '\r' && c != '\n') ++chars;

    int32_t lines = 0, trailingEmpty = 0;
    size_t contentEnd = 0;  // behind the last line that holds characters
    if (!view.empty()) {
        for (size_t at = 0;;) {
            const TextLineSpan line = text_splitLine(view, at);
            ++lines;
            if (line.length == 0) {
                ++trailingEmpty;
            } else {
                trailingEmpty = 0;
                contentEnd = line.start + line.length;
            }
            if (line.endLength == 0) break;
            at = line.start + line.length + line.endLength;
        }
    }
    // "ab" with two CR LF behind it counts 3 lines, 2 of them trailing: 1 remains and the string
    // is cut in place at index 2. Empty lines between filled ones survive, as the next filled line
    // resets trailingEmpty.
    if (trailingEmpty > 0) {
        lines -= trailingEmpty;
        text[contentEnd] = 0;
    }
    if (charCount) *charCount = chars;
    if (lineCount) *lineCount = lines;
    return 0;
}

int text_updateLineCount(DocObject* obj) {
    if (!obj) return TEXT_ERR_NO_OBJECT;
    return text_countLines(obj, nullptr, &obj->kindData.text.lineCount);
}

int text_growRunArray(DocObject* obj) {
    if (!obj || obj->kind != OBJ_KIND_TEXT) return 0;
    TextPart& t = obj->kindData.text;
    const int32_t wanted = (t.runs ? t.runCapacity : t.runCount) + TEXT_RUN_GROWTH;
    if (!growArray(t.runs, t.runs ? t.runCapacity : 0, wanted)) return 0;
    t.runCapacity = wanted;
    return 1;
}

int text_growLineArray(DocObject* obj, int32_t n) {
    if (!obj || obj->kind != OBJ_KIND_TEXT || n < 0) return 0;
    TextPart& t = obj->kindData.text;
    // With no array yet, 3 lines and n = 2 give 3 + 2 + 5 = 10 records.
    const int32_t base = t.lineRecords ? t.lineRecordCount : t.lineCount;
    const int32_t wanted = base + n + TEXT_LINE_GROWTH;
    if (!growArray(t.lineRecords, t.lineRecords ? t.lineRecordCount : 0, wanted)) return 0;
    t.lineRecordCount = wanted;
    return 1;
}

void text_freeRunArrays(DocObject* obj) {
    if (!obj || obj->kind != OBJ_KIND_TEXT) return;
    TextPart& t = obj->kindData.text;
    // An allocator put into the module must hand out blocks that std::free accepts.
    std::free(t.runs);
    std::free(t.lineRecords);
    t.runs = nullptr;
    t.lineRecords = nullptr;
    t.runCount = 0;
    t.runCapacity = 0;
    t.lineRecordCount = 0;
}

bool text_isCarrier(const DocObject* obj) {
    return obj && (obj->flags & (OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT));
}

void text_linkPartners(Document* doc, DocObject* carrier, DocObject* obj, uint32_t carrierFlags,
                       uint32_t objectFlags) {
    carrier->flags |= carrierFlags;
    carrier->attachedId = obj->id;
    carrier->attached = obj;
    if (sel_isSelected(doc, obj)) sel_remove(doc, obj);
    obj->flags |= objectFlags;
    obj->attachedId = carrier->id;
    obj->attached = carrier;
}

void text_unlinkPartners(Document* doc, DocObject* carrier, DocObject* obj, uint32_t carrierFlags,
                         uint32_t objectFlags) {
    carrier->flags &= ~carrierFlags;
    carrier->attachedId = 0;
    carrier->attached = nullptr;
    obj->flags &= ~objectFlags;
    obj->attachedId = 0;
    obj->attached = nullptr;
    sel_add(doc, obj, 0);
}

void text_refreshObject(Document* doc, DocObject* obj) {
    if (!obj) return;
    obj_rebuild(obj);
    // The handles are computed from rawBounds, so the rebuild comes first.
    obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
    obj_updateBounds(doc, obj);
}
