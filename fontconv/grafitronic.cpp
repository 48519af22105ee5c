/*
 * Turns a logo of polyline, arc and curve segments into a compact contour file, in two passes.
 * stageLoops reads the bytes in order and hands the points to a Stage, which writes them to a temp
 * stream with one point held back. conv_grafitronicBuild then reads that stream from its start and
 * passes the points to a ConvCompactWriter, which merges repeats. The stage has to be finished
 * before the second pass reads it, and the header is written twice because the point count and the
 * extents are known last.
 */
#include "fontconv/grafitronic.h"

#include <cmath>
#include <new>
#include <vector>

#include "codecs/contour_codec.h"
#include "core/contour_file.h"
#include "core/file_io.h"
#include "fontconv/conv_queue.h"
#include "fontconv/outline_cleanup.h"
#include "platform/bytes.h"
#include "platform/unique_fd.h"

namespace {

constexpr size_t kLogoMax = 64u << 20;
constexpr double kFourDegrees = 0.069813170076;
constexpr double kTwoDegrees = 0.034906585038;
constexpr double kStepMost = 0.261799387785;  // 15 degrees
constexpr double kSmooth = 0.17453292519;     // arcs meeting closer than 10 degrees
constexpr double kFullTurn = 6.28318530718;
constexpr double kTurnSlack = 0.001;

// The fields stand in the order of the record. With the 8 bytes skipped before the sweep they make
// up its 40 bytes. The sweep is in radians.
struct GtArc {
    float startX, startY, endX, endY, centreX, centreY, radius, sweep;
};

// The staging of one logo's points: the last one is held back, so that a smooth junction can
// still change its code.
class Stage {
  public:
    explicit Stage(int fd) : out_(fd, 0) {}
    void startLoop() {
        loopStart_ = true;
        // Clearing the kinds keeps the first arc of a loop from joining smoothly to the last arc
        // of the loop before.
        currentKind_ = previousKind_ = 0;
    }
    void segment(int16_t kind) {
        // Has to run before the segment's points are added: arc() looks at the previous kind to
        // see whether it follows another arc.
        previousKind_ = currentKind_;
        currentKind_ = kind;
    }
    void add(int16_t code, float x, float y) {
        // The first point after startLoop becomes the loop's start, whatever code its segment gave
        // it.
        if (loopStart_) code = PT_START;
        loopStart_ = false;
        if (has_) put();
        last_ = CompactPoint{code, x, y};
        has_ = true;
    }
    void arc(const GtArc& a);
    bool finish() {
        if (has_) put();
        has_ = false;
        return out_.flush();
    }
    int64_t count() const { return count_; }

  private:
    void put() {
        if (uint8_t* dst = out_.reserve(CFILE_COMPACT_POINT_SIZE)) {
            cfile_encodeCompactPoint(last_, dst);
            // Counted when the record has its place in the buffer, so that count() tells the
            // second pass how many records to read back.
            ++count_;
        }
    }
    FioWriter out_;
    CompactPoint last_{};
    bool has_ = false;
    int64_t count_ = 0;
    bool loopStart_ = false;
    int16_t currentKind_ = 0, previousKind_ = 0;
    double lastArcEnd_ = 0;
};

void Stage::arc(const GtArc& a) {
    // The sign of the radius gives the direction: polar angles grow along the arc for a negative
    // radius and fall otherwise.
    const double d = a.radius < 0 ? 1 : -1;
    const double r = std::fabs(double(a.radius)), s = a.sweep;
    const double a0 = std::atan2(double(a.startY) - a.centreY, double(a.startX) - a.centreX);
    int16_t startCode = PT_LINE;
    // Two arcs join smoothly when the radius directions at the junction nearly agree, say an end
    // at 85 degrees and a start at 90. The held point is then the end of the arc before, so its
    // code can still change.
    if (previousKind_ == GT_ARC && has_ && std::fabs(a0 - lastArcEnd_) < kSmooth) {
        last_.code = PT_SPLINE;
        startCode = PT_SPLINE;
    }
    add(startCode, a.startX, a.startY);
    // A sweep beyond a full turn, or none at all, leaves the start and the end.
    if (std::isfinite(s) && std::fabs(s) <= kFullTurn + kTurnSlack) {
        // Inner points start 2 degrees after the start. A sweep of 90 degrees gives floor(86 / 15)
        // + 1 = 6 points, 14.33 degrees apart, from 2 to 73.67 degrees.
        int n = int(std::floor((s - kFourDegrees) / kStepMost)) + 1;
        double angle = a0 + d * kTwoDegrees, step = (s - kFourDegrees) / n * d;
        // Sweeps below 19 degrees, negative ones included, get a single point at half the sweep.
        if (n < 2) {
            n = 1;
            angle = a0 + d * s * 0.5;
            step = 0;
        }
        const int16_t code =
            std::fabs(s - kFullTurn) < kTurnSlack ? int16_t(PT_SPLINE_CLOSED) : int16_t(PT_SPLINE);
        for (int i = 0; i < n; ++i, angle += step)
            add(code, float(a.centreX + r * std::cos(angle)),
                float(a.centreY + r * std::sin(angle)));
    }
    add(PT_LINE, a.endX, a.endY);
    lastArcEnd_ = std::atan2(double(a.endY) - a.centreY, double(a.endX) - a.centreX);
}

// A count as stored: a negative one is none.
int32_t countOf(bytes::Reader& in) {
    const int16_t n = in.i16le();
    return n < 0 ? 0 : n;
}

// The first pass: every loop's segments staged as points. False when the file ends before its
// counts do.
bool stageLoops(const uint8_t* data, size_t size, Stage* stage, ConvJob* job) {
    bytes::Reader in(data, size);
    in.seek(GT_LOOP_COUNT_AT);
    const int32_t loops = countOf(in);
    in.seek(GT_DATA);
    int lastPercent = -1;
    for (int32_t l = 0; l < loops && in.ok(); ++l) {
        // Loops share the first 50 percent: four of them report 6, 18, 31 and 43.
        const int percent = int((l + 0.5) * 50 / loops);
        if (percent != lastPercent) conv_reportProgress(job, lastPercent = percent);
        const int32_t segments = countOf(in);
        stage->startLoop();
        for (int32_t j = 0; j < segments && in.ok(); ++j) {
            const int16_t kind = in.i16le();
            stage->segment(kind);
            if (kind == GT_ARC) {
                GtArc a{};
                a.startX = in.f32le();
                a.startY = in.f32le();
                a.endX = in.f32le();
                a.endY = in.f32le();
                a.centreX = in.f32le();
                a.centreY = in.f32le();
                a.radius = in.f32le();
                in.skip(8);
                a.sweep = in.f32le();
                if (in.ok()) stage->arc(a);
                continue;
            }
            const int32_t items = countOf(in);
            // Checked before the items are read, so that a count too large fails at once instead
            // of staging points from bytes that are not there.
            if (size_t(items) * GT_ITEM > in.remaining()) return false;
            bool restSkipped = false;
            for (int32_t k = 0; k < items; ++k) {
                // Items are read for unknown kinds too: they stage nothing, but the reader must
                // end up at the next segment.
                const float x = in.f32le(), y = in.f32le();
                if (kind == GT_POLYLINE) {
                    stage->add(PT_LINE, x, y);
                } else if (kind == GT_CURVE && !restSkipped) {
                    // The curve's first items repeat where the segment before ended, its last two
                    // where the next begins.
                    if (k < (j == 0 ? 1 : 2)) continue;
                    if (k == items - 2) {
                        // Drops the last item as well. Of 7 items the first segment stages items 1
                        // to 4, a later one items 2 to 4.
                        restSkipped = true;
                        continue;
                    }
                    const bool corner = k == 1 || (j == segments - 1 && k == items - 3);
                    stage->add(corner ? PT_LINE : PT_SPLINE, x, y);
                }
            }
        }
    }
    return in.ok();
}

}  // namespace

