// Band assembly: each separation of a band is kept in its slot's block until the band is whole,
// then the band goes to the driver's writeBand, widened row by row when the page was rendered
// reduced.
#include "rip/rip_bands.h"

#include <cstring>

#include "plugins/framework/pf_services.h"
#include "rip/rip.h"
#include "rip/rip_interpreter.h"
#include "rip/rip_progress.h"

namespace {

// Collects a page's separations band by band and gives whole bands to the driver. bands_store runs
// once per separation: it copies the rows into a slot of the binding, or just counts them when
// another separation is wanted, and on the last one points planes at the blocks and writes. With a
// resolution reduction the rows pass through replicate, which widens them with drv_replicateBits.
// Blocks and widened rows stay allocated from band to band, so bands_free must run at the end.
uint32_t driverFlags(const JobContext* job) {
    return job->driverRecord ? job->driverRecord->flags : 0;
}

// Grows or shrinks a block of host memory; what it grows by is zero. False when it cannot.
bool resize(uint8_t** block, int32_t* size, int32_t wanted) {
    void* p = *block ? pf_realloc(*block, size_t(wanted)) : pf_alloc(size_t(wanted));
    if (!p) return false;
    auto* bytes = static_cast<uint8_t*>(p);
    // A missing block counts as empty. Growing from 100 to 160 bytes clears the 60 from offset
    // 100; shrinking clears nothing.
    const int32_t kept = *block ? *size : 0;
    if (wanted > kept) std::memset(bytes + kept, 0, size_t(wanted - kept));
    *block = bytes;
    *size = wanted;
    return true;
}

// Drops the pointers and the count of arrivals but keeps the blocks, which the next band of equal
// size reuses without allocating.
void endBand(InterpreterBinding* b, int32_t firstRow) {
    for (uint8_t*& p : b->planes)
        p = nullptr;
    b->separationsReceived = 0;
    // A single separation announces itself again for the next band.
    if (b->separationCount == 1 && firstRow == 0) b->separationCount = 0;
}

void writeBand(const JobContext* job, int32_t width, int32_t rowBytes, int32_t first, int32_t end,
               uint8_t** planes, int32_t count, int32_t planeId) {
    if (job->ops.drvWriteBand)
        job->ops.drvWriteBand(width, rowBytes, first, end, planes, count, planeId);
}

// Enlarges in both directions: with a reduction of 1, f is 2, so each row doubles in bytes and is
// written twice. One widened row per separation is enough.
void replicate(InterpreterBinding* b, const JobContext* job, int32_t firstRow, int32_t rows,
               int32_t planeId) {
    const int32_t f = job->raster.resolutionReduction + 1;
    const int32_t count = b->separationCount;
    const int32_t wide = b->rowBytes * f;
    // All row buffers are sized before the first write, so a lack of memory cannot leave a band
    // half written.
    for (int32_t s = 0; s < count; ++s)
        if (b->replicationSizes[s] != wide &&
            !resize(&b->replicationRows[s], &b->replicationSizes[s], wide))
            return;
    const bool flip = (driverFlags(job) & DRV_FLAG_NO_REVERSE) != 0;
    uint8_t* out[INTERP_MAX_SEPARATIONS] = {};
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t s = 0; s < count; ++s) {
            out[s] = nullptr;
            if (!b->planes[s]) continue;
            uint8_t* source = b->planes[s] + size_t(r) * size_t(b->rowBytes);
            if (flip)
                for (int32_t i = 0; i < b->rowBytes; ++i)
                    source[i] = b->reverse[source[i]];
            drv_replicateBits(b->replicationRows[s], source, b->rowBytes, f);
            if (flip)
                for (int32_t i = 0; i < wide; ++i)
                    b->replicationRows[s][i] = b->reverse[b->replicationRows[s][i]];
            out[s] = b->replicationRows[s];
        }
        for (int32_t k = 0; k < f; ++k) {
            // The driver gets the range 0 to 1 just for the last copy of the band that starts at
            // row 0. With 10 rows and f 2, 19 calls say 1 to 2 and the twentieth says 0 to 1.
            const bool lastOfBand = r == rows - 1 && k == f - 1 && firstRow == 0;
            writeBand(job, b->width * f, wide, lastOfBand ? 0 : 1, lastOfBand ? 1 : 2, out, count,
                      planeId);
        }
    }
}

}  // namespace

int32_t drv_countPlanes(uint32_t model) {
    switch (model) {
        case 1:
            return 4;
        case 2:
            return 1;
        case 4:
        case 16:
            return 6;
        case 8:
            return 7;
        case 32:
            return 8;
        case 64:
        case 128:
            return 3;
        default:
            return 4;
    }
}

int32_t drv_replicateBits(uint8_t* destination, const uint8_t* source, int32_t sourceBytes,
                          int32_t factor) {
    std::memset(destination, 0, size_t(sourceBytes) * size_t(factor));
    int64_t out = 0;
    for (int32_t i = 0; i < sourceBytes; ++i)
        for (int bit = 7; bit >= 0; --bit) {
            // Clear bits rely on the memset above. With factor 2 the byte 0xA0 becomes 0xCC 0x00,
            // as its bits 1010 spread to 11001100.
            const bool set = (source[i] >> bit) & 1;
            for (int32_t k = 0; k < factor; ++k, ++out)
                if (set) destination[out >> 3] |= uint8_t(0x80 >> (out & 7));
        }
    return 0;
}

