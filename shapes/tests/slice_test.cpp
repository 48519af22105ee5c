/*
 * Cuts a 100 x 50 box with generated patterns and checks the loops, files and error codes that
 * result. Settings start from the defaults of a row in slice_patterns; the row's generator writes
 * a pattern file, and slice_compute cuts the object's outline with it, leaving the first result
 * under the pattern's name and the second, if there is one, in a file it names. The fixture's
 * slice() runs this whole path. Other tests call a generator alone to look at refused parameters,
 * the file header or the rotation, or give slice_compute an empty pattern to make its second step
 * fail.
 */
#include "shapes/slice.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/core_services.h"
#include "core/loop_info.h"
#include "loop_file_support.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "resources/res_set.h"
#include "scratch_temp.h"
#include "shapes/overlap.h"

namespace {

using namespace kaltest;

// Filled by the showMessage callback, which captures nothing and so needs a list at file scope.
std::vector<std::string> gMessages;

// Each test gets reset modules, a fresh box and an installed message callback; a test changes the
// box or the settings before it generates a pattern.
class Slice : public ::testing::Test {
  protected:
    ScratchTemp scratch;
    DocObject box{};  // 100 x 50 at the origin, unrotated

    void SetUp() override {
        gMessages.clear();
        overlap_resetModule();
        slice_resetModule();
        res_useBuiltinSet();
        CoreServices s{};
        s.version = CORE_SERVICES_VERSION;
        s.size = sizeof s;
        s.showMessage = [](const char* t) { gMessages.push_back(t); };
        ASSERT_EQ(core_installServices(&s), 0);
        // The box starts zeroed, so with the size set its position and rotation are 0.
        box.width = 100;
        box.height = 50;
    }
    void TearDown() override {
        core_installServices(nullptr);
        overlap_resetModule();
    }

    // Copies the pattern's defaults into settings that are otherwise zero, so that invert, two
    // colours and gap are off and a test changes only what it is about.
    static SliceSettings settingsFor(int pattern) {
        SliceSettings s{};
        s.pattern = pattern;
        std::copy(std::begin(slice_patterns[pattern].defaults),
                  std::end(slice_patterns[pattern].defaults), s.values);
        return s;
    }

    // The object's outline as the command writes it: counter-clockwise, marked positive.
    std::string outline() {
        std::string name = makeLoopFile(loopPoints(square(0, 0, 100, 50)));
        UniqueFd fdFile(::open(path_join(scratch.tempDir(), name).c_str(), O_RDWR));
        const int fd = fdFile.get();
        int32_t loops = 0;
        EXPECT_EQ(loop_markOrientation(fd, -1, &loops), 1);
        // Gives up the descriptor here, before the callers pass the file on by name.
        fdFile.reset();
        return name;
    }

    // An empty name counts as no file. Joined to the directory it could otherwise match the
    // directory itself, and a refused pattern would seem to have left something.
    bool exists(const char* name) const {
        return *name && ::access(path_join(scratch.tempDir(), name).c_str(), F_OK) == 0;
    }

    // ok is what slice_compute returned. second stays empty when no second file was named.
    struct Result {
        int ok;
        std::vector<Ring> first, second;
    };
    Result slice(SliceSettings s) {
        char pattern[256] = "", second[256] = "";
        const SlicePattern& row = slice_patterns[s.pattern];
        // The pattern has to exist first: slice_compute reads it under this name and then leaves
        // the first result there.
        EXPECT_EQ(row.generator(nullptr, &box, &s, 0, pattern, sizeof pattern), SLICE_OK);
        std::string object = outline();
        Result r;
        r.ok = slice_compute(object.c_str(), pattern, second, sizeof second, &s);
        r.first = splitLoops(readLoopFile(pattern));
        if (*second) {
            EXPECT_TRUE(exists(second));
            r.second = splitLoops(readLoopFile(second));
        }
        return r;
    }
};

// The ten default strips are 100 long and 0.8696 wide, 869.57 together. With invert set they are
// what remains, in 10 loops; without it the 11 pieces between and beside them remain, with the
// other 4130.43 of the 5000.
TEST_F(Slice, StripsKeepTheObjectInsideOrOutside) {
    struct Case {
        int16_t invert;
        size_t loops;
        double area;
    } cases[] = {{1, 10, 869.5652}, {0, 11, 4130.4348}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.invert);
        SliceSettings s = settingsFor(0);
        s.invert = c.invert;
        Result r = slice(s);
        EXPECT_EQ(r.ok, 1);
        EXPECT_EQ(r.first.size(), c.loops);
        EXPECT_NEAR(totalArea(r.first), c.area, 0.01);
        EXPECT_TRUE(r.second.empty());
    }
}

