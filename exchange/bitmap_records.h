// The records of the image protocol between the host and the import filters. Filter plug-ins
// include this header only: records, flags and sizes, none of the host's module state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/messages.h"

// Request flags (BitmapRequest::flags).
enum : int32_t {
    BMPREQ_LOCKED = 0x01,         // host: deliver the DIB locked
    BMPREQ_PREVIEW = 0x02,        // host: one image reduced to the preview byte limit
    BMPREQ_LAST = 0x04,           // filter: these rows end the image (also on failure)
    BMPREQ_TOP_DOWN = 0x08,       // filter: bands come from the top row downwards
    BMPREQ_PROGRESS = 0x10,       // host: the filter reports its progress through a progress box
    BMPREQ_DEVICE_COLOUR = 0x20,  // host: CMYK and CIELab images as they are, for PostScript
    BMPREQ_CIELAB = 0x40,         // filter: the image holds CIELab values
};

// What a filter tells of an image. Crosses the plug-in boundary as it is.
struct BitmapInfo {
    int32_t header;      // 1
    int32_t size;        // sizeof(BitmapInfo)
    int32_t flags;       // BMPREQ_CIELAB
    int32_t height;      // pixels; after a band: the band's rows; after a preview: reduced
    int32_t width;       // pixels
    int32_t rowBytes;    // ((bits * width + 31) / 32) * 4
    int32_t bits;        // 1, 4, 8, 24 or 32
    int32_t colours;     // colour-table entries: 2^bits up to 8 bits, else 0
    int32_t resolution;  // pixels per metre; 2953 when the file gives none
    int32_t pluginId;    // the filter that claimed the file; 0: none
    char path[256];      // full path of the image file
};
static_assert(sizeof(BitmapInfo) == 296);
static_assert(offsetof(BitmapInfo, pluginId) == 36);

// The bus record of MSG_IMPORT_PROBE and MSG_IMPORT_LOAD (tag BUSREC_IMAGE), on the sender's
// stack for one send. A DIB handed back in it is the host's from then on.
struct BitmapRequest {
    BusRecordHeader header;
    int32_t flags;         // BMPREQ_*
    BitmapInfo* info;      // the claiming filter writes its id into it
    int32_t previewLimit;  // bytes of pixel data a preview may hold; only with BMPREQ_PREVIEW
    void* dib;             // out: the packed DIB of this call (std::malloc memory)
    void* lockedDib;       // out: the same when delivered locked, else null
};
static_assert(sizeof(BitmapRequest) == sizeof(BusRecordHeader) + 40, "one layout for all");

// The size of the buffer MSG_IMPORT_FILTER_TEXT carries. A filter appends its pattern text
// ("Bitmap-Dateien (*.BMP)|*.bmp|") with bmp_appendFilterText, which leaves out a text that does
// not fit whole.
constexpr size_t BMP_FILTER_TEXT_SIZE = 1024;

// Appends text to the NUL-terminated filter texts in buffer (BMP_FILTER_TEXT_SIZE bytes) when
// it fits whole; true when appended.
inline bool bmp_appendFilterText(char* buffer, const char* text) {
    size_t used = 0;
    while (used < BMP_FILTER_TEXT_SIZE && buffer[used])
        ++used;
    size_t length = 0;
    while (text[length])
        ++length;
    if (used >= BMP_FILTER_TEXT_SIZE || length >= BMP_FILTER_TEXT_SIZE - used) return false;
    for (size_t i = 0; i <= length; ++i)
        buffer[used + i] = text[i];
    return true;
}
