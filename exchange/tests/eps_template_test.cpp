// The EPS template writer and the PostScript colour of an object, which the export and PostScript
// printing share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/doc_object.h"
#include "document/document.h"
#include "exchange/export.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

// Global because the writer takes a plain function pointer, which can't carry a context. It grows
// with each call of keep, so it has to be cleared before a new run.
std::vector<std::string> gLines;

// Answering 0 lets the writer go on; a negative answer makes it fail, as the last check of the
// first test shows.
int32_t keep(const char* line) {
    gLines.emplace_back(line);
    return 0;
}

TEST(EpsTemplate, PrologAndTrailerExpandTheirMarkersAndStopAtTheEndMarker) {
    res_useBuiltinSet();
    gLines.clear();
    ASSERT_EQ(exp_writeTemplate(nullptr, 3100, 1.0, keep), 1);
    ASSERT_EQ(gLines.size(), 53u);
    EXPECT_EQ(gLines[0], "%!PS-Adobe-2.0 EPSF-1.2");
    EXPECT_EQ(gLines[2], "%%Title:unknown");
    EXPECT_EQ(gLines[3].find('\n'), std::string::npos);
    EXPECT_EQ(gLines[6], "%%BoundingBox:unknown");
    EXPECT_EQ(gLines[30], "/*u /newpath ldef");
    EXPECT_EQ(gLines.back(), "2 M");

    // An A4 page at one point per point gives 0 0 595 842, at half the scale 0 0 298 421.
    Document doc{};
    doc.pageWidth = 210;
    doc.pageHeight = 297;
    text_copy(doc.file.name, sizeof doc.file.name, "SIGN.KAL");
    // The scale is points per mm: 210 x 72 / 25.4 = 595.3 and 297 x 72 / 25.4 = 841.9, each
    // rounded to the nearest point.
    for (const auto& [scale, box] :
         {std::pair{72 / 25.4, "0 0 595 842"}, std::pair{36 / 25.4, "0 0 298 421"}}) {
        gLines.clear();
        exp_writeTemplate(&doc, 3100, scale, keep);
        EXPECT_EQ(gLines[2], "%%Title:SIGN.KAL");
        EXPECT_EQ(gLines[6], std::string("%%BoundingBox:") + box);
    }
    // CR and LF in a file name each become a space. Otherwise showpage would start a line of its
    // own and a PostScript interpreter would run it.
    text_copy(doc.file.name, sizeof doc.file.name, "A\r\nshowpage\nB.KAL");
    gLines.clear();
    exp_writeTemplate(&doc, 3100, 1.0, keep);
    EXPECT_EQ(gLines[2], "%%Title:A  showpage B.KAL");
    gLines.clear();
    exp_writeTemplate(nullptr, 3200, 1.0, keep);
    EXPECT_EQ(gLines, (std::vector<std::string>{"%%Trailer", "% end"}));
    EXPECT_EQ(exp_writeTemplate(nullptr, 3200, 1.0, [](const char*) { return -1; }), 0);
}

TEST(EpsTemplate, ObjectColourIsItsNamedColourOrItsValueLessTheCommonBlack) {
    // In the first case the name counts and the black value is ignored. For pure red, channels
    // over 256 give inks of 1/256, 1 and 1; the common 1/256 becomes the black and leaves 0,
    // 255/256 and 255/256.
    struct Case {
        const char* name;
        int32_t cmyk[4];
        uint32_t colour;
        double c, m, y, k;
    } cases[] = {
        {"Cyan", {100, 0, 0, 0}, 0x000000, 1, 0, 0, 0},
        {"", {}, 0xFF0000, 0, 255.0 / 256, 255.0 / 256, 1.0 / 256},
        {"", {}, 0x000000, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        DocObject obj{};
        text_copy(obj.colourEntry.name, sizeof obj.colourEntry.name, c.name);
        obj.colourEntry.cyan = c.cmyk[0];
        obj.colour = c.colour;
        EXPECT_EQ(exp_psObjectColour(nullptr, &obj, 0), 1);
        const ExpColourFractions& f = exp_colourFractions();
        EXPECT_NEAR(f.cyan, c.c, 1e-9) << c.name << c.colour;
        EXPECT_NEAR(f.magenta, c.m, 1e-9) << c.colour;
        EXPECT_NEAR(f.yellow, c.y, 1e-9) << c.colour;
        EXPECT_NEAR(f.black, c.k, 1e-9) << c.colour;
    }
    exp_psObjectColour(nullptr, nullptr, 0);
    EXPECT_DOUBLE_EQ(exp_colourFractions().black, 1);
}

}  // namespace
