// Jobs that segment between elements and jobs with the band fill, on test device T: the moves,
// draws and page advances that reach the writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/message_bus.h"
#include "document/doc_services.h"
#include "job_fixture.h"
#include "output/job_runner.h"
#include "output/segment_pages.h"

namespace {

using kaltest::gStrokes;

int gObjectPaths = 0;
bool gHadPages = false;

int32_t watchJob(uint32_t code, intptr_t, void*) {
    if (code == MSG_JOB_OBJECT_PATH) ++gObjectPaths;
    if (code == MSG_JOB_RUN_BEGIN) gHadPages = plot_state()->segmentPages != nullptr;
    return 0;
}

// The language's writers with the moves, draws and page advances recorded in their place
// ('M', 'D', and 'F' with the advance as along).
void bindRecording(Document* d) {
    cmdl_bindWriters(d);
    kaltest::recordMovesAndDraws();
    output_writers().segmentStart = [](Document*, int32_t, int32_t, double feed) {
        gStrokes.push_back({'F', 0, feed});
        return int32_t(1);
    };
}

class PagesFillTest : public kaltest::JobTest {
  protected:
    void SetUp() override {
        JobTest::SetUp();
        bindWritersWith(bindRecording);
        DocServicesSnapshot d = doc_servicesSnapshot();
        d.job.skipObjectInSegment = plot_skipObjectInSegment;
        d.job.recordObjectExtent = plot_recordObjectExtent;
        ASSERT_EQ(doc_installSnapshot(&d), 0);
        watcher = message_register(watchJob, 0x80000000u, 0, nullptr);
        ASSERT_NE(watcher, nullptr);
    }
    void TearDown() override {
        message_unregister(watcher);
        doc_installSnapshot(nullptr);
        JobTest::TearDown();
    }

    void run(double length, int32_t copiesAlong = 1, double width = 100) {
        gStrokes.clear();
        gObjectPaths = 0;
        plot().copiesAlong = copiesAlong;
        plot().copyGapAlong = 5;
        prepare("CMDLANGUAGE=23\n", length, width);
        ASSERT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    }
    static int64_t draws() {
        return std::count_if(gStrokes.begin(), gStrokes.end(),
                             [](const kaltest::Stroke& s) { return s.kind == 'D'; });
    }

