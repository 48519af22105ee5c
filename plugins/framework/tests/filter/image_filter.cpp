// A fake import filter on the framework: one state record from init to exit, one load at a time,
// the path and the next row remembered between load calls.
#include "plugins/framework/tests/filter/image_filter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "exchange/bitmap_records.h"
#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "testsupport/dib_image.h"

namespace {

// Serves files of one ending with an 8-bit image computed from a script. filter_init makes the
// state with a default script, and FF_MSG_SCRIPT replaces it. A probe reports the image's size and
// the filter's id; each load after it hands over one band, where path and next in the state tell a
// continued load from a new one. The band that ends a load sets BMPREQ_LAST and clears the path.
struct FilterState {
    PlugHostService host;
    FfScript script;
    char path[256];     // the file being loaded; empty between loads
    int32_t next;       // rows delivered so far
    int32_t extraSent;  // bands sent beyond the image
};

// Null outside init to exit. The helpers below use it unchecked, because filter_message turns
// every message away while it is null.
FilterState* gState = nullptr;

// Compares the tail with case. An empty ending claims nothing, and the length test keeps path + n
// - e inside the string: "a.fk1" against ".fk1" compares from offset 1.
bool claims(const char* path) {
    const size_t n = std::strlen(path), e = std::strlen(gState->script.ending);
    return e && n >= e && std::strcmp(path + n - e, gState->script.ending) == 0;
}

// Rows are padded to whole 4-byte units: width 6 gives 79 / 32 = 2 units, so 8 bytes.
int32_t rowBytesOf(int32_t width) {
    return (8 * width + 31) / 32 * 4;
}

// An 8-bit DIB of width x rows with a grey table; value(x, stored row from the bottom).
template <class Value>
uint8_t* makeDib(int32_t width, int32_t rows, Value value) {
    const size_t row = size_t(rowBytesOf(width));
    // Header, 256 colour entries of 4 bytes, then the rows. calloc leaves the row padding and each
    // entry's fourth byte zero.
    auto* p = static_cast<uint8_t*>(std::calloc(1, 40 + 1024 + row * size_t(rows)));
    if (!p) return nullptr;
    kaltest::putDibHeader(p, width, rows, 8, 256);
    for (int i = 0; i < 256; ++i)
        std::memset(p + 40 + 4 * i, i, 3);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t x = 0; x < width; ++x)
            p[40 + 1024 + size_t(r) * row + size_t(x)] = value(x, r);
    return p;
}

int32_t probe(BitmapRequest* r) {
    if (!claims(r->info->path)) return 0;
    const FfScript& s = gState->script;
    // A scripted refusal or error leaves the info record untouched.
    if (s.probeAnswer <= 0) return s.probeAnswer;
    r->info->width = s.width;
    r->info->height = s.height;
    r->info->bits = 8;
    r->info->rowBytes = rowBytesOf(s.width);
    r->info->colours = 256;
    r->info->resolution = 2953;
    // load refuses a record that carries another id.
    r->info->pluginId = FF_BASE_ID + FF_INDEX;
    return s.probeAnswer;
}

// Puts the band into the request. A null dib, from a failed allocation, also ends the load, so the
// next request starts from the first band.
int32_t deliver(BitmapRequest* r, uint8_t* dib, int32_t rows, bool last) {
    if (!dib) {
        r->flags |= BMPREQ_LAST;
        gState->path[0] = 0;
        return 0;
    }
    r->dib = dib;
    if (r->flags & BMPREQ_LOCKED) r->lockedDib = dib;
    // The height now tells the band's rows, no longer the image's.
    r->info->height = rows;
    if (last) {
        r->flags |= BMPREQ_LAST;
        gState->path[0] = 0;
    }
    return 1;
}

