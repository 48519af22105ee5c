// Drawing into backing images and pictures: clipping, XOR shapes, repaint areas, scrolling,
// raster operations, pixel ratios, picture resources and cursors. Every pixel is read from the
// backing image.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/xvt/xvt.h"
#include "platform/xvt/xvt_internal.h"
#include "platform/xvt/xvt_test.h"
#include "xvt_fixture.h"

// Picture 700 and cursor 130 come from this set. The fixture installs the built-in one, so a test
// that needs them switches first.
extern const ResSet xvt_res_test;

namespace {

// RCT holds top, left, bottom, right, so the height goes in before the width. PNT likewise holds v
// before h, while the pixel readers take x before y.
WINDOW makeWindow(short width, short height, EVENT_HANDLER eh = nullptr) {
    RCT r{0, 0, height, width};
    return xvt_win_create(W_PLAIN, &r, "", 0, SCREEN_WIN, 0, EM_ALL, eh, 0);
}

// Reads the window's tools first and changes three fields, so that whatever else DRAW_CTOOLS holds
// keeps its value.
void setTools(WINDOW w, DRAW_MODE mode, CPEN pen, CBRUSH brush) {
    DRAW_CTOOLS ct;
    xvt_dwin_get_draw_ctools(w, &ct);
    ct.mode = mode;
    ct.pen = pen;
    ct.brush = brush;
    xvt_dwin_set_draw_ctools(w, &ct);
}

// The hollow pen leaves the whole rectangle, edge included, to the brush. The tools stay set
// afterwards, so a test that draws something else must set its own after calling this or bands().
void fill(WINDOW w, const RCT& r, COLOR c) {
    setTools(w, M_COPY, CPEN{1, PAT_HOLLOW, L_SOLID, 0}, CBRUSH{PAT_SOLID, c});
    xvt_dwin_draw_rect(w, &r);
}

// A background of differently coloured bands in both directions, so that a pixel combined
// wrongly shows.
void bands(WINDOW w, short width, short height) {
    // Since x grows by 7, x % 5 runs through 0, 2, 4, 1, 3, which gives neighbouring bands
    // different multiples of the base colour. The largest, 5 * 0x102030 = 0x50A0F0, still carries
    // nothing from one channel into the next.
    for (short x = 0; x < width; x += 7)
        fill(w, RCT{0, x, height, short(x + 7)}, 0x00102030u * (x % 5 + 1));
    // Two rows out of every five are painted over, starting at column 0, 1 or 2. For y = 10 the
    // band starts at column 1 in the colour 0xC0A080 - 0x1E140A = 0xA28C76.
    for (short y = 0; y < height; y += 5)
        fill(w, RCT{y, short(y % 3), short(y + 2), width}, 0x00C0A080u - 0x00030201u * y);
}

// Every logical pixel of a window of that size, row by row.
std::vector<COLOR> logicalPixels(WINDOW w, int width, int height) {
    // Pixel (x, y) ends up at index y * width + x, which the tests use to look up the earlier
    // colour.
    std::vector<COLOR> px;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            px.push_back(xvt_test_get_pixel(w, x, y));
    return px;
}

// Every device pixel of the backing image.
std::vector<COLOR> devicePixels(WINDOW w) {
    // The size is asked from the image, as it depends on the pixel ratio. At ratio 2 a logical
    // pixel covers four device pixels, and comparing all of them finds changes that a comparison
    // by logical pixels could miss.
    int width = 0, height = 0;
    xvt_test_get_image_size(w, &width, &height);
    std::vector<COLOR> px;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            px.push_back(xvt_test_get_device_pixel(w, x, y));
    return px;
}

// --- XOR shapes ---------------------------------------------------------------------------------

struct XorCase {
    const char* name;
    bool oval;
    CPEN pen;
    CBRUSH brush;
    double ratio;
    bool checkPixels;  // the vertex (20, 10) lies on the border, (45, 38) inside
};

// XOR undoes itself: d ^ c ^ c = d. Drawing twice therefore restores the image even if a pixel is
// changed twice in each drawing, so that check alone is not enough. With pen and brush of one
// colour, a border pixel touched by both would look unchanged after the first drawing, which is
// what the check at (20, 10) catches.
TEST_F(Xvt, XorShapesChangeEachPixelOnceAndDrawnTwiceRestoreTheImage) {
    const COLOR c = 0x00FF00FF;
    const CPEN thin{1, PAT_SOLID, L_SOLID, c}, thick{3, PAT_SOLID, L_SOLID, 0x123456},
        dashed{2, PAT_SOLID, L_DASH, c};
    const CBRUSH solid{PAT_SOLID, c}, cross{PAT_CROSS, 0x808080}, diagonal{PAT_DIAGCROSS, 0xFFFF00};
    // The two sample points are checked only for polygons with a solid brush. With a hatched brush
    // (45, 38) need not lie on a hatch line, and the points were not chosen for the oval's box.
    const XorCase cases[] = {
        {"polygon, pen and brush of one colour", false, thin, solid, 1, true},
        {"polygon, thick pen", false, thick, solid, 1, true},
        {"polygon, hatched brush", false, thin, cross, 1, false},
        {"polygon at pixel ratio 2", false, thin, solid, 2, true},
        {"oval, pen and brush of one colour", true, thin, solid, 1, false},
        {"oval, dashed pen, hatched brush", true, dashed, diagonal, 1, false},
        {"oval at pixel ratio 1.5", true, thin, solid, 1.5, false},
    };
    // A star that crosses itself and the window's edge.
    const PNT star[] = {{10, 20}, {50, 70}, {20, 90}, {55, 30}, {5, 55}, {45, -20}};
    for (const XorCase& k : cases) {
        SCOPED_TRACE(k.name);
        // The ratio is set before the window is made, so that its backing image is created for it.
        xvt_test_set_pixel_ratio(k.ratio);
        WINDOW w = makeWindow(80, 60);
        bands(w, 80, 60);
        std::vector<COLOR> before = devicePixels(w);
        // Both samples are read before anything is drawn, because the expected colours are these
        // values combined with the pen's and the brush's.
        COLOR border = xvt_test_get_pixel(w, 20, 10), inside = xvt_test_get_pixel(w, 45, 38);
        setTools(w, M_XOR, k.pen, k.brush);
        auto draw = [&] {
            RCT box{-10, 15, 70, 75};
            if (k.oval)
                xvt_dwin_draw_oval(w, &box);
            else
                xvt_dwin_draw_polygon(w, star, 6);
        };
        draw();
        // Without this, a drawing call that did nothing at all would pass the restore check below.
        EXPECT_NE(devicePixels(w), before);
        if (k.checkPixels) {
            EXPECT_EQ(xvt_test_get_pixel(w, 20, 10), border ^ xvt_color_rgb(k.pen.color));
            EXPECT_EQ(xvt_test_get_pixel(w, 45, 38), inside ^ xvt_color_rgb(k.brush.color));
        }
        draw();
        EXPECT_EQ(devicePixels(w), before);
        xvt_vobj_destroy(w);
    }
}

// The point (40, 30) lies in both squares, and both run the same way round. A nonzero winding fill
// would colour it; the expected hole is what an even-odd fill gives.
TEST_F(Xvt, TwoFiguresDrawnAsOneLeaveTheirOverlapAsAHole) {
    WINDOW w = makeWindow(80, 60);
    bands(w, 80, 60);
    const std::vector<COLOR> before = devicePixels(w);
    const COLOR hole = xvt_test_get_pixel(w, 40, 30), outside = xvt_test_get_pixel(w, 2, 2);
    const COLOR ring = xvt_test_get_pixel(w, 15, 30);
    const CBRUSH blue{PAT_SOLID, 0x0000FF};
    // With a hollow pen only the fill changes pixels, so (15, 30), between the two squares, must
    // differ by exactly the brush colour.
    setTools(w, M_XOR, CPEN{1, PAT_HOLLOW, L_SOLID, COLOR_BLACK}, blue);
    // A square with a smaller one inside, each closed.
    const PNT figures[] = {{10, 10}, {10, 70}, {50, 70}, {50, 10}, {10, 10},
                           {20, 30}, {20, 50}, {40, 50}, {40, 30}, {20, 30}};
    // The ten points are split into two runs of five. The repeated first point that closes a
    // square counts as one of its five.
    const int counts[] = {5, 5};
    xvt_dwin_draw_polypolygon(w, figures, counts, 2);
    EXPECT_EQ(xvt_test_get_pixel(w, 15, 30), ring ^ 0x0000FFu);
    EXPECT_EQ(xvt_test_get_pixel(w, 40, 30), hole);
    EXPECT_EQ(xvt_test_get_pixel(w, 2, 2), outside);
    xvt_dwin_draw_polypolygon(w, figures, counts, 2);
    EXPECT_EQ(devicePixels(w), before);
    xvt_vobj_destroy(w);
}

// --- clipping -----------------------------------------------------------------------------------

TEST_F(Xvt, LineFromFarOutsideSetsThePixelsOfItsVisiblePart) {
    // Both windows get the same visible row. One line starts and ends far outside, the other just
    // spans the window, and the two images must be equal.
    WINDOW far = makeWindow(120, 20), near = makeWindow(120, 20);
    for (WINDOW w : {far, near})
        fill(w, RCT{0, 0, 20, 120}, COLOR_WHITE);
    xvt_dwin_set_std_cpen(far, TL_PEN_BLACK);
    xvt_dwin_set_std_cpen(near, TL_PEN_BLACK);
    // The line spans 60000 columns, more than a signed 16-bit value can hold, so its length must
    // be worked out in a wider type.
    xvt_dwin_draw_set_pos(far, PNT{5, -30000});
    xvt_dwin_draw_line(far, PNT{5, 30000});
    xvt_dwin_draw_set_pos(near, PNT{5, 0});
    xvt_dwin_draw_line(near, PNT{5, 120});
    EXPECT_EQ(devicePixels(far), devicePixels(near));
    // The end point itself is not drawn, so a line to column 120 has its last pixel in column 119,
    // the last one of the window.
    EXPECT_EQ(xvt_test_get_pixel(near, 119, 5), 0u);
}

// Clipping must not move the steps of a slanted line. A clipper that shortens the line and rounds
// the new end points could shift pixels by one, so the visible part is compared with the line
// drawn whole.
TEST_F(Xvt, ClippedLinesSetTheSamePixelsAsTheWholeLine) {
    // Each line drawn into a 100 x 80 window (clipped) and into a picture that holds all of it,
    // moved by the picture's offset.
    struct Line {
        PNT from, to;
        RCT clip;  // of the window
    };
    const RCT all{0, 0, 80, 100};
    // Some lines appear a second time with their ends swapped, as the direction decides which end
    // is left out and may decide how steps are rounded. The last line is clipped to rows 40 to 69
    // and columns 0 to 59 instead of the whole window.
    const Line lines[] = {
        {{-100, -300}, {400, 700}, all},
        {{-20, 650}, {150, -400}, all},
        {{-500, 30}, {900, 10}, all},
        {{90, 140}, {-10, -7}, all},
        {{-20, -50}, {30, 150}, all},
        {{30, 150}, {-20, -50}, all},
        {{-50, -20}, {150, 30}, all},
        {{150, 30}, {-50, -20}, all},
        {{-100, -300}, {400, 700}, {40, 0, 70, 60}},
    };
    for (const Line& l : lines) {
        // The picture is just large enough for both ends. From (-100, -300) to (400, 700), given
        // as v and h, left is -300 and top is -100, and the picture is 1001 wide and 501 high.
        short left = std::min(l.from.h, l.to.h), top = std::min(l.from.v, l.to.v);
        WINDOW pict = xvt_pict_create(std::max(l.from.h, l.to.h) - left + 1,
                                      std::max(l.from.v, l.to.v) - top + 1);
        ASSERT_NE(pict, NULL_WIN);
        WINDOW w = makeWindow(100, 80);
        fill(w, all, COLOR_WHITE);
        xvt_dwin_set_std_cpen(pict, TL_PEN_WHITE);
        xvt_dwin_set_std_cpen(w, TL_PEN_BLACK);
        // The clip is set after the window has been filled. Set earlier, it would keep the white
        // from the pixels outside it, which are expected to be white below.
        xvt_dwin_set_clip(w, &l.clip);
        xvt_dwin_draw_set_pos(w, l.from);
        xvt_dwin_draw_line(w, l.to);
        xvt_dwin_draw_set_pos(pict, PNT{short(l.from.v - top), short(l.from.h - left)});
        xvt_dwin_draw_line(pict, PNT{short(l.to.v - top), short(l.to.h - left)});
        int set = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x) {
                bool inClip =
                    x >= l.clip.left && x < l.clip.right && y >= l.clip.top && y < l.clip.bottom;
                // A white pixel in the picture marks the line. Some pictures are smaller than the
                // window: the line from v = -20 to 30 gives 51 rows, while y - top reaches 99. A
                // read past the picture's edge must therefore not answer white.
                bool onLine = inClip && xvt_test_get_pixel(pict, x - left, y - top) == 0xFFFFFF;
                ASSERT_EQ(xvt_test_get_pixel(w, x, y), onLine ? 0u : 0xFFFFFFu)
                    << l.from.h << "," << l.from.v << " at " << x << "," << y;
                set += onLine;
            }
        // A line that missed the window on both sides would match everywhere, so a minimum of
        // visible pixels is asked for.
        EXPECT_GT(set, 20);
        xvt_vobj_destroy(pict);
        xvt_vobj_destroy(w);
    }
}