    ListNode* watcher = nullptr;
};

TEST_F(PagesFillTest, AJobShorterThanTheUsableLengthMakesNoPages) {
    square(10, 10, 10);
    square(850, 10, 10);
    struct Case {
        double length;
        bool pages;
    } cases[] = {{900, false}, {1000, true}, {2500, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        plot().plotState.segmentBetweenElements = 0;
        run(c.length);
        const std::vector<kaltest::Stroke> plain = gStrokes;
        plot().plotState.segmentBetweenElements = 1;
        run(c.length);
        EXPECT_EQ(gHadPages, c.pages);
        if (!c.pages) {
            ASSERT_EQ(gStrokes.size(), plain.size());
            for (size_t i = 0; i < plain.size(); ++i)
                EXPECT_EQ(gStrokes[i].along, plain[i].along);
        }
    }
}

// A line drawn on a page, along the media: the page's advances added to its device positions.
struct Piece {
    int page;
    double across, from, to;
};

std::vector<Piece> pieces() {
    std::vector<Piece> out;
    int page = 0;
    double media = 0, lastAcross = 0, lastAlong = 0;
    for (const kaltest::Stroke& s : gStrokes) {
        if (s.kind == 'F') {
            ++page;
            media += s.along;
            continue;
        }
        if (s.kind == 'D' && s.across == lastAcross)
            out.push_back({page, s.across, std::min(lastAlong, s.along) + media,
                           std::max(lastAlong, s.along) + media});
        lastAcross = s.across;
        lastAlong = s.along;
    }
    return out;
}

TEST_F(PagesFillTest, PagesEndBeforeCrossingElementsAndLongElementsComeInPieces) {
    // Boxes are widened by the box tolerance of 2 mm: the second rectangle's box ends exactly
    // at the first page's end (1000), the third one's crosses it and starts at 988, the fourth
    // is longer than a page. A second copy across (105 mm further across) has the same pages.
    rect(10, 10, 10, 5);
    rect(900, 20, 98, 5);
    rect(990, 40, 20, 5);
    rect(1100, 60, 1200, 5);
    plot().plotState.segmentBetweenElements = 1;
    plot().copyGapAcross = 5;
    for (int32_t across : {1, 2}) {
        SCOPED_TRACE(across);
        plot().copiesAcross = across;
        run(2500);

        std::vector<double> advances;
        for (const kaltest::Stroke& s : gStrokes)
            if (s.kind == 'F') advances.push_back(s.along);
        // The second page starts at the element that waited, the third where the long one
        // stopped.
        EXPECT_EQ(advances, (std::vector<double>{988, 1000}));

        struct Expect {
            double across;  // the bottom edge
            double from, to;
            std::vector<int> pages;
        } expects[] = {
            {10, 10, 20, {0}},
            {20, 900, 998, {0}},
            {40, 990, 1010, {1}},
            {60, 1100, 2300, {1, 2}},
        };
        const std::vector<Piece> all = pieces();
        for (int32_t copy = 0; copy < across; ++copy)
            for (const Expect& e : expects) {
                SCOPED_TRACE(e.across + 105 * copy);
                std::vector<Piece> edge;
                for (const Piece& p : all)
                    if (p.across == e.across + 105 * copy) edge.push_back(p);
                std::sort(edge.begin(), edge.end(),
                          [](const Piece& a, const Piece& b) { return a.from < b.from; });
                ASSERT_EQ(edge.size(), e.pages.size());
                EXPECT_NEAR(edge.front().from, e.from, 1e-9);
                EXPECT_NEAR(edge.back().to, e.to, 1e-9);
                for (size_t i = 0; i < edge.size(); ++i) {
                    EXPECT_EQ(edge[i].page, e.pages[i]);
                    if (i > 0) {
                        EXPECT_NEAR(edge[i].from, edge[i - 1].to, 1e-9);  // no gap, no overlap
                    }
                }
            }
    }
}

TEST_F(PagesFillTest, TheFillIsComputedOnceAndReplayedForTheOtherCopies) {
    square(10, 10, 10);
    run(100);
    const int64_t outline = draws();
    plot().optFill = 1;
    run(100);
    // 39 strokes joined into one run: a move and 77 lines.
    EXPECT_EQ(draws(), outline + 77);
    EXPECT_EQ(gObjectPaths, 1);
    run(100, 2);
    EXPECT_EQ(draws(), 2 * (outline + 77));
    EXPECT_EQ(gObjectPaths, 1);
}

TEST_F(PagesFillTest, AnObjectFirstDrawnInALaterSegmentIsFilledOnce) {
    square(1500, 10, 10);
    plot().optFill = 1;
    run(2500);
    ASSERT_EQ(plot().plotState.columns, 3);
    EXPECT_EQ(gObjectPaths, 1);
    EXPECT_EQ(draws(), 4 + 77);
}

}  // namespace

namespace {

TEST_F(PagesFillTest, PagesCutAlongTheRowBorderToEachPageEnd) {
    // 700 mm across on a 600 mm window: two rows. The first page of the first row ends at 988,
    // where the crossing rectangle's box starts; its cut runs along the window's top edge from
    // there back to the window's start, and no cut runs along the whole segment.
    rect(990, 10, 20, 5);
    plot().plotState.segmentBetweenElements = 1;
    plot().cutSegmentBordersAcross = 1;
    run(2500, 1, 700);
    ASSERT_EQ(plot().plotState.rows, 2);
    const auto firstAdvance = std::find_if(gStrokes.begin(), gStrokes.end(),
                                           [](const kaltest::Stroke& s) { return s.kind == 'F'; });
    std::vector<kaltest::Stroke> cuts;
    for (auto it = gStrokes.begin(); it != firstAdvance; ++it)
        if (it->across == 600) cuts.push_back(*it);
    ASSERT_EQ(cuts.size(), 2u);
    EXPECT_EQ(cuts[0].kind, 'M');
    EXPECT_EQ(cuts[0].along, 988);
    EXPECT_EQ(cuts[1].kind, 'D');
    EXPECT_EQ(cuts[1].along, 0);
    for (const kaltest::Stroke& s : gStrokes)
        EXPECT_LT(s.along, 1100);
}

}  // namespace
