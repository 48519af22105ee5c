/*
 * Turns an index image into chains of boundary pixels. tr_prepareImage makes the framed, doubled
 * copy that the tracer walks on. markBoundaries then stores an element for each colour pair met at
 * a pixel, and traceChains consumes these elements by clearing their flags while follow walks
 * along them. The flags are the state shared by all steps, so marking has to come before tracing,
 * and a completed tracing empties the lists.
 */
#include "plugins/traciel/trace_core.h"

#include <algorithm>
#include <cstdlib>

int tr_prepareImage(const IndexImage& reduced, uint8_t background, IndexImage* working) {
    int32_t w = reduced.width;
    int32_t h = reduced.height;
    if (w <= 0 || h <= 0) {
        return TR_ERR_NO_IMAGE;
    }
    // A 101 by 101 image is halved to 50 by 50 and doubled to 100 by 100, while 200 by 50 is not
    // halved and becomes 400 by 100.
    bool halve = w > TR_HALVE_ABOVE && h > TR_HALVE_ABOVE;
    int32_t sw = halve ? w / 2 : w;
    int32_t sh = halve ? h / 2 : h;
    // Elements and chain points store 16-bit coordinates. An unhalved side of 32767 gives 65534
    // and passes, 32768 gives 65536 and fails. The 64-bit product cannot overflow.
    if (int64_t(sw) * 2 > TR_MAX_SIDE || int64_t(sh) * 2 > TR_MAX_SIDE) {
        return TR_ERR_TOO_LARGE;
    }
    // The halved (nearest neighbour) and framed copy.
    IndexImage small;
    small.width = sw;
    small.height = sh;
    small.pixels.resize(size_t(sw) * size_t(sh));
    int32_t step = halve ? 2 : 1;
    for (int32_t y = 0; y < sh; ++y) {
        for (int32_t x = 0; x < sw; ++x) {
            // Takes the upper left pixel of each 2 by 2 block. With an odd side the last column or
            // row is not read.
            small.at(x, y) = reduced.at(x * step, y * step);
        }
    }
    // The frame replaces the outermost pixels instead of adding new ones, so a colour that reaches
    // the edge loses one pixel there but gets a boundary against the background.
    for (int32_t y = 0; y < sh; ++y) {
        if (y == 0 || y == sh - 1) {
            std::fill_n(&small.at(0, y), sw, background);
        } else {
            small.at(0, y) = background;
            small.at(sw - 1, y) = background;
        }
    }
    working->width = sw * 2;
    working->height = sh * 2;
    working->pixels.resize(size_t(working->width) * size_t(working->height));
    for (int32_t y = 0; y < working->height; ++y) {
        for (int32_t x = 0; x < working->width; ++x) {
            // Each pixel becomes a 2 by 2 block. The odd and even test in follow relies on this.
            working->at(x, y) = small.at(x / 2, y / 2);
        }
    }
    return TR_OK;
}

void BoundaryTracer::ensureIndex() {
    size_t pixels = size_t(image_.width) * size_t(image_.height);
    // Existing lists are kept while the size matches, so marks can be added one by one. After
    // traceChains has cleared head_, the next mark starts afresh.
    if (head_.size() != pixels) {
        head_.assign(pixels, kNone);
    }
}

// Within one pixel the key added last comes first.
void BoundaryTracer::insertElement(const BoundaryElement& element) {
    // next_ runs parallel to elements_. The first element of a pixel gets next kNone and head 0; a
    // second one, number 1, gets next 0 and becomes the head.
    uint32_t& head = head_[size_t(element.y) * size_t(image_.width) + element.x];
    elements_.push_back(element);
    next_.push_back(head);
    head = uint32_t(elements_.size() - 1);
}

uint32_t BoundaryTracer::find(int32_t x, int32_t y, uint16_t key) const {
    if (x < 0 || y < 0 || x >= image_.width || y >= image_.height || head_.empty()) {
        return kNone;
    }
    for (uint32_t i = head_[size_t(y) * size_t(image_.width) + size_t(x)]; i != kNone;
         i = next_[i]) {
        const BoundaryElement& e = elements_[i];
        // 0xFFFF cannot clash with a real pair, since it would need index 255 on both sides and
        // only differing colours are marked. A search by a real key ignores the flag, so the
        // caller has to test it.
        if (key == 0xFFFF ? e.flag == 1 : e.key == key) {
            return i;
        }
    }
    return kNone;
}

std::vector<uint32_t> BoundaryTracer::rowElements(int32_t y) const {
    std::vector<uint32_t> row;
    if (y < 0 || y >= image_.height || head_.empty()) {
        return row;
    }
    for (int32_t x = 0; x < image_.width; ++x) {
        for (uint32_t i = head_[size_t(y) * size_t(image_.width) + size_t(x)]; i != kNone;
             i = next_[i]) {
            row.push_back(i);
        }
    }
    return row;
}

