// The plot legend: its dimension chains and reference lines as the device receives them, and the
// texts it writes, measured and drawn by a stand-in that gives every character 1 mm; and the
// legend lettered in the font "PLOT", written by the program's own font writer and drawn through
// the program's text services.
#include "output/plot_legend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/contour.h"
#include "core/core_services.h"
#include "core/path.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "fixture_fonts.h"
#include "output/output_geometry.h"
#include "output/output_report.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "platform/codepage.h"
#include "platform/text.h"
#include "program_services.h"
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

// The plot module at legend level 1 with what reaches the device recorded in gStrokes.
void recordTheDevice() {
    gStrokes.clear();
    ASSERT_EQ(plot_initModule(), 1);
    PlotModule& m = plot_module();
    // A segment reaching far round the page, its device window placed so that device
    // coordinates are the job's.
    m.segRect = Box{1000, -1000, -1000, 1000};
    m.segOffsetAlong = m.segOffsetAcross = -1000;
    m.plotState.legendLevel = 1;
    output_resetModule();
    // The device's moves and draws come as (across, along): y, x of the job.
    output_writers().moveTo = [](Document*, const double p[2]) {
        gStrokes.push_back({'M', p[1], p[0]});
    };
    output_writers().drawTo = [](Document*, const double p[2]) {
        gStrokes.push_back({'D', p[1], p[0]});
    };
}

class LegendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        res_useBuiltinSet();
        gTexts.clear();
        gMessages.clear();
        outrep_take();
        gFontFound = 1;
        recordTheDevice();

        CoreServices core{};
        core.version = CORE_SERVICES_VERSION;
        core.size = sizeof core;
        core.showMessage = [](const char* text) { gMessages.emplace_back(text); };
        core_installServices(&core);
        DocServicesSnapshot d{};
        d.kinds[OBJ_KIND_TEXT].rebuild = [](DocObject* t) {
            const double length = std::strlen(t->kindData.text.text) * 1.0;
            t->rawBounds = Box{t->posY + t->height, t->posX, t->posY, t->posX + length};
            return 1;
        };
        d.kinds[OBJ_KIND_TEXT].draw = [](Document*, DocObject* t, int16_t) {
            gTexts.push_back({t->kindData.text.text, t->posX, t->posY, t->rotation});
        };
        doc_installSnapshot(&d);
        OutputServices o{};
        o.version = OUTPUT_SERVICES_VERSION;
        o.size = sizeof o;
        o.fontFound = [](const char* name, const char* dir) {
            return std::string(name) == "PLOT" && std::string(dir) == "Werkstatt" ? gFontFound : 0;
        };
        output_installServices(&o);

        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        doc->pageWidth = 300;
        doc->pageHeight = 200;
    }
    void TearDown() override {
        legend_release(doc.get());
        while (doc->firstObject)
            obj_delete(doc.get(), doc->firstObject, 0, 1);
        if (doc->signFrame) obj_delete(doc.get(), doc->signFrame, 0, 0);
        doc.reset();
        doc_installSnapshot(nullptr);
        output_installServices(nullptr);
        core_installServices(nullptr);
        output_resetModule();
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
        plot_module().plotState.legendLevel = level;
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

TEST_F(LegendTest, AShortValueGetsOutsideArrowsAndItsTextBeforeZeroWithinTheMargin) {
    frame(5, 50);
    plot_state()->marginAlongStart = 3;
    draw(2);
    const double w = 3.5, h = 3.5 * std::tan(7.5 * M_PI / 180);
    // After the page's chains (28 strokes) the objects' x chain below the page, its line 1 mm
    // below its text: an arrow from -7 onto 0, one from 12 onto 5 with the extension at 5, then
    // the reference line at 0 down to the extension's end.
    const std::vector<Stroke> chain(gStrokes.begin() + 28, gStrokes.begin() + 46);
    const std::vector<Stroke> want = {
        {'M', -7, -11},     {'D', 0, -11},         {'M', 0, -11},         {'D', -w, -11 - h},
        {'D', -w, -11 + h}, {'D', 0, -11},         {'M', 5, -11},         {'D', 12, -11},
        {'M', 5, -11},      {'D', 5 + w, -11 - h}, {'D', 5 + w, -11 + h}, {'D', 5, -11},
        {'M', 5, -8},       {'D', 5, -13},         {'M', 0, -8},          {'D', 0, -13},
    };
    ASSERT_GE(gStrokes.size(), 46u);
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chain[i].kind, want[i].kind);
        EXPECT_NEAR(chain[i].x, want[i].x, 1e-9);
        EXPECT_NEAR(chain[i].y, want[i].y, 1e-9);
    }
    // The text "5" would start 3.5 mm before its 1 mm, but stays within the 3 mm margin.
    const std::vector<Text> upright = texts(0);
    ASSERT_EQ(upright.size(), 2u);
    EXPECT_EQ(upright[1].text, "5");
    EXPECT_DOUBLE_EQ(upright[1].x, -3);
    EXPECT_DOUBLE_EQ(upright[1].y, -10);
}

