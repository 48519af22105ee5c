// The import filters' common part. One state for the banded load under way; a preview works on a
// reader and state of its own, so that it never disturbs that load.
#include "plugins/framework/bitmap_filter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/bytes.h"
#include "platform/text.h"
#include "plugins/framework/pf_services.h"

namespace {

// Answers the host's import messages with a format's reader and hands images back as DIBs in
// malloc memory. bf_init has to run first, as it creates the shared state without which bf_message
// does nothing. A probe describes the file and enters the filter's id, which a load then requires.
// A load either reduces the whole image at once or delivers one band per call, the open reader and
// the next row being kept in the shared state until the last band, a failure, another path or
// bf_exit closes it.
struct FilterState {
    const BfFormat* format;
    int64_t bandMemory;
    char path[256];  // the file of the banded load; empty when none is under way
    // Counted in delivery order; the load is complete when it reaches the image's height.
    int32_t nextRow;
    BfReader* reader;  // open on path
};

FilterState* gFilter = nullptr;

// Reader, path and row are reset together, so that a later request cannot continue with a stale
// position. Deleting a null reader is harmless, so this may be called with no load under way.
void closeLoad() {
    delete gFilter->reader;
    gFilter->reader = nullptr;
    gFilter->path[0] = 0;
    gFilter->nextRow = 0;
}

// The 40-byte DIB info header and 4 bytes per colour: 256 colours give 40 + 1024 = 1064, the
// offset of the pixels.
size_t headerBytes(const BfImage& image) {
    return 40 + 4 * size_t(image.colours);
}

// A DIB of rows x width with the image's header and colour table, its pixels zeroed when asked
// (a band's rows are all written by the reader); null without memory.
uint8_t* newDib(const BfImage& image, int32_t width, int32_t rows, int64_t rowSize, bool zeroed) {
    const size_t head = headerBytes(image), pixels = size_t(rowSize) * size_t(rows);
    auto* p =
        static_cast<uint8_t*>(zeroed ? std::calloc(1, head + pixels) : std::malloc(head + pixels));
    if (!p) return nullptr;
    // malloc leaves old bytes behind, and the header fields not written below, such as the
    // compression, have to be 0.
    std::memset(p, 0, head);
    bytes::putU32le(p, 40);
    bytes::putU32le(p + 4, uint32_t(width));
    // The height of this DIB, not of the whole image; being positive, it means the bottom row is
    // stored first.
    bytes::putU32le(p + 8, uint32_t(rows));
    bytes::putU16le(p + 12, 1);
    bytes::putU16le(p + 14, uint16_t(image.bits));
    bytes::putU32le(p + 20, uint32_t(rowSize * rows));
    bytes::putU32le(p + 24, uint32_t(image.xResolution));
    bytes::putU32le(p + 28, uint32_t(image.yResolution));
    bytes::putU32le(p + 32, uint32_t(image.colours));
    std::memcpy(p + 40, image.table, 4 * size_t(image.colours));
    return p;
}

// Replaces the height in the host's info by the rows of this DIB. The memory passes to the request
// and is not freed here afterwards.
int32_t deliver(BitmapRequest* r, uint8_t* dib, int32_t rows) {
    r->dib = dib;
    r->lockedDib = (r->flags & BMPREQ_LOCKED) ? dib : nullptr;
    r->info->height = rows;
    return 1;
}

int32_t fail(BitmapRequest* r) {
    r->flags |= BMPREQ_LAST;
    return 0;
}

// The next band of the load under way: as many rows as the band memory holds, at least one;
// halved while the memory cannot be had.
int32_t loadBand(BitmapRequest* r) {
    const BfImage& image = gFilter->reader->image();
    const int64_t rowSize = bf_rowSize(image.bits, image.width);
    const int64_t left = image.height - gFilter->nextRow;
    // A 24-bit image 1000 wide has rows of 3000 bytes, so the default 15000000 bytes hold 5000
    // rows; 12000 rows arrive as 5000, 5000 and 2000. The row size cannot be 0, since bf_imageFits
    // demands a width of at least 1.
    int64_t rows = gFilter->bandMemory / rowSize;
    if (rows > left) rows = left;
    // A row larger than the band memory is still delivered alone, or the load would never move on.
    if (rows < 1) rows = 1;
    uint8_t* dib = nullptr;
    while (!(dib = newDib(image, image.width, int32_t(rows), rowSize, false)) && rows > 1)
        rows /= 2;
    if (!dib) return 0;
    if (!gFilter->reader->readRows(dib + headerBytes(image), int32_t(rows), size_t(rowSize))) {
        std::free(dib);
        return 0;
    }
    // Advanced only once the rows are decoded, in step with the reader's own position.
    gFilter->nextRow += int32_t(rows);
    return deliver(r, dib, int32_t(rows));
}

// Copies pixel k of the reduced row from source pixel trunc(k f) as f is added up from 0.0.
void sampleRow(const uint8_t* src, uint8_t* out, int32_t bits, int32_t width, double f) {
    // With f = 2.5 a row of 10 pixels gives 4, taken from source pixels 0, 2, 5 and 7.
    double x = 0.0;
    for (int32_t k = 0; k < width; ++k, x += f) {
        const size_t s = size_t(x);
        switch (bits) {
            case 1:
                // The leftmost pixel is the highest bit: pixel 10 is bit 0x20 of byte 1. Bits are
                // only ever set here, as in the 4-bit case, so the output row must start zeroed.
                if (src[s / 8] & (0x80 >> (s % 8))) out[k / 8] |= uint8_t(0x80 >> (k % 8));
                break;
            case 4: {
                // An even pixel is the high half of its byte, an odd one the low half: pixel 5 is
                // the low half of byte 2.
                const uint8_t v = (s % 2) ? (src[s / 2] & 0x0F) : (src[s / 2] >> 4);
                out[k / 2] |= (k % 2) ? v : uint8_t(v << 4);
                break;
            }
            case 8:
                out[k] = src[s];
                break;
            default:
                // Only 24-bit rows get here, as bf_reduce turns 32 bits away.
                std::memcpy(out + 3 * size_t(k), src + 3 * s, 3);
                break;
        }
    }
}

// A reader of the format open on the file, its image one the host takes; null when not.
std::unique_ptr<BfReader> openReader(const char* path, int32_t flags) {
    std::unique_ptr<BfReader> reader(gFilter->format->makeReader());
    // The order matters: the image is looked at only after a successful open. On failure the
    // reader is deleted on return.
    if (!reader || reader->open(path, flags) < 0 || !bf_imageFits(reader->image())) return nullptr;
    return reader;
}

// The whole image reduced below the limit in one DIB, read through a reader of its own.
uint8_t* loadPreview(BitmapRequest* r, int32_t* outRows) {
    std::unique_ptr<BfReader> reader = openReader(r->info->path, r->flags);
    if (!reader) return nullptr;
    if (reader->image().topDown) r->flags |= BMPREQ_TOP_DOWN;
    const int32_t limit =
        r->previewLimit < BF_MIN_PREVIEW_LIMIT ? BF_MIN_PREVIEW_LIMIT : r->previewLimit;
    return bf_reduce(*reader, limit, (r->flags & BMPREQ_PROGRESS) ? r->info->path : nullptr,
                     outRows);
}

}  // namespace