// --- what is marked for repaint -----------------------------------------------------------------

TEST_F(Xvt, DrawingMarksOnlyWhatItChangedForRepaint) {
    WINDOW w = makeWindow(300, 200);
    // Making the window leaves it waiting for a repaint. That has to be worked off first, or the
    // marked area would not be that of the drawing alone.
    xvt_app_process_pending_events();
    RCT marked{};
    ASSERT_FALSE(xvt_test_get_repaint_rect(w, &marked));

    RCT r{20, 30, 35, 60};
    xvt_dwin_draw_rect(w, &r);
    ASSERT_TRUE(xvt_test_get_repaint_rect(w, &marked));
    EXPECT_EQ(marked.top, 20);
    EXPECT_EQ(marked.left, 30);
    EXPECT_EQ(marked.bottom, 35);
    EXPECT_EQ(marked.right, 60);

    // Shown: nothing waits. A line that lies outside changes nothing.
    xvt_app_process_pending_events();
    EXPECT_FALSE(xvt_test_get_repaint_rect(w, &marked));
    // The line runs through rows -50 to -40, wholly above the window.
    xvt_dwin_draw_set_pos(w, PNT{-50, -3000});
    xvt_dwin_draw_line(w, PNT{-40, 3000});
    EXPECT_FALSE(xvt_test_get_repaint_rect(w, &marked));
    // The line goes from row 50, column 10 to row 60, column 40. Its last pixel is in column 39,
    // where the row is 50 + 29 / 3, rounded to 60. With exclusive ends that makes right 40 but
    // bottom 61.
    xvt_dwin_draw_set_pos(w, PNT{50, 10});
    xvt_dwin_draw_line(w, PNT{60, 40});
    ASSERT_TRUE(xvt_test_get_repaint_rect(w, &marked));
    EXPECT_EQ(marked.top, 50);
    EXPECT_EQ(marked.left, 10);
    EXPECT_EQ(marked.bottom, 61);
    EXPECT_EQ(marked.right, 40);  // the end point is not drawn
    xvt_vobj_destroy(w);
}

