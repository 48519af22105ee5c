// Segmenting between elements for the lines of a text: each line is an element of its own,
// decided page by page from the extents the measuring pass recorded.
#include "output/segment_pages.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/doc_object.h"
#include "document/document.h"
#include "output/device.h"
#include "output/output_writers.h"
#include "output/plot_state.h"

namespace {

std::vector<double> gAdvances;

TEST(SegmentPages, TextLinesWaitForThePageTheyFitOn) {
    ASSERT_EQ(plot_initModule(), 1);
    PlotModule& m = plot_module();
    PlotState& s = m.plotState;
    s.segmentBetweenElements = 1;
    s.pieceLength = s.jobLength = 2500;
    s.usableLength = 1000;
    s.rows = 1;
    s.boxTolerance = 0;
    output_resetModule();
    output_writers().segmentStart = [](Document*, int32_t, int32_t, double feed) {
        gAdvances.push_back(feed);
        return int32_t(1);
    };
    Document doc{};
    doc_initRecord(&doc, DOC_F_NEW);
    ASSERT_EQ(plot_openSegmentPages(&doc), PLOT_PAGES_OK);
    ASSERT_NE(s.segmentPages, nullptr);

    // Lines 0, 1 and 12 000 (a line table has no fixed size) along 100..400, 900..1100 and
    // 1200..1300; the first line with an outline is 0.
    DocObject text{};
    text.kind = OBJ_KIND_TEXT;
    text.id = 7;
    text.document = &doc;
    const float boxes[][4] = {{20, 100, 10, 400}, {20, 900, 10, 1100}, {20, 1200, 10, 1300}};
    const int32_t lines[] = {0, 1, 12000};
    for (int i = 0; i < 3; ++i)
        plot_recordObjectExtent(&doc, &text, boxes[i], lines[i], 0);
    plot_recordObjectExtent(&doc, &text, nullptr, -1, 0);

    struct Page {
        std::vector<int32_t> answers;  // of lines 0, 1 and 12 000
        int32_t complete;
    } pages[] = {
        {{PLOT_ELEMENT_PLOT, PLOT_ELEMENT_DEFER, PLOT_ELEMENT_DEFER}, 0},
        {{PLOT_ELEMENT_DONE, PLOT_ELEMENT_PLOT, PLOT_ELEMENT_PLOT}, 0},
        {{PLOT_ELEMENT_DONE, PLOT_ELEMENT_DONE, PLOT_ELEMENT_DONE}, 1},
    };
    m.segRect = Box{100, 0, 0, 2500};
    Box copy = m.segRect;
    gAdvances.clear();
    for (size_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        m.clipRect = &copy;
        plot_preparePageCopy(&doc, 0, 0, p == 0 ? 1 : 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(plot_skipObjectInSegment(&doc, &text, lines[i], 0),
                      pages[p].answers[size_t(i)]);
        EXPECT_EQ(plot_skipObjectInSegment(&doc, &text, -1, 0), PLOT_ELEMENT_PLOT);
        EXPECT_EQ(plot_nextPage(&doc, 0, 0), pages[p].complete);
        EXPECT_EQ(m.clipRect, &copy);
    }
    // The second page starts at the line that waited first; the job ends without transport.
    EXPECT_EQ(gAdvances, (std::vector<double>{900, 1000}));

    plot_freeSegmentPages(&doc);
    output_resetModule();
    plot_cleanupModule();
}

}  // namespace
