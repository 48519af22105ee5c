// The logo driver: symbol libraries of every header layout as one glyph, checked against their
// files, the protocol's answers, and how a symbol object's outline pass is scaled.
#include "fonts/logo_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/message_bus.h"
#include "document/doc_object.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/objects.h"
#include "document/outline_pass.h"
#include "fixture_fonts.h"
#include "font_test_support.h"
#include "fonts/fnt_driver.h"
#include "fonts/font_manager.h"
#include "platform/bytes.h"

namespace {

using Points = std::vector<GlyphPoint>;

// Layouts written by hand, field by field.
std::string compact(int32_t count, float minX, float minY, float maxX, float maxY, float refW,
                    float refH, const Points& points) {
    // The count goes into the header as given and isn't taken from points, so a test can claim
    // more points than follow, or leave some lying behind the symbol's last one.
    bytes::Writer w;
    w.bytes("ssZZ", 4);
    w.i16le(1024);
    w.zeros(2);
    w.i32le(count);
    w.i32le(128);
    // Magic, version, two zero bytes, the count at byte 8 and the 128 at byte 12 make 16 bytes;
    // the padding brings the six floats to byte 36.
    w.zeros(36 - w.size());
    for (float v : {minX, minY, maxX, maxY, refW, refH})
        w.f32le(v);
    // The floats end at byte 60 and the points begin at byte 128, each taking 10 bytes: a 16-bit
    // code and two floats.
    w.zeros(128 - w.size());
    for (const GlyphPoint& p : points) {
        w.i16le(p.code);
        w.f32le(p.x);
        w.f32le(p.y);
    }
    return std::string(w.data().begin(), w.data().end());
}

// A header of the older layouts: magic, version, count and four 16-bit fields, padded to size;
// then the 6-byte points.
std::string older(int16_t version, int32_t count, const std::vector<int16_t>& fields,
                  size_t headerSize, const std::vector<std::vector<int16_t>>& points) {
    bytes::Writer w;
    w.bytes("ssZZ", 4);
    w.i16le(version);
    w.i32le(count);
    for (int16_t v : fields)
        w.i16le(v);
    // Magic, version, count and four fields fill 18 bytes, so a headerSize of 18 adds nothing and
    // 46 adds 28 zeros. A smaller headerSize would wrap around, since the subtraction is unsigned.
    w.zeros(headerSize - w.size());
    for (const auto& p : points)
        for (int16_t v : p)
            w.i16le(v);
    return std::string(w.data().begin(), w.data().end());
}

// Builds the version 512 layout. The four doubles follow the 10 bytes of magic, version and count
// and end at byte 42; zeros fill the header to 90. Each point then takes 20 bytes: a 32-bit code
// and two doubles. As in the other builders, count is independent of the points given.
std::string stream(int32_t count, double minX, double minY, double maxX, double maxY,
                   const std::vector<std::tuple<int32_t, double, double>>& points) {
    bytes::Writer w;
    w.bytes("ssZZ", 4);
    w.i16le(512);
    w.i32le(count);
    for (double v : {minX, minY, maxX, maxY})
        w.f64le(v);
    w.zeros(90 - w.size());
    for (const auto& [code, x, y] : points) {
        w.i32le(code);
        w.f64le(x);
        w.f64le(y);
    }
    return std::string(w.data().begin(), w.data().end());
}

// The headerless layout: first and end point number from byte 1, the extents at 6; its points
// begin at 6 x (first - 1), so with first 2 the first point's code and x are the extents.
std::string headerless(uint16_t first, uint16_t end, int16_t width, int16_t height,
                       int32_t pointsAfter) {
    bytes::Writer w;
    w.u8(0);
    w.u16le(first);
    w.u16le(end);
    w.u8(0);
    w.i16le(width);
    w.i16le(height);
    w.i16le(7);  // the first point's y
    // These points begin at byte 12 and are 6 bytes each. The running number in x and its negative
    // in y tell them apart, so a read that starts at the wrong place shows.
    for (int32_t i = 1; i <= pointsAfter; ++i) {
        w.i16le(2);
        w.i16le(int16_t(i));
        w.i16le(int16_t(-i));
    }
    return std::string(w.data().begin(), w.data().end());
}

// Gives the tests below a logo directory to write libraries into and a checked way to read points
// back. The driver is handed real files, so its size checks work on true file lengths.
class LogoDriver : public fonttest::DriverFixture {
  protected:
    // An existing file of the same name is replaced, which lets a loop use one name for all its
    // cases. The stream is a temporary that closes at the end of its statement, so the bytes are
    // in the file before the path is returned.
    std::string put(const std::string& name, const std::string& bytes) {
        std::string path = logos_ + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
    // A failed read is reported but doesn't stop the test; the caller gets whatever the buffer
    // holds, zeros where nothing was written. The count must not be negative, because it sizes the
    // vector.
    Points read(LgoLibrary* lib, int32_t first, int32_t count) {
        Points out(static_cast<size_t>(count));
        EXPECT_EQ(lgo_readGlyphPoints(lib, "A", out.data(), first, count), 0);
        return out;
    }
};

TEST_F(LogoDriver, EveryHeaderLayoutGivesItsMetricsAndPoints) {
    // How the numbers follow from the headers: the compact one gives 200 x 100 as advance and
    // units, apart from its extents. Version 768 subtracts its origin, so (150, 80) less (100, 50)
    // is (50, 30). Version 512 subtracts the minimum, so 25 - 5 gives an advance of 20 and 11 - 1
    // gives 10 units. Version 256 keeps its negative minimum and leaves the points unshifted.
    const struct {
        const char* what;
        std::string bytes;
        GlyphMetrics metrics;  // count, units, advance, x min, x max, y min, y max, spacings 0
        Points points;
    } cases[] = {
        {"compact",
         compact(3, 1, 2, 9, 8, 200, 100, {{1, 1.5f, 2.5f}, {2, 9, 8}, {2, 1.5f, 2.5f}}),
         {3, 100, 200, 1, 9, 2, 8, 0, 0},
         {{1, 1.5f, 2.5f}, {2, 9, 8}, {2, 1.5f, 2.5f}}},
        {"version 768, less its origin",
         older(768, 2, {100, 50, 400, 300}, 46, {{1, 150, 80}, {2, 500, 350}}),
         {2, 300, 400, 0, 400, 0, 300, 0, 0},
         {{1, 50, 30}, {2, 400, 300}}},
        {"version 512, from the stored minimum",
         stream(2, 5, 1, 25, 11, {{1, 5, 1}, {5, 25, 11}}),
         {2, 10, 20, 0, 20, 0, 10, 0, 0},
         {{1, 0, 0}, {5, 20, 10}}},
        {"any other version",
         older(256, 2, {-5, -6, 40, 30}, 18, {{1, -5, -6}, {2, 40, 30}}),
         {2, 30, 40, -5, 40, -6, 30, 0, 0},
         {{1, -5, -6}, {2, 40, 30}}},
        {"no magic",
         headerless(2, 4, 70, 60, 1),
         {2, 60, 70, 0, 70, 0, 60, 0, 0},
         {{70, 60, 7}, {2, 1, -1}}},
    };
    for (const auto& c : cases) {
        LgoLibrary* lib = lgo_openLibrary(put("FORM.LGO", c.bytes).c_str());
        ASSERT_NE(lib, nullptr) << c.what;
        GlyphMetrics m;
        ASSERT_EQ(lgo_getGlyphMetrics(lib, "x", &m), 0) << c.what;
        // Comparing the raw bytes covers all nine values at once. As m starts uninitialised, it
        // also requires the driver to fill in each of them, the zero spacings included.
        EXPECT_EQ(std::memcmp(&m, &c.metrics, sizeof m), 0) << c.what;
        EXPECT_EQ(read(lib, 0, m.pointCount), c.points) << c.what;
        lgo_closeLibrary(lib);
    }
}

TEST_F(LogoDriver, AnOldLibraryFromPointTwoToFiftyTwoHasFiftyPointsFromByteSix) {
    // The end number is exclusive: 52 - 2 = 50 points. One of them overlaps the extents, so 49
    // written points complete the file at 12 + 49 x 6 = 306 bytes, which is also 6 + 50 x 6.
    LgoLibrary* lib = lgo_openLibrary(put("ALT.LGO", headerless(2, 52, 70, 60, 49)).c_str());
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->pointOffset, 6);
    GlyphMetrics m;
    ASSERT_EQ(lgo_getGlyphMetrics(lib, "x", &m), 0);
    ASSERT_EQ(m.pointCount, 50);
    Points points = read(lib, 0, 50);
    // This point is made of the width, the height and the 7 behind them, as the points start at
    // byte 6.
    EXPECT_EQ(points[0], (GlyphPoint{70, 60, 7}));
    EXPECT_EQ(points[49], (GlyphPoint{2, 49, -49}));
    // Read from the middle, and in pieces larger than the read buffer.
    EXPECT_EQ(read(lib, 10, 3), Points(points.begin() + 10, points.begin() + 13));
    lgo_closeLibrary(lib);

