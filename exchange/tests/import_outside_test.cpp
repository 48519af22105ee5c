// EPS and PostScript files rewritten by Ghostscript's eps2eps and ps2ps: operators of no creator
// row, read as plain PostScript.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "import_support.h"

namespace {

using imptest::ImportTest;

struct Loops {
    int32_t loops = 0;
    bool finite = true;
};
Loops gLoops;

// Result step for convert_it: reads the stream while the conversion is still open and leaves its
// findings in gLoops, since the callback has no parameter that leads back to the test.
int countLoops(ImportRequest*, ImportConversion* c) {
    gLoops = {};
    const imptest::Recs stream = imptest::streamRecs(*c);
    for (const imptest::Rec& r : stream) {
        // Code 1 starts a loop, so the codes 1 2 2 1 2 count as two. One infinite or NaN
        // coordinate turns finite off for the rest of the stream.
        gLoops.loops += r.code == 1;
        gLoops.finite = gLoops.finite && std::isfinite(r.x) && std::isfinite(r.y);
    }
    return 0;
}

TEST_F(ImportTest, FilesRewrittenByGhostscriptReadAsGenericEps) {
    const std::string drawing =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 200\n%%EndComments\n"
        "newpath 10 10 moveto 190 10 lineto 190 190 lineto 10 190 lineto closepath fill\n"
        "1 0 0 setrgbcolor newpath 100 100 50 0 360 arc closepath stroke\n"
        "0 0 1 setrgbcolor newpath 20 150 moveto 60 190 100 110 140 150 curveto stroke\n"
        "showpage\n%%EOF\n";
    const std::string source = write("drawing.eps", drawing);
    struct Tool {
        const char* program;
        const char* output;
    } tools[] = {{"eps2eps", "rewritten.eps"}, {"ps2ps", "rewritten.ps"}};
    for (const Tool& t : tools) {
        SCOPED_TRACE(t.program);
        const std::string out = scratch.base + "/" + t.output;
        // A tool that is not installed gives -1, so the test then fails instead of passing unrun.
        ASSERT_EQ(imptest::runProgram({t.program, source, out}), 0);
        ImportRequest req = request(out, scratch.base + "/out.tmp");
        ASSERT_EQ(imp_detectType(&req), 0);
        EXPECT_EQ(req.type, IMP_TYPE_EPS);
        EXPECT_EQ(req.creatorId, 5);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(convert_it(&req, nullptr, countLoops), 0);
        // The time covers the conversion and the reading back in countLoops, not the Ghostscript
        // run.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_GE(gLoops.loops, 1);
        EXPECT_TRUE(gLoops.finite);
    }
}

}  // namespace