TEST_F(LegendTest, AnInwardCornerRadiusPutsItsLeaderInsideThePagesFarCorner) {
    DocObject* sign = doc_createSignFrame(doc.get(), 300, 200);
    ASSERT_NE(sign, nullptr);
    doc->signFrameOn = 1;
    sign->kindData.frame.frameShape = 2;
    sign->kindData.frame.frameParam1 = -10;
    draw(1);
    // The leader starts with its arrow |r| sin 45 inside the corner and runs 7 mm out at 45
    // degrees; its text "10" stands turned by 45 degrees beyond it.
    const double s = std::sqrt(0.5), tip = 10 * s;
    const std::vector<Text> turned = texts(45);
    ASSERT_EQ(turned.size(), 1u);
    EXPECT_EQ(turned[0].text, "10");
    EXPECT_NEAR(turned[0].x, 300 - tip + 6 * s, 1e-9);
    EXPECT_NEAR(turned[0].y, 200 - tip + 8 * s, 1e-9);
    const std::vector<Stroke> tail(gStrokes.end() - 6, gStrokes.end());
    EXPECT_EQ(tail[0].kind, 'M');
    EXPECT_NEAR(tail[0].x, 300 - tip, 1e-9);
    EXPECT_NEAR(tail[0].y, 200 - tip, 1e-9);
    EXPECT_NEAR(tail[1].x, 300 - tip + 7 * s, 1e-9);
    EXPECT_NEAR(tail[1].y, 200 - tip + 7 * s, 1e-9);
    // The arrow head: from the tip back along the leader, 3.5 mm long.
    EXPECT_EQ(tail[2].kind, 'M');
    EXPECT_NEAR(tail[2].x, 300 - tip, 1e-9);
    EXPECT_NEAR(std::hypot(tail[3].x - tail[2].x, tail[3].y - tail[2].y),
                3.5 / std::cos(7.5 * M_PI / 180), 1e-9);
    EXPECT_NEAR(tail[5].x, 300 - tip, 1e-9);
}

TEST_F(LegendTest, TheMarginsMakeRoomForTheChainsAndTheTable) {
    for (int i = 0; i < 30; ++i)
        frame(5 * i, 10);
    struct Case {
        int32_t level;
        int16_t rotate;
        double margins[4];  // across end, along start, across start, along end
    } cases[] = {
        // The overall chains: one level each, right of and above the page.
        {1, 0, {12.5, 0, 0, 17}},
        // The objects' chains stack every 5 mm along x: 30 levels below; one level left.
        {2, 0, {12.5, 17, 31 * 6 + 4, 17}},
        // The table: ten lines and its header below the page.
        {3, 0, {12.5, 0, 11 * 3.75 + 12, 17}},
        {3, 1, {0, 11 * 3.75 + 12, 17, 12.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level * 10 + c.rotate);
        plot_module().optRotate = c.rotate;
        double out[4];
        legend_margins(out, doc.get(), c.level);
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(out[i], c.margins[i]) << i;
    }
}

TEST_F(LegendTest, WithoutTheFontPlotTheJobRunsWithoutLegend) {
    gFontFound = 0;
    plot_module().plotState.legendLevel = 4;
    EXPECT_EQ(legend_prepare("Werkstatt", doc.get()), LEGEND_E_NO_FONT);
    EXPECT_EQ(plot_state()->legendLevel, 0);
    // The library shows nothing: the message waits in the output report.
    EXPECT_TRUE(gMessages.empty());
    const std::vector<UserReport> report = outrep_take();
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].code, LEGEND_STR_NO_FONT);
    EXPECT_EQ(outrep_text(report[0]),
              "Schrift \"PLOT\" nicht gefunden, Verma\xDFung wird nicht ausgef\xFChrt !");
    legend_draw(doc.get());
    EXPECT_TRUE(gStrokes.empty());
}

