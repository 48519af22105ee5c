// A recording printer driver for the interpreter's tests: the raster headers it is told and every
// band's planes, copied as they come, and each plane's rows by row number.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "job_host.h"
#include "rip/rip.h"

namespace riptest {

struct BandCall {
    int32_t width, rowBytes, firstRow, endRow, planeCount, planeId;
    std::vector<std::string> planes;  // the bytes of each plane; "-" for a null pointer
};

struct BandCapture {
    std::vector<std::vector<int32_t>> headers;  // width, height, bits, plane id
    std::vector<BandCall> calls;
    // Rows of plane i by row number, for bands of more than one row read as "roll" delivers
    // them: row end - 1 first.
    std::map<int32_t, std::string> rows[4];
    bool fromBottom = true;
};
inline BandCapture* g_bands = nullptr;

inline int32_t captureHeader(int32_t width, int32_t height, int32_t bits, int32_t planeId) {
    g_bands->headers.push_back({width, height, bits, planeId});
    return 0;
}

inline int32_t captureBand(int32_t width, int32_t rowBytes, int32_t first, int32_t end,
                           uint8_t** planes, int32_t count, int32_t planeId) {
    BandCall c{width, rowBytes, first, end, count, planeId, {}};
    const int32_t rows = end - first;
    for (int32_t p = 0; p < count; ++p) {
        if (!planes[p]) {
            c.planes.push_back("-");
            continue;
        }
        const std::string bytes(reinterpret_cast<const char*>(planes[p]), size_t(rows * rowBytes));
        c.planes.push_back(bytes);
        if (p >= 4) continue;
        for (int32_t i = 0; i < rows; ++i) {
            const int32_t row = g_bands->fromBottom ? end - 1 - i : first + i;
            g_bands->rows[p][row] = bytes.substr(size_t(i * rowBytes), size_t(rowBytes));
        }
    }
    g_bands->calls.push_back(std::move(c));
    return 0;
}

// Installs the recording driver into the job's operation table.
inline void installCapture(JobContext* job, BandCapture* capture) {
    g_bands = capture;
    job->ops.drvRasterHeader = captureHeader;
    job->ops.drvWriteBand = captureBand;
}

}  // namespace riptest
