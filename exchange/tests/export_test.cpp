// The vector export: whole documents drawn through the outline pass into EPS, DXF and HP-GL files,
// checked against files written by hand; the writers' edge cases; the output state it borrows and
// gives back; a file that cannot be finished.
#include "exchange/export.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "core/spline.h"
#include "export_fixture.h"
#include "file_size_limit.h"
#include "ghostscript.h"
#include "output/output_writers.h"
#include "output/plot_state.h"

namespace {

using kaltest::golden;
using kaltest::linesOf;
using ExportTest = kaltest::ExportFixture;

// The square of the output tests' job: as EPS, DXF and HP-GL, byte for byte as written by hand,
// the same under a German locale; the EPS's title and date checked on their own.
TEST_F(ExportTest, TheSquareJobGivesTheFilesWrittenByHandUnderAnyLocale) {
    square(10, 10, 10);
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale << " is missing";
        std::vector<std::string> eps = linesOf(exportAs(EXP_TYPE_EPS));
        std::vector<std::string> want = linesOf(golden("square.eps"));
        ASSERT_EQ(eps.size(), want.size()) << locale;
        EXPECT_TRUE(
            std::regex_match(eps[3], std::regex("%%CreationDate:[A-Z][a-z]{2} [A-Z][a-z]{2} "
                                                "[ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}")))
            << eps[3];
        eps[3] = want[3];
        EXPECT_EQ(eps, want) << locale;
        EXPECT_EQ(exportAs(EXP_TYPE_DXF), golden("square.dxf")) << locale;
        EXPECT_EQ(exportAs(EXP_TYPE_HPGL), golden("square.pgl")) << locale;
    }
    std::setlocale(LC_ALL, "C");
    // Ghostscript fills the square: 100 mm² at 10 pixels a millimetre.
    exportAs(EXP_TYPE_EPS);
    const kaltest::GreyImage image = kaltest::renderGrey(dir + "/out", 254, dir);
    ASSERT_GT(image.width, 0);
    EXPECT_NEAR(double(image.darkCount()), 10000, 300);
    EXPECT_TRUE(image.dark(150, image.height - 150));  // (15, 15) mm from the lower left
}

TEST_F(ExportTest, ScaleSetsTheBoxAndTheUnitsUnderAnyLocale) {
    doc->pageWidth = 210;
    doc->pageHeight = 297;
    // a line to (12.5, 7.25) mm
    loop(0, 0, 10, {{1, 0, 0}, {2, 12.5f, 7.25f}});
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    struct Case {
        double scale;
        const char* box;
        const char* point;
    } cases[] = {{1.0, "%%BoundingBox:0 0 595 842", "PD 500.00,290.00;"},
                 {0.5, "%%BoundingBox:0 0 298 421", "PD 250.00,145.00;"}};
    for (const Case& c : cases) {
        EXPECT_EQ(linesOf(exportAs(EXP_TYPE_EPS, c.scale))[6], c.box);
        EXPECT_EQ(linesOf(exportAs(EXP_TYPE_HPGL, c.scale)).back(), c.point);
        const std::vector<std::string> dxf = linesOf(exportAs(EXP_TYPE_DXF, c.scale));
        EXPECT_EQ(dxf[dxf.size() - 9], c.scale == 1 ? "12.5" : "6.25");
    }
    std::setlocale(LC_ALL, "C");
}

