// Winding numbers of closed point runs, for the offset passes: the segments are indexed by
// vertical and horizontal strips, so that a ray only meets the segments of its own strip.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/contour.h"

class OffsetWinding {
  public:
    // The segments k -> k + 1 of pts for k in [first, end) of each run; pts must outlive the
    // index.
    void build(const std::vector<ContourPoint>& pts,
               const std::vector<std::pair<size_t, size_t>>& runs);
    // The winding number around (x, y), counted along a ray upwards or to the right, with the
    // segment from point skip left out; counter-clockwise runs count positive. A segment the ray
    // meets right at its start (one lying on top of segment skip) counts as beyond it when it
    // comes earlier, so that edges on top of each other are ordered the same way whichever of
    // them the ray starts from.
    int at(double x, double y, size_t skip, bool upward) const;
    // The winding number just left of segment k -> k + 1, across its middle.
    int leftOf(size_t k) const;

  private:
    struct Axis {
        double min = 0, width = 1;
        std::vector<uint32_t> start;  // per strip, into segs; one more than strips
        std::vector<uint32_t> segs;   // segment start points by strip
        size_t stripOf(double v) const;
    };
    void fill(Axis& axis, bool alongX);

    const std::vector<ContourPoint>* pts_ = nullptr;
    std::vector<uint32_t> all_;  // every segment, for small sets
    Axis x_, y_;
    bool indexed_ = false;
};

// Around a crossing the region's boundary takes none, two or all four of the half branches (the
// pieces before and after it on both runs: halves). A crossing accepted just beyond a segment's
// end, or two crossings a hair apart, can leave a sliver judged on its own; one kept half is then
// taken out, a missing fourth put in, until every crossing agrees. Halves that are pieces of no
// length (sized false) take no part.
void ofs_settleCrossings(std::vector<uint8_t>& keep, const std::vector<uint8_t>& sized,
                         const std::vector<std::array<size_t, 4>>& halves);
