/*
 * Turns outline points into job positions, clips them to the current rectangle and hands the rest
 * to the writers in device-window coordinates. Points are pairs with across first and along
 * second, so index 1 is held against left and right, index 0 against bottom and top. Lines and
 * arcs continue from lastOutPoint and lastOutcode in the plot module, so a move must come before
 * the first line. Writers take their steps from the device position and add what they sent. Spool
 * bytes pass through one shared buffer that is flushed when it fills or the file changes.
 */
#include "output/output_geometry.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numbers>

#include "document/document.h"
#include "output/device.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/port.h"

namespace {

constexpr double TWO_PI = 2 * std::numbers::pi;
constexpr int32_t PUMP_EVERY = 10;

int32_t deviceFlags() {
    const DeviceRecord* r = dev_module().deviceRecord;
    return r ? r->flags : 0;
}

}  // namespace

// Nothing is output once the user stopped the job.
bool plot_pumpEvents(PlotModule& m) {
    if (m.pumpCountdown > 0) {
        --m.pumpCountdown;
        return true;
    }
    if (output_writers().isPrinting) return true;
    // After this call nine calls pass straight through, and the tenth runs the events again.
    m.pumpCountdown = PUMP_EVERY - 1;
    if (auto process = output_services().processEvents) process();
    return !m.abortRequested;
}

namespace {

// The job point placed in its copy: (across, along) in job coordinates.
void transform(const PlotModule& m, const ContourPoint& p, double out[2]) {
    plot_jobPosition(p.x, p.y, out);
    out[0] += m.copyOffsetAcross;
    out[1] += m.copyOffsetAlong;
}

// Shifts a job position to the segment's own origin: with left 500 and an along offset of 10,
// along 620 becomes 130. Clipping comes before this, because the clipping rectangle is compared
// with unshifted job positions.
void toDeviceWindow(const PlotModule& m, const double p[2], double out[2]) {
    out[0] = p[0] - m.segRect.bottom + m.segOffsetAcross;
    out[1] = p[1] - m.segRect.left + m.segOffsetAlong;
}

void sendMove(Document* doc, const PlotModule& m, const double p[2]) {
    double d[2];
    toDeviceWindow(m, p, d);
    if (output_writers().moveTo) output_writers().moveTo(doc, d);
}

void sendDraw(Document* doc, const PlotModule& m, const double p[2]) {
    double d[2];
    toDeviceWindow(m, p, d);
    if (output_writers().drawTo) output_writers().drawTo(doc, d);
}

// Moves a clipped end (across v, along u) onto the rectangle by its outcode, once. False when the
// line cannot reach that edge.
bool clipEnd(int32_t code, const Box& r, bool vertical, double k, double c, double& u, double& v) {
    const bool left = code & PLOT_OUT_LEFT, right = code & PLOT_OUT_RIGHT;
    const bool top = code & PLOT_OUT_TOP, bottom = code & PLOT_OUT_BOTTOM;
    if (left || right) {
        if (vertical) return false;
        const double edge = left ? r.left : r.right;
        const double at = c + k * edge;
        // An end beyond a corner may still be outside where the line meets the side edge; then the
        // top or bottom edge decides. In a window of 0 to 100, the line from along -20, across 130
        // to along 50, across 60 meets the left edge at across 110, so its end goes to along 10 on
        // the top edge.
        const bool beyond = top ? at > r.top : bottom ? at < r.bottom : false;
        if (!beyond) {
            u = edge;
            v = at;
            return true;
        }
    }
    const double edge = top ? r.top : r.bottom;
    v = edge;
    if (vertical) return true;
    // A line of constant across never reaches the top or bottom edge, and the division below needs
    // a slope other than zero.
    if (k == 0) return false;
    u = (edge - c) / k;
    return true;
}

// The slack absorbs rounding, so an end computed exactly at one of the line's points is not
// rejected.
bool within(double x, double a, double b) {
    constexpr double slack = 1e-9;
    return x >= std::min(a, b) - slack && x <= std::max(a, b) + slack;
}

void circlePoint(const Arc& arc, double angle, double& across, double& along) {
    along = arc.centreX + arc.radius * std::cos(angle);
    across = arc.centreY + arc.radius * std::sin(angle);
}

// fmod keeps the sign, so negative angles get a full turn added: -90 degrees becomes 270. The
// crossing list can be sorted only when its angles share this range.
double normalAngle(double a) {
    a = std::fmod(a, TWO_PI);
    return a < 0 ? a + TWO_PI : a;
}

}  // namespace

