// QuickPlot's cycle: the text dialog on the hidden document, the plot window on OK sized to the
// text, the dialog again when the window closes, and the end of the cycle on Cancel.
#include "output/quick_plot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/doc_services.h"
#include "document/document.h"
#include "output/output_services.h"
#include "output/plot_state.h"
#include "resources/res_set.h"

namespace {

// What the dialog saw each time it ran: the text, the document's name and the title asked for.
struct DialogRun {
    std::string text, documentName;
    int32_t title;
    int32_t unit;
};
std::vector<DialogRun> gRuns;
std::vector<int> gAnswers;  // per run: 1 OK, 0 Cancel
int32_t gTitle = 0, gUnit = 0;
std::vector<Document*> gPlotWindows;
int gReactivated = 0;

class QuickPlotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        res_useBuiltinSet();
        gRuns.clear();
        gAnswers.clear();
        gPlotWindows.clear();
        gTitle = gUnit = 0;
        gReactivated = 0;
        DocServicesSnapshot d{};
        // The dialog types "QP" at (40, 50) on its first run; a text is 15 mm long per character
        // and 10 mm high.
        d.kinds[OBJ_KIND_TEXT].edit = [](Document* doc, DocObject* obj) {
            TextPart& t = obj->kindData.text;
            if (!t.text) {
                t.text = static_cast<char*>(std::calloc(8, 1));
                std::strcpy(t.text, "QP");
                obj->posX = 40, obj->posY = 50;
            }
            gRuns.push_back({t.text, doc->file.name, gTitle, doc->unit});
            const int answer = gAnswers.empty() ? 0 : gAnswers.front();
            if (!gAnswers.empty()) gAnswers.erase(gAnswers.begin());
            return answer;
        };
        d.kinds[OBJ_KIND_TEXT].rebuild = [](DocObject* obj) {
            const double length = 15.0 * std::strlen(obj->kindData.text.text);
            obj->rawBounds = Box{obj->posY + 10, obj->posX, obj->posY, obj->posX + length};
            return 1;
        };
        doc_installSnapshot(&d);
        OutputServices o{};
        o.version = OUTPUT_SERVICES_VERSION;
        o.size = sizeof o;
        o.openPlotWindow = [](Document* doc) { gPlotWindows.push_back(doc); };
        o.activateFocusDocument = [] { ++gReactivated; };
        o.setDialogTitle = [](int32_t id) { gTitle = id; };
        o.currentUnit = [] { return gUnit; };
        output_installServices(&o);
        ASSERT_EQ(plot_quickPlotInit(), 0);
        ASSERT_NE(plot_quickPlotModule().document, nullptr);
    }
    void TearDown() override {
        plot_quickPlotCleanup();
        EXPECT_EQ(plot_quickPlotModule().document, nullptr);
        output_installServices(nullptr);
        doc_installSnapshot(nullptr);
    }
};

TEST_F(QuickPlotTest, TextCycleRunsUntilTheDialogIsCancelled) {
    gAnswers = {1, 0};
    gUnit = 1;
    plot_quickPlotRun(QUICKPLOT_TEXT);
    Document* doc = plot_quickPlotModule().document;
    ASSERT_EQ(gPlotWindows.size(), 1u);
    EXPECT_EQ(gPlotWindows[0], doc);
    EXPECT_EQ(plot_quickPlotActive(), 1);
    // The text went to (0, 0) and the page is exactly its extent.
    DocObject* text = doc->selection;
    ASSERT_EQ(text, plot_quickPlotModule().text);
    EXPECT_EQ(doc->objectCount, 1);
    EXPECT_EQ(text->posX, 0);
    EXPECT_EQ(text->posY, 0);
    EXPECT_DOUBLE_EQ(doc->pageWidth, 30);
    EXPECT_DOUBLE_EQ(doc->pageHeight, 10);

    // The plot window closes: the dialog comes back with the same text; Cancel ends the cycle.
    gUnit = 0;
    plot_quickPlotWindowClosed();
    ASSERT_EQ(gRuns.size(), 2u);
    EXPECT_EQ(gRuns[1].text, "QP");
    for (const DialogRun& r : gRuns) {
        EXPECT_EQ(r.documentName, "QuickPlot Text...");
        EXPECT_EQ(r.title, QUICKPLOT_STR_TEXT);
    }
    EXPECT_EQ(gRuns[0].unit, 1);
    EXPECT_EQ(gPlotWindows.size(), 1u);
    EXPECT_EQ(plot_quickPlotActive(), 0);
    EXPECT_EQ(gReactivated, 1);
    // A plot window of the user's closing afterwards brings no dialog.
    plot_quickPlotWindowClosed();
    EXPECT_EQ(gRuns.size(), 2u);
}

}  // namespace
