// The SummaChrome thermal printer: its 736-dot head prints the page in vertical swaths, colour by
// colour, and long pages in segments. The planes arrive whole, so every row is sorted into band
// files per plane, swath and segment, and a segment goes out once all its rows exist: the first
// after each plane, the later ones at the page end.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/bytes.h"
#include "platform/unique_fd.h"
#include "rip/drivers/drv_shared.h"
#include "rip/rip_spot_colours.h"

namespace {

constexpr int32_t kRow = DRV_SUMMACHROME;
constexpr int32_t kSwathDots = 736, kSwathBytes = kSwathDots / 8, kSwathRowRoom = 102;
constexpr int32_t kSegmentRows = 16220;
constexpr int32_t kEncodeRoom = 210;
constexpr size_t kChunk = 30000;
constexpr int32_t kSpotMode = 5, kSpotMaximum = 8;
constexpr uint32_t kAllColours = 0x2;  // stateFlags: the spot dialog lists the whole table
// Yellow, Magenta, Cyan, Black.
constexpr int32_t kDefaultInks[] = {0, 1, 2, 3};
constexpr uint8_t kMonoInk = 3;

using FileName = char[PF_PATH_ROOM];

// One instance belongs to the driver row and is reached through self(). The page geometry, the
// file table and the counters are shared by the page hooks, which rely on the order beginPage,
// then rasterHeader and writeBand for each pass, then endPage.
struct SummaChromeState {
    DriverRecord record;
    DrvWorkBuffer buffer;
    DrvSpotInks inks;
    uint32_t stateFlags;  // FLAGS
    bool pageLaidOut;     // the band files of the current page exist
    bool passBroken;      // a band file did not take its rows: the segment is not sent
    int32_t headMode, overlap;
    // lastSwathUnits counts units of 16 dots and stays 0 when the last swath has the full head
    // width.
    int32_t swathCount, lastSwathUnits;
    int32_t segmentCount, sendSegment;
    int32_t* segmentRows;
    int32_t passCounter;
    // planes x swaths x segments names; a page wider or longer than the last gets a larger table
    FileName* bandFiles;
    // The sizes bandFiles was allocated with. They are kept apart from swathCount and
    // segmentCount, because layOut changes those while the old table still has to be walked and
    // deleted.
    int32_t filePlanes, fileSwaths, fileSegments;
    uint8_t* swathRow;
};

SummaChromeState* self() {
    return drv_instance<SummaChromeState>(kRow);
}

int32_t separationMode() {
    const JobContext* job = rip_job();
    return job ? job->separationMode : 0;
}

int32_t planeCount() {
    const JobContext* job = rip_job();
    return job ? job->spotColourCount : 0;
}

// Modes 1 to 4 keep the pass of their colour (black 3, cyan 2, magenta 1, yellow 0) and send it
// alone ("mono").
bool mono() {
    const int32_t mode = separationMode();
    return mode >= 1 && mode <= 4;
}

bool passKept(int32_t pass) {
    // The kept pass is 4 minus the mode: mode 1 keeps pass 3, as 3 - 3 == 1 - 1, and mode 4 keeps
    // pass 0.
    return !mono() || 3 - pass == separationMode() - 1;
}

void ownKeys(ServiceSettingsBlock* block, bool save) {
    SummaChromeState* d = self();
    if (!d) return;
    if (save) {
        pf_settingsSetLong(block, "FLAGS", int32_t(d->stateFlags));
        drv_saveSpotTable(block, &d->inks);
    } else {
        d->stateFlags = uint32_t(pf_settingsGetLong(block, "FLAGS"));
        drv_loadSpotTable(block, &d->inks);
    }
}

int32_t loadSettings() {
    SummaChromeState* d = self();
    return d ? drv_loadBase(kRow, &d->record, [](ServiceSettingsBlock* b) { ownKeys(b, false); })
             : 0;
}

int32_t saveSettings() {
    const SummaChromeState* d = self();
    return d ? drv_saveBase(kRow, &d->record, [](ServiceSettingsBlock* b) { ownKeys(b, true); })
             : 0;
}

char* bandFile(SummaChromeState* d, int32_t plane, int32_t swath, int32_t segment) {
    // The segment runs fastest, then the swath, then the plane. With 3 swaths and 2 segments,
    // plane 1, swath 2, segment 1 is entry (1 * 3 + 2) * 2 + 1 = 11. The caller keeps the indexes
    // in range.
    return d->bandFiles[(plane * d->fileSwaths + swath) * d->fileSegments + segment];
}

// Deletes the files while their names are still there, then clears the table and its sizes, so
// that a repeated call finds nothing to do. An entry with an empty name has no file.
void deleteBandFiles(SummaChromeState* d) {
    const int32_t count = d->filePlanes * d->fileSwaths * d->fileSegments;
    for (int32_t i = 0; d->bandFiles && i < count; ++i)
        if (*d->bandFiles[i]) pf_deleteTempFile(d->bandFiles[i]);
    pf_free(d->bandFiles);
    d->bandFiles = nullptr;
    d->filePlanes = d->fileSwaths = d->fileSegments = 0;
}

void emptyFile(const char* path) {
    UniqueFd emptied(::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
}

// Segments and swaths of the page, and an empty band file for each plane, swath and segment.
int32_t layOut(SummaChromeState* d, int32_t width, int32_t height) {
    const JobContext* job = rip_job();
    const int32_t quality = job ? job->qualityIndex : 0;
    d->headMode = quality >= 0 && quality <= 2 ? quality : 0;
    d->overlap = d->headMode == 0 ? 0 : 24;
    // Rounded up, with at least one segment even for height 0. A height of 40000 gives 56219 /
    // 16220 = 3 segments of 16220, 16220 and 7560 rows.
    d->segmentCount = std::max(1, (height + kSegmentRows - 1) / kSegmentRows);
    pf_free(d->segmentRows);
    d->segmentRows = static_cast<int32_t*>(pf_alloc(sizeof(int32_t) * size_t(d->segmentCount)));
    if (!d->segmentRows) return -3;
    for (int32_t g = 0; g < d->segmentCount; ++g)
        d->segmentRows[g] = std::clamp(height - g * kSegmentRows, 0, kSegmentRows);
    d->swathCount = 0;
    d->lastSwathUnits = 0;
    // Each further swath repeats the overlap, which is therefore added back to what remains. Width
    // 1500 with overlap 24: the first swath leaves 764 + 24 = 788, the second 52 + 24 = 76, and
    // the third gets (76 + 15) / 16 = 5 units.
    for (int32_t remaining = width; remaining > 0;) {
        if (remaining < kSwathDots) d->lastSwathUnits = (remaining + 15) / 16;
        ++d->swathCount;
        remaining -= kSwathDots;
        if (remaining > 0) remaining += d->overlap;
    }
    // Must come before the sizes are replaced below, since the deletion walks the old table by the
    // old sizes.
    deleteBandFiles(d);
    const int32_t planes = std::max(planeCount(), 1);
    const int32_t swaths = std::max(d->swathCount, 1);
    d->bandFiles = static_cast<FileName*>(
        pf_alloc(sizeof(FileName) * size_t(planes) * size_t(swaths) * size_t(d->segmentCount)));
    if (!d->bandFiles) return -3;
    d->filePlanes = planes;
    d->fileSwaths = swaths;
    d->fileSegments = d->segmentCount;
    for (int32_t p = 0; p < planes; ++p)
        for (int32_t s = 0; s < swaths; ++s)
            for (int32_t g = 0; g < d->segmentCount; ++g) {
                char* name = bandFile(d, p, s, g);
                const int fd = pf_createTempFile(name);
                if (fd < 0) {
                    *name = 0;
                    return -3;
                }
                ::close(fd);
            }
    return 0;
}

bool outByte(uint8_t b) {
    return drv_outBytes(&b, 1);
}

// One plane's band files of one segment; the files are emptied for the next plane after it.
int32_t sendSegment(SummaChromeState* d, int32_t plane, int32_t segment) {
    // Every return goes through here, so the plane's files of this segment are emptied whether it
    // was sent, skipped or failed.
    auto result = [&](int32_t code) {
        for (int32_t s = 0; s < d->swathCount; ++s)
            emptyFile(bandFile(d, plane, s, segment));
        return code;
    };
    // The test looks at passCounter, not at the plane argument, which is why endPage has to set
    // the counter.
    if (!passKept(d->passCounter) || d->passBroken) return result(0);
    const bool alone = mono();
    if (plane == 0 || alone) {
        // Little-endian fields: swath count at 1, last swath units at 5, rows at 9, head mode at
        // 13; byte 15 stays 0. 7560 rows are stored as 88 1D 00 00.
        uint8_t header[17] = {0x01};
        bytes::putU32le(header + 1, uint32_t(d->swathCount));
        bytes::putU32le(header + 5, uint32_t(d->lastSwathUnits));
        bytes::putU32le(header + 9, uint32_t(d->segmentRows[segment]));
        bytes::putU16le(header + 13, uint16_t(d->headMode));
        header[16] = 0x80;
        if (!outByte(0x0C) || !outByte(0x0D)) return result(-1);
        if (!drv_outBytes(header, sizeof header)) return result(-2);
    }
    auto* chunk = static_cast<uint8_t*>(pf_alloc(kChunk));
    if (!chunk) return result(-1);
    // From here on a return must use code(), which frees the chunk as well.
    auto code = [&](int32_t c) {
        pf_free(chunk);
        return result(c);
    };
    const uint8_t ink = alone ? kMonoInk : uint8_t(d->inks.inkOfPlane[plane]);
    if (!outByte(0x0F) || !outByte(ink)) return code(-10);
    for (int32_t s = 0; s < d->swathCount; ++s) {
        if (!outByte(0x0E)) return code(-12);
        UniqueFd file(::open(bandFile(d, plane, s, segment), O_RDONLY | O_CLOEXEC));
        if (!file.valid()) return code(-15);
        for (;;) {
            const ssize_t got = ::read(file.get(), chunk, kChunk);
            if (got < 0) return code(-20);
            if (got == 0) break;
            if (!drv_outBytes(chunk, int32_t(got))) return code(-20);
        }
        if (!outByte(0x10)) return code(-50);
    }
    if ((plane == planeCount() - 1 || alone) && !outByte(0x11)) return code(-1);
    return code(0);
}

int32_t beginJob(void*) {
    SummaChromeState* d = self();
    JobContext* job = rip_job();
    if (!d || !job) return 0;
    if (const int32_t code = drv_processInks(&d->inks, kDefaultInks)) return code;
    if (job->separationMode == kSpotMode) {
        d->inks.allColours = (d->stateFlags & kAllColours) ? SPOT_TABLE_ALL : 0;
        const int32_t code = drv_chooseSpotInks(&d->inks, kSpotMaximum, kSpotMaximum);
        // The dialog's choice is taken over before its code is tested, so it is kept even when the
        // job ends here with an error.
        d->stateFlags = (d->stateFlags & ~kAllColours) | (d->inks.allColours ? kAllColours : 0);
        if (code) return code;
    }
    drv_freeBuffer(&d->buffer);
    return 0;
}

int32_t endJob(void*) {
    rip_releaseSpotLists();
    SummaChromeState* d = self();
    if (!d) return 0;
    deleteBandFiles(d);
    pf_free(d->segmentRows);
    d->segmentRows = nullptr;
    pf_free(d->swathRow);
    d->swathRow = nullptr;
    drv_freeBuffer(&d->buffer);
    drv_freeInks(&d->inks);
    return 0;
}

int32_t beginPage(void*) {
    SummaChromeState* d = self();
    if (!d) return 0;
    pf_free(d->swathRow);
    d->swathRow = static_cast<uint8_t*>(pf_alloc(kSwathRowRoom));
    if (!d->swathRow) return -3;
    // Makes the first rasterHeader of the page lay it out; the counter starts at -1 because that
    // call raises it to 0.
    d->pageLaidOut = false;
    d->passCounter = -1;
    d->sendSegment = 0;
    return 0;
}

int32_t rasterHeader(int32_t width, int32_t height, int32_t, int32_t) {
    SummaChromeState* d = self();
    if (!d) return 0;
    // The width and height given with later passes are not read, so all passes of a page share one
    // geometry.
    if (!d->pageLaidOut) {
        if (const int32_t code = layOut(d, width, height)) return code;
        d->pageLaidOut = true;
    }
    ++d->passCounter;
    d->passBroken = false;
    return 0;
}

// The rows of the band sorted into the band files of their swath and segment.
int32_t storeRows(SummaChromeState* d, const uint8_t* plane, int32_t rowBytes, int32_t firstRow,
                  int32_t endRow) {
    uint8_t* packed = drv_growBuffer(&d->buffer, kSwathBytes, kEncodeRoom);
    if (!packed || !d->swathRow) return -11;
    const int32_t p = std::min(d->passCounter, d->filePlanes - 1);
    for (int32_t s = 0; s < d->swathCount; ++s) {
        // A last swath of full width has 0 units and is copied like the others, with 92 bytes. A
        // narrower one takes two bytes per unit: 5 units are 10 bytes.
        const bool last = s == d->swathCount - 1 && d->lastSwathUnits;
        // Swaths start 712 dots, or 89 bytes, apart with the overlap and 92 bytes apart without
        // it; swath 2 with overlap starts at byte 178.
        const int32_t from = (kSwathDots - d->overlap) * s / 8;
        // Never past the end of the plane's rows.
        const int32_t take =
            std::clamp(std::min(last ? 2 * d->lastSwathUnits : kSwathBytes, rowBytes - from), 0,
                       int32_t(kSwathBytes));
        for (int32_t g = 0; g < d->segmentCount; ++g) {
            // Append mode lets each band continue the rows that earlier bands of the pass left in
            // the file.
            UniqueFd file(::open(bandFile(d, p, s, g), O_WRONLY | O_APPEND | O_CLOEXEC));
            if (!file.valid()) return -11;
            for (int32_t i = 0; i < endRow - firstRow; ++i) {
                // The band's memory begins with its highest row: with firstRow 100 and endRow 150,
                // i = 0 is row 149 and i = 49 is row 100.
                const int32_t r = endRow - 1 - i;
                // Row 16219 belongs to segment 0 and row 16220 to segment 1; rows beyond the
                // announced height go to the last segment.
                if (std::min(r / kSegmentRows, d->segmentCount - 1) != g) continue;
                // Packing takes 92 bytes whatever was copied, so the rest of a narrow swath must
                // be zero and not left over from the row before.
                std::memset(d->swathRow, 0, kSwathRowRoom);
                std::memcpy(d->swathRow, plane + size_t(i) * size_t(rowBytes) + size_t(from),
                            size_t(take));
                const int32_t n = drv_packBits({packed + 2, size_t(d->buffer.size - 2)},
                                               {d->swathRow, size_t(kSwathBytes)});
                if (n == 0) continue;
                packed[0] = 0x1F;
                packed[1] = uint8_t(n);
                if (!fd_writeAll(file.get(), packed, size_t(n) + 2)) return -11;
            }
            if (file.close() != 0) return -11;
        }
    }
    return 0;
}

int32_t writeBand(int32_t, int32_t rowBytes, int32_t firstRow, int32_t endRow, uint8_t** planes,
                  int32_t, int32_t) {
    SummaChromeState* d = self();
    if (!d || !d->pageLaidOut || !passKept(d->passCounter)) return 0;
    if (d->passBroken) return -11;
    const uint8_t* plane = planes ? planes[0] : nullptr;
    if (plane)
        if (const int32_t code = storeRows(d, plane, rowBytes, firstRow, endRow)) {
            // Further bands of this pass are refused until the next rasterHeader clears the mark.
            d->passBroken = true;
            return code;
        }
    // The band that holds row 0 is taken as the last of a pass. By then the plane's rows of every
    // segment are stored, but only segment 0 goes out now.
    if (firstRow != 0) return 0;
    return sendSegment(d, std::min(d->passCounter, d->filePlanes - 1), d->sendSegment);
}

int32_t endPage() {
    SummaChromeState* d = self();
    if (!d) return 0;
    int32_t code = 0;
    if (d->pageLaidOut) {
        // The later segments: every plane, or in the single-separation modes the kept one.
        const int32_t kept = mono() ? 4 - separationMode() : -1;
        // sendSegment would drop the kept plane if the counter still stood at the last pass: in
        // mode 2 after four passes it is 3, while pass 2 is kept.
        d->passCounter = kept >= 0 ? kept : d->passCounter;
        // Starts at segment 1, since segment 0 was handled during the passes. Segments run outside
        // and planes inside, so that one segment is finished, header included, before the next
        // begins.
        for (++d->sendSegment; code == 0 && d->sendSegment < d->segmentCount; ++d->sendSegment)
            for (int32_t p = kept >= 0 ? kept : 0; code == 0 && p < d->filePlanes; ++p) {
                code = sendSegment(d, p, d->sendSegment);
                if (kept >= 0) break;
            }
    }
    pf_free(d->swathRow);
    d->swathRow = nullptr;
    return code;
}

void hooks(DriverRecord& r) {
    r.beginJob = beginJob;
    r.endJob = endJob;
    r.beginPage = beginPage;
    r.endPage = endPage;
    r.rasterHeader = rasterHeader;
    r.writeBand = writeBand;
    r.addDialogItems = drv_addThermalSeparationList;
    r.psJobSetup = rip_emitSpotSeparations;
    r.colourFilter = rip_setSpotColour;
    r.isSpotColour = rip_isSpotColour;
}

}  // namespace

int32_t summachrome_register(intptr_t arg) {
    // The instance's own memory and files are released before drv_register handles the destroy
    // call.
    if (arg == DRV_DESTROY)
        if (SummaChromeState* d = self()) {
            deleteBandFiles(d);
            pf_free(d->segmentRows);
            pf_free(d->swathRow);
            drv_freeInks(&d->inks);
        }
    return drv_register<SummaChromeState>(kRow, arg, loadSettings, saveSettings, hooks);
}
