// The vectoriser's curve fit, free of the host: a chain of boundary pixels becomes one loop of
// line and spline points by subdividing it until every piece stays within the tolerance of its
// chord. Integer arithmetic on 1/256 pixel throughout, deviations in 1/65536 pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "codecs/contour_codec.h"
#include "plugins/traciel/trace_core.h"

// Point types of the fit and the contour codes they become.
enum : int32_t {
    FIT_TYPE_CORNER = 3,
    FIT_TYPE_SMOOTH = 4,
    FIT_TYPE_START = 64,
    FIT_TYPE_LAST = 128,
};
constexpr uint32_t FIT_FIRST_PIECE = 0x40;
constexpr uint32_t FIT_LAST_PIECE = 0x80;

constexpr int32_t FIT_CHOICES = 5;
constexpr int32_t FIT_NONE = -1;  // no split

// The octagonal length of (dx, dy), both in 1/256 pixel.
int64_t fit_length(int64_t dx, int64_t dy);
// The tolerance of a curve-fit choice 0 (loosest) to 4, in 1/65536 pixel.
int32_t fit_tolerance(int32_t curveFit);
int32_t fit_contourCode(int32_t type);

struct FitPoint {
    int32_t x;  // 1/256 pixel
    int32_t y;
};

struct FitSegment {
    int32_t start = 0;  // point indices
    int32_t end = 0;
    int64_t nx = 0;  // unit normal × 256
    int64_t ny = 0;
    int64_t length = 0;
};

class ChainFitter {
  public:
    ChainFitter(int32_t tolerance, double outputScale)
        : tolerance_(tolerance), scale_(outputScale) {}

    // The loop of one chain: a start, the inner junctions and the chain's last point.
    void fitChain(const std::vector<ChainPoint>& chain, std::vector<ContourPoint>* loop);

    // The pieces below, open for checking them one by one; setChain loads the points.
    void setChain(const std::vector<ChainPoint>& chain);
    int32_t findSplit(int32_t p, int32_t q, int64_t tolerance) const;
    FitSegment makeSegment(int32_t p, int32_t end) const;
    void emitSegment(const FitSegment& segment, uint32_t flags, std::vector<ContourPoint>* loop);

  private:
    // The run p..q (q excluded) split until each piece fits; pieces in chain order.
    void fitRange(int32_t p, int32_t q, std::vector<ContourPoint>* loop);
    void addPoint(int32_t index, int32_t type, std::vector<ContourPoint>* loop) const;

    int32_t tolerance_;
    double scale_;
    // The chain's points; the run's end marker is index size(), whose chord ends at the last
    // point.
    std::vector<FitPoint> points_;
    FitSegment previous_;
    std::vector<int32_t> stack_;
};