    std::vector<std::vector<int16_t>> many;
    // Each point encodes its own index, x being the remainder and y the thousands: 1999 becomes
    // (999, 1) and 2499 becomes (499, 2). A piece lost, repeated or misplaced between two reads
    // would therefore change the values checked below.
    for (int i = 0; i < 2500; ++i)
        many.push_back({int16_t(i == 0 ? 1 : 2), int16_t(i % 1000), int16_t(i / 1000)});
    lib = lgo_openLibrary(put("VIELE.LGO", older(256, 2500, {0, 0, 999, 2}, 18, many)).c_str());
    ASSERT_NE(lib, nullptr);
    points = read(lib, 0, 2500);
    EXPECT_EQ(points[1999], (GlyphPoint{2, 999, 1}));
    EXPECT_EQ(points[2499], (GlyphPoint{2, 499, 2}));
    lgo_closeLibrary(lib);
}

TEST_F(LogoDriver, CountsBeyondTheFileOrTheSymbolAreRefused) {
    // Each case breaks one condition. The first needs 128 + 4 x 10 = 168 bytes and has 138;
    // version 768 needs 46 + 3 x 6 = 64 and has 52. The cut version 512 file claims no points, so
    // only its header is too short. A first point of 0 would put the start at byte -6. The
    // four-byte string needs its explicit length because it begins with a zero byte, and it ends
    // within the end number.
    const struct {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"a compact count beyond the file", compact(4, 0, 0, 1, 1, 1, 1, {{1, 0, 0}})},
        {"a compact header cut short", compact(1, 0, 0, 1, 1, 1, 1, {{1, 0, 0}}).substr(0, 100)},
        {"a negative count", compact(-1, 0, 0, 1, 1, 1, 1, {})},
        {"a version 768 count beyond the file", older(768, 3, {0, 0, 1, 1}, 46, {{1, 0, 0}})},
        {"a version 512 header cut short", stream(0, 0, 0, 1, 1, {}).substr(0, 60)},
        {"an end point beyond the file", headerless(2, 60000, 1, 1, 3)},
        {"an end before the first point", headerless(5, 4, 1, 1, 3)},
        {"a first point of 0", headerless(0, 4, 1, 1, 3)},
        {"a header of four bytes", std::string("\0\2\0\4", 4)},
        {"nothing", ""},
    };
    for (const auto& c : refused)
        EXPECT_EQ(lgo_openLibrary(put("KAPUTT.LGO", c.bytes).c_str()), nullptr) << c.what;

