/*
 * Turns glyph, kerning and font queries into bus requests sent to the listener that opened the
 * font, and gives drivers helpers to register and answer. A caller first gets a glyph's metrics,
 * which also sizes the font's point buffer, and then reads its points in chunks until none are
 * left. That buffer belongs to the font and is shared by its glyphs, so a chunk must be used
 * before the next request on the font. Drivers write their results into the request record or
 * through the pointers it carries.
 */
#include "fonts/font_driver.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "core/debug_trace.h"
#include "core/message_bus.h"

namespace {

// The pen moves of the text (back and forward by a twentieth of the size) have no glyph.
bool isPenMove(const char* character) {
    // Where char is signed, codes 174 and 175 would be negative and never equal these numbers
    // without the cast.
    auto c = static_cast<unsigned char>(*character);
    return c == 174 || c == 175;
}

// The caller's own record is sent, so what the driver writes into its slots can be read there
// after the return.
int32_t askOwner(FontHandle* font, uint32_t code, FontDriverMessage* request) {
    request->arg20 = font->driverFont;
    return message_sendTo(font->driver, code, reinterpret_cast<intptr_t>(request));
}

// A glyph whose box is too small to see counts as missing.
bool hasVisibleGlyph(FontHandle* font, int32_t code) {
    char c = char(code);
    GlyphMetrics m;
    if (font_getGlyphMetrics(font, &c, &m) != 0) return false;
    // Both width and height must reach 0.01, so a character with an empty box, such as a blank, is
    // passed over.
    return m.xMax - m.xMin >= 0.01f && m.yMax - m.yMin >= 0.01f;
}

}  // namespace

bool font_appendItem(char* text, size_t size, std::string_view item) {
    if (!text || size == 0) return false;
    size_t used = strnlen(text, size);
    // Counts the separator, the item and the closing NUL: "ab" in 8 bytes plus "cd" needs 2 + 4 =
    // 6 and gives "ab;cd". A text without a NUL within size has used equal to size and is refused
    // here.
    size_t need = (used ? 1 : 0) + item.size() + 1;
    if (used + need > size) return false;
    if (used) text[used++] = ';';
    std::memcpy(text + used, item.data(), item.size());
    text[used + item.size()] = 0;
    return true;
}

int font_registerDriverListener(ListNode** listener, MessageCallback callback, int32_t priority) {
    if (listener && !*listener)
        *listener = message_register(callback, FONT_DRV_GROUP, priority, nullptr);
    return 0;
}

int font_unregisterDriverListener(ListNode** listener) {
    if (!listener) return 0;
    message_unregister(*listener);
    *listener = nullptr;
    return 0;
}

int32_t font_answerOpen(FontDriverMessage* request, void* font, ListNode* listener) {
    if (!request || !font) return 0;
    request->arg20 = reinterpret_cast<intptr_t>(font);
    request->arg24 = reinterpret_cast<intptr_t>(listener);
    return 1;
}

FontDriverMessage font_newRequest() {
    FontDriverMessage request{};
    request.header.tag = BUSREC_FONT_DRV;
    request.header.size = int32_t(sizeof request);
    return request;
}

int32_t font_queryInfo(int32_t kind, FontHandle* font, void* out) {
    // Tested before the handle, so an unknown kind comes back as itself even when font is null.
    if (kind < FONT_INFO_ITEM_LIST_SIZE || kind > FONT_INFO_UNITS) return kind;
    if (!font) return FONT_E_ARGUMENT;
    FontDriverMessage request = font_newRequest();
    request.arg24 = kind;
    // INFO carries the driver font in this slot because +24 holds the kind and then the result;
    // askOwner, which fills +20, does not fit here.
    request.arg28 = font->driverFont;
    request.arg32 = reinterpret_cast<intptr_t>(out);
    int32_t answer =
        message_sendTo(font->driver, FONT_DRV_INFO, reinterpret_cast<intptr_t>(&request));
    return answer < 0 ? answer : int32_t(request.arg24);
}

int16_t font_getGlyphMetrics(FontHandle* font, const char* character, GlyphMetrics* out) {
    if (out) *out = GlyphMetrics{};
    if (!font || !character || !out) return int16_t(FONT_E_ARGUMENT);
    if (isPenMove(character)) return int16_t(FONT_E_NO_GLYPH);
    FontDriverMessage request = font_newRequest();
    request.arg16 = reinterpret_cast<intptr_t>(character);
    request.arg24 = reinterpret_cast<intptr_t>(out);
    int32_t answer = askOwner(font, FONT_DRV_GLYPH_METRICS, &request);
    // The metrics were zeroed above, so a driver that wrote nothing causes no growth. With a
    // capacity of 100, a glyph of 250 points gets room for 350; near INT32_MAX the reserve is
    // dropped to avoid overflow.
    if (out->pointCount > font->pointCapacity) {
        int32_t capacity = out->pointCount > INT32_MAX - 100 ? INT32_MAX : out->pointCount + 100;
        // Without memory the buffer stays as it was; the points then come in chunks.
        if (GlyphPoint* grown = new (std::nothrow) GlyphPoint[size_t(capacity)]) {
            // Frees the old buffer without copying it, so point addresses handed out earlier end
            // here. The capacity must change together with it.
            font->points.reset(grown);
            font->pointCapacity = capacity;
        } else {
            dbg_trace("font_getGlyphMetrics : no room for %d points", int(capacity));
        }
    }
    return int16_t(answer);
}

