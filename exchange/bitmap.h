// Images through the import filters: the program reads no image format itself. A filter on the
// message bus claims a file (MSG_IMPORT_PROBE) and delivers it as a packed device-independent
// bitmap (MSG_IMPORT_LOAD); the host wraps what it gets in a BitmapHandle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/messages.h"
#include "platform/fsys.h"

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

// A loaded image; its holder frees it with bmp_free.
struct BitmapHandle {
    int32_t flags;  // BMPHANDLE_LOCKED
    BitmapInfo description;
    void* dib;  // the packed DIB: 40-byte header, colour table, rows bottom first
    void* lockedDib;
};
enum : int32_t { BMPHANDLE_LOCKED = 1 };

// Results of the bitmap calls besides 0.
enum : int {
    BMP_E_NULL = -1,    // no handle
    BMP_E_NO_DIB = -2,  // a handle without an image, or a DIB whose header cannot be read
    BMP_E_LOCKED = -2,  // lock of a locked handle, unlock of an unlocked one
};

// The bitmap module: one image load at a time goes through the filters, whichever thread asks
// (the open dialog's preview loads on a thread of its own), since a filter serves one load from
// its single state.
struct BitmapModule {
    std::mutex importLock;
    int32_t previewLimit = 100000;  // the smallest limit a filter is asked to fit
};
BitmapModule& bmp_module();

// Clears info (header 1, size, path = the file's full path) and asks the filters; 0 when one
// claimed it or none did (info->pluginId tells), or a filter's negative answer.
int bmp_probeFile(const FileSpec* file, BitmapInfo* info, int32_t* flags);
// One band (a preview: the whole reduced image) of the file, or null. Without info the file is
// probed first into a record of its own. *flags goes in as the request flags and comes back as
// the filter left them (BMPREQ_LAST, BMPREQ_TOP_DOWN, BMPREQ_CIELAB).
BitmapHandle* bmp_load(const FileSpec* file, BitmapInfo* info, int32_t* flags);
// 0; BMP_E_NULL; BMP_E_NO_DIB (the handle is then kept). Frees the image and the handle.
int bmp_free(BitmapHandle* bmp);
// Fills info from the DIB's own header (row size and colour entries computed) and the handle's
// flags. 0, BMP_E_NULL, BMP_E_NO_DIB.
int bmp_getInfo(const BitmapHandle* bmp, BitmapInfo* info);
// Row (0 the bottom row) as the DIB stores it, into buffer of size bytes (at least the row's
// size). 0, BMP_E_NULL, BMP_E_NO_DIB (also a row outside the image or a short buffer).
int bmp_getRow(const BitmapHandle* bmp, int32_t row, uint8_t* buffer, size_t size);
// The colour table as RGB triples, at most entries of them. 0, BMP_E_NULL, BMP_E_NO_DIB.
int bmp_getPalette(const BitmapHandle* bmp, uint8_t* rgb, int32_t entries);
int bmp_lock(BitmapHandle* bmp);
int bmp_unlock(BitmapHandle* bmp);
// The size of the buffer the import filters append their pattern texts to.
constexpr size_t BMP_FILTER_TEXT_SIZE = 1024;
// Empties buffer (BMP_FILTER_TEXT_SIZE bytes) and has every import filter append its pattern text
// ("Bitmap-Dateien (*.BMP)|*.bmp|"); the send's result.
int bmp_getFilterText(char* buffer);
// A BMP file image (the 14-byte file header beginning "BM", then a packed DIB) of size bytes as a
// loaded image; null when the bytes hold no DIB the program draws, or without memory. Touches no
// module state (the open dialog's preview worker reads with it).
BitmapHandle* bmp_readBmp(const uint8_t* data, size_t size);
// The bytes a packed DIB with this header takes: header, colour table and rows; 0 when the
// header is not one the program draws (size 40, 1/4/8/24/32 bits, positive width, non-zero
// height, no compression).
size_t bmp_dibSize(const void* dib);

// More results of the bitmap calls.
enum : int {
    BMP_E_ANGLE = -30,  // a turn other than exactly 90 degrees
};
// The image's packed DIB (header, colour table, rows bottom first), the handle's own; null for
// none.
void* bmp_getDibHandle(const BitmapHandle* bmp);
// A new 8-bit grey image of a 24-bit one: (77 red + 151 green + 28 blue) / 256 a pixel, a grey
// colour table of 256 entries. Null for another depth or without memory.
BitmapHandle* bmp_toGrey8(const BitmapHandle* bmp, int32_t flags, int32_t reserved);
// A new image turned a quarter counter-clockwise; null, with *error BMP_E_ANGLE, for any angle
// other than exactly 90, or without memory (*error BMP_E_NO_DIB); error may be null.
BitmapHandle* bmp_rotate90(const BitmapHandle* bmp, int32_t flags, double angle,
                           int* error = nullptr);