// A value out of range is answered with -1000 less its index, so index 3 gives -1003. Counts and
// the gap have codes of their own. The two gap rows lie just above and just below the strip width
// of 0.8696.
TEST_F(Slice, ParameterErrorsNameTheirEdit) {
    struct Case {
        int pattern;
        int index;  // parameter changed
        double value;
        int16_t biColor;
        double gap;
        int expected;
    } cases[] = {
        {0, 0, 1, 0, 0, SLICE_E_COUNT},  // one strip
        {1, 0, 1, 0, 0, SLICE_E_COUNT},  // one ring
        {0, 0, 1001, 0, 0, SLICE_E_COUNT},
        {0, 3, 1000.5, 0, 0, -1003},
        {1, 7, 2000, 0, 0, -1007},
        {2, 1, 1001, 0, 0, -1001},
        {4, 3, 1e6, 0, 0, -1003},
        {0, 0, 10, 1, 0.87, SLICE_E_GAP},  // strips 0.8696 wide
        {0, 0, 10, 1, 0.86, SLICE_OK},
        {0, 0, 10, 0, 5, SLICE_OK},  // the gap only counts with BiColor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " " << c.index << " " << c.value);
        SliceSettings s = settingsFor(c.pattern);
        s.values[c.index] = c.value;
        s.biColor = c.biColor;
        s.biColorGap = c.gap;
        const SlicePattern& row = slice_patterns[c.pattern];
        char path[256] = "";
        // With the check-only flag the generator gives its verdict without naming a file, so path
        // must still be empty afterwards.
        EXPECT_EQ(row.generator(nullptr, &box, &s, SLICE_F_CHECK_ONLY, path, sizeof path),
                  c.expected);
        EXPECT_STREQ(path, "");
        // Generating refuses the same, and a refused pattern leaves no file behind.
        int rc = row.generator(nullptr, &box, &s, 0, path, sizeof path);
        EXPECT_EQ(rc, c.expected);
        EXPECT_EQ(exists(path), rc == SLICE_OK);
    }
}