void plot_jobPosition(double x, double y, double out[2]) {
    const PlotModule& m = plot_module();
    if (!m.started) {
        out[0] = y;
        out[1] = x;
        return;
    }
    const PlotState& s = m.plotState;
    // Exchanging the axes alone would give a mirror image, so a rotated job flips x exactly when
    // no mirroring is asked for.
    const bool mirror = m.optRotate ? !m.optMirror : m.optMirror;
    const bool documentCoords = s.flags & PLOT_F_DOCUMENT_COORDS;
    // The flip comes before the scaling and so needs the length in the units of x: with document
    // coordinates, natural length 200 and scale 2, x = 50 becomes 150 and then 75.
    if (mirror) x = (documentCoords ? s.naturalLength : s.jobLength) - x;
    if (documentCoords) {
        x /= s.scale;
        y /= s.scale;
    }
    out[0] = m.optRotate ? x : y;
    out[1] = m.optRotate ? y : x;
}

namespace {

int32_t outcodeWithin(const Box& r, double t, const double p[2]) {
    int32_t code = 0;
    if (p[1] > r.right + t)
        code |= PLOT_OUT_RIGHT;
    else if (p[1] < r.left - t)
        code |= PLOT_OUT_LEFT;
    if (p[0] < r.bottom - t)
        code |= PLOT_OUT_BOTTOM;
    else if (p[0] > r.top + t)
        code |= PLOT_OUT_TOP;
    return code;
}

}  // namespace

int32_t plot_pointOutcode(const double p[2]) {
    const PlotModule& m = plot_module();
    if (!m.clipRect) return 0;
    return outcodeWithin(*m.clipRect, m.clipTolerance, p);
}

int32_t plot_clipLineToSegment(const double to[2], double start[2], double end[2]) {
    PlotModule& m = plot_module();
    // Mind the letters: a is the outcode of the new point and b that of the last one, while vA, uA
    // are the last point and vB, uB the new one.
    const int32_t a = plot_pointOutcode(to), b = m.lastOutcode;
    // Stored before any return; lastOutPoint is left for the caller to update once the line is
    // done.
    m.lastOutcode = a;
    const double vA = m.lastOutPoint[0], uA = m.lastOutPoint[1];
    const double vB = to[0], uB = to[1];
    start[0] = vA;
    start[1] = uA;
    end[0] = vB;
    end[1] = uB;
    // Two outcodes sharing a bit put both points beyond the same edge, so nothing can be visible.
    // Without a shared bit the line may still miss the window at a corner, which is tested further
    // down.
    int32_t result = a == 0 && b == 0 ? PLOT_CLIP_INSIDE
                     : (a & b)        ? PLOT_CLIP_OUTSIDE
                     : a == 0         ? PLOT_CLIP_START
                     : b == 0         ? PLOT_CLIP_END
                                      : PLOT_CLIP_BOTH;
    if (result == PLOT_CLIP_INSIDE || result == PLOT_CLIP_OUTSIDE || !m.clipRect) return result;

    const Box& r = *m.clipRect;
    // The line is written as across = c + k * along; one of constant along has no such slope and
    // is marked vertical.
    const bool vertical = uB == uA;
    const double k = vertical ? 0 : (vB - vA) / (uB - uA);
    const double c = vA - k * uA;
    // A clipped end must stay on the line between its two points: an end beyond the same edge as
    // a start that only lies inside by the tolerance would otherwise land behind the start.
    if (b && (!clipEnd(b, r, vertical, k, c, start[1], start[0]) || !within(start[1], uA, uB) ||
              !within(start[0], vA, vB))) {
        // The line never reached the edge: its end lies inside by the tolerance only. The next
        // line starts out there and must move to where it enters.
        if (a == 0) {
            // Tested without the tolerance, a point at 100.05 beyond an edge at 100 counts as
            // outside. The nonzero code makes the next line begin with a clipped start and
            // therefore a move.
            const int32_t strict = outcodeWithin(r, 0, to);
            m.lastOutcode = strict ? strict : b;
        }
        return PLOT_CLIP_OUTSIDE;
    }
    if (a && (!clipEnd(a, r, vertical, k, c, end[1], end[0]) || !within(end[1], uA, uB) ||
              !within(end[0], vA, vB)))
        return PLOT_CLIP_OUTSIDE;
    // Both ends may land on the extension of an edge. In a window of 0 to 100, the line from along
    // -20, across 90 to along 10, across 120 meets the left edge at across 110, above the corner,
    // and is dropped.
    if (result == PLOT_CLIP_BOTH)
        for (const double* p : {start, end})
            if (p[1] < r.left || p[1] > r.right || p[0] < r.bottom || p[0] > r.top)
                return PLOT_CLIP_OUTSIDE;
    return result;
}

