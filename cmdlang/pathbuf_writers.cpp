/*
 * Collects the points of a path in the path buffer and sends them as one block when the path is
 * finished, because the block's header carries the point count. pbuf_begin has to open the buffer
 * first; pbuf_moveTo flushes the old path and starts the next, pbuf_drawTo and pbuf_curveNative
 * append, and pbuf_end sends the end record before it closes the buffer. The buffer's curveMark
 * notes that a curve ran outside the segment and changes the knot codes at the next flush. Without
 * an open buffer, moves, draws, curves and flushes do nothing.
 */
#include "cmdlang/pathbuf_writers.h"

#include <algorithm>
#include <cstring>

#include "cmdlang/device_text.h"
#include "cmdlang/generic_writers.h"
#include "core/spline.h"
#include "document/document.h"
#include "output/device.h"
#include "output/output_geometry.h"
#include "output/output_writers.h"
#include "output/path_buffer.h"
#include "output/plot_state.h"
#include "platform/bytes.h"

namespace {

constexpr int32_t HEADER_ZEROS = 20;
// Where a curve interval's last step begins, as a share of its length.
constexpr double LAST_STEP_SHARE = 0.96;

void sendPathHeader(int32_t count) {
    uint8_t h[PBUF_PATH_HEADER_SIZE];
    // Bytes 11 to 34 keep this fill. The count takes bytes 3 and 4, low byte first, so 300 points
    // go as 2C 01.
    std::memset(h, 0x20, sizeof h);
    h[0] = 0x00;
    h[1] = 0x20;
    h[2] = 0x00;
    bytes::putU16le(h + 3, uint16_t(count));
    h[5] = h[6] = 0;
    bytes::putF32le(h + 7, -2.0f);
    cmdl_sendBytes(h, sizeof h);
}

void sendPoint(uint8_t code, float x, float y) {
    uint8_t r[PBUF_POINT_SIZE];
    r[0] = code;
    bytes::putF32le(r + 1, x);
    bytes::putF32le(r + 5, y);
    bytes::putF32le(r + 9, 2.0f);
    cmdl_sendBytes(r, sizeof r);
}

void add(int32_t code, double across, double along) {
    const double p[2] = {across, along};
    cmdl_pathBufferAdd(nullptr, code, p);
}

}  // namespace

int16_t pbuf_begin(Document* doc) {
    if (cmdl_pathBufferOpen(doc, 0) != PATHBUF_OK) return 0;
    cmdl_pathBuffer()->curveMark = 0;
    const char* name = doc ? doc->file.name : "";
    const int32_t n = int32_t(strnlen(name, PBUF_NAME_MAX));
    uint8_t header[4 + PBUF_NAME_MAX + HEADER_ZEROS] = {};
    header[0] = 0xFF;
    header[1] = 0x00;
    // The length counts the name and the 20 zero bytes but not the four bytes before them: a name
    // of 5 characters gives 25 in a block of 29 bytes.
    bytes::putU16le(header + 2, uint16_t(n + HEADER_ZEROS));
    std::memcpy(header + 4, name, size_t(n));
    cmdl_sendBytes(header, 4 + n + HEADER_ZEROS);
    dev_sendJobInitFile();
    return 1;
}

void pbuf_flush() {
    PathBuffer* b = cmdl_pathBuffer();
    if (!b) return;
    // A lone move with nothing drawn after it is dropped here; the buffer is emptied all the same.
    if (b->pointCount >= 2) {
        sendPathHeader(b->pointCount);
        for (int32_t i = 0; i < b->pointCount; ++i) {
            PathRecord r{};
            if (cmdl_pathBufferRead(i, &r) != PATHBUF_OK) break;
            uint8_t code = uint8_t(r.code & 0xFF);
            // Settled at sending time, because a closed run may leave the segment only after its
            // earlier knots are already in the buffer.
            if (code == PBUF_CODE_CLOSED_KNOT && b->curveMark) code = PBUF_CODE_KNOT;
            sendPoint(code, float(r.x), float(r.y));
        }
    }
    cmdl_pathBufferReset();
    b->curveMark = 0;
}

void pbuf_moveTo(Document* doc, const double p[2]) {
    PathBuffer* b = cmdl_pathBuffer();
    if (!b) return;
    if (b->pointCount > 0) pbuf_flush();
    cmdl_pathBufferAdd(doc, PBUF_CODE_MOVE, p);
}

void pbuf_drawTo(Document* doc, const double p[2]) {
    if (cmdl_pathBuffer()) cmdl_pathBufferAdd(doc, PBUF_CODE_LINE, p);
}

int16_t pbuf_abort(Document* doc) {
    {
        const PlotModule& m = plot_module();
        const double corner[2] = {m.deviceWindow[2], m.deviceWindow[1]};
        // With pbuf_moveTo in the slot this sends the pending path. The corner then stays in the
        // buffer as a single point, too short to go out as a path.
        if (output_writers().moveTo) output_writers().moveTo(doc, corner);
    }
    uint8_t end[PBUF_POINT_SIZE] = {};
    end[0] = PBUF_CODE_END;
    cmdl_sendBytes(end, sizeof end);
    return 1;
}