// --- scrolling ----------------------------------------------------------------------------------

std::vector<RCT> gUpdates;
// Draws nothing, so the pixels a test compares are changed by the scrolling alone.
long recordUpdateAreas(WINDOW, EVENT* ep) {
    if (ep->type == E_UPDATE) gUpdates.push_back(ep->v.update.rct);
    return 0;
}

TEST_F(Xvt, ScrolledPixelsMoveAndOnlyTheUncoveredStripWaitsForAnUpdate) {
    struct Scroll {
        int dh, dv;
        RCT strip;
    };
    const RCT area{10, 10, 70, 90};
    // Moving right by 10 uncovers columns 10 to 19 of the area; moving up by 10 uncovers its rows
    // 60 to 69.
    const Scroll scrolls[] = {{10, 0, {10, 10, 70, 20}}, {0, -10, {60, 10, 70, 90}}};
    for (const Scroll& s : scrolls) {
        WINDOW w = makeWindow(100, 80, recordUpdateAreas);
        bands(w, 100, 80);
        xvt_app_process_pending_events();
        std::vector<COLOR> before = logicalPixels(w, 100, 80);
        xvt_dwin_scroll_rect(w, &area, s.dh, s.dv);
        auto inArea = [&](int x, int y) {
            return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
        };
        // Inside the area each pixel comes from where it was; outside nothing changes. The
        // uncovered strip is left to the update event.
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x) {
                // The pixel now at (x, y) was at (x - dh, y - dv) before. If that place lies
                // outside the area, (x, y) belongs to the uncovered strip and is not compared.
                int fx = x - s.dh, fy = y - s.dv;
                if (inArea(x, y) && !inArea(fx, fy)) continue;
                size_t from = inArea(x, y) ? size_t(fy * 100 + fx) : size_t(y * 100 + x);
                ASSERT_EQ(xvt_test_get_pixel(w, x, y), before[from]) << x << "," << y;
            }
        // Drops the update recorded when the window was first shown, so that the count of one
        // below is the scroll's own.
        gUpdates.clear();
        xvt_app_process_pending_events();
        ASSERT_EQ(gUpdates.size(), 1u);
        EXPECT_EQ(gUpdates[0].top, s.strip.top);
        EXPECT_EQ(gUpdates[0].left, s.strip.left);
        EXPECT_EQ(gUpdates[0].bottom, s.strip.bottom);
        EXPECT_EQ(gUpdates[0].right, s.strip.right);
        xvt_vobj_destroy(w);
    }
}

