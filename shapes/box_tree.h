// A tree of bounding boxes over items kept in an order where neighbours lie close together (the
// segments of loops along the loops): every node holds a range of items, halved down to leaves
// of eight at most, so it is built in linear time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

template <typename C>
struct BoxNode {
    C minX, minY, maxX, maxY;
    int32_t lo, hi;       // range of items
    int32_t left, right;  // children; -1 for a leaf
};

// Item: anything with minX, minY, maxX, maxY of type C.
template <typename C>
struct BoxTree {
    std::vector<BoxNode<C>> nodes;

    template <typename Item>
    void build(const std::vector<Item>& items) {
        nodes.clear();
        if (items.empty()) return;
        nodes.reserve(items.size() / 2 + 8);
        build(items, 0, int32_t(items.size()));
    }

  private:
    template <typename Item>
    int32_t build(const std::vector<Item>& items, int32_t lo, int32_t hi) {
        int32_t at = int32_t(nodes.size());
        nodes.push_back(BoxNode<C>{0, 0, 0, 0, lo, hi, -1, -1});
        constexpr C kMax = std::numeric_limits<C>::max();
        BoxNode<C> n{
            kMax, kMax, std::numeric_limits<C>::lowest(), std::numeric_limits<C>::lowest(), lo, hi,
            -1,   -1};
        if (hi - lo <= 8) {
            for (int32_t i = lo; i < hi; ++i) {
                const Item& s = items[size_t(i)];
                n.minX = std::min(n.minX, s.minX);
                n.minY = std::min(n.minY, s.minY);
                n.maxX = std::max(n.maxX, s.maxX);
                n.maxY = std::max(n.maxY, s.maxY);
            }
        } else {
            int32_t mid = lo + (hi - lo) / 2;
            n.left = build(items, lo, mid);
            n.right = build(items, mid, hi);
            const BoxNode<C>& l = nodes[size_t(n.left)];
            const BoxNode<C>& r = nodes[size_t(n.right)];
            n.minX = std::min(l.minX, r.minX);
            n.minY = std::min(l.minY, r.minY);
            n.maxX = std::max(l.maxX, r.maxX);
            n.maxY = std::max(l.maxY, r.maxY);
        }
        nodes[size_t(at)] = n;
        return at;
    }
};
