// The vectoriser's boundary tracing, free of the host: the colour-reduced image becomes chains of
// boundary pixels between touching colours, each handed to a consumer (the fit) in trace order.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Results of the vectoriser's stages: 0 or one of these.
enum : int {
    TR_OK = 0,
    TR_ERR_MEMORY = -4,
    TR_ERR_CANCELLED = -11,
    TR_ERR_NO_IMAGE = -10,
    TR_ERR_TOO_LARGE = -40,  // the working image needs coordinates beyond 16 bits
};

// One palette index per pixel, rows top to bottom.
struct IndexImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;

    uint8_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint8_t& at(int32_t x, int32_t y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

constexpr int32_t TR_HALVE_ABOVE = 100;  // both sides above this: halved before the doubling
constexpr int32_t TR_MAX_SIDE = 65535;

// The working copy: halved when both sides exceed 100 pixels, framed with the background and
// doubled, so that every region is closed and one-pixel details survive. TR_ERR_TOO_LARGE when
// a side of the working image would not fit 16 bits.
int tr_prepareImage(const IndexImage& reduced, uint8_t background, IndexImage* working);

// The key of a pair of colours: larger index × 256 + smaller index.
inline uint16_t tr_pairKey(uint8_t a, uint8_t b) {
    return a > b ? uint16_t(a << 8 | b) : uint16_t(b << 8 | a);
}

struct BoundaryElement {
    uint8_t flag;  // 1 = active, not yet taken into a chain
    uint16_t key;
    uint16_t x;
    uint16_t y;
};

struct ChainPoint {
    uint16_t x;
    uint16_t y;
};

// Called for every chain with the chain's key; a negative answer stops the tracing with it.
using ChainConsumer = std::function<int(const std::vector<ChainPoint>& chain, uint16_t key)>;
// Called per row with the rows done and the rows in all; true cancels.
using TraceStep = std::function<bool(int32_t done, int32_t total)>;

class BoundaryTracer {
  public:
    explicit BoundaryTracer(const IndexImage& working) : image_(working) {}

    // Builds the row lists of boundary elements, junctions and inner points settled.
    int markBoundaries(const TraceStep& step = {});
    // Follows every chain and hands it on; closed chains shorter than minPixels are dropped.
    int traceChains(int32_t minPixels, const ChainConsumer& consumer, const TraceStep& step = {});

    // The element helpers, also for building fixtures.
    void markPixel(int32_t x, int32_t y, uint8_t flag, uint16_t key);
    void addJunctionElement(const BoundaryElement& element);
    BoundaryElement* elementAt(int32_t x, int32_t y);
    // key 0xFFFF: the first active element of the pixel.
    BoundaryElement* elementOf(int32_t x, int32_t y, uint16_t key);
    // The elements of row y in row order: by x, within a pixel the key added last first.
    std::vector<uint32_t> rowElements(int32_t y) const;
    const BoundaryElement& element(uint32_t index) const { return elements_[index]; }

  private:
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    void ensureIndex();
    // The pixel's element of the key (0xFFFF: its first active one), kNone when it has none.
    uint32_t find(int32_t x, int32_t y, uint16_t key) const;
    void insertElement(const BoundaryElement& element);
    // One direction of the walk from start: appends to chain (created on the first step) and
    // gives the end reached when the last step was not appended.
    BoundaryElement* follow(BoundaryElement* start, std::vector<ChainPoint>* chain, bool* created);

    const IndexImage& image_;
    // The row lists as one list per pixel: an index per pixel of its first element, and per
    // element the next of the same pixel, so that lookups do not walk the row.
    std::vector<BoundaryElement> elements_;
    std::vector<uint32_t> next_;
    std::vector<uint32_t> head_;
};
