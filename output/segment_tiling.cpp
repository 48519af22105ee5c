/*
 * Divides a job with all its copies into a grid of segments that fit the device window.
 * calc_segments works out the size of one copy, the counts of columns and rows, and then a
 * rectangle and an enable flag per segment, all kept in the shared plot module. Left and right run
 * along the media, bottom and top across it. plot_segmentRect reads the stored grid, and
 * plot_recordCut notes device positions for cuts after copies.
 */
#include "output/segment_tiling.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "output/device.h"
#include "output/output_report.h"
#include "output/plot_state.h"

namespace {

int32_t deviceFlags() {
    const DeviceRecord* r = dev_module().deviceRecord;
    return r ? r->flags : 0;
}

// Segments needed for a total extent (with the origin) where the first segment takes `available`
// and every further one a whole window. Counts beyond any grid are kept finite.
int32_t segmentCount(double total, double available, double window) {
    if (total <= available) return 1;
    // For a total of 2500, 900 available and a window of 1000, the remaining 1600 need 2 windows,
    // which with the first makes 3.
    double n = std::ceil((total - available) / window) + 1;
    // Tested as a double, because converting a value beyond int32_t is undefined; a NaN also ends
    // at the limit.
    return n < 1e6 ? int32_t(n) : 1000000;
}

// Pointers and counts are cleared together, so that plot_segmentRect answers with the empty box
// and the next allocation sees a different grid.
void freeGrid(PlotModule& m) {
    std::free(m.plotState.segmentRects);
    m.plotState.segmentRects = nullptr;
    std::free(m.segmentEnable);
    m.segmentEnable = nullptr;
    m.gridColumns = m.gridRows = 0;
}

}  // namespace

