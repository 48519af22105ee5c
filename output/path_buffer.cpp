/*
 * Collects output points as fixed-size records in a temp file and reads them back singly or in
 * bulk. Points arrive through cmdl_pathBufferAdd, which scales them by the device's resolution and
 * keeps the loop boxes and the closing of loops up to date as it goes. The one buffer hangs in the
 * static module, where the calls look it up, so open has to come first; adding without a buffer
 * does nothing. Write errors are not returned but noted in ioFailed, which the read calls do not
 * look at.
 */
#include "output/path_buffer.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "core/file_services.h"
#include "core/system.h"
#include "output/device.h"
#include "platform/bytes.h"

namespace {

PathBufferModule gModule;

// pwrite takes its own offset, so rewriting an earlier record does not disturb appending. A short
// write counts as a failure too, and ioFailed then stays set until a reset.
bool writeRecord(PathBuffer& b, int64_t at, int32_t code, double x, double y) {
    uint8_t rec[PATHBUF_RECORD_SIZE];
    bytes::putU32le(rec, uint32_t(code));
    bytes::putF64le(rec + 4, x);
    bytes::putF64le(rec + 12, y);
    if (::pwrite(b.fd.get(), rec, sizeof rec, at) != ssize_t(sizeof rec)) {
        b.ioFailed = 1;
        return false;
    }
    return true;
}

void widen(PathLoopBox& box, double x, double y) {
    if (x < box.minX) box.minX = x;
    if (x > box.maxX) box.maxX = x;
    if (y < box.minY) box.minY = y;
    if (y > box.maxY) box.maxY = y;
}

// Only the edges grow; the total's pointCount is left alone.
void merge(PathLoopBox& total, const PathLoopBox& loop) {
    if (loop.maxY > total.maxY) total.maxY = loop.maxY;
    if (loop.maxX > total.maxX) total.maxX = loop.maxX;
    if (loop.minX < total.minX) total.minX = loop.minX;
    if (loop.minY < total.minY) total.minY = loop.minY;
}

// Without a device the factor is 1 and the points stay in millimetres.
double resolution() {
    const DeviceRecord* d = dev_module().deviceRecord;
    return d ? d->resolution : 1.0;
}

}  // namespace

PathLoopBox cmdl_emptyLoopBox() {
    const double low = -std::numeric_limits<double>::max() / 10;
    const double high = std::numeric_limits<double>::max();
    return PathLoopBox{low, high, high, low, 0};
}

PathBufferModule& cmdl_pathBufferModule() {
    return gModule;
}

PathBuffer* cmdl_pathBuffer() {
    return gModule.buffer;
}

int cmdl_pathBufferOpen(Document*, int32_t flags) {
    if (gModule.buffer) cmdl_pathBufferClose();
    auto* b = new (std::nothrow) PathBuffer;
    if (!b) return PATHBUF_ERR_OPEN;
    b->fd.reset(sys_createTempFile(b->tempName, sizeof b->tempName));
    if (!b->fd.valid()) {
        delete b;
        return PATHBUF_ERR_OPEN;
    }
    b->flags = flags;
    if (flags & PATHBUF_F_LOOP_BOXES) b->loops.reserve(500);
    // The reset finds the buffer through the module, so it has to hang there first.
    gModule.buffer = b;
    cmdl_pathBufferReset();
    return PATHBUF_OK;
}

int cmdl_pathBufferClose() {
    PathBuffer* b = gModule.buffer;
    if (!b) return PATHBUF_ERR_NONE_OPEN;
    b->fd.close();
    file_deleteTemp(b->tempName);
    delete b;
    gModule.buffer = nullptr;
    return PATHBUF_OK;
}

// The flags given at open and closeTolerance survive, so the same buffer can take the next path.
int cmdl_pathBufferReset() {
    PathBuffer* b = gModule.buffer;
    if (!b) return PATHBUF_ERR_NONE_OPEN;
    b->pointCount = b->loopCount = 0;
    b->flags &= ~PATHBUF_F_CLOSING_STOPPED;
    b->writePos = 0;
    b->ioFailed = 0;
    b->loops.clear();
    if (b->flags & PATHBUF_F_LOOP_BOXES) b->totalBox = cmdl_emptyLoopBox();
    return PATHBUF_OK;
}