// --- pictures and raster operations -------------------------------------------------------------

// A picture with white (set) shapes on black, drawn with the layer's drawing calls.
WINDOW makeMask() {
    // Width comes first here, unlike in an RCT. The caller gets the picture's handle; a picture
    // not destroyed in the test is left to the reset in TearDown().
    WINDOW m = xvt_pict_create(40, 30);
    setTools(m, M_COPY, CPEN{1, PAT_SOLID, L_SOLID, COLOR_WHITE}, CBRUSH{PAT_SOLID, COLOR_WHITE});
    RCT r{2, 3, 10, 15}, o{12, 20, 28, 38};
    xvt_dwin_draw_rect(m, &r);
    xvt_dwin_draw_oval(m, &o);
    PNT tri[] = {{25, 2}, {14, 10}, {29, 16}};
    xvt_dwin_draw_polygon(m, tri, 3);
    xvt_dwin_draw_set_pos(m, PNT{0, 39});
    xvt_dwin_draw_line(m, PNT{29, 20});
    // Text is drawn in the foreground colour, not with the pen or brush set above, so it needs its
    // own call to come out white.
    xvt_dwin_set_fore_color(m, COLOR_WHITE);
    xvt_dwin_draw_text(m, 1, 28, "Ag", -1);
    return m;
}