void plot_outMoveTo(Document* doc, const ContourPoint* p) {
    PlotModule& m = plot_module();
    if (!p || !plot_pumpEvents(m)) return;
    m.plotState.replayLoopState = p->code;
    double point[2];
    transform(m, *p, point);
    // Devices that do not want clipping get 0, so the move is sent wherever the point lies.
    m.lastOutcode = (deviceFlags() & DEV_F_NO_CLIP) ? 0 : plot_pointOutcode(point);
    // A move outside sends nothing: the next line that enters the window moves there first.
    if (m.lastOutcode == 0) sendMove(doc, m, point);
    std::memcpy(m.lastOutPoint, point, sizeof point);
}

void plot_outLineTo(Document* doc, const ContourPoint* p) {
    PlotModule& m = plot_module();
    if (!p || !plot_pumpEvents(m)) return;
    m.plotState.replayLoopState = p->code;
    double point[2];
    transform(m, *p, point);
    const int32_t flags = deviceFlags();
    if (flags & DEV_F_NO_CLIP) {
        sendDraw(doc, m, point);
        std::memcpy(m.lastOutPoint, point, sizeof point);
        return;
    }
    double start[2], end[2];
    const int32_t result = plot_clipLineToSegment(point, start, end);
    // The tool is not at a clipped start, so it has to be moved to the point of entry before
    // drawing.
    if (result == PLOT_CLIP_BOTH || result == PLOT_CLIP_START) sendMove(doc, m, start);
    if (result & 0x1) {
        const bool endClipped = result == PLOT_CLIP_BOTH || result == PLOT_CLIP_END;
        // The mark holds only during the drawTo call, where the writer can see that the end is a
        // window edge and not a point of the outline.
        m.plotState.drawEndsClipped = endClipped ? 1 : 0;
        sendDraw(doc, m, end);
        m.plotState.drawEndsClipped = 0;
        if (endClipped && (flags & DEV_F_LIFT_AT_EDGE) && output_writers().toolUpDown)
            output_writers().toolUpDown(1);
    }
    // The unclipped point is kept, not the end that was drawn; the next line would otherwise get a
    // wrong slope.
    std::memcpy(m.lastOutPoint, point, sizeof point);
}

// The three points go into the arc as they are, without the placement the move and line slots
// apply. When they give no arc, or the writers have no arcTo, the document's line slot draws to
// the end point instead.
void plot_outArc(Document* doc, const ContourPoint* start, const ContourPoint* mid,
                 const ContourPoint* end) {
    Arc arc;
    if (output_writers().arcTo && geo_arcFromThreePoints(*start, *mid, *end, &arc) == 0)
        output_writers().arcTo(doc, &arc);
    else if (doc && doc->drawSlots.lineTo)
        doc->drawSlots.lineTo(doc, end);
}

int plot_compareCrossings(const PlotCrossing& a, const PlotCrossing& b) {
    return a.angle < b.angle ? -1 : a.angle > b.angle ? 1 : 0;
}

