// The Epson Stylus Color 3000 in ESC/P 2 raster graphics: row by row at 360 dpi; at 720 and
// 1440 x 720 dpi the head's 64 nozzles print every fourth row of a ring of the page's last 256
// rows in one pass, at 1440 dpi each pass twice, the even pixels and then the odd ones shifted by
// 1/1440 inch.
#include <algorithm>
#include <cstring>

#include "rip/drivers/drv_shared.h"
#include "rip/ui/driver_dialogs.h"

namespace {

constexpr int32_t kRow = DRV_EPSON_STYLUS_3000;
constexpr int32_t kMaxPageRows = 31190;
constexpr int32_t E_WRITE = -20, E_NO_BUFFER = -5, E_NO_RING = -10, E_NO_RING_MEMORY = -120;

struct Stylus3000State {
    DriverRecord record;
    DrvWorkBuffer buffer;  // one encoded row
    int32_t pageRows;
    int32_t headPosition;
    int32_t fillRow;
    int32_t ringRows;
    int32_t rowsSinceFlush;
    int32_t ringPlanes;
    int32_t phase;
    int32_t interleave;
    int32_t nozzles;
    int32_t rowBytes;
    uint8_t* ring;
    // The page begin waits for the page's height, which its first raster header brings.
    bool pagePending;
    int32_t pageFailure;
};

Stylus3000State* self() {
    return drv_instance<Stylus3000State>(kRow);
}

// The quality's resolution: 360, 720 or 1440 (x 720) dpi.
int32_t resolution() {
    const JobContext* job = rip_job();
    const int32_t q = job ? job->qualityIndex : 0;
    return q == 1 ? 720 : q == 2 ? 1440 : 360;
}

bool out(std::initializer_list<uint8_t> bytes) {
    return drv_outBytes(bytes.begin(), int32_t(bytes.size()));
}

bool lowHigh(int32_t v) {
    return out({uint8_t(v), uint8_t(v >> 8)});
}

bool moveHead(int32_t position) {
    return out({0x1B, '(', 'V', 0x02, 0x00, uint8_t(position), uint8_t(position >> 8)});
}

int32_t beginJob(void*) {
    Stylus3000State* d = self();
    if (!d) return 0;
    d->nozzles = 64;
    d->ringRows = 256;
    d->interleave = 4;
    d->headPosition = d->fillRow = d->rowsSinceFlush = d->ringPlanes = d->phase = 0;
    d->rowBytes = 0;
    d->pagePending = false;
    d->pageFailure = 0;
    if (!drv_outBytes("\x1b", 1)) return -1;
    if (!drv_outBytes("@", 1)) return -2;
    if (!drv_outBytes("\x1b", 1)) return -3;
    return drv_outBytes("(G\x01\x00\x01", 5) ? 0 : -4;
}

int32_t endJob(void*) {
    Stylus3000State* d = self();
    if (!d) return 0;
    drv_freeBuffer(&d->buffer);
    // A page that was not ended leaves its ring behind.
    pf_free(d->ring);
    d->ring = nullptr;
    return 0;
}

int32_t beginPage(void*) {
    Stylus3000State* d = self();
    if (!d) return 0;
    const bool fine = resolution() != 360;
    d->nozzles = fine ? 64 : 1;
    d->ringRows = fine ? 256 : 1;
    d->interleave = fine ? 4 : 1;
    pf_free(d->ring);
    d->ring = nullptr;
    d->rowBytes = 0;
    d->phase = d->interleave - 1;
    d->headPosition = 0;
    d->pagePending = true;
    d->pageFailure = 0;
    return 0;
}

// The page begin, sent when the page's height is known: unit, page length, dot size, microweave
// off, and the head at the top.
int32_t sendPageBegin(Stylus3000State* d) {
    const int32_t dpi = resolution();
    d->pageRows = std::min(d->pageRows, kMaxPageRows);
    const bool ok = out({0x1B, '(', 'U', 0x01, 0x00, uint8_t(dpi == 360 ? 0x0A : 0x05)}) &&
                    out({0x1B, '(', 'C', 0x02, 0x00}) && lowHigh(d->pageRows) &&
                    out({0x1B, '(', 's', 0x01, 0x00, uint8_t(dpi == 1440 ? 0x02 : 0x00)}) &&
                    out({0x1B, '(', 'e', 0x02, 0x00, 0x00, uint8_t(dpi == 360 ? 0x00 : 0x01)}) &&
                    out({0x1B, '(', 'K', 0x02, 0x00, 0x00, 0x02}) &&
                    out({0x1B, '(', 'i', 0x01, 0x00, 0x00}) && moveHead(d->headPosition);
    return ok ? 0 : E_WRITE;
}

int32_t rasterHeader(int32_t, int32_t height, int32_t, int32_t) {
    Stylus3000State* d = self();
    if (!d) return 0;
    d->pageRows = height;
    if (!d->pagePending) return 0;
    d->pagePending = false;
    d->pageFailure = sendPageBegin(d);
    return d->pageFailure;
}

uint8_t* ringRow(Stylus3000State* d, int32_t row, int32_t plane) {
    return d->ring + (size_t(row) * size_t(d->ringPlanes) + size_t(plane)) * size_t(d->rowBytes);
}

// Even pixels into the first half of the row, odd pixels into the second, order kept; two
// source bytes give one byte of each half. scratch holds a copy of the row.
void splitPixels(uint8_t* row, int32_t rowBytes, uint8_t* scratch) {
    std::memcpy(scratch, row, size_t(rowBytes));
    const int32_t half = rowBytes / 2;
    for (int32_t k = 0; k < half; ++k) {
        uint8_t even = 0, odd = 0;
        for (int32_t pixel = 0; pixel < 8; ++pixel) {
            const uint8_t b = scratch[2 * k + pixel / 4];
            const int32_t at = 7 - pixel;              // in the half's byte
            const int32_t from = 7 - 2 * (pixel % 4);  // in the source byte
            even |= uint8_t(((b >> from) & 1) << at);
            odd |= uint8_t(((b >> (from - 1)) & 1) << at);
        }
        row[k] = even;
        row[half + k] = odd;
    }
}

constexpr uint8_t kColour[] = {0x00, 0x02, 0x01, 0x04};

// The pass's rows: every S-th ring row from the phase on, each plane in its colour, at 1440 dpi
// the even pixels and then the odd ones.
int32_t sendPass(Stylus3000State* d) {
    const int32_t dpi = resolution();
    const int32_t rb = d->rowBytes;
    uint8_t* encoded = drv_growBuffer(&d->buffer, rb,
                                      std::max(2 * size_t(rb), drv_packBitsPairsWorst(size_t(rb))));
    if (!encoded) return E_NO_BUFFER;
    const int32_t n = d->nozzles, b = d->ringRows, s = d->interleave;
    if (dpi == 1440)
        for (int32_t r = b - n; r < b; ++r)
            for (int32_t p = 0; p < d->ringPlanes; ++p)
                splitPixels(ringRow(d, r, p), rb, encoded);
    const int32_t subPasses = dpi == 1440 ? 2 : 1;
    const int32_t sent = dpi == 1440 ? rb / 2 : rb;
    const int32_t dots = 8 * sent;
    const uint8_t v = dpi == 360 ? 0x0A : 0x14, h = dpi == 360 ? 0x0A : 0x05;
    const std::span<uint8_t> dest(encoded, size_t(d->buffer.size));
    for (int32_t k = 0; k < subPasses; ++k) {
        for (int32_t p = 0; p < d->ringPlanes; ++p) {
            if (p < 4 && !out({0x1B, 'r', kColour[p]})) return E_WRITE;
            if (k == 1 && !out({0x1B, '(', '\\', 0x04, 0x00, 0xA0, 0x05, 0x01, 0x00}))
                return E_WRITE;
            if (!out({0x1B, '.', 0x01, v, h, uint8_t(n), uint8_t(dots), uint8_t(dots >> 8)}))
                return E_WRITE;
            for (int32_t r = d->phase; r < b; r += s) {
                const uint8_t* row = ringRow(d, r, p) + (k == 1 ? sent : 0);
                const int32_t size = sent ? drv_packBitsPairs(dest, {row, size_t(sent)}) : 0;
                if (size > 0 && !drv_outBytes(encoded, size)) return E_WRITE;
            }
            if (!drv_outBytes("\r", 1)) return E_WRITE;
        }
    }
    return 0;
}

// One interleaved pass from the ring; then the ring scrolls and the paper moves on, also after a
// failed write, so that the next rows keep their places.
int32_t printPass(Stylus3000State* d) {
    if (!d->ring) return E_NO_RING;
    int32_t code = sendPass(d);
    const int32_t n = d->nozzles, b = d->ringRows, s = d->interleave;
    const size_t rowSize = size_t(d->ringPlanes) * size_t(d->rowBytes);
    std::memmove(d->ring, d->ring + size_t(n) * rowSize, size_t(b - n) * rowSize);
    std::memset(d->ring + size_t(b - n) * rowSize, 0, size_t(n) * rowSize);
    d->fillRow = b - n;
    d->rowsSinceFlush -= n;
    d->headPosition += n - 1;
    if (d->phase == 0) d->headPosition += s;
    d->phase = d->phase == 0 ? s - 1 : d->phase - 1;
    if (!code && !moveHead(d->headPosition)) code = E_WRITE;
    return code;
}

// One row into the ring (null: blank), printing the pass it completes.
int32_t addRow(Stylus3000State* d, uint8_t* const* planes, int32_t planeCount, int32_t row) {
    for (int32_t p = 0; p < d->ringPlanes && planes; ++p)
        if (p < planeCount && planes[p])
            std::memcpy(ringRow(d, d->fillRow, p), planes[p] + size_t(row) * size_t(d->rowBytes),
                        size_t(d->rowBytes));
    ++d->fillRow;
    ++d->rowsSinceFlush;
    return d->fillRow == d->ringRows ? printPass(d) : 0;
}

int32_t writeBand(int32_t, int32_t rowBytes, int32_t firstRow, int32_t endRow, uint8_t** planes,
                  int32_t planeCount, int32_t) {
    Stylus3000State* d = self();
    if (!d || rowBytes < 0 || planeCount < 0) return 0;
    if (d->pageFailure) return d->pageFailure;
    if (!d->ring) {
        d->ring = static_cast<uint8_t*>(
            pf_alloc(size_t(d->ringRows) * size_t(planeCount) * size_t(rowBytes) + 1));
        if (!d->ring) return E_NO_RING_MEMORY;
        d->rowBytes = rowBytes;
        d->fillRow = d->ringRows - d->nozzles;
        d->ringPlanes = planeCount;
        d->rowsSinceFlush = 0;
    }
    for (int32_t r = 0; r < endRow - firstRow; ++r)
        if (const int32_t code = addRow(d, planes, planeCount, r)) return code;
    return 0;
}

int32_t endPage() {
    Stylus3000State* d = self();
    if (!d) return 0;
    int32_t code = d->pageFailure;
    if (d->ring && !code) {
        // Blank rows through the ring until every row had its passes: a row that came after the
        // last pass needs one pass per interleave phase.
        int32_t blank = d->ringRows - d->nozzles + d->rowsSinceFlush;
        if (d->rowsSinceFlush > 0)
            blank = std::max(blank, d->interleave * d->nozzles - d->rowsSinceFlush);
        for (; blank > 0 && !code; --blank)
            code = addRow(d, nullptr, 0, 0);
    }
    pf_free(d->ring);
    d->ring = nullptr;
    d->pagePending = false;
    d->pageFailure = 0;
    if (code) return code;
    return drv_outBytes("\x0c", 1) ? 0 : E_WRITE;
}

int32_t psJobSetup() {
    const int32_t dpi = resolution();
    if (dpi == 720) drv_ps("<</HWResolution [720 720] >>setpagedevice");
    if (dpi == 1440) drv_ps("<</HWResolution [1440 720] >>setpagedevice");
    return 0;
}

int32_t setupDialog(WINDOW parent, int32_t) {
    if (Stylus3000State* d = self()) drvdlg_size(parent, DRVDLG_MEDIA_BIDIRECTIONAL, &d->record);
    return 0;
}

int32_t load() {
    Stylus3000State* d = self();
    return d ? drv_loadBase(kRow, &d->record, drv_loadSeparationMode) : 0;
}

int32_t save() {
    Stylus3000State* d = self();
    return d ? drv_saveBase(kRow, &d->record, drv_saveSeparationMode) : 0;
}

void hooks(DriverRecord& r) {
    r.beginJob = beginJob;
    r.endJob = endJob;
    r.beginPage = beginPage;
    r.endPage = endPage;
    r.rasterHeader = rasterHeader;
    r.writeBand = writeBand;
    r.setupDialog = setupDialog;
    r.psJobSetup = psJobSetup;
}

}  // namespace

int32_t epson3000_register(intptr_t arg) {
    return drv_register<Stylus3000State>(kRow, arg, load, save, hooks);
}