void BoundaryTracer::markPixel(int32_t x, int32_t y, uint8_t flag, uint16_t key) {
    ensureIndex();
    if (y < 0 || y >= image_.height || x < 0 || x >= image_.width) {
        return;
    }
    // A pixel holds at most one element per key. Marking it again can activate the element, but a
    // flag of 0 leaves an existing one unchanged.
    uint32_t found = find(x, y, key);
    if (found != kNone) {
        if (flag != 0) {
            elements_[found].flag = flag;
        }
        return;
    }
    insertElement(BoundaryElement{flag, key, uint16_t(x), uint16_t(y)});
}

// The coordinates must lie inside the image, because insertElement uses them as an index without a
// check. An existing element is made active again.
void BoundaryTracer::addJunctionElement(const BoundaryElement& element) {
    ensureIndex();
    uint32_t found = find(element.x, element.y, element.key);
    if (found != kNone) {
        elements_[found].flag = 1;
        return;
    }
    insertElement(element);
}

// Gives the newest element, active or not. The pointer holds only until the next insertion, which
// may move elements_.
BoundaryElement* BoundaryTracer::elementAt(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= image_.width || y >= image_.height || head_.empty()) {
        return nullptr;
    }
    uint32_t i = head_[size_t(y) * size_t(image_.width) + size_t(x)];
    return i != kNone ? &elements_[i] : nullptr;
}

BoundaryElement* BoundaryTracer::elementOf(int32_t x, int32_t y, uint16_t key) {
    uint32_t i = find(x, y, key);
    return i != kNone ? &elements_[i] : nullptr;
}

int BoundaryTracer::markBoundaries(const TraceStep& step) {
    if (image_.width <= 0 || image_.height <= 0) {
        return TR_ERR_NO_IMAGE;
    }
    ensureIndex();
    int32_t w = image_.width;
    int32_t h = image_.height;
    // The upper or left pixel of two different neighbours is a boundary pixel of their pair.
    for (int32_t y = 1; y < h; ++y) {
        for (int32_t x = 0; x < w - 1; ++x) {
            // The mark always goes on the upper or left pixel, whichever colour it has. With a = 0
            // and r = 1 the background pixel gets key 256; at the disc's right side the disc pixel
            // gets the same key.
            uint8_t a = image_.at(x, y - 1);
            uint8_t r = image_.at(x + 1, y - 1);
            uint8_t d = image_.at(x, y);
            if (a != r) {
                markPixel(x, y - 1, 1, tr_pairKey(a, r));
            }
            if (a != d) {
                markPixel(x, y - 1, 1, tr_pairKey(a, d));
            }
        }
        // Each of the two passes counts for half of the total of 2 * h.
        if (step && step(y, 2 * h)) {
            return TR_ERR_CANCELLED;
        }
    }
    // Junctions get an element for each pair that meets there; a pixel enclosed by one pair is
    // inside a thick run and leaves the tracing.
    std::vector<BoundaryElement> junctions;
    // Both lists are applied only after the sweep. Changing elements during it would alter the
    // neighbours seen by later pixels, and an insertion could invalidate the pointers in around.
    std::vector<BoundaryElement> inner;
    for (int32_t y = 0; y < h; ++y) {
        std::vector<uint32_t> row = rowElements(y);
        for (size_t i = 0; i < row.size(); ++i) {
            BoundaryElement e = elements_[row[i]];
            const BoundaryElement* around[4] = {elementAt(e.x + 1, y), elementAt(e.x, y + 1),
                                                elementAt(e.x - 1, y), elementAt(e.x, y - 1)};
            int n = 0;
            for (const BoundaryElement* a : around) {
                n += a != nullptr ? 1 : 0;
            }
            // The count of 4 is tested first, which makes it valid to read all four pointers.
            if (n == 4 && around[1]->key == around[0]->key && around[2]->key == around[0]->key &&
                around[3]->key == around[0]->key) {
                inner.push_back(BoundaryElement{0, around[0]->key, e.x, e.y});
                n = 0;
            }
            if (n > 2) {
                for (const BoundaryElement* a : around) {
                    if (a != nullptr) {
                        junctions.push_back(BoundaryElement{1, a->key, e.x, e.y});
                    }
                }
                if (around[0] != nullptr) {
                    // The next entry of the row is then not examined itself. It is a further
                    // element of this pixel or the first one of its right neighbour.
                    ++i;
                }
            }
        }
        if (step && step(h + y, 2 * h)) {
            return TR_ERR_CANCELLED;
        }
    }
    for (const BoundaryElement& j : junctions) {
        addJunctionElement(j);
    }
    for (const BoundaryElement& in : inner) {
        // Looks for the neighbours' key, so an element of this pixel with another key stays
        // active.
        if (BoundaryElement* e = elementOf(in.x, in.y, in.key)) {
            e->flag = 0;
        }
    }
    return TR_OK;
}