// The length is written only on success, whereas fd is replaced in either case.
bool bf_openFile(const char* path, UniqueFd* fd, int64_t* length) {
    *fd = UniqueFd(::open(path, O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (fd->get() < 0 || ::fstat(fd->get(), &st) != 0) return false;
    *length = st.st_size;
    return true;
}

// An end before pos is raised to pos, so the range is empty and take() returns 0. The descriptor
// is only borrowed, and pread leaves its file offset alone.
void BfFileBytes::start(int fd, int64_t pos, int64_t end) {
    fd_ = fd;
    pos_ = pos;
    end_ = end > pos ? end : pos;
    at_ = held_ = 0;
}

size_t BfFileBytes::take(uint8_t* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        if (at_ == held_) {
            if (pos_ >= end_) break;
            // Decided anew at each refill from what is still wanted: for 5000 bytes with 100
            // buffered, the 100 are copied and the other 4900 read directly.
            const bool direct = n - got >= BF_DIRECT_READ;
            if (!direct && buffer_.empty()) buffer_.resize(size_);
            const size_t room = direct ? n - got : buffer_.size();
            const size_t want = size_t(std::min<int64_t>(end_ - pos_, int64_t(room)));
            const ssize_t r = ::pread(fd_, direct ? out + got : buffer_.data(), want, pos_);
            if (r <= 0) {
                // Pulling the end back makes the failure last: later calls return 0 without trying
                // the file again, while the bytes already copied still count.
                end_ = pos_;
                break;
            }
            pos_ += r;
            if (direct) {
                got += size_t(r);
                // A short read is no error; the loop asks for the rest.
                continue;
            }
            at_ = 0;
            held_ = size_t(r);
        }
        const size_t k = std::min(n - got, held_ - at_);
        std::memcpy(out + got, buffer_.data() + at_, k);
        at_ += k;
        got += k;
    }
    return got;
}

bool bf_imageFits(const BfImage& image) {
    const bool depth = image.bits == 1 || image.bits == 4 || image.bits == 8 || image.bits == 24 ||
                       image.bits == 32;
    // The colour bound also protects the 256-entry table that newDib copies from: 8 bits allow 256
    // entries, 24 and 32 bits none. The row size is limited because probe stores it in 32 bits.
    return depth && image.width > 0 && image.height > 0 && image.colours >= 0 &&
           image.colours <= (image.bits <= 8 ? 1 << image.bits : 0) &&
           bf_rowSize(image.bits, image.width) <= INT32_MAX;
}

bool bf_previewSize(int64_t rowSize, int32_t width, int32_t height, int32_t limit, double* factor,
                    int32_t* newWidth, int32_t* newHeight) {
    // Both sides are divided by f, so the size falls by about f squared. 3000-byte rows x 2000
    // with limit 100000 give sqrt(60) + 1 = 8.75; 1000 x 2000 pixels become 114 x 228, or 344 x
    // 228 = 78432 bytes.
    const double f = std::sqrt(double(rowSize) * double(height) / double(limit)) + 1.0;
    // Written as a negation so that a NaN, from the root of a negative product, is refused too.
    if (!(f > 1.0) || width < 1 || height < 1) return false;
    *factor = f;
    *newWidth = int32_t(width / f) < 1 ? 1 : int32_t(width / f);
    *newHeight = int32_t(height / f) < 1 ? 1 : int32_t(height / f);
    return true;
}

uint8_t* bf_reduce(BfReader& reader, int32_t limit, const char* progressFile, int32_t* outRows) {
    const bool progress = progressFile != nullptr;
    const BfImage& image = reader.image();
    const bool topDown = image.topDown;
    if (image.bits != 1 && image.bits != 4 && image.bits != 8 && image.bits != 24) return nullptr;
    const int64_t rowSize = bf_rowSize(image.bits, image.width);
    double f = 0;
    int32_t width = 0, height = 0;
    if (!bf_previewSize(rowSize, image.width, image.height, limit, &f, &width, &height))
        return nullptr;
    const int64_t newRowSize = bf_rowSize(image.bits, width);
    // Zeroed, because sampleRow only sets bits at depths 1 and 4. A null result is dealt with
    // below, together with the band's.
    uint8_t* dib = newDib(image, width, height, newRowSize, true);
    int64_t bandRows = BF_PREVIEW_BAND_MEMORY / rowSize;
    if (bandRows < 1) bandRows = 1;
    if (bandRows > image.height) bandRows = image.height;
    auto* band = static_cast<uint8_t*>(std::malloc(size_t(bandRows * rowSize)));
    ProgressBox box{};
    if (progress) {
        char title[PF_STRING_ROOM];
        pf_loadString(BF_STRING_PREVIEW_TITLE, title);
        char file[PF_PATH_ROOM];
        pf_displayPath(progressFile, file, sizeof file);
        pf_progressOpen(&box, title, 0, file);
    }
    bool ok = dib && band;
    double y = 0.0;
    int32_t j = 0;
    uint8_t* pixels = ok ? dib + headerBytes(image) : nullptr;
    // Stops as soon as the last reduced row is filled, so source rows after it are not read.
    for (int32_t first = 0; ok && first < image.height && j < height;) {
        const int32_t rows =
            int32_t(bandRows < image.height - first ? bandRows : image.height - first);
        if (!reader.readRows(band, rows, size_t(rowSize))) {
            ok = false;
            break;
        }
        // t is the wanted source row within this band. If it lies beyond the band, y and j stay as
        // they are and the next band takes over: with f = 2.5 and bands of 4, rows 0 and 2 come
        // from the first band, 5 and 7 from the second as its rows 1 and 3.
        for (int64_t t; j < height && (t = int64_t(y) - first) < rows; y += f, ++j) {
            // With topDown the first delivered row is the band's last: of 4 rows, t = 1 is stored
            // as row 2. The reduced image is turned the same way.
            const uint8_t* src = band + size_t(topDown ? rows - 1 - t : t) * size_t(rowSize);
            const int32_t stored = topDown ? height - 1 - j : j;
            sampleRow(src, pixels + size_t(stored) * size_t(newRowSize), image.bits, width, f);
            // A zero from the progress window makes the whole result null. The product is taken in
            // 64 bits so that a tall image cannot overflow it.
            if (progress && !pf_progressSet(&box, int32_t(int64_t(j + 1) * 100 / height)))
                ok = false;
        }
        first += rows;
    }
    // Reached on success and failure alike, so each opened window is closed again.
    if (progress) pf_progressClose(&box);
    std::free(band);
    if (!ok) {
        std::free(dib);
        return nullptr;
    }
    *outRows = height;
    return dib;
}

int16_t bf_init(const BfFormat* format, PlugHostService, PlugInitRecord* record) {
    record->id = format->id;
    text_copy(record->name, sizeof record->name, format->name);
    record->version = 0x400;
    record->mask = int32_t(MSG_CLASS_IMPORT_FILTER);
    record->priority = format->priority;
    gFilter = static_cast<FilterState*>(pf_alloc(sizeof(FilterState)));
    if (!gFilter) return 1;
    gFilter->format = format;
    ServiceSettingsBlock settings;
    pf_settingsOpen(&settings, format->name);
    const int32_t kilobytes = pf_settingsGetInt(&settings, "BANDMAXMEM");
    // The setting is in units of 1024 bytes, so 4096 gives 4194304; zero or a negative value
    // selects the default.
    gFilter->bandMemory = kilobytes > 0 ? int64_t(kilobytes) * 1024 : BF_BAND_MEMORY;
    return 0;
}

int32_t bf_info(intptr_t, intptr_t) {
    return 0;
}

int32_t bf_exit(intptr_t, intptr_t) {
    // The host may send the exit after a failed bf_init, when there is no state to free.
    if (!gFilter) return 0;
    closeLoad();
    pf_free(gFilter);
    gFilter = nullptr;
    return 0;
}

namespace {

// Uses a reader of its own, so a banded load under way keeps its place.
int32_t probe(BitmapRequest* r) {
    std::unique_ptr<BfReader> reader = openReader(r->info->path, r->flags);
    if (!reader) return 0;
    const BfImage& image = reader->image();
    BitmapInfo* info = r->info;
    info->height = image.height;
    info->width = image.width;
    info->rowBytes = int32_t(bf_rowSize(image.bits, image.width));
    info->bits = image.bits;
    // The full palette of the depth, not the reader's count: a 4-bit image with 10 colours reports
    // 16.
    info->colours = image.bits <= 8 ? 1 << image.bits : 0;
    info->resolution = image.xResolution;
    // The bit is replaced, not just added, so a value left from an earlier file does not stay.
    info->flags = (info->flags & ~BMPREQ_CIELAB) | (image.flags & BMPREQ_CIELAB);
    r->flags = (r->flags & ~BMPREQ_CIELAB) | (image.flags & BMPREQ_CIELAB);
    info->pluginId = gFilter->format->id;
    return 1;
}

int32_t load(BitmapRequest* r) {
    // Another filter's file is declined with the request untouched, not even marked as last.
    if (r->info->pluginId != gFilter->format->id) return 0;
    if (r->flags & BMPREQ_PREVIEW) {
        int32_t rows = 0;
        uint8_t* dib = loadPreview(r, &rows);
        // Set on success and failure alike, since a preview is a single piece.
        r->flags |= BMPREQ_LAST;
        return dib ? deliver(r, dib, rows) : 0;
    }
    // The same path continues with the next band; a different one drops the unfinished load and
    // starts at row 0.
    if (!gFilter->reader || std::strcmp(gFilter->path, r->info->path) != 0) {
        closeLoad();
        gFilter->reader = openReader(r->info->path, r->flags).release();
        if (!gFilter->reader) return fail(r);
        text_copy(gFilter->path, sizeof gFilter->path, r->info->path);
    }
    const BfImage& image = gFilter->reader->image();
    // Copied now because closeLoad deletes the reader that the image reference belongs to.
    const int32_t cielab = image.flags & BMPREQ_CIELAB;
    if (image.topDown) r->flags |= BMPREQ_TOP_DOWN;
    if (!loadBand(r)) {
        // After a failure the position is gone, so a further request for this path opens the file
        // again from its first row.
        closeLoad();
        return fail(r);
    }
    // Tested after the band is delivered, so the last rows and the end mark reach the host in the
    // same call.
    if (gFilter->nextRow >= gFilter->reader->image().height) {
        r->flags = (r->flags & ~BMPREQ_CIELAB) | cielab | BMPREQ_LAST;
        closeLoad();
    }
    return 1;
}

}  // namespace

// What data points to depends on the code: a character buffer for the filter text, a BitmapRequest
// for probe and load. Other codes get 0.
int32_t bf_message(int32_t code, intptr_t data) {
    if (!gFilter) return 0;
    switch (uint32_t(code)) {
        case MSG_IMPORT_FILTER_TEXT: {
            char text[PF_STRING_ROOM];
            if (pf_loadString(BF_STRING_FILTER_TEXT, text))
                bmp_appendFilterText(reinterpret_cast<char*>(data), text);
            return 0;
        }
        case MSG_IMPORT_PROBE:
            return probe(reinterpret_cast<BitmapRequest*>(data));
        case MSG_IMPORT_LOAD:
            return load(reinterpret_cast<BitmapRequest*>(data));
        default:
            return 0;
    }
}