    // Five points are written but the count says three, so the file itself has bytes enough for
    // the reads refused below.
    LgoLibrary* lib = lgo_openLibrary(
        put("DREI.LGO",
            compact(3, 0, 0, 1, 1, 1, 1, {{1, 0, 0}, {2, 1, 1}, {2, 0, 0}, {9, 9, 9}, {9, 9, 9}}))
            .c_str());
    ASSERT_NE(lib, nullptr);
    // What the file holds behind the symbol's points is not the symbol's.
    GlyphPoint out[8];
    // Starting at 2, two points would be indexes 2 and 3, one past the last. The buffer has room
    // for eight, so the refusal can't come from lack of space there.
    EXPECT_EQ(lgo_readGlyphPoints(lib, "A", out, 2, 2), LGO_E_RANGE);
    EXPECT_EQ(lgo_readGlyphPoints(lib, "A", out, -1, 1), LGO_E_RANGE);
    EXPECT_EQ(lgo_readGlyphPoints(lib, "A", out, 0, -1), LGO_E_RANGE);
    // Starting right behind the last point is allowed as long as nothing is asked for.
    EXPECT_EQ(lgo_readGlyphPoints(lib, "A", out, 3, 0), 0);
    lgo_closeLibrary(lib);
}

TEST_F(LogoDriver, ASymbolWithoutHeightOrWidthHasNoGlyph) {
    for (const std::string& bytes :
         {compact(1, 0, 0, 1, 1, 200, 0, {{1, 0, 0}}), compact(1, 0, 0, 1, 1, 0, 100, {{1, 0, 0}}),
          older(768, 1, {0, 0, 40, 0}, 46, {{1, 0, 0}})}) {
        LgoLibrary* lib = lgo_openLibrary(put("FLACH.LGO", bytes).c_str());
        // Opening succeeds with a zero size; it is the metrics call that refuses, with its own
        // error code.
        ASSERT_NE(lib, nullptr);
        GlyphMetrics m;
        EXPECT_EQ(lgo_getGlyphMetrics(lib, "A", &m), LGO_E_NO_SIZE);
        lgo_closeLibrary(lib);
    }
}

