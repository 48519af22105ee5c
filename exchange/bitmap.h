// Images through the import filters: the program reads no image format itself. A filter on the
// message bus claims a file (MSG_IMPORT_PROBE) and delivers it as a packed device-independent
// bitmap (MSG_IMPORT_LOAD); the host wraps what it gets in a BitmapHandle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

#include "exchange/bitmap_records.h"
#include "platform/fsys.h"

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
// Empties buffer (BMP_FILTER_TEXT_SIZE bytes) and has every import filter append its pattern text
// ("Bitmap-Dateien (*.BMP)|*.bmp|"); the send's result.
int bmp_getFilterText(char* buffer);
// A BMP file image (the 14-byte file header beginning "BM", then a 40-byte info header and the
// colour table; the pixels at the file header's pixel offset, 0: right after the table) of size
// bytes as a loaded image, locked when lock is set; null when the bytes hold no DIB the program
// draws, the pixels lie outside them, or without memory. Touches no module state (the open
// dialog's preview worker reads with it).
BitmapHandle* bmp_readBmp(const uint8_t* data, size_t size, bool lock = false);
// Writes dib as a BMP file at the file's position: the 14-byte file header, then the block.
// 0; BMP_E_NULL no DIB the program draws; BMP_E_NO_FILE; BMP_E_SHORT_WRITE.
int bmp_writeBmp(std::FILE* file, const void* dib);
// A std::malloc copy of the packed DIB; null for none or without memory.
void* bmp_copyGlobal(const void* dib);
// The colour-table entries of a DIB header: its colours-used field, or 2^bits up to 8 bits;
// 0 for higher depths, more than 256 entries or an unreadable header.
int32_t bmp_paletteCount(const void* dib);
// The bytes a packed DIB with this header takes: header, colour table and rows; 0 when the
// header is not one the program draws (size 40, 1/4/8/24/32 bits, positive width, non-zero
// height, no compression).
size_t bmp_dibSize(const void* dib);

// More results of the bitmap calls.
enum : int {
    BMP_E_NO_FILE = -2,      // writing a BMP: no file
    BMP_E_SHORT_WRITE = -3,  // writing a BMP: the file took fewer bytes
    BMP_E_NO_MEMORY = -7,    // no memory for a new image
    BMP_E_BAND = -8,         // a filter sent rows beyond the probed height
    BMP_E_ANGLE = -30,       // a turn other than exactly 90 degrees
};

// Flags of bmp_rotate90 and bmp_toGrey8.
enum : int32_t {
    BMPOP_LOCK = 2,  // the new image comes locked
    BMPOP_FREE = 4,  // the source is freed once the new image is made
    BMPOP_FADE = 8,  // grey only: the table moves towards white, keeping fade percent
};
// The image's packed DIB (header, colour table, rows bottom first), the handle's own; null for
// none.
void* bmp_getDibHandle(const BitmapHandle* bmp);
// A new grey image: a 24-bit one becomes 8 bits with a grey table of 256 entries, each pixel
// (77 red + 151 green + 28 blue) >> 8; a 1-, 4- or 8-bit one is copied with every table entry
// made grey that way. With BMPOP_FADE each table value v becomes 255 + (v - 255) * fade / 100.
// Null for 32 bits or without memory.
BitmapHandle* bmp_toGrey8(BitmapHandle* bmp, int32_t flags, int32_t fade);
// A new image transposed: its stored row r is the source's column r (1, 4, 8 and 24 bits).
// Null, with *error BMP_E_ANGLE, for any angle other than exactly 90, or BMP_E_NO_DIB /
// BMP_E_NO_MEMORY; error may be null.
BitmapHandle* bmp_rotate90(BitmapHandle* bmp, int32_t flags, double angle, int* error = nullptr);

// A new std::malloc DIB of the part width x height of dib whose top-left corner is (left, top)
// as the image is shown, the image first mirrored left-right and/or top-bottom; the depth and
// colour table stay, a table is dropped above 8 bits (colours used 0). Null when the part is
// not inside the image or without memory.
void* bmp_visiblePart(const void* dib, int32_t left, int32_t top, int32_t width, int32_t height,
                      bool mirrorX, bool mirrorY);

// The part of the image that lands on a surface of width x height (pixels from 0) when it is
// drawn into rect {left, top, right, bottom}: a right side left of the left one mirrors it
// left-right, a bottom above the top top-bottom. A new DIB of that part (as bmp_visiblePart) and
// in dest where it goes, {left, top, right, bottom} with left < right and top < bottom; null
// when nothing of it is visible, for no image or without memory.
void* bmp_surfacePart(const BitmapHandle* bmp, const int32_t rect[4], int32_t width, int32_t height,
                      int32_t dest[4]);
// The pixels of a DIB as 0x00RRGGBB, row by row from the top; empty for no DIB the program
// draws.
std::vector<uint32_t> bmp_rgbRows(const void* dib);

// A logical palette as a record: what a palette-based surface would realise. The program's
// surfaces are true colour, where it changes nothing.
struct DibPalette {
    uint16_t version;  // 0x300
    uint16_t count;
    uint8_t entries[256][4];  // red, green, blue, flags 0
};
// The palette of the DIB's first count table entries, or with count 0 the 256-entry colour
// cube (red 32 (i mod 8), green 32 ((i div 8) mod 8), blue 64 (i div 64)). False for more than
// 256 entries or more than the table holds.
bool bmp_createDibPalette(const void* dib, int32_t count, DibPalette* out);

// Placing the bands of a load: the probed height and the rows placed so far.
struct BitmapBands {
    int32_t height;
    int32_t done;
};
// The stored row (0 the bottom one) where a band of rows lands: with BMPREQ_TOP_DOWN bands
// run from the top down, else from the bottom up. BMP_E_BAND (nothing placed) when the band
// would reach beyond the image or holds no rows.
int bmp_placeBand(BitmapBands* bands, int32_t flags, int32_t rows, int32_t* bottomRow);
// The whole image of the file, its bands put together, or null; the last request flags go to
// *flags. A filter sending rows beyond the probed height is stopped and what came is freed.
BitmapHandle* bmp_loadWhole(const FileSpec* file, int32_t* flags);

// Logo previews: a monochrome BMP image inside a logo file (behind its points, where its header
// says) or a BMP file, its rows top row first as the picture holds them.
constexpr int32_t BMP_LOGO_PREVIEW_WIDTH = 150;
constexpr int32_t BMP_LOGO_PREVIEW_HEIGHT = 100;
// The BMP file image of a width x height 1-bit picture: "BM", file size, pixel offset 62, the
// 40-byte header (1 plane, 1 bit, 2 colours used and important), the table black then white,
// then the rows top row first, each padded to 4 bytes. white holds a byte a pixel, row by row
// from the top, non-zero for white.
std::vector<uint8_t> bmp_monoPreviewBmp(const uint8_t* white, int32_t width, int32_t height);
// Where the BMP image of the file's bytes begins: in a logo file at the compact header's preview
// offset, or at 46 + 6 x count behind the points of a version-768 file; else at 0. -1 for
// another logo version or a position outside the bytes.
int64_t bmp_logoPreviewStart(const uint8_t* data, size_t size, bool logo);
// The preview BMP at data as a packed 1-bit DIB (rows bottom first; std::malloc), or null unless
// it is a 1-bit, 1-plane, uncompressed BMP whose sizes agree with its bytes.
void* bmp_readMonoPreview(const uint8_t* data, size_t size);