// Each object's path in its colour; a path filled while every subpath ends where it began.
TEST_F(ExportTest, EpsObjectsTakeTheirColourAndCloseOnlyWhereEverySubpathCloses) {
    DocObject* cyan = square(10, 10, 10);
    text_copy(cyan->colourEntry.name, sizeof cyan->colourEntry.name, "Cyan");
    cyan->colourEntry.cyan = 100;
    DocObject* red = loop(30, 10, 10, {{1, 0, 0}, {2, 10, 0}, {2, 10, 10}});  // open
    red->colour = 0xFF0000;
    // a closed subpath, then one that ends 0.3 mm short of its start, then a closed one again
    loop(50, 10, 10,
         {{1, 0, 0},
          {2, 5, 0},
          {2, 0, 5},
          {2, 0, 0},
          {1, 6, 6},
          {2, 9, 6},
          {2, 9, 9},
          {2, 6, 6.3f},
          {1, 1, 8},
          {2, 2, 8},
          {2, 1, 9},
          {2, 1, 8}});
    loop(70, 10, 10, {});  // no points
    const std::vector<std::string> body = after(linesOf(exportAs(EXP_TYPE_EPS)), "2 M");
    const std::vector<std::string> want = {"*u ",
                                           "1.00 0.00 0.00 0.00 k",
                                           "1.00 0.00 0.00 0.00 K",
                                           "28.35 28.35 m",
                                           "56.69 28.35 L",
                                           "56.69 56.69 L",
                                           "28.35 56.69 L",
                                           "28.35 28.35 L",
                                           "f ",
                                           "*U ",
                                           "*u ",
                                           "0.00 1.00 1.00 0.00 k",
                                           "0.00 1.00 1.00 0.00 K",
                                           "85.04 28.35 m",
                                           "113.39 28.35 L",
                                           "113.39 56.69 L",
                                           "S ",
                                           "*U ",
                                           "*u ",
                                           "0.00 0.00 0.00 1.00 k",
                                           "0.00 0.00 0.00 1.00 K",
                                           "141.73 28.35 m",
                                           "155.91 28.35 L",
                                           "141.73 42.52 L",
                                           "141.73 28.35 L",
                                           "f ",
                                           "158.74 45.35 m",
                                           "167.24 45.35 L",
                                           "167.24 53.86 L",
                                           "158.74 46.20 L",
                                           "S ",
                                           "144.57 51.02 m",
                                           "147.40 51.02 L",
                                           "144.57 53.86 L",
                                           "144.57 51.02 L",
                                           "S ",
                                           "*U ",
                                           "%%Trailer",
                                           "% end"};
    EXPECT_EQ(body, want);
}

// Spline runs become one Bezier curve per segment, ending on the knots; HP-GL and DXF follow
// the same curve in straight steps and arcs.
TEST_F(ExportTest, SplineRunsBecomeBezierCurvesThroughTheirKnots) {
    loop(10, 10, 10, {{1, 0, 0}, {5, 5, 5}, {5, 10, 0}, {2, 0, 0}});
    const std::vector<std::string> body = after(linesOf(exportAs(EXP_TYPE_EPS)), "2 M");
    ASSERT_EQ(body.size(), 11u);
    EXPECT_EQ(body[3], "28.35 28.35 m");
    for (int i = 4; i < 7; ++i)
        EXPECT_EQ(body[size_t(i)].substr(body[size_t(i)].size() - 2), " c") << body[size_t(i)];
    EXPECT_EQ(body[5].substr(body[5].size() - 13), "56.69 28.35 c");
    EXPECT_EQ(body[6].substr(body[6].size() - 13), "28.35 28.35 c");
    EXPECT_EQ(body[7], "f ");
    // HP-GL in straight steps back to the start, DXF with arcs
    const std::vector<std::string> hpgl = linesOf(exportAs(EXP_TYPE_HPGL));
    EXPECT_GT(hpgl.size(), 10u);
    EXPECT_EQ(hpgl.back(), "PD 400.00,400.00;");
    const std::vector<std::string> dxf = linesOf(exportAs(EXP_TYPE_DXF));
    EXPECT_NE(std::find(dxf.begin(), dxf.end(), " 42"), dxf.end());
}

TEST_F(ExportTest, DxfDropsPointsAtTheLastOneAndEndsEachRunOnce) {
    square(10, 10, 10);
    loop(30, 10, 10, {{1, 0, 0}, {2, 0.0005f, 0.0005f}, {2, 10, 0}});
    const std::vector<std::string> lines = linesOf(exportAs(EXP_TYPE_DXF));
    auto count = [&](const std::string& s) { return std::count(lines.begin(), lines.end(), s); };
    EXPECT_EQ(count("POLYLINE"), 2);
    EXPECT_EQ(count("SEQEND"), 2);
    EXPECT_EQ(count("VERTEX"), 7);  // the point 0.00005 mm from the start writes nothing
    // the first polyline ends before the second begins
    const auto firstEnd = std::find(lines.begin(), lines.end(), "SEQEND");
    const auto second = std::find(firstEnd, lines.end(), "POLYLINE");
    EXPECT_NE(second, lines.end());

    // an empty document: the header and the trailer only
    while (DocObject* o = doc->firstObject)
        obj_delete(doc.get(), o, 0, 1);
    EXPECT_EQ(linesOf(exportAs(EXP_TYPE_DXF)),
              (std::vector<std::string>{"  0", "SECTION", "  2", "ENTITIES", "  0", "ENDSEC", "  0",
                                        "EOF"}));
    EXPECT_EQ(linesOf(exportAs(EXP_TYPE_HPGL)), std::vector<std::string>{"IN;PA;SP1;"});
    EXPECT_EQ(linesOf(exportAs(EXP_TYPE_EPS)).back(), "% end");
}

