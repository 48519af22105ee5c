/*
 * Checks that node_getExtent reports the union of the boxes stored in the loops, and the empty
 * extent when there is no loop, no selected object or no document.
 */
#include "nodeedit/node_edit.h"

#include <gtest/gtest.h>

#include <climits>

#include "edited_object.h"
#include "scratch_temp.h"

namespace {

struct Extent {
    int32_t minX, maxX, minY, maxY;
    bool operator==(const Extent&) const = default;
};

Extent extentOf(Document* doc) {
    Extent e{};
    EXPECT_EQ(node_getExtent(doc, &e.minX, &e.maxX, &e.minY, &e.maxY), 0);
    return e;
}

// An extent no box was merged into: minima start high and maxima low, so the first box replaces
// all four.
constexpr Extent kNone{INT32_MAX, -INT32_MAX, INT32_MAX, -INT32_MAX};

TEST(NodeExtent, IsTheUnionOfTheLoopBoxes) {
    ScratchTemp scratch;
    kaltest::EditedObject edit;
    EXPECT_EQ(extentOf(edit.doc.get()), kNone);
    for (const Extent& box : {Extent{-500, 2000, 100, 900}, Extent{0, 3000, -250, 400}}) {
        int32_t loop = edit.addLoop({{1, 0, 0}, {2, 1, 1}});
        NodeLoop& l = edit.store()->nodeLoops[loop];
        // Each box supplies two sides of the union: -500 and 900 come from the first, 3000 and
        // -250 from the second.
        l.minX = box.minX, l.maxX = box.maxX, l.minY = box.minY, l.maxY = box.maxY;
    }
    EXPECT_EQ(extentOf(edit.doc.get()), (Extent{-500, 3000, -250, 900}));
    // Only the point-edited object has loops to measure.
    edit.doc->selection = nullptr;
    EXPECT_EQ(extentOf(edit.doc.get()), kNone);
    EXPECT_EQ(extentOf(nullptr), kNone);
    edit.doc->selection = edit.obj.get();
}

}  // namespace