TEST_F(Xvt, MaskOperationPaintsTheBrushExactlyWhereThePictureIsSet) {
    WINDOW mask = makeMask();
    RCT size;
    xvt_vobj_get_client_rect(mask, &size);
    EXPECT_EQ(size.right, 40);
    EXPECT_EQ(size.bottom, 30);
    WINDOW w = makeWindow(60, 50);
    bands(w, 60, 50);
    std::vector<COLOR> before = logicalPixels(w, 60, 50);
    CBRUSH red{PAT_SOLID, COLOR_RED};
    xvt_dwin_set_cbrush(w, &red);
    // The rectangle is 40 x 30, the mask's own size, so nothing is stretched and window pixel (x,
    // y) belongs to mask pixel (x - 10, y - 5).
    RCT at{5, 10, 35, 50};
    xvt_dwin_draw_pict(w, mask, &at, nullptr, ROP_MASK_BRUSH);
    int painted = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x) {
            bool inside = x >= 10 && x < 50 && y >= 5 && y < 35;
            // Only full white counts as set. A grey pixel at the edge of a shape, should there be
            // one, must leave the window as it was.
            bool set = inside && xvt_test_get_pixel(mask, x - 10, y - 5) == 0xFFFFFF;
            ASSERT_EQ(xvt_test_get_pixel(w, x, y), set ? 0xFF0000u : before[size_t(y * 60 + x)])
                << x << "," << y;
            painted += set;
        }
    EXPECT_GT(painted, 200);
}