Glyph* font_newGlyph(FontHandle* font, const char* character) {
    if (!font || !character) return nullptr;
    Glyph* glyph = new (std::nothrow) Glyph{};
    if (!glyph) return nullptr;
    glyph->font = font;
    // Only the address is kept; the character must outlive the glyph because later point requests
    // send it again.
    glyph->character = character;
    if (font_getGlyphMetrics(font, character, &glyph->metrics) != 0) {
        delete glyph;
        return nullptr;
    }
    return glyph;
}

int font_freeGlyph(Glyph* glyph) {
    delete glyph;
    return 0;
}

int32_t font_readGlyphPoints(Glyph* glyph, GlyphPoint** points) {
    if (!glyph || !glyph->font) return FONT_E_ARGUMENT;
    if (isPenMove(glyph->character)) return FONT_E_NO_GLYPH;
    FontHandle* font = glyph->font;
    // With 250 points and a capacity of 100, successive calls deliver 100, 100 and 50, then 0.
    int32_t left = glyph->metrics.pointCount - glyph->pointsRead;
    if (left <= 0) return 0;
    int32_t wanted = std::min(font->pointCapacity, left);
    FontDriverMessage request = font_newRequest();
    request.arg16 = reinterpret_cast<intptr_t>(glyph->character);
    request.arg24 = reinterpret_cast<intptr_t>(font->points.get());
    request.arg28 = glyph->pointsRead;
    request.arg32 = wanted;
    if (askOwner(font, FONT_DRV_POINTS, &request) < 0) return FONT_E_NO_GLYPH;
    // A count beyond what was asked for would send the reader past the buffer.
    if (request.arg32 < 0 || request.arg32 > wanted) {
        dbg_trace("font_readGlyphPoints : driver delivered %ld of %d points", long(request.arg32),
                  int(wanted));
        return FONT_E_NO_GLYPH;
    }
    auto delivered = int32_t(request.arg32);
    // Advances by what was delivered, not by what was wanted, so a short delivery resumes at the
    // right point.
    glyph->pointsRead += delivered;
    if (points) *points = font->points.get();
    return delivered;
}

int16_t font_getKerning(FontHandle* font, const char* first, const char* second, double* out,
                        int16_t mode) {
    if (out) *out = 0.0;
    if (!font || !first || !second || !out) return int16_t(FONT_E_ARGUMENT);
    if (isPenMove(first)) return int16_t(FONT_E_NO_GLYPH);
    if (isPenMove(second)) return int16_t(FONT_E_NO_SECOND_GLYPH);
    FontDriverMessage request = font_newRequest();
    request.arg16 = reinterpret_cast<intptr_t>(first);
    request.arg24 = reinterpret_cast<intptr_t>(second);
    request.arg28 = reinterpret_cast<intptr_t>(out);
    request.arg32 = mode;
    return int16_t(askOwner(font, FONT_DRV_KERNING, &request));
}

int32_t font_findItem(FontHandle* font, const char* name) {
    if (!font || !name) return FONT_E_ARGUMENT;
    // The size is asked first because the driver fills a buffer that the caller provides.
    int32_t size = font_queryInfo(FONT_INFO_ITEM_LIST_SIZE, font, nullptr);
    if (size <= 0) return FONT_E_NOT_FOUND;
    // One byte more than the driver fills: the last name ends there even when the driver's does
    // not.
    std::unique_ptr<char[]> list(new (std::nothrow) char[size_t(size) + 1]());
    if (!list) return FONT_E_NO_MEMORY;
    int32_t count = font_queryInfo(FONT_INFO_ITEM_LIST, font, list.get());
    if (count <= 0) return FONT_E_EMPTY_LIST;
    std::string_view wanted(name);
    const char* end = list.get() + size;
    const char* p = list.get();
    // Bounded by the size as well as the count, so a count larger than the names present cannot
    // lead past the buffer.
    for (int32_t i = 0; i < count && p < end; ++i) {
        std::string_view item(p);
        p += item.size() + 1;
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        // A prefix is enough: "Ab" finds "Abc" and answers 2. Case matters, and leading blanks of
        // the item are already skipped.
        if (item.substr(0, wanted.size()) == wanted) return int32_t(wanted.size());
    }
    return 0;
}

int16_t font_stepToGlyph(FontHandle* font, int32_t step, int32_t* code) {
    if (!font || !code) return int16_t(FONT_E_ARGUMENT);
    const int32_t direction = step < 0 ? -1 : 1;
    // Code 250 with step 10 is held at 255; the search below then does not move, since it stops at
    // either limit.
    int32_t c = std::clamp(*code + step, 32, 255);
    while (!hasVisibleGlyph(font, c) && c > 32 && c < 255)
        c += direction;
    *code = c;
    // Asked again because the search may have ended at a limit without finding a glyph; the code
    // has been stored even then.
    return hasVisibleGlyph(font, c) ? 0 : int16_t(FONT_E_NO_GLYPH);
}
