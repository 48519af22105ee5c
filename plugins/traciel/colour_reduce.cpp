/*
 * Turns a colour image into indices into a small palette and then tidies such a palette.
 * tr_reduceColours counts the pixels of each colour and either takes the colours as they are or
 * cuts their list into boxes whose averages become the palette; each colour then goes to its
 * nearest entry. The boxes are ranges of one shared list, and a cut re-sorts only its own range,
 * so the other boxes stay valid. tr_cleanPalette merges equal entries, renumbers the pixels to
 * match and makes sure that white is present.
 */
#include "plugins/traciel/colour_reduce.h"

#include <algorithm>
#include <unordered_map>

namespace {

struct ColourCount {
    uint32_t rgb;
    uint64_t pixels;
};

int channel(uint32_t rgb, int c) {
    return int((rgb >> (16 - 8 * c)) & 0xFF);
}

// A box of the median cut: a range of the colour list.
struct CutBox {
    size_t from;
    size_t to;
    int longest;  // channel of the largest extent
    int extent;
};

// Covers from up to but not including to, and expects at least one colour there. On equal extents
// the earlier channel wins, red before green before blue.
CutBox measure(const std::vector<ColourCount>& colours, size_t from, size_t to) {
    int lo[3] = {255, 255, 255};
    int hi[3] = {0, 0, 0};
    for (size_t i = from; i < to; ++i) {
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], channel(colours[i].rgb, c));
            hi[c] = std::max(hi[c], channel(colours[i].rgb, c));
        }
    }
    CutBox box{from, to, 0, hi[0] - lo[0]};
    for (int c = 1; c < 3; ++c) {
        if (hi[c] - lo[c] > box.extent) {
            box.longest = c;
            box.extent = hi[c] - lo[c];
        }
    }
    return box;
}

uint32_t average(const std::vector<ColourCount>& colours, const CutBox& box) {
    uint64_t sum[3] = {0, 0, 0};
    uint64_t n = 0;
    for (size_t i = box.from; i < box.to; ++i) {
        for (int c = 0; c < 3; ++c) {
            sum[c] += uint64_t(channel(colours[i].rgb, c)) * colours[i].pixels;
        }
        n += colours[i].pixels;
    }
    uint32_t rgb = 0;
    for (int c = 0; c < 3; ++c) {
        // Adding n / 2 rounds to the nearest value: one pixel of 10 and two of 20 give (50 + 1) /
        // 3 = 17. n cannot be zero, as each box holds a colour that was counted at least once.
        rgb = rgb << 8 | uint32_t((sum[c] + n / 2) / n);
    }
    return rgb;
}

int32_t nearest(const std::vector<uint32_t>& palette, uint32_t rgb) {
    int32_t best = 0;
    // Above any possible distance, which is at most 3 * 255 * 255 = 195075. Equal distances keep
    // the lower index.
    int bestDistance = 1 << 30;
    for (size_t i = 0; i < palette.size(); ++i) {
        int d = 0;
        for (int c = 0; c < 3; ++c) {
            int e = channel(palette[i], c) - channel(rgb, c);
            d += e * e;
        }
        if (d < bestDistance) {
            bestDistance = d;
            best = int32_t(i);
        }
    }
    return best;
}

}  // namespace