TEST_F(LogoDriver, TheManagerOpensASymbolAndEveryCharacterIsTheWholeDrawing) {
    ASSERT_TRUE(fonttest::makeFixtureLogo("Logos"));
    font_scanDirList(FONT_LIST_LOGOS);
    EXPECT_EQ(fileNames(FONT_LIST_LOGOS, 0), std::vector<std::string>{"KALLOGO.LGO"});
    EXPECT_EQ(font_probeFile(FONT_LIST_LOGOS, "KALLOGO.LGO", "Logos"), LGO_PROBE_KIND);
    char name[] = "KALLOGO.LGO";
    FontHandle* font = font_open(FONT_LIST_LOGOS, name, "Logos", 0);
    ASSERT_NE(font, nullptr);
    // Shows that the manager gave the file to this driver, which the calls below depend on.
    EXPECT_EQ(font->driver, lgo_driverModule().listener);
    GlyphMetrics a, z;
    ASSERT_EQ(font_getGlyphMetrics(font, "A", &a), 0);
    ASSERT_EQ(font_getGlyphMetrics(font, "z", &z), 0);
    EXPECT_EQ(std::memcmp(&a, &z, sizeof a), 0);
    EXPECT_EQ(a.pointCount, 10);
    EXPECT_EQ(a.advance, 20.0f);
    EXPECT_EQ(a.units, 10.0f);
    Glyph* glyph = font_newGlyph(font, "A");
    ASSERT_NE(glyph, nullptr);
    GlyphPoint* points = nullptr;
    ASSERT_EQ(font_readGlyphPoints(glyph, &points), 10);
    // The ten points are two closed loops of five. Code 1 begins a loop, here at indexes 0 and 5,
    // and code 2 continues it; index 2 is the corner opposite the start.
    EXPECT_EQ(points[0], (GlyphPoint{1, 0, 0}));
    EXPECT_EQ(points[2], (GlyphPoint{2, 20, 10}));
    EXPECT_EQ(points[5], (GlyphPoint{1, 5, 2}));
    font_freeGlyph(glyph);
    // Starts at a value other than 0, so that the 0 checked below must have been written by the
    // call.
    double kern = 7;
    EXPECT_EQ(font_getKerning(font, "A", "V", &kern, 0), 0);
    EXPECT_EQ(kern, 0.0);
    font_close(font);
}