TEST_F(Xvt, RasterOperationsCombineThePictureWithTheWindow) {
    res_useSet(&xvt_res_test);
    WINDOW sheet = xvt_pict_create_res(700);  // 4 x 3: red green blue clear / ...
    ASSERT_NE(sheet, NULL_WIN);
    EXPECT_EQ(xvt_pict_create_res(701), NULL_WIN);
    // What the file leaves transparent is white.
    EXPECT_EQ(xvt_test_get_pixel(sheet, 3, 0), 0xFFFFFFu);
    EXPECT_EQ(xvt_test_get_pixel(sheet, 2, 1), 0x123456u);

    struct Op {
        unsigned long rop;
        // Works out the expected colour of one pixel from the window's old colour and the
        // picture's.
        COLOR (*result)(COLOR window, COLOR picture);
    };
    const Op ops[] = {
        {ROP_COPY, [](COLOR, COLOR p) { return p; }},
        {ROP_XOR, [](COLOR d, COLOR p) { return d ^ p; }},
        {ROP_BLACK, [](COLOR, COLOR) { return COLOR(0); }},
        {ROP_WHITE, [](COLOR, COLOR) { return COLOR(0xFFFFFF); }},
        {ROP_INVERT, [](COLOR d, COLOR) { return ~d & 0xFFFFFFu; }},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.rop);
        WINDOW w = makeWindow(20, 10);
        bands(w, 20, 10);
        std::vector<COLOR> before = logicalPixels(w, 20, 10);
        // From the sheet's second column on, into the window's right edge: only what both
        // have is drawn.
        RCT at{8, 17, 12, 22};
        // The target is 5 x 4 at column 17, row 8 of a 20 x 10 window, so three columns and two
        // rows remain. They take the sheet's columns 1 to 3 and rows 0 and 1; window pixel (18, 9)
        // combines with sheet pixel (2, 1).
        PNT from{0, 1};
        xvt_dwin_draw_pict(w, sheet, &at, &from, op.rop);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) {
                COLOR d = before[size_t(y * 20 + x)];
                bool hit = x >= 17 && x < 20 && y >= 8;
                COLOR expected =
                    hit ? op.result(d, xvt_test_get_pixel(sheet, x - 17 + 1, y - 8)) : d;
                ASSERT_EQ(xvt_test_get_pixel(w, x, y), expected) << x << "," << y;
            }
        xvt_vobj_destroy(w);
    }
}

// --- pixel ratio --------------------------------------------------------------------------------

TEST_F(Xvt, BackingImageHoldsDevicePixelsWhileCallsSpeakLogicalOnes) {
    xvt_test_set_pixel_ratio(2);
    WINDOW w = makeWindow(60, 40);
    int width = 0, height = 0;
    xvt_test_get_image_size(w, &width, &height);
    EXPECT_EQ(width, 120);
    EXPECT_EQ(height, 80);
    RCT client;
    xvt_vobj_get_client_rect(w, &client);
    EXPECT_EQ(client.right, 60);

    fill(w, RCT{0, 0, 40, 60}, COLOR_WHITE);
    fill(w, RCT{10, 10, 20, 30}, COLOR_BLUE);
    EXPECT_EQ(xvt_test_get_pixel(w, 29, 19), 0x0000FFu);
    EXPECT_EQ(xvt_test_get_pixel(w, 30, 19), 0xFFFFFFu);
    // The blue rectangle ends before logical column 30 and row 20, so its last device pixel is
    // (59, 39).
    EXPECT_EQ(xvt_test_get_device_pixel(w, 59, 39), 0x0000FFu);
    EXPECT_EQ(xvt_test_get_device_pixel(w, 60, 39), 0xFFFFFFu);

    // An oval's edge is drawn at the device's resolution: some logical pixel along it is
    // partly covered.
    setTools(w, M_COPY, CPEN{1, PAT_HOLLOW, L_SOLID, 0}, CBRUSH{PAT_SOLID, COLOR_BLACK});
    RCT o{2, 35, 37, 58};
    xvt_dwin_draw_oval(w, &o);
    int mixed = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 35; x < 60; ++x) {
            COLOR a = xvt_test_get_device_pixel(w, 2 * x, 2 * y);
            // For k = 1, 2, 3 the offsets are (1, 0), (0, 1) and (1, 1): the other three device
            // pixels of the logical one. If shapes were drawn in logical pixels and then enlarged,
            // all four would be equal everywhere.
            for (int k = 1; k < 4; ++k)
                mixed += xvt_test_get_device_pixel(w, 2 * x + k % 2, 2 * y + k / 2) != a;
        }
    EXPECT_GT(mixed, 10);
}