// With a gap of 1 each strip is 40 / 19 = 2.105 wide and takes 2 more from the second object. Ten
// strips of length 100 give a first area of 2105.26 and leave 5000 - 4105.26 = 894.74 for the
// second.
TEST_F(Slice, BiColorMakesTheComplement) {
    struct Case {
        int16_t invert;
        double gap;
        double width;  // sw = ew, percent
        double first, second;
    } cases[] = {
        {1, 0, 20, 869.5652, 4130.4348},
        {0, 0, 20, 4130.4348, 869.5652},
        // Strips 40 / 9.5 * 0.5 wide; the gap widens each by 1 on both sides before the second
        // object is cut.
        {1, 1, 50, 1000 * 40 / 19.0, 5000 - 1000 * (40 / 19.0 + 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.invert << " " << c.gap);
        SliceSettings s = settingsFor(0);
        s.invert = c.invert;
        s.biColor = 1;
        s.biColorGap = c.gap;
        s.values[4] = s.values[5] = c.width;
        Result r = slice(s);
        EXPECT_EQ(r.ok, 1);
        EXPECT_NEAR(totalArea(r.first), c.first, 0.01);
        EXPECT_NEAR(totalArea(r.second), c.second, 0.01);
        // Without a gap the two results tile the box. With a gap of 1 they add up to only 3000, as
        // the ten strips lose 2 x 100 each.
        if (c.gap == 0) {
            EXPECT_NEAR(totalArea(r.first) + totalArea(r.second), 5000, 0.01);
        }
        // Compares corners with corners only. With a gap of 0 the condition holds for any pair.
        for (const Ring& ring : r.first)
            for (const XY& p : ring) {
                // No piece of the second object comes nearer than the gap.
                for (const Ring& other : r.second)
                    for (const XY& q : other)
                        EXPECT_GE(std::hypot(p.x - q.x, p.y - q.y), c.gap - 1e-6);
            }
    }
}

// An empty pattern has nothing to widen by the gap, so the second step fails after the first
// result has been made.
TEST_F(Slice, FailedGapOffsetKeepsTheFirstResultOnly) {
    SliceSettings s = settingsFor(0);
    s.biColor = 1;
    s.biColorGap = 1;
    // Starts out filled, so that the check below shows the name being cleared on failure.
    char pattern[256], second[256] = "x";
    std::string empty = makeLoopFile({});
    text_copy(pattern, sizeof pattern, empty.c_str());
    std::string object = outline();
    EXPECT_EQ(slice_compute(object.c_str(), pattern, second, sizeof second, &s), 0);
    // The failure arrives as a report to be fetched and not through showMessage, so the message
    // list stays empty.
    EXPECT_EQ(overlap_takeReports(), (std::vector<UserReport>{{OVL_MSG_SLICE_FAILED, 0, ""}}));
    EXPECT_TRUE(gMessages.empty());
    EXPECT_STREQ(second, "");
    // Outside an empty pattern the whole object remains.
    EXPECT_NEAR(totalArea(splitLoops(readLoopFile(pattern))), 5000, 1e-9);
    // Only the object's outline and the result are left in the temp directory.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(scratch.tempDir()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 2u);
}

// The centre lies 55.9 from a corner, so a start of 10 percent gives a first radius of 5.59. At 0
// percent the innermost circle would have no radius; it is left out and the count drops from 10 to
// 9.
TEST_F(Slice, RingsStartAtTheirInnerRadiusAndHeaderHoldsCountAndExtent) {
    struct Case {
        double s;           // percent
        size_t circles;     // in the pattern
        double firstInner;  // radius of the first circle written
    } cases[] = {
        // Centre (50, 25): G is the distance to a corner, sqrt(50^2 + 25^2).
        {10, 10, 0.1 * std::hypot(50, 25)},
        {0, 9, -1},  // the first ring is a full disc
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        SliceSettings s = settingsFor(1);
        s.values[3] = c.s;
        char path[256] = "";
        ASSERT_EQ(slice_makeRings(nullptr, &box, &s, 0, path, sizeof path), SLICE_OK);
        std::vector<RawPoint> pts = readLoopFile(path);
        std::vector<Ring> loops = splitLoops(pts);
        ASSERT_EQ(loops.size(), c.circles);
        // Each circle takes up 34 points in the file.
        EXPECT_EQ(pts.size(), c.circles * 34);
        const double first = std::hypot(loops[0][0].x - 50, loops[0][0].y - 25);
        if (c.firstInner > 0) {
            EXPECT_NEAR(first, c.firstInner, 1e-9);
            EXPECT_EQ(pts[0].code, PT_START | PT_POSITIVE_AREA);  // the hole runs the other way
            EXPECT_GT(signedArea(loops[0]), 0);
            EXPECT_LT(signedArea(loops[1]), 0);
        } else {
            EXPECT_EQ(pts[0].code, PT_START);
            EXPECT_LT(signedArea(loops[0]), 0);
        }

        std::string bytes = readFile(path_join(scratch.tempDir(), path));
        // The header is 90 bytes: 4 and 2 bytes checked as zero, a 4-byte point count, four
        // doubles for the extent from byte 10 and six more from byte 42.
        ASSERT_GE(bytes.size(), 90u);
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
        EXPECT_EQ(bytes::getU32le(b), 0u);      // no magic
        EXPECT_EQ(bytes::getU16le(b + 4), 0u);  // version 0
        EXPECT_EQ(int32_t(bytes::getU32le(b + 6)), int32_t(pts.size()));
        double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
        for (const RawPoint& p : pts) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        // Compared exactly, since the header has to hold the very doubles found among the points.
        EXPECT_EQ(bytes::getF64le(b + 10), minX);
        EXPECT_EQ(bytes::getF64le(b + 18), minY);
        EXPECT_EQ(bytes::getF64le(b + 26), maxX);
        EXPECT_EQ(bytes::getF64le(b + 34), maxY);
        for (int off = 42; off < 90; off += 8)
            EXPECT_EQ(bytes::getF64le(b + off), 0.0);  // no frame
    }
}

TEST_F(Slice, PatternTurnsWithTheObjectUnlessAsked) {
    box.rotation = 90;
    box.posX = 10;
    box.posY = 20;
    SliceSettings s = settingsFor(4);
    for (int flags : {0, int(SLICE_F_NO_ROTATION)}) {
        SCOPED_TRACE(flags);
        char path[256] = "";
        ASSERT_EQ(slice_makeWedge(nullptr, &box, &s, flags, path, sizeof path), SLICE_OK);
        std::vector<RawPoint> pts = readLoopFile(path);
        // The check below picks the tip by its index, which depends on this number of points.
        ASSERT_EQ(pts.size(), 6u);
        // The wedge's tip (x0 + 0.4 W, y0 + 0.65 H) = (50, 52.5), turned about (10, 20).
        const XY tip = flags ? XY{50, 52.5} : XY{10 - 32.5, 20 + 40};
        // The tip lies (40, 32.5) from the object's position, and a quarter turn makes that
        // (-32.5, 40), so it lands on (-22.5, 60). With the flag set it stays at (50, 52.5).
        EXPECT_NEAR(pts[2].x, tip.x, 1e-9);
        EXPECT_NEAR(pts[2].y, tip.y, 1e-9);
    }
}

}  // namespace
