// The plot legend: its dimension chains and reference lines as the device receives them, and the
// texts it writes, with the texts measured and drawn by a stand-in that gives every character
// 1 mm.
#include "output/plot_legend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/core_services.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "platform/codepage.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

struct Stroke {
    char kind;  // 'M' move, 'D' draw
    double x, y;
};
struct Text {
    std::string text;
    double x, y, rotation;
};

std::vector<Stroke> gStrokes;
std::vector<Text> gTexts;
std::vector<std::string> gMessages;
int gFontFound = 1;

class LegendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        res_useBuiltinSet();
        gStrokes.clear();
        gTexts.clear();
        gMessages.clear();
        gFontFound = 1;
        ASSERT_EQ(plot_initModule(), 1);
        PlotModule& m = *plot_module();
        // A segment reaching far round the page, its device window placed so that device
        // coordinates are the job's.
        m.segRect = Box{1000, -1000, -1000, 1000};
        m.segOffsetAlong = m.segOffsetAcross = -1000;
        m.plotState.legendLevel = 1;
        outputWriters = OutputWriters{};
        // The device's moves and draws come as (across, along): y, x of the job.
        outputWriters.moveTo = [](Document*, const double p[2]) {
            gStrokes.push_back({'M', p[1], p[0]});
        };
        outputWriters.drawTo = [](Document*, const double p[2]) {
            gStrokes.push_back({'D', p[1], p[0]});
        };

        CoreServices core{};
        core.version = CORE_SERVICES_VERSION;
        core.size = sizeof core;
        core.showMessage = [](const char* text) { gMessages.emplace_back(text); };
        core_installServices(&core);
        DocumentServices d{};
        d.version = DOC_SERVICES_VERSION;
        d.size = sizeof d;
        d.resolveFontPath = [](int32_t list, const char* name, const char*, char*, int32_t) {
            return list == 0 && std::string(name) == "PLOT" ? gFontFound : 0;
        };
        d.kinds[OBJ_KIND_TEXT].rebuild = [](DocObject* t) {
            const double length = std::strlen(t->kindData.text.text) * 1.0;
            t->rawBounds = Box{t->posY + t->height, t->posX, t->posY, t->posX + length};
            return 1;
        };
        d.kinds[OBJ_KIND_TEXT].draw = [](Document*, DocObject* t, int16_t) {
            gTexts.push_back({t->kindData.text.text, t->posX, t->posY, t->rotation});
        };
        doc_installServices(&d);

        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        doc->pageWidth = 300;
        doc->pageHeight = 200;
    }
    void TearDown() override {
        legend_release(doc.get());
        while (doc->firstObject)
            obj_delete(doc.get(), doc->firstObject, 0, 1);
        doc.reset();
        doc_installServices(nullptr);
        core_installServices(nullptr);
        outputWriters = OutputWriters{};
        plot_cleanupModule();
    }

    // A frame of the size at (x, y).
    DocObject* frame(double x, double y, double width = 10, double height = 5) {
        DocObject* o = obj_new(doc.get(), OBJ_KIND_FRAME);
        o->posX = x, o->posY = y, o->width = width, o->height = height;
        obj_updateBox(o);
        obj_computeHandles(doc.get(), o, &o->rawBounds, o->handles);
        obj_updateBounds(doc.get(), o);
        return o;
    }
    void draw(int32_t level) {
        plot_module()->plotState.legendLevel = level;
        ASSERT_EQ(legend_prepare("Werkstatt", doc.get()), LEGEND_OK);
        legend_draw(doc.get());
    }
    // The texts drawn upright (x chains) or turned (y chains).
    std::vector<Text> texts(double rotation) const {
        std::vector<Text> out;
        for (const Text& t : gTexts)
            if (t.rotation == rotation) out.push_back(t);
        return out;
    }

    std::unique_ptr<Document> doc;
};

void expectStrokes(const std::vector<Stroke>& want) {
    ASSERT_EQ(gStrokes.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gStrokes[i].kind, want[i].kind);
        EXPECT_NEAR(gStrokes[i].x, want[i].x, 1e-9);
        EXPECT_NEAR(gStrokes[i].y, want[i].y, 1e-9);
    }
}