// Every digit of the fixture font is its whole 6 x 10 mm box.
bool makePlotFont(const char* dir) {
    fonttest::FontServicesDouble services;
    if (fnt_createFile(LEGEND_FONT, dir) != 0) return false;
    for (char c : std::string("0123456789.")) {
        fonttest::CharacterDrawing digit{uint8_t(c), 6, 10, 0.5, 0.5, {}};
        digit.loops = {{{1, 0, 0}, {2, 6000, 0}, {2, 6000, 10000}, {2, 0, 10000}, {2, 0, 0}}};
        if (fonttest::writeCharacter(LEGEND_FONT, dir, digit, 100, 50) != 0) return false;
    }
    return true;
}

// A closed loop's box: left, bottom, right, top.
struct LoopBox {
    double left, bottom, right, top;
};

class LegendFontTest : public fonttest::DriverFixture {
  protected:
    void SetUp() override {
        DriverFixture::SetUp();
        ASSERT_TRUE(makePlotFont("Werkstatt"));
        services = std::make_unique<kaltest::ProgramServices>();
        // Messages are kept, never shown.
        CoreServices core = core_services();
        core.showMessage = [](const char* text) { ADD_FAILURE() << text; };
        core_installServices(&core);
        ASSERT_EQ(contour_initModule(), 0);
        ASSERT_EQ(path_initModule(), 0);
        recordTheDevice();
        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        doc->mode = DOC_MODE_OUTPUT_COPY;
        doc->viewFlags &= ~(VIEW_F_SCREEN | VIEW_F_SMOOTH_CURVES);
        doc->drawSlots.moveTo = plot_outMoveTo;
        doc->drawSlots.lineTo = plot_outLineTo;
        doc->pageWidth = 300;
        doc->pageHeight = 200;
    }
    void TearDown() override {
        legend_release(doc.get());
        doc.reset();
        output_resetModule();
        plot_cleanupModule();
        path_cleanupModule();
        contour_cleanupModule();
        services.reset();
        DriverFixture::TearDown();
    }
    // The boxes of the runs that close on their start and are no straight line.
    static std::vector<LoopBox> loops() {
        std::vector<LoopBox> out;
        for (size_t i = 0; i < gStrokes.size(); ++i) {
            if (gStrokes[i].kind != 'M') continue;
            size_t end = i + 1;
            while (end < gStrokes.size() && gStrokes[end].kind == 'D')
                ++end;
            if (end - i != 5) continue;  // a glyph's box: start and four sides
            LoopBox b{1e9, 1e9, -1e9, -1e9};
            for (size_t k = i; k < end; ++k) {
                b.left = std::min(b.left, gStrokes[k].x);
                b.right = std::max(b.right, gStrokes[k].x);
                b.bottom = std::min(b.bottom, gStrokes[k].y);
                b.top = std::max(b.top, gStrokes[k].y);
            }
            out.push_back(b);
        }
        return out;
    }

    std::unique_ptr<kaltest::ProgramServices> services;
    std::unique_ptr<Document> doc;
};

TEST_F(LegendFontTest, ThePagesDimensionsAreLetteredInTheFontPlot) {
    ASSERT_EQ(legend_prepare("Werkstatt", doc.get()), LEGEND_OK);
    legend_draw(doc.get());
    // Each digit is its box at 2.5 mm: 1.5 mm wide at the font's size, 1.125 mm at the legend's
    // width factor 0.75; "300" stands upright on y = 208, "200" turned left of x = 309, each
    // centred on its dimension.
    const std::vector<LoopBox> boxes = loops();
    ASSERT_EQ(boxes.size(), 6u);
    for (int text = 0; text < 2; ++text) {
        SCOPED_TRACE(text);
        const bool upright = text == 0;
        double from = 1e9, to = -1e9;
        for (int i = 0; i < 3; ++i) {
            const LoopBox& b = boxes[size_t(text * 3 + i)];
            const double along = upright ? b.right - b.left : b.top - b.bottom;
            const double across = upright ? b.top - b.bottom : b.right - b.left;
            EXPECT_NEAR(along, 1.125, 1e-6);
            EXPECT_NEAR(across, 2.5, 1e-6);
            EXPECT_NEAR(upright ? b.bottom : b.right, upright ? 208 : 309, 1e-6);
            from = std::min(from, upright ? b.left : b.bottom);
            to = std::max(to, upright ? b.right : b.top);
        }
        EXPECT_NEAR((from + to) / 2, upright ? 150 : 100, 1e-6);
    }
}

}  // namespace
