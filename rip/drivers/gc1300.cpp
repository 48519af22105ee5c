// The Graphtec GC1300 thermal ribbon printer: one ribbon per pass, each pass collected in a
// temporary pass file because its header, which makes the printer ask for the ribbon, may only go
// out for a plane that has ink at all.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/atomic_file.h"
#include "platform/bytes.h"
#include "platform/unique_fd.h"
#include "rip/drivers/drv_shared.h"
#include "rip/ui/driver_dialogs.h"

namespace {

constexpr int32_t kRow = DRV_GRAPHTEC_GC1300;
constexpr size_t kHeaderSize = 40, kBlockSize = 128, kChunk = 3000;
constexpr int32_t kResolution = 400;
constexpr int32_t kSpotMode = 5;

// rasterHeader starts a pass and resets its fields, writeBand adds rows to the file and the
// totals, and sendPass reads them back. passCounter is 0 for the first pass of a page.
struct Gc1300State {
    DriverRecord record;
    DrvWorkBuffer buffer;
    int32_t passHasInk;
    int32_t passBytes;
    int32_t passCounter;
    bool passBroken;  // a write to the pass file failed: the pass is not sent
    uint8_t passHeader[kHeaderSize];
    uint8_t passBlock[kBlockSize];
    char passFileName[PF_PATH_ROOM];
};

Gc1300State* self() {
    return drv_instance<Gc1300State>(kRow);
}

int32_t separationMode() {
    const JobContext* job = rip_job();
    return job ? job->separationMode : 0;
}

// Each text is exactly 16 characters, padded with blanks, because buildPass copies 16 bytes
// without looking for an end. For a plane outside 0 to 3 the answer is null and the field stays
// zero.
const char* prompt(int32_t planeId) {
    static const char* const kPrompts[] = {"INSERT YELLOW   ", "INSERT MAGENTA  ",
                                           "INSERT CYAN     ", "INSERT BLACK    "};
    if (planeId < 0 || planeId > 3) return nullptr;
    return separationMode() >= kSpotMode ? "INSERT RIBBON   " : kPrompts[planeId];
}

void buildPass(Gc1300State* d, int32_t w, int32_t h, int32_t planeId) {
    uint8_t* head = d->passHeader;
    std::memset(head, 0, kHeaderSize);
    std::memcpy(head, "GRAPHTEC", 8);
    head[8] = 0x01;
    head[9] = 0x18;
    // The header takes its numbers high byte first, the parameter block low byte first. A width of
    // 5000 is 0x13, 0x88 here, while the block gets the last column, 4999, as 0x87, 0x13.
    bytes::putU16be(head + 10, uint16_t(h));
    bytes::putU16be(head + 12, uint16_t(w));
    head[15] = 0x18;
    head[16] = 0x04;
    head[19] = 0xFF;
    head[22] = 0xC0;
    // Fills bytes 24 to 39, the end of the header, with no closing zero.
    if (const char* text = prompt(planeId)) std::memcpy(head + 24, text, 16);

    uint8_t* block = d->passBlock;
    std::memset(block, 0, kBlockSize);
    block[0] = 0x0A;
    block[1] = 0x03;
    block[2] = 0x01;
    block[3] = 0x01;
    bytes::putU16le(block + 8, uint16_t(w - 1));
    bytes::putU16le(block + 10, uint16_t(h - 1));
    bytes::putU16le(block + 12, uint16_t(kResolution));
    bytes::putU16le(block + 14, uint16_t(kResolution));
    block[65] = 0x01;
    // The row length in whole bytes: 625 for a width of 5000.
    bytes::putU16le(block + 66, uint16_t(w / 8));
    bytes::putU16le(block + 68, uint16_t(1));
}

int32_t beginJob(void*) {
    if (Gc1300State* d = self()) drv_freeBuffer(&d->buffer);
    return 0;
}

int32_t endJob(void*) {
    if (Gc1300State* d = self()) drv_freeBuffer(&d->buffer);
    return 0;
}

int32_t beginPage(void*) {
    // rasterHeader counts up before any rows arrive, so the first pass becomes 0.
    if (Gc1300State* d = self()) d->passCounter = -1;
    return 0;
}

int32_t endPage() {
    return 0;
}

int32_t rasterHeader(int32_t w, int32_t h, int32_t, int32_t planeId) {
    Gc1300State* d = self();
    if (!d) return 0;
    buildPass(d, w, h, planeId);
    d->passHasInk = 0;
    d->passBytes = 0;
    d->passBroken = false;
    // Opened only to empty the file of the previous pass; the descriptor closes again on return.
    UniqueFd emptied(::open(d->passFileName, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!emptied.valid()) return -5;
    // Comes after the open, so a pass whose file could not be emptied is not counted.
    ++d->passCounter;
    return 0;
}

// Mode 0 prints every pass, modes 1 to 4 the pass of their colour (black the fourth, yellow the
// first), the spot mode the fourth with the ribbon the operator chooses.
bool passPrinted(const Gc1300State* d) {
    const int32_t mode = separationMode();
    if (mode == 0) return true;
    // Mode 1 matches counter 3, mode 2 counter 2, and mode 4 counter 0, the first pass.
    if (mode < kSpotMode) return 3 - d->passCounter == mode - 1;
    return d->passCounter == 3;
}

// Header, parameter block, the pass file's rows and the end of the pass.
int32_t sendPass(const Gc1300State* d) {
    UniqueFd file(::open(d->passFileName, O_RDONLY | O_CLOEXEC));
    struct stat st {};
    // Tested before the first byte goes to the printer: a file shorter than the bytes counted has
    // lost rows, and the header would already ask for the ribbon.
    if (!file.valid() || ::fstat(file.get(), &st) != 0 || st.st_size < d->passBytes) return -10;
    if (!drv_outBytes(d->passHeader, kHeaderSize)) return -1;
    if (!drv_outBytes(d->passBlock, kBlockSize)) return -2;
    uint8_t chunk[kChunk];
    // 7000 bytes go out as 3000, 3000 and 1000. A read may bring less than asked, so the remainder
    // shrinks by what really came, and an early end of file stops the loop with an error.
    for (int32_t left = d->passBytes; left > 0;) {
        const ssize_t got = ::read(file.get(), chunk, std::min(size_t(left), kChunk));
        if (got <= 0) return -10;
        if (!drv_outBytes(chunk, int32_t(got))) return -2;
        left -= int32_t(got);
    }
    return drv_outBytes("F0,", 3) ? 0 : -30;
}

int32_t writeBand(int32_t, int32_t rowBytes, int32_t firstRow, int32_t endRow, uint8_t** planes,
                  int32_t, int32_t) {
    Gc1300State* d = self();
    if (!d || !passPrinted(d)) return 0;
    // After a failed write, the later bands of the pass fail as well, until rasterHeader starts
    // the next one.
    if (d->passBroken) return -10;
    // Opened anew for each band; O_APPEND puts its rows behind those of the bands before.
    UniqueFd file(::open(d->passFileName, O_RDWR | O_APPEND | O_CLOEXEC));
    if (!file.valid()) return -10;
    // A pass carries one plane, so only the first is read. A null plane adds no rows.
    uint8_t* plane = planes ? planes[0] : nullptr;
    if (plane) {
        uint8_t* packed =
            drv_growBuffer(&d->buffer, rowBytes, drv_rleCount63Worst(size_t(rowBytes)));
        if (!packed) return -10;
        for (int32_t r = 0; r < endRow - firstRow; ++r) {
            const std::span<uint8_t> row{plane + size_t(r) * size_t(rowBytes), size_t(rowBytes)};
            // Inverts the caller's row in place and tells whether it had ink before, so it must
            // run once per row and ahead of the encoder. The flag is only ever set here, and one
            // inked row is enough for the whole pass.
            if (drv_invertRow(row)) d->passHasInk = 1;
            const int32_t n = drv_rleCount63({packed, size_t(d->buffer.size)}, row);
            if (!fd_writeAll(file.get(), packed, size_t(n))) {
                // Part of the row may already be in the file, which then no longer agrees with
                // passBytes.
                d->passBroken = true;
                return -10;
            }
            d->passBytes += n;
        }
    }
    // Closing can still report a write error, so the result is checked before the pass may be
    // sent.
    if (file.close() != 0) {
        d->passBroken = true;
        return -10;
    }
    // The band that starts at row 0 completes the pass and therefore has to come last. A pass
    // without ink ends here with nothing sent, so no ribbon is asked for.
    return firstRow == 0 && d->passHasInk ? sendPass(d) : 0;
}

int32_t loadSettings() {
    Gc1300State* d = self();
    return d ? drv_loadBase(kRow, &d->record) : 0;
}

int32_t saveSettings() {
    const Gc1300State* d = self();
    return d ? drv_saveBase(kRow, &d->record) : 0;
}

int32_t setupDialog(WINDOW parent, int32_t) {
    if (Gc1300State* d = self()) drvdlg_size(parent, DRVDLG_MEDIA, &d->record);
    return 0;
}

void hooks(DriverRecord& r) {
    r.beginJob = beginJob;
    r.endJob = endJob;
    r.beginPage = beginPage;
    r.endPage = endPage;
    r.rasterHeader = rasterHeader;
    r.writeBand = writeBand;
    r.setupDialog = setupDialog;
    r.addDialogItems = drv_addThermalSeparationList;
}

// The pass file lives from plug-in start to stop.
int32_t create() {
    void*& slot = rip_module().drivers[kRow];
    if (!slot) slot = pf_alloc(sizeof(Gc1300State));
    Gc1300State* d = self();
    if (!d) return 0;
    // A repeated create keeps the file it already has.
    if (!*d->passFileName) {
        const int fd = pf_createTempFile(d->passFileName);
        if (fd < 0) {
            // An empty name stands for no file: the next create tries again and destroy deletes
            // nothing.
            d->passFileName[0] = 0;
            return -3;
        }
        ::close(fd);
    }
    return loadSettings();
}

}  // namespace

int32_t gc1300_register(intptr_t arg) {
    // Handled apart from drv_register, which would make the instance without its pass file.
    if (arg == DRV_CREATE) return create();
    // Must precede drv_register, which frees the instance and the file name in it.
    if (arg == DRV_DESTROY)
        if (Gc1300State* d = self(); d && *d->passFileName) pf_deleteTempFile(d->passFileName);
    return drv_register<Gc1300State>(kRow, arg, loadSettings, saveSettings, hooks);
}