TEST_F(LegendTest, LevelOneGivesThePagesTwoDimensionsAndTwoReferenceLines) {
    draw(1);
    // Arrow heads 3.5 mm long with a half angle of 7.5 degrees.
    const double w = 3.5, h = 3.5 * std::tan(7.5 * M_PI / 180);
    expectStrokes({
        // The width above the page, from 0 with two arrows, its extension up from the page.
        {'M', 0, 207},
        {'D', 300, 207},
        {'M', 0, 207},
        {'D', w, 207 - h},
        {'D', w, 207 + h},
        {'D', 0, 207},
        {'M', 300, 207},
        {'D', 300 - w, 207 - h},
        {'D', 300 - w, 207 + h},
        {'D', 300, 207},
        {'M', 300, 206},
        {'D', 300, 209},
        // The height right of the page.
        {'M', 310, 0},
        {'D', 310, 200},
        {'M', 310, 0},
        {'D', 310 - h, w},
        {'D', 310 + h, w},
        {'D', 310, 0},
        {'M', 310, 200},
        {'D', 310 - h, 200 - w},
        {'D', 310 + h, 200 - w},
        {'D', 310, 200},
        {'M', 308, 200},
        {'D', 312, 200},
        // The reference lines at 0, up to the ends of the extensions.
        {'M', 0, 206},
        {'D', 0, 209},
        {'M', 308, 0},
        {'D', 312, 0},
    });
    ASSERT_EQ(gTexts.size(), 2u);
    // Each text centred between 0 and the value.
    EXPECT_EQ(gTexts[0].text, "300");
    EXPECT_DOUBLE_EQ(gTexts[0].x, (300 - 3) / 2.0);
    EXPECT_DOUBLE_EQ(gTexts[0].y, 208);
    EXPECT_EQ(gTexts[0].rotation, 0);
    EXPECT_EQ(gTexts[1].text, "200");
    EXPECT_DOUBLE_EQ(gTexts[1].x, 309);
    EXPECT_DOUBLE_EQ(gTexts[1].y, (200 - 3) / 2.0);
    EXPECT_EQ(gTexts[1].rotation, 90);
    EXPECT_EQ(plot_state()->flags & PLOT_F_LEGEND, 0u);
}

TEST_F(LegendTest, CloseObjectsStackTheirDimensionsALevelApart) {
    struct Case {
        double second;
        double secondTextY;  // below the page: 6 mm per level
    } cases[] = {{30, -16}, {40, -10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        gTexts.clear();
        frame(20, 50);
        frame(c.second, 50);
        frame(c.second, 50);  // the same place gives no second dimension
        draw(2);
        const std::vector<Text> upright = texts(0);
        // The page's width above, then the objects' chain below: 20, then the second.
        ASSERT_EQ(upright.size(), 3u);
        EXPECT_EQ(upright[1].text, "20");
        EXPECT_DOUBLE_EQ(upright[1].y, -10);
        EXPECT_EQ(upright[2].text, std::to_string(int(c.second)));
        EXPECT_DOUBLE_EQ(upright[2].y, c.secondTextY);
        legend_release(doc.get());
        while (doc->firstObject)
            obj_delete(doc.get(), doc->firstObject, 0, 1);
    }
}

TEST_F(LegendTest, ThirtyObjectsMakeATableOfThreeColumnsOfTenLines) {
    for (int i = 0; i < 30; ++i)
        frame(5 * i, 10);
    draw(3);
    const std::string header =
        std::string(33, ' ') + cp_ansiToOem("H\xF6he:") + "  " + cp_ansiToOem("L\xE4nge:");
    std::vector<Text> table;
    for (const Text& t : gTexts)
        if (t.y < 0) table.push_back(t);
    ASSERT_EQ(table.size(), 33u);
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        const Text& head = table[size_t(column * 11)];
        EXPECT_EQ(head.text, header);
        EXPECT_DOUBLE_EQ(head.x, column * 100.0);
        EXPECT_DOUBLE_EQ(head.y, -12);
        for (int line = 0; line < 10; ++line) {
            const Text& t = table[size_t(column * 11 + 1 + line)];
            EXPECT_EQ(t.text, "R1" + std::string(28, ' ') + "       5      10");
            EXPECT_DOUBLE_EQ(t.x, column * 100.0);
            EXPECT_DOUBLE_EQ(t.y, -12 - 3.75 * (line + 1));
        }
    }
}

TEST_F(LegendTest, ADocumentInInchesShowsThreeDecimalsAndWholeTableSizes) {
    doc->unit = 1;
    doc->pageWidth = 254;
    doc->pageHeight = 127;
    frame(0, 0, 50.8, 25.4);
    draw(3);
    ASSERT_GE(gTexts.size(), 4u);
    EXPECT_EQ(gTexts[0].text, "10.000");
    EXPECT_EQ(gTexts[1].text, "5.000");
    EXPECT_EQ(gTexts[3].text, "R1" + std::string(28, ' ') + "       1       2");
}

TEST_F(LegendTest, WithoutTheFontPlotTheJobRunsWithoutLegend) {
    gFontFound = 0;
    plot_module()->plotState.legendLevel = 4;
    EXPECT_EQ(legend_prepare("Werkstatt", doc.get()), LEGEND_E_NO_FONT);
    EXPECT_EQ(plot_state()->legendLevel, 0);
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0],
              "Schrift \"PLOT\" nicht gefunden, Verma\xDFung wird nicht ausgef\xFChrt !");
    legend_draw(doc.get());
    EXPECT_TRUE(gStrokes.empty());
}

}  // namespace