void cmdl_pathBufferAdd(Document*, int32_t code, const double* p) {
    PathBuffer* b = gModule.buffer;
    if (!b) return;
    double x = 0, y = 0;
    if (p) {
        // The point comes across first: {10, 20} at a resolution of 40 becomes x 800, y 400.
        x = p[1] * resolution();
        y = p[0] * resolution();
        writeRecord(*b, b->writePos, code, x, y);
        // Position and count advance even after a failed write, so a record's offset stays its
        // index times the record size.
        b->writePos += PATHBUF_RECORD_SIZE;
        ++b->pointCount;
    }
    const bool loopEnds = code == 1 || !p;
    if (b->flags & PATHBUF_F_LOOP_BOXES) {
        // A code 1 finishes the loop before it and then starts its own, so the first move has
        // nothing to store.
        if (loopEnds && b->loopCount > 0) {
            merge(b->totalBox, b->currentLoop);
            b->loops.push_back(b->currentLoop);
        }
        if (code == 1) {
            ++b->loopCount;
            b->currentLoop = cmdl_emptyLoopBox();
        }
        if (p) {
            widen(b->currentLoop, x, y);
            ++b->currentLoop.pointCount;
        }
    }
    if (!(b->flags & PATHBUF_F_CLOSE_LOOPS) || (b->flags & PATHBUF_F_CLOSING_STOPPED)) return;
    if (loopEnds && b->loopCount > 1 && b->pointCount != 1) {
        const double d =
            std::hypot(b->loopStart[0] - b->lastPoint[0], b->loopStart[1] - b->lastPoint[1]);
        // A gap wider than the tolerance ends the closing until the next reset. The tolerance is 0
        // in a new buffer, and with that any gap at all ends it.
        if (d > b->closeTolerance) {
            b->flags |= PATHBUF_F_CLOSING_STOPPED;
        } else if (d > 0) {
            // The loop's last record lies behind the move just written, or is the last one.
            const int64_t back = p ? 2 * PATHBUF_RECORD_SIZE : PATHBUF_RECORD_SIZE;
            // With records at 0, 20 and 40 and the new move at 60, writePos is 80; going back 40
            // rewrites the record at 40 with the loop's start.
            if (b->writePos >= back)
                writeRecord(*b, b->writePos - back, 2, b->loopStart[0], b->loopStart[1]);
        }
    }
    // Comes after the closing, which still needs the start and last point of the loop before.
    if (p) {
        if (loopEnds) {
            b->loopStart[0] = x;
            b->loopStart[1] = y;
        }
        b->lastPoint[0] = x;
        b->lastPoint[1] = y;
    }
}

void cmdl_pathBufferMove(Document* doc, const double point[2]) {
    cmdl_pathBufferAdd(doc, 1, point);
}

void cmdl_pathBufferLine(Document* doc, const double point[2]) {
    cmdl_pathBufferAdd(doc, 2, point);
}

int cmdl_pathBufferRead(int32_t index, PathRecord* out) {
    PathBuffer* b = gModule.buffer;
    if (!b) return PATHBUF_ERR_NONE_OPEN;
    if (index < 0 || index >= b->pointCount || !out) return PATHBUF_ERR_IO;
    uint8_t rec[PATHBUF_RECORD_SIZE];
    // The offset is computed in 64 bits; in 32 it would overflow from index 107374183 on.
    if (::pread(b->fd.get(), rec, sizeof rec, int64_t(index) * PATHBUF_RECORD_SIZE) !=
        ssize_t(sizeof rec))
        return PATHBUF_ERR_IO;
    out->code = int32_t(bytes::getU32le(rec));
    out->x = bytes::getF64le(rec + 4);
    out->y = bytes::getF64le(rec + 12);
    return PATHBUF_OK;
}

int cmdl_pathBufferReadAll(std::vector<PathRecord>* out) {
    PathBuffer* b = gModule.buffer;
    if (!b) return PATHBUF_ERR_NONE_OPEN;
    out->clear();
    out->reserve(size_t(b->pointCount));
    // 10000 points take three reads, of 4096, 4096 and 1808 records. If one fails, *out keeps the
    // records of the chunks before it.
    constexpr int32_t CHUNK = 4096;
    std::vector<uint8_t> bytes(size_t(CHUNK) * PATHBUF_RECORD_SIZE);
    for (int32_t at = 0; at < b->pointCount; at += CHUNK) {
        const int32_t n = std::min(CHUNK, b->pointCount - at);
        const ssize_t want = ssize_t(n) * PATHBUF_RECORD_SIZE;
        if (::pread(b->fd.get(), bytes.data(), size_t(want), int64_t(at) * PATHBUF_RECORD_SIZE) !=
            want)
            return PATHBUF_ERR_IO;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* rec = bytes.data() + size_t(i) * PATHBUF_RECORD_SIZE;
            out->push_back(PathRecord{int32_t(bytes::getU32le(rec)), bytes::getF64le(rec + 4),
                                      bytes::getF64le(rec + 12)});
        }
    }
    return PATHBUF_OK;
}