// Cuts the circle at the window's edges, sorts the cuts with the arc's ends by angle and walks
// from start to end, testing the middle of each span. Without a clipping rectangle the ends are
// the only entries and the arc comes back as one piece. The last outcode is read for moveFirst
// before it is replaced at the end.
int32_t plot_clipArcToSegment(const Arc* arc, Arc pieces[PLOT_ARC_PIECES_MAX], int16_t* moveFirst) {
    PlotModule& m = plot_module();
    if (!arc) return 0;
    const double arcStart[2] = {arc->startY, arc->startX};
    const double arcEnd[2] = {arc->endY, arc->endX};
    if (moveFirst) *moveFirst = (plot_pointOutcode(arcStart) || m.lastOutcode) ? 1 : 0;

    // 1.-2. The arc's ends and the circle's crossings with the edges of the window.
    PlotCrossing list[10];
    int32_t n = 0;
    list[n++] = {arc->startY, arc->startX, normalAngle(arc->startAngle), PLOT_CROSS_START};
    list[n++] = {arc->endY, arc->endX, normalAngle(arc->endAngle), PLOT_CROSS_END};
    const double r = arc->radius, cu = arc->centreX, cv = arc->centreY;
    const double t = m.clipTolerance;
    if (m.clipRect && r > 0) {
        const Box& w = *m.clipRect;
        // A crossing counts within the tolerance on both sides of an edge: one dropped near a
        // corner would join an outside span to an inside one.
        auto alongEdge = [&](double across, double along, double angle) {
            if (w.left - t < along && along < w.right + t)
                list[n++] = {across, along, normalAngle(angle), PLOT_CROSS_EDGE};
        };
        auto acrossEdge = [&](double across, double along, double angle) {
            if (w.bottom - t < across && across < w.top + t)
                list[n++] = {across, along, normalAngle(angle), PLOT_CROSS_EDGE};
        };
        if (std::fabs(w.top - cv) < r) {
            // With the centre at across 0, the top at 50 and radius 100, s is 30 degrees and h
            // about 86.6: the crossings lie at 30 and 150 degrees. The other edges work alike,
            // with angles turned to their side; a circle that only touches an edge is not cut
            // there.
            const double s = std::asin((w.top - cv) / r), h = std::fabs(std::cos(s) * r);
            alongEdge(w.top, cu + h, s);
            alongEdge(w.top, cu - h, std::numbers::pi - s);
        }
        if (std::fabs(cv - w.bottom) < r) {
            const double s = std::asin((cv - w.bottom) / r), h = std::fabs(std::cos(s) * r);
            alongEdge(w.bottom, cu + h, TWO_PI - s);
            alongEdge(w.bottom, cu - h, std::numbers::pi + s);
        }
        if (std::fabs(cu - w.left) < r) {
            const double s = std::acos((cu - w.left) / r), h = std::fabs(std::sin(s) * r);
            acrossEdge(cv + h, w.left, std::numbers::pi - s);
            acrossEdge(cv - h, w.left, std::numbers::pi + s);
        }
        if (std::fabs(w.right - cu) < r) {
            const double s = std::acos((w.right - cu) / r), h = std::fabs(std::sin(s) * r);
            acrossEdge(cv + h, w.right, s);
            acrossEdge(cv - h, w.right, TWO_PI - s);
        }
    }

    // 3. Walk from the start to the end in the arc's direction; a span whose middle lies inside
    // is (part of) a piece, and neighbouring spans inside make one piece.
    std::stable_sort(list, list + n, [](const PlotCrossing& a, const PlotCrossing& b) {
        return plot_compareCrossings(a, b) < 0;
    });
    // Sorting has moved the two ends, so their places are looked up by kind.
    int32_t at = 0, stop = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (list[i].kind == PLOT_CROSS_START) at = i;
        if (list[i].kind == PLOT_CROSS_END) stop = i;
    }
    const bool clockwise = arc->clockwise;
    int32_t count = 0;
    bool lastInside = false, open = false;
    while (at != stop) {
        const int32_t next = clockwise ? (at + n - 1) % n : (at + 1) % n;
        const PlotCrossing &from = list[at], &to = list[next];
        double d = clockwise ? from.angle - to.angle : to.angle - from.angle;
        // A span across angle zero comes out negative: from 350 to 20 degrees gives -330,
        // corrected to 30, and the middle is at 5 degrees.
        if (d < 0) d += TWO_PI;
        double middle[2];
        circlePoint(*arc, clockwise ? from.angle - d / 2 : from.angle + d / 2, middle[0],
                    middle[1]);
        const bool inside = plot_pointOutcode(middle) == 0;
        if (inside && !lastInside) {
            // Once the array is full, later pieces are left out instead of written past its end.
            open = count < PLOT_ARC_PIECES_MAX;
            if (open) {
                Arc& p = pieces[count++];
                p = *arc;
                p.startY = from.across;
                p.startX = from.along;
                p.startAngle = from.angle;
            }
        }
        // Each further span inside moves the end of the open piece, which joins neighbours cut
        // only by a crossing.
        if (inside && open) {
            Arc& p = pieces[count - 1];
            p.endY = to.across;
            p.endX = to.along;
            p.endAngle = to.angle;
        }
        lastInside = inside;
        at = next;
    }

    // 5. Where the next line starts from.
    if (count > 0) {
        const Arc& last = pieces[count - 1];
        m.lastOutPoint[0] = last.endY;
        m.lastOutPoint[1] = last.endX;
        m.lastOutcode = plot_pointOutcode(m.lastOutPoint);
    } else {
        const int32_t code = plot_pointOutcode(arcEnd);
        // Nothing was drawn, so the code must not be 0 even if the arc's end tests inside: any bit
        // makes the next arc ask for a move.
        m.lastOutcode = code ? code : PLOT_OUT_LEFT;
    }
    return count;
}