TEST_F(ExportTest, DxfArcsPutTheirBulgeOnTheVertexAtTheirStart) {
    static std::string captured;
    struct Case {
        int16_t clockwise;
        double start, end;
        const char* bulge;
    } cases[] = {{0, 0, M_PI / 2, "0.414214"},
                 {1, M_PI / 2, 0, "-0.414214"},
                 {0, 3 * M_PI / 2, 0, "0.414214"}};  // across the zero angle
    for (const Case& c : cases) {
        // The writers alone, into a file of their own, through an export of an empty document.
        captured.clear();
        output_writers().portWrite = [](PortSettings*, const void* text, int32_t) {
            captured += static_cast<const char*>(text);
            captured += "|";
            return int32_t(1);
        };
        ContourPoint start{PT_START, 10, 0};
        exp_dxfMoveTo(doc.get(), &start);
        Arc arc{};
        arc.endX = 0;
        arc.endY = 10;
        arc.startAngle = c.start;
        arc.endAngle = c.end;
        arc.clockwise = c.clockwise;
        exp_dxfArc(doc.get(), &arc);
        EXPECT_NE(captured.find("|VERTEX|  8|0| 10|10| 20|0| 42|" + std::string(c.bulge) +
                                "|  0|VERTEX|"),
                  std::string::npos)
            << captured;
        exp_dxfEndPolyline();
        ContourPoint reset{PT_START, 0, 0};
        exp_dxfMoveTo(doc.get(), &reset);
    }
    output_resetModule();
}

// What the export borrows of the output side is as before afterwards, after a cancel too.
TEST_F(ExportTest, OutputStateIsGivenBackAfterTheExport) {
    square(10, 10, 10);
    auto port = [](PortSettings*, const void*, int32_t) { return int32_t(0); };
    auto arc = [](Document*, const Arc*) {};
    output_writers().portWrite = port;
    output_writers().arcTo = arc;
    output_writers().isPrinting = 1;
    plot_module().optMirror = plot_module().optRotate = plot_module().plotPartOnly = 1;
    plot_state()->scale = 3;
    const int16_t refs = int16_t(spline_module().refCount);
    static int32_t calls;
    calls = 0;
    ExportProgress cancelAt{nullptr, [](ProgressBox*, int32_t) {
                                ++calls;
                                return 0;
                            }};
    const std::string path = dir + "/x.EPS";
    std::ofstream(path, std::ios::binary) << "older";
    for (int32_t type : {EXP_TYPE_EPS, EXP_TYPE_DXF, EXP_TYPE_HPGL}) {
        calls = 0;
        EXPECT_EQ(exp_exportFile(doc.get(), path.c_str(), type, 2.0, &cancelAt), EXP_CANCELLED);
        EXPECT_GT(calls, 0);
        EXPECT_EQ(kaltest::readFile(path), "older");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                                std::filesystem::directory_iterator{}),
                  1);
        EXPECT_EQ(output_writers().portWrite, +port);
        EXPECT_EQ(output_writers().arcTo, +arc);
        EXPECT_EQ(output_writers().isPrinting, 1);
        EXPECT_EQ(plot_module().optMirror, 1);
        EXPECT_EQ(plot_module().optRotate, 1);
        EXPECT_EQ(plot_module().plotPartOnly, 1);
        EXPECT_EQ(plot_state()->scale, 3);
        EXPECT_EQ(spline_module().curveStepFactor, 1.0);
        EXPECT_EQ(spline_module().refCount, refs);
        EXPECT_FALSE(exp_exportRunning());
    }
    // finished, the file takes the place of the older one
    EXPECT_EQ(exp_exportFile(doc.get(), path.c_str(), EXP_TYPE_EPS, 1.0, nullptr), EXP_OK);
    EXPECT_EQ(kaltest::readFile(path).rfind("%!PS-Adobe", 0), 0u);
    EXPECT_EQ(exp_exportFile(doc.get(), (dir + "/no/such/dir/x").c_str(), 0, 1, nullptr),
              EXP_ERR_CREATE);
}

// A disk that fills up: the write fails, the older file stays, no partial file remains.
TEST_F(ExportTest, AWriteThatFailsLeavesTheOlderFileAndNoPartOfTheNewOne) {
    for (int i = 0; i < 40; ++i)
        square(1 + 2 * (i % 40), 1 + 2 * (i / 40), 1);
    const std::string path = dir + "/x.EPS";
    std::ofstream(path, std::ios::binary) << "older";
    // in a child process, so that the limit and the ignored signal end with it
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int rc;
        {
            kaltest::FileSizeLimit limit(1000);
            rc = exp_exportFile(doc.get(), path.c_str(), EXP_TYPE_EPS, 1.0, nullptr);
        }
        _exit(rc == EXP_ERR_WRITE ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(kaltest::readFile(path), "older");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator{}),
              1);
}

}  // namespace