int conv_grafitronicBuild(const uint8_t* data, size_t size, int streamFd, int destFd,
                          ConvJob* job) {
    if (!data || size < GT_DATA) return CONV_ERR_FAILED;
    Stage stage(streamFd);
    if (!stageLoops(data, size, &stage, job)) return CONV_ERR_FAILED;
    if (!stage.finish()) return CONV_ERR_TEMP;

    ContourFileHeader h{};
    contour_initHeader(&h);
    uint8_t raw[CFILE_HEADER_SIZE];
    cfile_encodeHeader(h, raw);
    // A first header takes the place in front of the points; the final one overwrites it once the
    // loop table is written.
    if (!fio_writeAt(destFd, 0, raw, sizeof raw)) return CONV_ERR_DESTINATION;
    const int64_t staged = stage.count();
    FioReader in(streamFd, 0, staged * int64_t(CFILE_COMPACT_POINT_SIZE));
    ConvCompactWriter out(destFd);
    int lastPercent = -1;
    for (int64_t i = 0; i < staged; ++i) {
        const uint8_t* p = in.next(CFILE_COMPACT_POINT_SIZE);
        if (!p) return CONV_ERR_TEMP;
        out.add(cfile_decodeCompactPoint(p));
        // With nothing staged the loop does not run, so there is no division by zero.
        const int percent = int(50 + i * 50 / staged);
        if (percent != lastPercent) conv_reportProgress(job, lastPercent = percent);
    }
    if (!out.finish()) return CONV_ERR_DESTINATION;
    // The header's point count has 32 bits.
    if (out.count() > INT32_MAX) return CONV_ERR_FAILED;
    h.pointCount = int32_t(out.count());
    // Loops that staged nothing have no record: the loop count is the records'.
    const int rc = contour_writeLoopTable(destFd, &h, CFILE_TABLE_START_OFFSETS);
    if (rc == CFILE_E_LIMIT) return CONV_ERR_FAILED;
    if (rc != 0) return CONV_ERR_DESTINATION;
    h.refWidth = h.maxX - h.minX;
    h.refHeight = h.maxY - h.minY;
    cfile_encodeHeader(h, raw);
    if (!fio_writeAt(destFd, 0, raw, sizeof raw)) return CONV_ERR_DESTINATION;
    conv_reportProgress(job, 100);
    return CONV_OK;
}

int16_t conv_grafitronicLogoDetect(const char* path) {
    uint8_t head[GT_HEADER_BYTES];
    if (conv_readAt(path, 0, head, sizeof head) != sizeof head) return 0;
    // The first two bytes must be 1 and the other fourteen 0 or 1; a file shorter than these 16
    // bytes is refused.
    if (head[0] != 1 || head[1] != 1) return 0;
    for (size_t k = 2; k < GT_HEADER_BYTES; ++k)
        if (head[k] > 1) return 0;
    return 1;
}

int conv_grafitronicLogoConvert(ConvJob* job) {
    try {
        // The temp file is closed on every way out of this function, while the destination
        // descriptor stays open for the caller.
        UniqueFd stream(conv_openTempFile(job, nullptr));
        if (!stream.valid()) return CONV_ERR_TEMP;
        std::vector<uint8_t> data;
        if (int rc = conv_readSource(job->sourcePath, kLogoMax, &data)) return rc;
        return conv_grafitronicBuild(data.data(), data.size(), stream.get(), job->destinationFd,
                                     job);
    } catch (const std::bad_alloc&) {
        return CONV_ERR_MEMORY;
    }
}