int32_t load(BitmapRequest* r) {
    if (r->info->pluginId != FF_BASE_ID + FF_INDEX) return 0;
    const FfScript& s = gState->script;
    // A preview is one last band. deliver clears the path with it, so a banded load under way
    // would start over.
    if (r->flags & BMPREQ_PREVIEW) {
        // Every k-th pixel both ways, k the smallest that brings the pixels below the limit.
        int32_t k = 1;
        while (int64_t(rowBytesOf((s.width + k - 1) / k)) * ((s.height + k - 1) / k) >=
               r->previewLimit)
            ++k;
        const int32_t w = (s.width + k - 1) / k, h = (s.height + k - 1) / k;
        // Stored row 0 is the bottom one: height 4 with k 2 gives h 2, and stored rows 0 and 1
        // show image rows 2 and 0.
        return deliver(
            r,
            makeDib(w, h,
                    [&](int32_t x, int32_t row) { return ff_pixel(x * k, (h - 1 - row) * k); }),
            h, true);
    }
    if (std::strcmp(gState->path, r->info->path) != 0) {
        text_copy(gState->path, sizeof gState->path, r->info->path);
        gState->next = 0;
        gState->extraSent = 0;
    }
    if (s.topDown) r->flags |= BMPREQ_TOP_DOWN;
    const int32_t next = gState->next;
    // With extraBands 2, the first such call counts 1 and leaves the load open; the second counts
    // 2 and ends it.
    if (next >= s.height) {  // a band too many
        ++gState->extraSent;
        return deliver(r,
                       makeDib(s.width, s.bandRows, [](int32_t, int32_t) { return uint8_t(0xAA); }),
                       s.bandRows, gState->extraSent >= s.extraBands);
    }
    // Height 10 in bands of 4 gives 4, 4 and 2 rows.
    const int32_t rows = s.bandRows < s.height - next ? s.bandRows : s.height - next;
    gState->next += rows;
    // The band's stored rows, bottom first, as rows counted from the image's top.
    auto top = [&](int32_t stored) {
        // Height 10, second band of 4 (next 4): top-down, stored row 0 is image row 7; bottom-up,
        // it is row 5.
        return s.topDown ? next + rows - 1 - stored : s.height - 1 - next - stored;
    };
    // With extra bands to come, the image's own final band must not end the load.
    const bool last = gState->next >= s.height && s.extraBands == 0;
    return deliver(
        r,
        makeDib(s.width, rows, [&](int32_t x, int32_t stored) { return ff_pixel(x, top(stored)); }),
        rows, last);
}

int16_t filter_init(PlugHostService host, PlugInitRecord* record) {
    record->id = FF_BASE_ID + FF_INDEX;
    text_copy(record->name, sizeof record->name, "FakeFilter");
    record->version = 0x100;
    record->mask = int32_t(MSG_CLASS_IMPORT_FILTER | 0x20000000u);
    record->priority = 200 + FF_INDEX;
    gState = static_cast<FilterState*>(pf_alloc(sizeof(FilterState)));
    // A non-zero status makes the framework refuse the plug-in.
    if (!gState) return 1;
    gState->host = host;
    FfScript& s = gState->script;
    s.width = 6;
    s.height = 4;
    s.bandRows = 4;
    s.topDown = 1;
    s.probeAnswer = 1;
    std::snprintf(s.ending, sizeof s.ending, ".fk%d", FF_INDEX);
    std::snprintf(s.filterText, sizeof s.filterText, "Fake %d (*.fk%d)|*.fk%d|", FF_INDEX, FF_INDEX,
                  FF_INDEX);
    return 0;
}

int32_t filter_exit(intptr_t, intptr_t) {
    if (gState) pf_free(gState);
    gState = nullptr;
    return 0;
}

int32_t filter_message(int32_t code, intptr_t data) {
    if (!gState) return 0;
    switch (uint32_t(code)) {
        case MSG_IMPORT_FILTER_TEXT:
            return bmp_appendFilterText(reinterpret_cast<char*>(data), gState->script.filterText)
                       ? 1
                       : 0;
        case MSG_IMPORT_PROBE:
            return probe(reinterpret_cast<BitmapRequest*>(data));
        case MSG_IMPORT_LOAD:
            return load(reinterpret_cast<BitmapRequest*>(data));
        case FF_MSG_SCRIPT:
            gState->script = *reinterpret_cast<const FfScript*>(data);
            // Forgetting the path keeps a half-finished load from going on under the new script.
            gState->path[0] = 0;
            return 1;
        case FF_MSG_RELAY: {
            auto* relay = reinterpret_cast<FfRelay*>(data);
            // Lets a test call a host service from inside the plug-in and read the answer from its
            // own record.
            relay->answer = gState->host(relay->code, relay->p1, relay->p2);
            return 1;
        }
        default:
            return 0;
    }
}

int32_t filter_info(intptr_t, intptr_t) {
    return 0;
}

}  // namespace

const PfPlugin pf_plugin = {filter_init, filter_exit, filter_message, filter_info, nullptr};