// --- cursors ------------------------------------------------------------------------------------

TEST_F(Xvt, WindowCursorsComeFromCursorPictures) {
    res_useSet(&xvt_res_test);
    WINDOW w = makeWindow(50, 50);
    QWidget* widget = xvt::record(w)->widget;
    xvt_win_set_cursor(w, CURSOR(130));
    EXPECT_EQ(widget->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(widget->cursor().hotSpot(), QPoint(7, 7));
    EXPECT_EQ(widget->cursor().pixmap().size(), QSize(16, 16));
    xvt_win_set_cursor(w, CURSOR_IBEAM);
    EXPECT_EQ(widget->cursor().shape(), Qt::IBeamCursor);
    xvt_win_set_cursor(w, CURSOR(131));  // no such picture
    EXPECT_EQ(widget->cursor().shape(), Qt::ArrowCursor);

    // The program-wide cursor, too.
    xvt_scr_set_cursor(CURSOR(130));
    // The pointer is null when no cursor is set, so the test stops here instead of reading through
    // it. The cursor is left set; the fixture's reset puts the arrow back.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->hotSpot(), QPoint(7, 7));
}

}  // namespace

// A packed DIB of 3 x 2 pixels at 8 bits: header, four table entries (blue, green, red, 0), then
// the rows bottom first, each padded to 4 bytes.
std::vector<uint8_t> smallDib() {
    // The header takes 40 bytes, the table 16 and the two padded rows 8, which makes 64. A
    // positive height means the bottom row is stored first.
    std::vector<uint8_t> d = {
        40,  0, 0,   0, 3,   0,   0,   0,
        2,   0, 0,   0, 1,   0,   8,   0,  // size, width 3, height 2, planes, bits
        0,   0, 0,   0, 8,   0,   0,   0,
        0,   0, 0,   0, 0,   0,   0,   0,  // no compression, image bytes
        4,   0, 0,   0, 0,   0,   0,   0,  // four colours used
        0,   0, 255, 0, 0,   255, 0,   0,
        255, 0, 0,   0, 255, 255, 255, 0,  // red, green, blue, white
        0,   1, 2,   0,                    // bottom row
        3,   0, 1,   0,                    // top row
    };
    return d;
}

TEST_F(Xvt, DibIsStretchedIntoTheRectangleTopRowLast) {
    WINDOW w = makeWindow(30, 20);
    bands(w, 30, 20);
    std::vector<COLOR> before = logicalPixels(w, 30, 20);
    std::vector<uint8_t> dib = smallDib();
    // One byte short of what the header asks for: nothing is drawn.
    RCT at{10, 10, 14, 16};
    // Passes 63 of the 64 bytes.
    xvt_dwin_draw_dib(w, &at, dib.data(), dib.size() - 1);
    EXPECT_EQ(logicalPixels(w, 30, 20), before);
    xvt_dwin_draw_dib(w, &at, dib.data(), dib.size());
    // The stored top row 3, 0, 1 looks up white, red, green, and the bottom row 0, 1, 2 gives red,
    // green, blue.
    const COLOR top[] = {0xFFFFFF, 0xFF0000, 0x00FF00}, bottom[] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            bool inside = x >= 10 && x < 16 && y >= 10 && y < 14;
            // Three by two pixels fill six by four, so each source pixel becomes a 2 x 2 block.
            // Pixel (13, 11) lies in the upper half with index (13 - 10) / 2 = 1 and must be red.
            COLOR expected = !inside  ? before[size_t(y * 30 + x)]
                             : y < 12 ? top[(x - 10) / 2]
                                      : bottom[(x - 10) / 2];
            ASSERT_EQ(xvt_test_get_pixel(w, x, y), expected) << x << "," << y;
        }
}