int16_t pbuf_end(Document* doc) {
    pbuf_abort(doc);
    cmdl_pathBufferClose();
    return 1;
}

void pbuf_objectEnd(Document*, DocObject*) {
    pbuf_flush();
}

void pbuf_curveNative(Document* doc, int32_t first, int32_t last, int16_t closed) {
    PlotModule& m = plot_module();
    SplineModule& sm = spline_module();
    PathBuffer* b = cmdl_pathBuffer();
    const DeviceRecord* d = dev_module().deviceRecord;
    if (!b || !d || !(d->resolution > 0) || first < 0 || last <= first ||
        last >= sm.splineWork.entries)
        return;
    if (!plot_pumpEvents(m)) return;
    const SplineWork& w = sm.splineWork;
    const double inv = 1 / d->resolution;
    // Clipping works on buffer positions shifted by sY and sX; a clipped point has the shift taken
    // off again before it is stored.
    const double sX = m.segRect.left - m.segOffsetAlong;
    const double sY = m.segRect.bottom - m.segOffsetAcross;
    // The last knot takes the replay's own code, but a move is turned into a line so that the end
    // of the run does not count as a path start.
    const int32_t endCode = m.plotState.replayLoopState == PBUF_CODE_MOVE
                                ? PBUF_CODE_LINE
                                : m.plotState.replayLoopState;
    for (int32_t i = first; i < last; ++i) {
        const double step = spline_stepLength(i, first);
        const double length = w.chord[i];
        // An interval of length 100 with step 30 gets 3 + 1 = 4 steps of 25. The clamp keeps a
        // tiny step from overflowing the integer.
        const int32_t n = std::max<int32_t>(2, int32_t(std::clamp(length / step, 0.0, 1e6)) + 1);
        const double dt = length / n;
        const double tEnd = LAST_STEP_SHARE * length;
        bool sendKnot = true;
        for (int32_t j = 1;; ++j) {
            // A step reaching 96% of the interval or more goes to its end instead. The last t is
            // thus the exact length, whatever rounding did to j * dt.
            const bool atEnd = !(j * dt < tEnd);
            const double t = atEnd ? length : j * dt;
            const double x = w.knotX[i] + t * (w.bx[i] + t * (w.cx[i] + t * w.dx[i]));
            const double y = w.knotY[i] + t * (w.by[i] + t * (w.cy[i] + t * w.dy[i]));
            const double clip[2] = {y * inv + sY, x * inv + sX};
            double a[2], e[2];
            const int32_t r = plot_clipLineToSegment(clip, a, e);
            // Once the curve is outside, the interval's end knot is held back, unless a later step
            // of the same interval comes in again.
            if (r == PLOT_CLIP_OUTSIDE || r == PLOT_CLIP_BOTH || r == PLOT_CLIP_END) {
                sendKnot = false;
                b->curveMark = 1;
            }
            if (r == PLOT_CLIP_START) sendKnot = true;
            // On leaving, the point where this step began goes as a knot, and the edge point
            // follows as a line.
            if (r == PLOT_CLIP_END)
                add(PBUF_CODE_KNOT, m.lastOutPoint[0] - sY, m.lastOutPoint[1] - sX);
            // On entering, the move to the edge has to come before the point below is added, so
            // that the new path begins at the edge.
            if ((r == PLOT_CLIP_BOTH || r == PLOT_CLIP_START) && output_writers().moveTo) {
                const double to[2] = {a[0] - sY, a[1] - sX};
                output_writers().moveTo(doc, to);
            }
            if (r == PLOT_CLIP_BOTH || r == PLOT_CLIP_END || r == PLOT_CLIP_START)
                add(r == PLOT_CLIP_END ? PBUF_CODE_LINE : PBUF_CODE_KNOT, e[0] - sY, e[1] - sX);
            // Kept unclipped, also outside the segment, as the starting point of the next step.
            m.lastOutPoint[0] = clip[0];
            m.lastOutPoint[1] = clip[1];
            if (atEnd) break;
        }
        if (sendKnot) {
            const int32_t k = i + 1;
            const int32_t code = k == last ? endCode
                                 : closed  ? PBUF_CODE_CLOSED_KNOT
                                           : PBUF_CODE_KNOT;
            add(code, w.knotY[k] * inv, w.knotX[k] * inv);
            // The exact knot replaces the stepped position, so rounding in the cubic does not
            // carry over into the next interval.
            m.lastOutPoint[0] = w.knotY[k] * inv + sY;
            m.lastOutPoint[1] = w.knotX[k] * inv + sX;
        }
        ++sm.splineSegmentCount;
    }
}