namespace {

// value truncated toward zero to a whole number of units; a unit like 0.01 has no exact binary
// form, so a count within rounding of a whole one is that count (12.5 is 1250 steps of 0.01).
double plot_truncToUnits(double value, double unit) {
    const double steps = value / unit, whole = std::nearbyint(steps);
    return (std::fabs(steps - whole) < 1e-9 ? whole : std::trunc(steps)) * unit;
}

}  // namespace

// Leaves the device position alone; the writer adds the step after sending it. At resolution 40
// without offset, unit 1 and position 400, along 10.01 gives 0.4 and no step, and then 10.03 gives
// 1.2 and a step of 1, so small remainders are not lost.
int16_t plot_toDeviceDelta(const double p[2], double d[2]) {
    const DeviceRecord* dev = dev_module().deviceRecord;
    d[0] = d[1] = 0;
    if (!dev) return 0;
    const double deviceUnit = output_writers().deviceUnit;
    const double unit = deviceUnit > 0 ? deviceUnit : 1.0;
    const double* pos = output_writerState().devicePos;
    d[1] = (dev->plotOffsetX + p[1]) * dev->resolution - pos[1];
    d[0] = (dev->plotOffsetY + p[0]) * dev->resolution - pos[0];
    d[0] = plot_truncToUnits(d[0], unit);
    d[1] = plot_truncToUnits(d[1], unit);
    return d[0] != 0 || d[1] != 0 ? 1 : 0;
}

// Expects the truncated step that was sent; adding the exact distance would let the position drift
// from the device's.
void plot_advanceDevicePos(const double d[2]) {
    double* pos = output_writerState().devicePos;
    pos[0] += d[0];
    pos[1] += d[1];
}

namespace {

constexpr size_t kSpoolBufferSize = 64 * 1024;

bool writeAll(int fd, const char* bytes, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of no bytes sets no error of its own, so EIO gives the failure a reason.
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// A spool file that lost bytes must not pass for a finished job; the first failure names why.
void spoolFailed(PlotModule& m) {
    if (!m.spoolErrno) m.spoolErrno = errno ? errno : EIO;
    m.plotState.portError = 1;
}

}  // namespace

int plot_spoolFlush() {
    PlotModule& m = plot_module();
    if (m.spoolBuffer.empty()) return 1;
    const bool ok = m.spoolBufferFd >= 0 &&
                    writeAll(m.spoolBufferFd, m.spoolBuffer.data(), m.spoolBuffer.size());
    // Emptied on failure too: part of the bytes may already be in the file, and another attempt
    // would write them twice.
    m.spoolBuffer.clear();
    if (ok) return 1;
    spoolFailed(m);
    return 0;
}

int32_t plot_spoolWrite(PortSettings* port, const void* data, int32_t length) {
    if (!data) return 0;
    if (length == 0) length = int32_t(std::strlen(static_cast<const char*>(data)));
    if (length < 0) return 0;
    PlotModule& m = plot_module();
    if (!port || port->handle < 0) {
        errno = EBADF;
        spoolFailed(m);
        return 0;
    }
    const char* bytes = static_cast<const char*>(data);
    // Bytes gathered for another file go to it first.
    if (m.spoolBufferFd != port->handle && !plot_spoolFlush()) return 0;
    m.spoolBufferFd = port->handle;
    if (m.spoolBuffer.size() + size_t(length) > kSpoolBufferSize && !plot_spoolFlush()) return 0;
    // Large blocks bypass the buffer. Whatever was gathered has been flushed just above, since any
    // gathered byte plus such a block exceeds the limit, so the order of the bytes holds.
    if (size_t(length) >= kSpoolBufferSize) {
        if (writeAll(port->handle, bytes, size_t(length))) return length;
        spoolFailed(m);
        return 0;
    }
    m.spoolBuffer.insert(m.spoolBuffer.end(), bytes, bytes + length);
    return length;
}