TEST_F(LogoDriver, AnswersFiltersProbesAndUnitsForSymbolsOnly) {
    ListNode* me = lgo_driverModule().listener;
    // The request goes by address and the driver answers in the same structure, so callers read
    // the results from m after sending.
    auto send = [me](uint32_t code, FontDriverMessage& m) {
        return message_sendTo(me, code, reinterpret_cast<intptr_t>(&m));
    };
    // The driver extends the text in place: without a separator when it is empty, with a semicolon
    // when another filter is there. A request for the other list leaves it unchanged.
    const struct {
        int32_t list;
        const char* before;
        const char* after;
    } filters[] = {
        {FONT_LIST_LOGOS, "", "*.LGO,0x0003"},
        {FONT_LIST_LOGOS, "*.EPS,0x0001", "*.EPS,0x0001;*.LGO,0x0003"},
        {FONT_LIST_FONTS, "*.FNT,0x000F", "*.FNT,0x000F"},
    };
    for (const auto& f : filters) {
        char text[FONT_FILTER_SIZE] = {};
        std::strcpy(text, f.before);
        FontDriverMessage m = font_newRequest();
        m.arg24 = reinterpret_cast<intptr_t>(text);
        m.arg28 = f.list;
        send(FONT_DRV_FILE_FILTER, m);
        EXPECT_STREQ(text, f.after);
    }
    // Whatever opens is a symbol file; the name gets ".LGO" also in a directory with a dot.
    const std::string dotted = makeDir("sym.bole");
    std::ofstream(dotted + "/Firma.LGO") << "not looked at";
    for (const auto& [path, kind] :
         {std::pair{dotted + "/Firma", int(LGO_PROBE_KIND)}, std::pair{dotted + "/Fehlt", 0}}) {
        FontDriverMessage probe = font_newRequest();
        probe.arg16 = reinterpret_cast<intptr_t>(path.c_str());
        EXPECT_EQ(send(FONT_DRV_PROBE, probe), kind ? 1 : 0) << path;
        EXPECT_EQ(probe.arg24, kind) << path;
    }
    std::string symbol = put("Firma.LGO", compact(2, 0, 0, 1, 1, 1, 1, {{1, 0, 0}, {2, 1, 1}}));
    FontDriverMessage open = font_newRequest();
    // The request holds only the address of this text, so the string needs a name and must outlive
    // the sending.
    std::string withoutExtension = logos_ + "/Firma";
    open.arg16 = reinterpret_cast<intptr_t>(withoutExtension.c_str());
    ASSERT_EQ(send(FONT_DRV_OPEN, open), 1);
    // An open answers with the driver in arg24 and the library in arg20; the later requests pass
    // that arg20 on.
    EXPECT_EQ(open.arg24, reinterpret_cast<intptr_t>(me));
    float units = 0;
    FontDriverMessage info = font_newRequest();
    info.arg24 = FONT_INFO_UNITS;
    info.arg28 = open.arg20;
    info.arg32 = reinterpret_cast<intptr_t>(&units);
    send(FONT_DRV_INFO, info);
    EXPECT_EQ(info.arg24, 0);
    EXPECT_EQ(units, 9600.0f);
    // arg24 carries the question in and the result out, so the answer 0 has overwritten it and it
    // must be set again. An item this driver doesn't answer comes back as -1.
    info.arg24 = FONT_INFO_ITEM_LIST;
    send(FONT_DRV_INFO, info);
    EXPECT_EQ(info.arg24, -1);
    FontDriverMessage close = font_newRequest();
    close.arg20 = open.arg20;
    send(FONT_DRV_CLOSE, close);
}

