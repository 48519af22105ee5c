// The legend document of a job: plotted once after the first segment at the device's origin,
// whatever the job's own placement, and not at all when the job stopped before.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/document.h"
#include "document/objects.h"
#include "job_fixture.h"
#include "output/job_runner.h"
#include "output/output_services.h"
#include "output/plot_state.h"
#include "platform/text.h"

namespace {

using kaltest::gStrokes;
using kaltest::JobTest;

Document* gLegend = nullptr;
int gOpened = 0, gDestroyed = 0;
bool gAbortOnDraw = false;

class JobLegendTest : public JobTest {
  protected:
    void SetUp() override {
        JobTest::SetUp();
        gOpened = gDestroyed = 0;
        gAbortOnDraw = false;
        legend = std::make_unique<Document>();
        doc_initRecord(legend.get(), DOC_F_NEW);
        legend->pageWidth = 50;
        legend->pageHeight = 40;
        outline(legend.get(), 10, 10, 10, 10,
                {{1, 0, 0}, {2, 10, 0}, {2, 10, 10}, {2, 0, 10}, {2, 0, 0}}, 10);
        gLegend = legend.get();
        OutputServices s = output_services();
        s.openHiddenDocument = [](const FileSpec* file) {
            ++gOpened;
            EXPECT_STREQ(file->name, "LEGEND.KAL");
            return gLegend;
        };
        s.destroyDocument = [](Document* d) {
            EXPECT_EQ(d, gLegend);
            ++gDestroyed;
        };
        s.bindWriters = [](Document* d) {
            cmdl_bindWriters(d);
            kaltest::recordMovesAndDraws();
            output_writers().drawTo = [](Document*, const double p[2]) {
                gStrokes.push_back({'D', p[0], p[1]});
                if (gAbortOnDraw) plot_module().abortRequested = 1;
            };
        };
        ASSERT_EQ(output_installServices(&s), 0);
        PlotState& st = plot().plotState;
        st.legendOn = 1;
        text_copy(st.legendFile.name, sizeof st.legendFile.name, "LEGEND.KAL");
    }
    void TearDown() override {
        while (legend->firstObject)
            obj_delete(legend.get(), legend->firstObject, 0, 1);
        legend.reset();
        gLegend = nullptr;
        JobTest::TearDown();
    }
    std::unique_ptr<Document> legend;
};

TEST_F(JobLegendTest, TheLegendDocumentLiesAtTheOriginWhateverTheJobsPlacement) {
    // The job itself has nothing to plot: what is drawn is the legend document's square.
    prepare("CMDLANGUAGE=23\n");
    PlotModule& m = plot();
    m.optMirror = m.optRotate = 1;
    m.copiesAlong = m.copiesAcross = 2;
    m.originX = 30, m.originY = 20;
    settings().xOffset = 5, settings().yOffset = 7;
    m.plotState.scale = 2;
    gStrokes.clear();
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    EXPECT_EQ(gOpened, 1);
    EXPECT_EQ(gDestroyed, 1);
    // (across, along): the square from (10, 10) to (20, 20) mm, once.
    const std::vector<kaltest::Stroke> square = {
        {'M', 10, 10}, {'D', 10, 20}, {'D', 20, 20}, {'D', 20, 10}, {'D', 10, 10}};
    // The end of the job may move the tool home; nothing else is drawn.
    ASSERT_GE(gStrokes.size(), square.size());
    for (size_t i = square.size(); i < gStrokes.size(); ++i)
        EXPECT_EQ(gStrokes[i].kind, 'M');
    for (size_t i = 0; i < square.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gStrokes[i].kind, square[i].kind);
        EXPECT_NEAR(gStrokes[i].across, square[i].across, 1e-9);
        EXPECT_NEAR(gStrokes[i].along, square[i].along, 1e-9);
    }
    // The job's placement is back.
    EXPECT_EQ(m.optMirror, 1);
    EXPECT_EQ(m.copiesAlong, 2);
    EXPECT_EQ(m.plotState.scale, 2);
    EXPECT_EQ(settings().xOffset, 5);
    EXPECT_EQ(m.originX, 30);
}

TEST_F(JobLegendTest, AJobStoppedInItsFirstSegmentPlotsNoLegendDocument) {
    square(10, 10, 10);
    prepare("CMDLANGUAGE=23\n");
    gAbortOnDraw = true;
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    EXPECT_EQ(gOpened, 0);
}

}  // namespace