int tr_reduceColours(const RgbImage& image, int32_t count, IndexImage* out,
                     std::vector<uint32_t>* palette) {
    if (image.width <= 0 || image.height <= 0) {
        return TR_ERR_NO_IMAGE;
    }
    // The upper limit also keeps each index within the uint8_t used for it below.
    count = std::clamp(count, 1, TR_MAX_COLOURS);
    std::unordered_map<uint32_t, uint64_t> histogram;
    for (uint32_t rgb : image.pixels) {
        ++histogram[rgb & 0xFFFFFF];
    }
    std::vector<ColourCount> colours;
    colours.reserve(histogram.size());
    for (const auto& [rgb, n] : histogram) {
        colours.push_back(ColourCount{rgb, n});
    }
    // The map's iteration order is unspecified; sorting makes the palette depend on the image
    // alone.
    std::sort(colours.begin(), colours.end(),
              [](const ColourCount& a, const ColourCount& b) { return a.rgb < b.rgb; });
    palette->clear();
    if (colours.size() <= size_t(count)) {
        for (const ColourCount& c : colours) {
            palette->push_back(c.rgb);
        }
    } else {
        // Split the box of the largest extent at the pixel median of that channel.
        std::vector<CutBox> boxes = {measure(colours, 0, colours.size())};
        while (boxes.size() < size_t(count)) {
            auto widest = std::max_element(
                boxes.begin(), boxes.end(),
                [](const CutBox& a, const CutBox& b) { return a.extent < b.extent; });
            if (widest->extent == 0) {
                break;
            }
            // A copy, because the widest element is overwritten before box.to is used for the
            // second half.
            CutBox box = *widest;
            int c = box.longest;
            std::sort(colours.begin() + std::ptrdiff_t(box.from),
                      colours.begin() + std::ptrdiff_t(box.to),
                      [c](const ColourCount& a, const ColourCount& b) {
                          return channel(a.rgb, c) < channel(b.rgb, c);
                      });
            uint64_t total = 0;
            for (size_t i = box.from; i < box.to; ++i) {
                total += colours[i].pixels;
            }
            uint64_t seen = 0;
            // The cut stays between from + 1 and to - 1, so neither half is empty. Pixel counts 1,
            // 1, 6 never reach half of 8 before the last colour, and the cut falls just ahead of
            // it.
            size_t cut = box.from + 1;
            for (size_t i = box.from; i < box.to - 1; ++i) {
                seen += colours[i].pixels;
                cut = i + 1;
                if (2 * seen >= total) {
                    break;
                }
            }
            *widest = measure(colours, box.from, cut);
            boxes.push_back(measure(colours, cut, box.to));
        }
        std::sort(boxes.begin(), boxes.end(),
                  [](const CutBox& a, const CutBox& b) { return a.from < b.from; });
        for (const CutBox& box : boxes) {
            palette->push_back(average(colours, box));
        }
    }
    // The search runs once per distinct colour instead of once per pixel. The nearest entry may be
    // the average of another box.
    std::unordered_map<uint32_t, uint8_t> index;
    for (const ColourCount& c : colours) {
        index[c.rgb] = uint8_t(nearest(*palette, c.rgb));
    }
    out->width = image.width;
    out->height = image.height;
    out->pixels.resize(image.pixels.size());
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        out->pixels[i] = index[image.pixels[i] & 0xFFFFFF];
    }
    return TR_OK;
}

CleanPalette tr_cleanPalette(std::vector<uint32_t>* palette, IndexImage* image) {
    // Removing a repeat and scanning again from the start keeps the first of equal entries in
    // their order, so one pass with a remapping does the same.
    std::vector<uint32_t> kept;
    // Sized for any uint8_t index; the palette must not exceed 256 entries.
    std::vector<uint8_t> remap(256, 0);
    for (size_t i = 0; i < palette->size(); ++i) {
        uint32_t rgb = (*palette)[i] & 0xFFFFFF;
        auto at = std::find(kept.begin(), kept.end(), rgb);
        // For a new colour this is the place it is about to take. Entries A, B, A, C map to 0, 1,
        // 0, 2.
        remap[i] = uint8_t(at - kept.begin());
        if (at == kept.end()) {
            kept.push_back(rgb);
        }
    }
    for (uint8_t& p : image->pixels) {
        p = remap[p];
    }
    // background starts at the position an appended white would get, and count leaves that added
    // entry out.
    CleanPalette result{int32_t(kept.size()), int32_t(kept.size())};
    auto white = std::find(kept.begin(), kept.end(), TR_WHITE);
    if (white != kept.end()) {
        result.background = int32_t(white - kept.begin());
    } else {
        kept.push_back(TR_WHITE);
    }
    *palette = kept;
    return result;
}