int16_t calc_segments(Document*, int16_t allocate) {
    PlotModule& m = plot_module();
    PlotState& s = m.plotState;
    const PlotterSettings& ps = dev_module().plotterSettings;
    const int32_t flags = deviceFlags();
    const double top = m.deviceWindow[0], left = m.deviceWindow[1];
    const double bottom = m.deviceWindow[2], right = m.deviceWindow[3];
    const double windowLength = right - left, windowWidth = top - bottom;

    // 1. One copy with its margins, in device orientation.
    s.pieceLength = m.optRotate ? s.jobWidth : s.jobLength;
    // Rotation swaps the job's sides but not the margins, which belong to the device directions
    // and are added afterwards.
    s.pieceWidth = m.optRotate ? s.jobLength : s.jobWidth;
    s.pieceLength += s.marginAlongEnd + s.marginAlongStart;
    s.pieceWidth += s.marginAcrossStart + s.marginAcrossEnd;

    // 2.-5. Along and across.
    const double L = m.copiesAlong * s.pieceLength + (m.copiesAlong - 1) * m.copyGapAlong;
    s.usableLength = windowLength - ps.xOffset;
    // When the length is endless or pages follow the elements, the first segment takes the whole
    // job and the count of columns is 1.
    const double H =
        (flags & DEV_F_ENDLESS_LENGTH) || s.segmentBetweenElements ? L + m.originX : s.usableLength;
    const double W = m.copiesAcross * s.pieceWidth + (m.copiesAcross - 1) * m.copyGapAcross;
    s.usableWidth = windowWidth - ps.yOffset;
    const double A = (flags & DEV_F_ENDLESS_WIDTH) ? W + m.originY : s.usableWidth;

    // A window too small to hold a segment tiles nothing (and divides nothing by its size).
    if (!(windowLength >= PLOT_WINDOW_MIN) || !(windowWidth >= PLOT_WINDOW_MIN)) {
        s.columns = s.rows = 0;
        freeGrid(m);
        return PLOT_SEG_REFUSED;
    }
    s.columns = segmentCount(L + m.originX, H, windowLength);
    s.rows = segmentCount(W + m.originY, A, windowWidth);

    // 6. Overlap: the overlap strips may need one segment more.
    if (m.plotOverlapAlong != 0 && s.columns >= 2 &&
        ps.xOffset + L + m.originX >
            H * s.columns - (s.columns - 1) * m.plotOverlapAlong - ps.xOffset)
        s.columns += 1;
    // Each join costs one overlap. With A at 900, 3 rows, an overlap of 20 and an offset of 5, the
    // limit is 2700 - 40 - 5 = 2655; a job reaching 2680 gets a fourth row.
    if (m.plotOverlapAcross != 0 && s.rows >= 2 &&
        ps.yOffset + W + m.originY > A * s.rows - (s.rows - 1) * m.plotOverlapAcross - ps.yOffset)
        s.rows += 1;

    // A call that only counts leaves the stored rectangles, flags and grid size alone, so
    // s.columns and s.rows may then differ from the stored grid.
    if (!allocate) return PLOT_SEG_DONE;
    if (s.columns > PLOT_SEG_MAX || s.rows > PLOT_SEG_MAX) {
        freeGrid(m);
        return PLOT_SEG_REFUSED;
    }

    // 9. The rectangles.
    const bool sameGrid = s.columns == m.gridColumns && s.rows == m.gridRows;
    const size_t count = size_t(s.columns) * size_t(s.rows);
    if (!s.segmentRects || !sameGrid) {
        // Kept in a separate pointer, because a failed realloc leaves the old array allocated and
        // still owned by the state.
        void* rects = std::realloc(s.segmentRects, count * sizeof(Box));
        if (!rects) {
            outrep_keepText("plotter:calc_segments> not enough memory for seg-rect-array !");
            return PLOT_SEG_REFUSED;
        }
        s.segmentRects = rects;
    }
    Box* rects = static_cast<Box*>(s.segmentRects);

    // 10. In job coordinates: the first segment of a row or column is shortened by the device
    // offset and the origin, the others start an overlap before the previous one's end.
    const double I = H + ps.xOffset, J = A + ps.yOffset;
    for (int32_t i = 0; i < s.rows; ++i)
        for (int32_t j = 0; j < s.columns; ++j) {
            Box r;
            r.left = I * j - j * m.plotOverlapAlong;
            if (j >= 1) r.left -= ps.xOffset + m.originX;
            r.right = I + r.left;
            if (j == 0) r.right -= ps.xOffset + m.originX;
            r.bottom = J * i - i * m.plotOverlapAcross;
            if (i >= 1) r.bottom -= ps.yOffset + m.originY;
            r.top = J + r.bottom;
            if (i == 0) r.top -= ps.yOffset + m.originY;
            // Clamping to the job lets the last column and row end with the copies, not with the
            // window.
            if (r.left < 0) r.left = 0;
            if (r.right > L) r.right = L;
            if (r.bottom < 0) r.bottom = 0;
            if (r.top > W) r.top = W;
            rects[j + i * s.columns] = r;
        }

    // 11. The enable matrix keeps the choice of the segments both grids have.
    if (!m.segmentEnable || !sameGrid) {
        // Zeroed, so segments that the old grid did not have start with their flag at 0.
        auto* enable = static_cast<int16_t*>(std::calloc(count, sizeof(int16_t)));
        if (!enable) {
            outrep_keepText("plotter:calc_segments> not enough memory for seg-rect-array !");
            return PLOT_SEG_REFUSED;
        }
        if (m.segmentEnable) {
            const int32_t cols = std::min(m.gridColumns, s.columns);
            const int32_t rows = std::min(m.gridRows, s.rows);
            for (int32_t i = 0; i < rows; ++i)
                for (int32_t j = 0; j < cols; ++j)
                    enable[j + i * s.columns] = m.segmentEnable[j + i * m.gridColumns];
            std::free(m.segmentEnable);
        }
        m.segmentEnable = enable;
    }
    // Updated only now, because the copy above still needs the old column count to read the old
    // matrix.
    m.gridColumns = s.columns;
    m.gridRows = s.rows;
    return PLOT_SEG_DONE;
}

Box plot_segmentRect(int32_t column, int32_t row) {
    const PlotModule& m = plot_module();
    // Checks the stored grid, whose column count also sets the row stride of the array, and not
    // the latest counts in the plot state.
    if (!m.plotState.segmentRects || column < 0 || row < 0 || column >= m.gridColumns ||
        row >= m.gridRows)
        return BOX_EMPTY;
    return static_cast<const Box*>(m.plotState.segmentRects)[column + row * m.gridColumns];
}

void plot_recordCut(int32_t k) {
    PlotModule& m = plot_module();
    PlotState& s = m.plotState;
    double e =
        m.segOffsetAlong + m.copyOffsetAlong - m.segRect.left + s.marginAlongEnd + s.jobLength;
    // Puts the cut in the middle of the space after the copy: with 3 copies and a gap of 10, k of
    // 0 or 1 adds 5, while k of 2 adds half of yStripeDist.
    e += (k + 1 == m.copiesAlong ? dev_module().plotterSettings.yStripeDist : m.copyGapAlong) / 2;
    // The window's start counts as inside and its end does not. A cut outside, a missing list or a
    // full one drops the entry silently.
    if (!s.cutList || !(e >= m.deviceWindow[1] && e < m.deviceWindow[3]) ||
        s.cutCount >= PLOT_CUT_MAX)
        return;
    s.cutList[s.cutCount++] = int32_t(e);
}