TEST_F(LogoDriver, ASymbolObjectIsScaledFromTheDrawingToItsSize) {
    Document doc{};
    DocObject obj{};
    obj.kind = OBJ_KIND_SYMBOL;
    obj.widthFactor = 1.0;
    obj.width = 50;
    obj.height = 25;
    obj.rawBounds = Box{25, 0, 0, 50};
    // A compact drawing of 200 x 100 whose points reach from (10, 4) to (190, 96).
    Points seven(7, GlyphPoint{2, 10, 4});
    LgoLibrary* lib =
        lgo_openLibrary(put("GROSS.LGO", compact(7, 10, 4, 190, 96, 200, 100, seven)).c_str());
    ASSERT_NE(lib, nullptr);
    GlyphMetrics drawing;
    ASSERT_EQ(lgo_getGlyphMetrics(lib, "A", &drawing), 0);
    // The metrics are held in a local structure, so the library can be closed before the set-up
    // uses them.
    lgo_closeLibrary(lib);
    constexpr uint32_t kGlyph = OUTLINE_F_GLYPH | OUTLINE_F_POINTS10;
    constexpr uint32_t kShown = kGlyph | OUTLINE_F_CONTOUR_DRAW;
    constexpr uint32_t kKept = kShown | OUTLINE_F_CONTOUR;
    constexpr uint32_t kView = VIEW_F_EXTRA_CONTOURS;
    // The object: width factor, mirrored in x and y, contours on, rebuilt; the view's and the
    // document's flags. The set-up: its flags, collected points, x scale, offsets.
    const struct {
        // The x scale is width factor x 50 / 200: 0.25 for factor 1 and 0.5 for 2, while y stays
        // at 25 / 100. Mirrored, the drawn extent of 180 x 0.25 = 45 is 5 short of the width 50,
        // and 92 x 0.25 = 23 is 2 short of 25, matching the offsets. Contours are collected, with
        // room for one more than the seven points, only if the view shows them and the object is
        // rebuilt or the document is output.
        const char* what;
        double widthFactor;
        int16_t mirrorX, mirrorY, contours, rebuilt;
        uint32_t viewFlags, docFlags;
        uint32_t flags;
        int32_t collect;
        double scaleX, offsetX, offsetY;
    } cases[] = {
        // clang-format off
        {"plain",               1, 0, 0, 0, 0, 0,     0,            kGlyph, 0, 0.25, 0,  0},
        {"wider",               2, 0, 0, 0, 0, 0,     0,            kGlyph, 0, 0.5,  0,  0},
        {"mirrored",            1, 1, 1, 0, 0, 0,     0,            kGlyph, 0, 0.25, -5, -2},
        {"contours shown",      1, 0, 0, 1, 0, kView, 0,            kShown, 0, 0.25, 0,  0},
        {"contours rebuilt",    1, 0, 0, 1, 1, kView, 0,            kKept,  8, 0.25, 0,  0},
        {"contours for output", 1, 0, 0, 1, 0, kView, DOC_F_OUTPUT, kKept,  8, 0.25, 0,  0},
        {"contours not shown",  1, 0, 0, 1, 1, 0,     DOC_F_OUTPUT, kGlyph, 0, 0.25, 0,  0},
        // clang-format on
    };
    for (const auto& c : cases) {
        // One object and one document serve all cases, so each round sets every field that varies;
        // otherwise a case would inherit the one before it.
        obj.widthFactor = c.widthFactor;
        obj.mirrorX = c.mirrorX, obj.mirrorY = c.mirrorY;
        obj.extraContours = c.contours, obj.needsRebuild = c.rebuilt;
        doc.viewFlags = c.viewFlags, doc.flags = c.docFlags;
        OutlinePass s{};
        ASSERT_TRUE(font_setUpLogoPass(&doc, &obj, drawing, &s)) << c.what;
        EXPECT_EQ(s.flags, c.flags) << c.what;
        EXPECT_EQ(s.pointCount, 7) << c.what;
        EXPECT_EQ(s.contourCapacity, c.collect) << c.what;
        EXPECT_EQ(s.mirrorWidth, 50) << c.what;
        EXPECT_EQ(s.mirrorHeight, 25) << c.what;
        EXPECT_EQ(s.slantFactor, 0) << c.what;
        // Exact comparison works because 0.25 and 0.5 have exact binary forms.
        EXPECT_EQ(s.scaleX, c.scaleX) << c.what;
        EXPECT_EQ(s.scaleY, 0.25) << c.what;
        EXPECT_EQ(s.offsetX, c.offsetX) << c.what;
        EXPECT_EQ(s.offsetY, c.offsetY) << c.what;
    }
    GlyphMetrics flat = drawing;
    // Zero units would be the divisor of the y scale. The set-up returns false and leaves the
    // flags of the pass at zero.
    flat.units = 0;
    OutlinePass untouched{};
    EXPECT_FALSE(font_setUpLogoPass(&doc, &obj, flat, &untouched));
    EXPECT_EQ(untouched.flags, 0u);
}