BoundaryElement* BoundaryTracer::follow(BoundaryElement* start, std::vector<ChainPoint>* chain,
                                        bool* created) {
    // Straight steps come before diagonal ones, so a corner is walked through its pixel if that is
    // still active. The test s >= 4 depends on this order.
    static constexpr int32_t kSteps[8][2] = {{1, 0}, {0, 1},  {-1, 0},  {0, -1},
                                             {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    *created = false;
    chain->clear();
    BoundaryElement* current = start;
    BoundaryElement* remembered = nullptr;
    bool appended = true;
    for (;;) {
        BoundaryElement* next = nullptr;
        int s = 0;
        for (; s < 8; ++s) {
            BoundaryElement* e =
                elementOf(current->x + kSteps[s][0], current->y + kSteps[s][1], start->key);
            if (e != nullptr && e->flag == 1) {
                next = e;
                break;
            }
        }
        if (next == nullptr) {
            break;
        }
        // Taking each element only once is what ends the walk, even on a closed boundary.
        next->flag = 0;
        if (!*created) {
            // The start is added with the first step, so a start without an active neighbour
            // leaves the chain empty.
            chain->push_back(ChainPoint{start->x, start->y});
            *created = true;
        }
        // Along an edge of the doubled image one point per edge of the original pixel.
        bool diagonal = s >= 4;
        // Going right from x = 4, pixel 5 is appended, 6 only remembered and 7 appended again.
        // Diagonal steps are always appended.
        int32_t changed = kSteps[s][0] != 0 ? next->x : next->y;
        if (diagonal || (changed & 1) != 0) {
            chain->push_back(ChainPoint{next->x, next->y});
            appended = true;
        } else {
            remembered = next;
            appended = false;
        }
        current = next;
    }
    return appended || remembered == nullptr ? nullptr : remembered;
}

int BoundaryTracer::traceChains(int32_t minPixels, const ChainConsumer& consumer,
                                const TraceStep& step) {
    std::vector<ChainPoint> first;
    std::vector<ChainPoint> second;
    int32_t h = head_.empty() ? 0 : image_.height;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < image_.width; ++x) {
            // Several pairs can meet in one pixel, so it is asked again until none of its elements
            // is active.
            while (BoundaryElement* start = elementOf(x, y, 0xFFFF)) {
                uint16_t key = start->key;
                // Cleared before walking, so that neither walk returns to the start and the loop
                // always moves on.
                start->flag = 0;
                bool madeFirst = false;
                bool madeSecond = false;
                BoundaryElement* end = follow(start, &first, &madeFirst);
                // The true end counts here, even when the walk did not append it; otherwise a
                // closed chain could look open.
                ChainPoint firstEnd = end != nullptr ? ChainPoint{end->x, end->y}
                                                     : (madeFirst ? first.back() : ChainPoint{});
                if (!madeFirst) {
                    continue;
                }
                follow(start, &second, &madeSecond);
                const std::vector<ChainPoint>* chain = &first;
                if (madeSecond && second.size() > 1) {
                    // The second direction reversed, then the first: one run through the start.
                    std::reverse(second.begin(), second.end());
                    // With first S, a, b and second S, c, d this gives d, c, S, S, a, b: the start
                    // stands twice in the middle.
                    second.insert(second.end(), first.begin(), first.end());
                    chain = &second;
                } else if (std::abs(int32_t(firstEnd.x) - int32_t(first[0].x)) <= 1 &&
                           std::abs(int32_t(firstEnd.y) - int32_t(first[0].y)) <= 1) {
                    // The end lies within one pixel of the start, so the chain is closed. Only
                    // here does the minimum apply; it counts chain points, not the area. Open
                    // chains pass at any length, as they are parts of larger outlines.
                    if (int32_t(first.size()) < minPixels) {
                        continue;
                    }
                    first.push_back(first[0]);
                }
                int rc = consumer(*chain, key);
                if (rc < 0) {
                    return rc;
                }
            }
        }
        if (step && step(y + 1, h)) {
            return TR_ERR_CANCELLED;
        }
    }
    // Reached only when all rows are done. A cancel or a negative answer from the consumer returns
    // with the lists still filled.
    head_.clear();
    next_.clear();
    elements_.clear();
    return TR_OK;
}