// Later tests override earlier ones. DRV_FLAG_PLANES with mode 5 gives the spot colour count even
// after DRV_FLAG_ONE_PLANE has set 1, and a colour model, from mode 5 up, has the last word.
int32_t bands_planeCount() {
    const JobContext* job = rip_job();
    if (!job) return 4;
    const uint32_t flags = driverFlags(job);
    const int32_t mode = job->separationMode;
    int32_t n = 4;
    if (!(flags & DRV_FLAG_PLANES) && mode > 0) n = 1;
    if (flags & DRV_FLAG_ONE_PLANE) n = 1;
    if ((flags & DRV_FLAG_PLANES) && mode == 5) n = job->spotColourCount;
    if ((flags & DRV_FLAG_SPOT_COLOURS) && !(flags & DRV_FLAG_PLANES) && mode == 5)
        n = job->spotColourCount;
    if ((flags & DRV_FLAG_COLOUR_MODELS) && mode > 4 && job->driverRecord)
        n = drv_countPlanes(job->driverRecord->colourModel);
    return n;
}

bool bands_store(InterpreterBinding* b, int32_t firstRow, int32_t endRow, const uint8_t* data) {
    JobContext* job = rip_job();
    if (!b || !job || !data || endRow < firstRow) return false;
    const uint32_t flags = driverFlags(job);
    const int32_t mode = job->separationMode;
    const bool modelPlanes = (flags & DRV_FLAG_COLOUR_MODELS) && mode >= 5;
    const bool spotPlanes =
        (flags & DRV_FLAG_SPOT_COLOURS) && !(flags & DRV_FLAG_PLANES) && mode == 5;
    // When all are kept, arrivals fill slots 0, 1, 2 and so on. Otherwise mode is the wanted
    // separation counted from 1: with mode 3 the third arrival goes into slot 0 and the others are
    // just counted.
    const bool keepAll = mode == 0 || b->separationCount == 1 || modelPlanes || spotPlanes;
    const int32_t slot = keepAll ? b->separationsReceived : 0;
    const bool keep =
        (keepAll || b->separationsReceived + 1 == mode) && slot < INTERP_MAX_SEPARATIONS;
    if (keep) {
        const RasterMethod& m = job->rasterMethod;
        // convertBand can change rows through the pointer, so the block size is worked out after
        // it has run.
        int32_t rows = endRow - firstRow;
        if (m.convertBand)
            m.convertBand(b->width, b->rowBytes, firstRow, endRow, slot, const_cast<uint8_t*>(data),
                          &rows);
        const int32_t size = b->rowBytes * rows;
        if (size > 0 && b->blockSizes[slot] != size &&
            !resize(&b->blocks[slot], &b->blockSizes[slot], size)) {
            rip_errorBox(-1, 0);
            return false;
        }
        if (b->bitsPerPixel == 1) {
            uint8_t* block = b->blocks[slot];
            if (size > 0) std::memcpy(block, data, size_t(size));
            if (!(m.kind & RMETH_KIND_KEEP_BITS))
                for (int32_t i = 0; i < size; ++i)
                    block[i] = b->reverse[block[i]];
        } else {
            rip_messageBox("jaws_ps_rasterbits: Kopieren von 8bit-Daten fehlt");
        }
    }
    if (++b->separationsReceived < b->separationCount) return false;

    const int32_t count = b->separationCount;
    for (int32_t s = 0; s < count && s < INTERP_MAX_SEPARATIONS; ++s)
        b->planes[s] = (keepAll || s == 0) && b->blockSizes[s] > 0 ? b->blocks[s] : nullptr;
    const int32_t planeId = keepAll ? b->planeId : 0;
    if (job->raster.resolutionReduction == 0) {
        if (keepAll || b->planes[0])
            writeBand(job, b->width, b->rowBytes, firstRow, endRow, b->planes, count, planeId);
    } else if (b->rowBytes > 0) {
        // Taken from the stored size, since convertBand may have left a count other than endRow -
        // firstRow.
        const int32_t rows = b->blockSizes[0] / b->rowBytes;
        replicate(b, job, firstRow, rows, planeId);
    }
    endBand(b, firstRow);
    return true;
}

// planes points into blocks, so it is cleared and not freed. The sizes must return to 0 as well:
// bands_store allocates when the size differs, and an old size would let it copy into a null
// block.
void bands_free(InterpreterBinding* b) {
    if (!b) return;
    for (int32_t s = 0; s < INTERP_MAX_SEPARATIONS; ++s) {
        if (b->blocks[s]) pf_free(b->blocks[s]);
        if (b->replicationRows[s]) pf_free(b->replicationRows[s]);
        b->blocks[s] = b->replicationRows[s] = b->planes[s] = nullptr;
        b->blockSizes[s] = b->replicationSizes[s] = 0;
    }
}