// What reaches a document's drawing slots.
std::vector<std::pair<char, ContourPoint>>& drawn() {
    // The drawing slots below are lambdas without captures and can't reach a test's locals, so
    // they record here. The list outlives a test, hence the clearing before each drawing.
    static std::vector<std::pair<char, ContourPoint>> calls;
    return calls;
}

TEST_F(LogoDriver, ASymbolObjectIsDrawnAtItsSizeOrReportedMissing) {
    fonttest::ShownMessages shown;
    ASSERT_TRUE(fonttest::makeFixtureLogo("Logos"));
    // The pass reads the glyph through the document model's services.
    DocServicesSnapshot services{};
    services.text.readGlyphPoints = font_readGlyphPoints;
    ASSERT_EQ(doc_installSnapshot(&services), 0);
    Document doc{};
    doc_initRecord(&doc, 0);
    doc.viewFlags = 0;
    // Set to a known value so that the checks after both drawings, the successful and the failed
    // one, can show it is unchanged.
    doc.screenCacheMode = 1;
    doc.drawSlots.moveTo = [](Document*, const ContourPoint* p) { drawn().push_back({'M', *p}); };
    doc.drawSlots.lineTo = [](Document*, const ContourPoint* p) { drawn().push_back({'L', *p}); };
    DocObject obj{};
    obj_initRecord(&obj, OBJ_KIND_SYMBOL, 0);
    obj.document = &doc;
    std::strcpy(obj.name, "KALLOGO.LGO");
    std::strcpy(obj.dirName, "Logos");
    obj.width = 40;  // the 20 x 10 mm drawing at twice its size
    obj.height = 20;
    drawn().clear();
    font_drawLogoObject(&doc, &obj);
    EXPECT_STREQ(obj.name, "KALLOGO.LGO");
    EXPECT_EQ(doc.screenCacheMode, 1);
    // Both scales are 2, 40 / 20 and 20 / 10, so the inner loop's start (5, 2) arrives at (10, 4).
    // Code 1 becomes a move and code 2 a line, in the order of the file.
    const std::vector<std::tuple<char, double, double>> expected{
        {'M', 0, 0},  {'L', 40, 0}, {'L', 40, 20}, {'L', 0, 20},  {'L', 0, 0},
        {'M', 10, 4}, {'L', 30, 4}, {'L', 30, 16}, {'L', 10, 16}, {'L', 10, 4}};
    std::vector<std::tuple<char, double, double>> got;
    for (const auto& [slot, p] : drawn())
        got.emplace_back(slot, p.x, p.y);
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(shown.texts().empty());

    drawn().clear();
    std::strcpy(obj.name, "FEHLT");
    font_drawLogoObject(&doc, &obj);
    EXPECT_TRUE(drawn().empty());
    EXPECT_TRUE(shown.texts().empty());
    // The missing file is reported through the font reports with the object's name; no message is
    // shown and nothing reaches the slots.
    EXPECT_EQ(font_reports().take(),
              (std::vector<UserReport>{{FONT_REPORT_NOT_FOUND, 0, "FEHLT"}}));
    EXPECT_EQ(doc.screenCacheMode, 1);
    // Takes back the services installed above, whose snapshot is a local of this test.
    doc_installSnapshot(nullptr);
}

}  // namespace
