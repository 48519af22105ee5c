/*
 * Draws objects into a small test window and checks the pixels, and the records that the drawing
 * code leaves behind. A buffered drawing runs document begin, object begin, move and line steps,
 * object end, document end; a direct fill runs fill begin, the same kind of steps, fill end. The
 * tests share one screen module, reset before and after each of them, and a clock set by hand: the
 * time that passes between the begin and end of an object helps to decide whether its picture is
 * kept. Kept pictures are then copied, moved, made stale, counted against a budget and freed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/app_identity.h"
#include "core/contour.h"
#include "core/debug_trace.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/path.h"
#include "core/settings_access.h"
#include "document/contour_object.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "program_services.h"
#include "scratch_temp.h"
#include "shell/ui/screen_cache.h"
#include "shell/ui/screen_draw.h"
#include "shell/ui/screen_fill.h"
#include "ui_fixture.h"

namespace {

// Window width and height in pixels. The height also serves to turn the axis over, because
// document y grows upwards and window rows grow downwards.
constexpr short kW = 400, kH = 300;
constexpr COLOR kBack = 0xFFFFFF;
// The time in milliseconds that the screen module reads. It stands at namespace scope because the
// clock lambdas capture nothing and could not reach a fixture member.
uint32_t gNow = 0;

using Loop = std::vector<PNT>;

// Fixture with one window, one document at one pixel to the millimetre, and the objects a test
// makes. It owns the objects, so raw DocObject pointers handed to the tests stay valid until the
// fixture goes.
class ScreenDrawTest : public UiTest {
  protected:
    // The module is reset first, then given the test clock, and only then initialised, so that
    // drawing starts from empty statistics and a known time of 1000. Cache mode 0 means unfilled
    // display; tests of filled display set it to 1.
    void SetUp() override {
        UiTest::SetUp();
        view_resetScreenModule();
        view_screenModule().clock = [] { return gNow; };
        gNow = 1000;
        win = makeWindow();
        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        doc->window = win;
        doc->viewRect = Rect16{0, 0, kH, kW};
        doc->pixelsPerMmX = doc->pixelsPerMmY = 1;
        doc->screenCacheMode = 0;
        ASSERT_EQ(view_initScreenDrawing(), SCR_OK);
    }
    // Frees the objects' records before the byte count is checked, so a picture that is still
    // counted after its object was freed fails whichever test left it. A record the test has freed
    // already just gives an error code here, which is ignored.
    void TearDown() override {
        for (auto& o : objects)
            view_freeObjectCache(doc.get(), o.get());
        EXPECT_EQ(view_screenModule().pictureBytes, 0);
        view_resetScreenModule();
        UiTest::TearDown();
    }

    // RCT takes top, left, bottom, right, hence the height before the width. The window is painted
    // white so that reference windows and the fixture's own start from the same pixels.
    static WINDOW makeWindow() {
        RCT r{0, 0, kH, kW};
        WINDOW w = xvt_win_create(W_PLAIN, &r, "", 0, SCREEN_WIN, 0, EM_ALL, nullptr, 0);
        xvt_dwin_update(w);
        clear(w);
        return w;
    }
    static void clear(WINDOW w) { paint(w, kBack); }
    // Returns the whole window row by row, so two drawings can be compared with one vector
    // comparison. Pixel (50, 20) is at index 20 * 400 + 50 = 8050.
    static std::vector<COLOR> pixels(WINDOW w) {
        std::vector<COLOR> out;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                out.push_back(xvt_test_get_pixel(w, x, y));
        return out;
    }

    // An object whose bounds are the box of the loops (window pixels map to millimetres 1:1).
    DocObject* newObject(const std::vector<Loop>& loops, COLOR colour) {
        // Each object is allocated on its own, so its address holds when the vector grows and
        // older pointers in a test remain good.
        objects.push_back(std::make_unique<DocObject>());
        DocObject* obj = objects.back().get();
        obj->colour = colour;
        // The limits start inside out, so the first point replaces all four of them. With no
        // points at all they would stay inverted, so a caller has to pass at least one.
        short top = 32767, left = 32767, bottom = -32768, right = -32768;
        for (const Loop& l : loops)
            for (PNT p : l) {
                top = std::min(top, p.v);
                left = std::min(left, p.h);
                bottom = std::max(bottom, p.v);
                right = std::max(right, p.h);
            }
        // Window rows become document heights here. For square(20, 20, 60) the rows 20 to 80 give
        // top 280 and bottom 220, while left 20 and right 80 stay as they are.
        obj->bounds = Box{double(kH - top), double(left), double(kH - bottom), double(right)};
        EXPECT_EQ(view_allocObjectCache(doc.get(), obj), OSC_OK);
        return obj;
    }
    // The inverse of the window mapping: row 20 becomes y = 280, and the drawing code turns it
    // back into row 20.
    static ContourPoint at(PNT p, int32_t code) {
        return ContourPoint{code, double(p.h), double(kH - p.v)};
    }
    // One object through the buffer inside a repaint; the clock moves by took milliseconds.
    void draw(DocObject* obj, const std::vector<Loop>& loops, uint32_t took = 0) {
        ASSERT_EQ(view_beginDocumentDraw(doc.get()), SCR_OK);
        view_beginObjectDraw(doc.get(), obj);
        stream(loops, view_polyMoveTo, view_polyLineTo);
        // The clock has to move between the begin and the end of the object, since that span is
        // the drawing time the keep rule sees. With the default of 0 the object counts as drawn in
        // no time.
        gNow += took;
        view_endObjectDraw(doc.get(), obj);
        EXPECT_EQ(view_endDocumentDraw(doc.get()), SCR_OK);
    }
    using Step = void (*)(Document*, const ContourPoint*);
    // Sends the first point of each loop to the move step and the others to the line step, with
    // the matching point code. Passing the steps as pointers lets the same loops go through the
    // buffer or through the direct device.
    void stream(const std::vector<Loop>& loops, Step move, Step line) {
        for (const Loop& l : loops)
            for (size_t i = 0; i < l.size(); ++i) {
                ContourPoint c = at(l[i], i ? PT_LINE : PT_START);
                (i ? line : move)(doc.get(), &c);
            }
    }
    // Covers the whole window in one colour. The hollow pen keeps a border of another colour off
    // the edge, and copy mode makes the result independent of what was there before.
    static void paint(WINDOW w, COLOR colour) {
        RCT all{0, 0, kH, kW};
        CBRUSH b{PAT_SOLID, colour};
        xvt_dwin_set_cbrush(w, &b);
        xvt_dwin_set_std_cpen(w, TL_PEN_HOLLOW);
        xvt_dwin_set_draw_mode(w, M_COPY);
        xvt_dwin_draw_rect(w, &all);
    }
    // Uses EXPECT rather than ASSERT because a fatal assertion returns without a value and so
    // cannot stand in a function returning int.
    int drawCached(DocObject* obj) {
        EXPECT_EQ(view_beginDocumentDraw(doc.get()), SCR_OK);
        int rc = view_drawCachedObject(doc.get(), obj);
        view_endDocumentDraw(doc.get());
        return rc;
    }
    // Statistics that make drawing straight into the window the faster way.
    void preferDirect() {
        // Gives each off-screen slot a time of 1000 over a count of 1, so the off-screen way looks
        // slow whichever slot the object falls into. The direct figures are left alone. The cache
        // must have been initialised, or there is no table to fill.
        ScreenCache* sc = view_screenModule().cache.get();
        for (auto& row : sc->offscreenTime)
            for (int32_t& t : row)
                t = 1000;
        for (auto& row : sc->offscreenCount)
            for (int32_t& n : row)
                n = 1;
    }

    // And statistics that make the off-screen picture the faster way.
    void preferOffscreen() {
        // The counterpart of preferDirect: the direct times are kept by point bucket alone, so one
        // loop fills them. Tests call it before a second object, as the first one has already left
        // its own timings behind.
        ScreenCache* sc = view_screenModule().cache.get();
        for (int32_t p = 0; p < SCR_POINT_BUCKETS; ++p) {
            sc->directTime[p] = 1000;
            sc->directCount[p] = 1;
        }
    }

    // PNT holds the vertical coordinate first, so each pair reads row, column. The fifth point
    // repeats the first to close the loop. Both ends count: square(20, 20, 60) covers rows and
    // columns 20 to 80, which is 61 pixels.
    static Loop square(short left, short top, short size) {
        return {{top, left},
                {top, short(left + size)},
                {short(top + size), short(left + size)},
                {short(top + size), left},
                {top, left}};
    }

    WINDOW win = NULL_WIN;
    std::unique_ptr<Document> doc;
    std::vector<std::unique_ptr<DocObject>> objects;
};

TEST_F(ScreenDrawTest, APathLongerThanTheBufferDrawsWithoutAGap) {
    // Every pixel of a 200 x 100 block once, row by row in alternate directions: 20 000 points,
    // each one pixel from the last, so a lost segment at a seam leaves a pixel out.
    Loop path;
    // Odd rows run backwards, so the path steps straight down between rows: row 0 ends in column
    // 20 + 199 = 219, and row 1 begins in that same column.
    for (short y = 0; y < 100; ++y)
        for (short i = 0; i < 200; ++i)
            path.push_back(PNT{short(20 + y), short(20 + (y % 2 ? 199 - i : i))});
    DocObject* obj = newObject({path}, 0x2040C0);
    draw(obj, {path});
    // Shows that the path really overflowed the buffer. Without this the comparison below could
    // pass with no seam in the path.
    EXPECT_TRUE(view_screenModule().cache->flags & SCR_F_BUFFER_FULL);

    // The reference is the same path drawn in a single polyline call, which has no seams; the two
    // windows must then agree in each pixel.
    WINDOW ref = makeWindow();
    CPEN pen{1, PAT_SOLID, L_SOLID, 0x2040C0};
    xvt_dwin_set_cpen(ref, &pen);
    xvt_dwin_draw_polyline(ref, path.data(), int(path.size()));
    EXPECT_EQ(pixels(win), pixels(ref));
    // The last point that fits into the buffer, where one portion ends and the next has to take up
    // the line again.
    const PNT seam = path[size_t(view_screenModule().cache->pointCapacity - 1)];
    EXPECT_EQ(xvt_test_get_pixel(win, seam.h, seam.v), 0x2040C0u);
}

TEST_F(ScreenDrawTest, ShortAndOutsideSubPathsAreDroppedAndRepeatsStoredOnce) {
    const Loop body = square(10, 10, 80);
    DocObject* obj = newObject({body}, 0x000000);
    // Steers the object straight into the window, which the missing off-screen flag confirms
    // further down.
    preferDirect();
    ASSERT_EQ(view_beginDocumentDraw(doc.get()), SCR_OK);
    view_beginObjectDraw(doc.get(), obj);
    // Both lambdas take column then row, the reverse of PNT, so the calls below read as x, y.
    auto move = [&](short h, short v) {
        ContourPoint c = at(PNT{v, h}, PT_START);
        view_polyMoveTo(doc.get(), &c);
    };
    auto line = [&](short h, short v) {
        ContourPoint c = at(PNT{v, h}, PT_LINE);
        view_polyLineTo(doc.get(), &c);
    };
    move(20, 20);
    line(60, 20);
    line(60, 20);  // the same pixel again
    move(30, 30);  // a single point
    move(200, 200);
    line(260, 200);  // wholly outside the object's rectangle
    move(20, 50);
    line(60, 50);
    const ScreenCache* sc = view_screenModule().cache.get();
    // Four points in two runs are left: (20, 20) to (60, 20) and (20, 50) to (60, 50). The counts
    // are read before the object ends, while the buffer still holds them.
    EXPECT_EQ(sc->pointCount, 4);
    EXPECT_EQ(sc->runCount, 2);
    view_endObjectDraw(doc.get(), obj);
    view_endDocumentDraw(doc.get());
    EXPECT_FALSE(sc->flags & SCR_F_OFFSCREEN);
    EXPECT_EQ(xvt_test_get_pixel(win, 40, 20), 0u);
    EXPECT_EQ(xvt_test_get_pixel(win, 40, 50), 0u);
    EXPECT_EQ(xvt_test_get_pixel(win, 230, 200), kBack);
}

TEST_F(ScreenDrawTest, FilledLoopsShowAHoleWithTheirOutlines) {
    doc->screenCacheMode = 1;
    // The outer loop covers 20 to 120 and the inner one 50 to 90, so the ring between them is 30
    // pixels wide and the hole is centred on (70, 70).
    const std::vector<Loop> ring = {square(20, 20, 100), square(50, 50, 40)};
    DocObject* obj = newObject(ring, 0xFFFFFF);  // filled in the exact colour, white too
    // A background that is neither white nor the default lets white paint show, and shows the hole
    // as untouched rather than painted white.
    paint(win, 0x336699);
    draw(obj, ring);
    EXPECT_EQ(xvt_test_get_pixel(win, 30, 30), 0xFFFFFFu);   // in the ring
    EXPECT_EQ(xvt_test_get_pixel(win, 70, 70), 0x336699u);   // in the hole
    EXPECT_EQ(xvt_test_get_pixel(win, 50, 70), 0xFFFFFFu);   // the inner outline
    EXPECT_EQ(xvt_test_get_pixel(win, 120, 70), 0xFFFFFFu);  // the outer outline
    EXPECT_EQ(xvt_test_get_pixel(win, 121, 70), 0x336699u);  // just outside
    // Nothing but the brush colour is painted, and only inside the object's rectangle.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const COLOR c = xvt_test_get_pixel(win, x, y);
            // The loops end at 120; the bounds checked here leave one pixel before and two after
            // for the object's margin. Outside 19 to 122 the background must survive, and inside
            // it no third colour may appear.
            if (x < 19 || x > 122 || y < 19 || y > 122) {
                ASSERT_EQ(c, 0x336699u) << x << "," << y;
            }
            ASSERT_TRUE(c == 0x336699u || c == 0xFFFFFFu) << x << "," << y;
        }
}

// Filled drawing outlines a lone polygon through its fill; a sub-path of two points has no
// area, and shows as its outline before, after or without a polygon, through the buffer and
// through the direct device alike.
TEST_F(ScreenDrawTest, FilledDrawingShowsEverySubPathsOutline) {
    doc->screenCacheMode = 1;
    // Row first again: a horizontal line in row 200 from column 60 to column 160.
    const Loop line = {{200, 60}, {200, 160}};
    struct Case {
        const char* name;
        std::vector<Loop> loops;
        std::vector<PNT> set;  // pixels in the brush colour
    };
    const std::vector<Case> cases = {
        {"a square", {square(20, 20, 60)}, {{20, 20}, {50, 50}, {80, 80}}},
        {"a line", {line}, {{200, 60}, {200, 110}, {200, 159}}},
        {"a square, a line", {square(20, 20, 60), line}, {{50, 50}, {200, 110}}},
        {"a line, a square", {line, square(20, 20, 60)}, {{50, 50}, {200, 110}}},
    };
    for (int direct = 0; direct < 2; ++direct) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (direct ? ", direct" : ", buffer"));
            DocObject* obj = newObject(c.loops, 0xFFFFFF);
            paint(win, 0x336699);
            if (direct) {
                // The direct way has no document or object begin: the pen is selected, the fill is
                // opened, and the steps collect points until the fill ends.
                view_screenSelectPen(doc.get(), obj, 1);
                ASSERT_EQ(view_beginFill(doc.get(), obj), 1);
                stream(c.loops, view_screenMoveTo, view_screenLineTo);
                view_endFill(doc.get(), obj);
            } else {
                draw(obj, c.loops);
            }
            for (PNT p : c.set)
                EXPECT_EQ(xvt_test_get_pixel(win, p.h, p.v), 0xFFFFFFu) << p.h << "," << p.v;
            // These two pixels belong to neither the square nor the line, so they catch a fill
            // that spreads or joins the sub-paths.
            EXPECT_EQ(xvt_test_get_pixel(win, 200, 30), 0x336699u);
            EXPECT_EQ(xvt_test_get_pixel(win, 100, 110), 0x336699u);
        }
    }
}

TEST_F(ScreenDrawTest, AMarkedObjectInFilledDisplayIsAnOutlineInItsScreenColourNeverCached) {
    doc->screenCacheMode = 1;
    const std::vector<Loop> box = {square(20, 20, 60)};
    DocObject* obj = newObject(box, 0xFFFFFF);
    obj->flags |= OBJ_F_OUTLINE_ONLY;
    // 50 ms is well above the 1 ms that is enough for an ordinary object in the keep rule test, so
    // the missing picture is due to the mark and not to the time.
    draw(obj, box, 50);
    // The object is white, which would not show on a white window; its outline comes out grey
    // instead, and the inside stays unpainted.
    EXPECT_EQ(xvt_test_get_pixel(win, 50, 20), 0x7F7F7Fu);
    EXPECT_EQ(xvt_test_get_pixel(win, 50, 50), kBack);
    EXPECT_FALSE(obj->screenCache->flags & OSC_CACHED);
    EXPECT_EQ(obj->screenCache->picture, NULL_WIN);
}

TEST_F(ScreenDrawTest, TheKeepRuleWithAnInjectedClock) {
    struct Case {
        const char* name;
        uint32_t took;
        uint32_t restrictions;
        bool otherDevice;
        bool cached;
    };
    const Case cases[] = {
        {"1 ms with no saves yet", 1, 0, false, true},
        {"0 ms", 0, 0, false, false},
        {"created with the cache off", 50, OBJ_NO_CACHE, false, false},
        {"never cached", 50, OBJ_NEVER_CACHED, false, false},
        {"another output device", 50, 0, true, false},
    };
    const std::vector<Loop> box = {square(20, 20, 60)};
    for (const Case& c : cases) {
        // Each case starts from a fresh module, so the timings of the case before cannot sway the
        // decision, and the clock is put back in after the reset.
        view_resetScreenModule();
        view_screenModule().clock = [] { return gNow; };
        ASSERT_EQ(view_initScreenDrawing(), SCR_OK);
        clear(win);
        WINDOW device = xvt_pict_create(kW, kH);
        doc->offscreenDC = device;
        // The preview flag sends the drawing to offscreenDC instead of the window. The device
        // exists in the other cases as well, which shows that the flag decides and not the
        // presence of a device.
        doc->viewFlags =
            c.otherDevice ? doc->viewFlags | VIEW_F_PREVIEW : doc->viewFlags & ~VIEW_F_PREVIEW;
        DocObject* obj = newObject(box, 0x00FF00);
        obj->restrictions = c.restrictions;
        draw(obj, box, c.took);
        EXPECT_EQ(bool(obj->screenCache->flags & OSC_CACHED), c.cached) << c.name;
        EXPECT_EQ(obj->screenCache->picture != NULL_WIN, c.cached) << c.name;
        // The object reached the window, or only the other device.
        EXPECT_EQ(xvt_test_get_pixel(win, 50, 20), c.otherDevice ? kBack : 0x00FF00u) << c.name;
        // A new picture reads as 0, so 0 here means that nothing was drawn into the device.
        EXPECT_EQ(xvt_test_get_pixel(device, 50, 20), c.otherDevice ? 0x00FF00u : 0u) << c.name;
        // The record goes before the next reset, and the document's pointer is cleared once the
        // device is destroyed so that no later case draws into it.
        view_freeObjectCache(doc.get(), obj);
        xvt_vobj_destroy(device);
        doc->offscreenDC = nullptr;
    }
}

TEST_F(ScreenDrawTest, CachedPicturesAreCopiedMovedMadeStaleAndFreed) {
    const std::vector<Loop> box = {square(20, 20, 60)};
    DocObject* obj = newObject(box, 0x0000FF);
    draw(obj, box, 5);
    ASSERT_TRUE(obj->screenCache->flags & OSC_CACHED);
    const std::vector<COLOR> drawn = pixels(win);
    EXPECT_EQ(xvt_test_get_pixel(win, 50, 20), 0x0000FFu);

    // After the clearing, equal pixels can only come from the stored picture, because drawCached
    // sends no points.
    clear(win);
    EXPECT_EQ(drawCached(obj), OSC_OK);
    EXPECT_EQ(pixels(win), drawn);

    // Moved with its object: copied at the new place without drawing.
    EXPECT_EQ(view_moveObjectCache(doc.get(), obj, 30, 10), OSC_OK);
    clear(win);
    // The shift is given as columns then rows: the top edge pixel at (50, 20) moves by 30 and 10
    // to (80, 30).
    EXPECT_EQ(drawCached(obj), OSC_OK);
    EXPECT_EQ(xvt_test_get_pixel(win, 80, 30), 0x0000FFu);
    EXPECT_EQ(xvt_test_get_pixel(win, 50, 20), kBack);

    // A picture clipped by the view goes stale when moved.
    const std::vector<Loop> edge = {square(350, 20, 100)};
    DocObject* clipped = newObject(edge, 0x0000FF);
    preferOffscreen();
    draw(clipped, edge, 5);
    ASSERT_TRUE(clipped->screenCache->flags & OSC_CACHED);
    EXPECT_TRUE(clipped->screenCache->flags & OSC_PARTIAL);
    // Moving 30 to the left would bring what lay in columns 400 to 429 into view, and the picture
    // has no pixels for them. It is therefore dropped and the object must be drawn again.
    view_moveObjectCache(doc.get(), clipped, -30, 0);
    EXPECT_FALSE(clipped->screenCache->flags & OSC_CACHED);
    EXPECT_EQ(drawCached(clipped), OSC_NOT_CACHED);

    // Freeing the object frees its picture.
    const int64_t before = view_screenModule().pictureBytes;
    EXPECT_GT(before, 0);
    EXPECT_EQ(view_freeObjectCache(doc.get(), obj), OSC_OK);
    EXPECT_EQ(obj->screenCache, nullptr);
    EXPECT_LT(view_screenModule().pictureBytes, before);
    // A second free finds no record and reports that, which is what lets TearDown pass over
    // objects a test has already freed.
    EXPECT_EQ(view_freeObjectCache(doc.get(), obj), OSC_ERR_NO_RECORD);
}

TEST_F(ScreenDrawTest, APictureDrawsItselfOnWhiteInItsExactRectangleAndIsAlwaysKept) {
    const std::vector<Loop> box = {square(20, 20, 60)};
    DocObject* obj = newObject(box, 0);
    obj->displayFlags |= OBJ_D_ALWAYS_CACHE;
    paint(win, 0x336699);
    ASSERT_EQ(view_beginDocumentDraw(doc.get()), SCR_OK);
    view_beginObjectDraw(doc.get(), obj);
    Rect16 r{30, 30, 40, 40};
    // Hands out the device to draw on and rewrites the rectangle in place. The object begins at
    // 20, so 30 in the window becomes 10 in the picture.
    WINDOW dc = view_getDrawDc(&r);
    ASSERT_NE(dc, win);
    EXPECT_EQ(r.top, 10);  // moved into the picture
    // Built from the shifted rectangle, so the red square lands at 30 to 40 in the window once the
    // picture is copied there.
    const RCT red{r.top, r.left, r.bottom, r.right};
    CBRUSH brush{PAT_SOLID, COLOR_RED};
    xvt_dwin_set_cbrush(dc, &brush);
    xvt_dwin_set_std_cpen(dc, TL_PEN_HOLLOW);
    xvt_dwin_set_draw_mode(dc, M_COPY);
    xvt_dwin_draw_rect(dc, &red);
    view_endObjectDraw(doc.get(), obj);
    view_endDocumentDraw(doc.get());
    EXPECT_EQ(xvt_test_get_pixel(win, 35, 35), 0xFF0000u);
    // The whole rectangle is copied, its white ground included, and covers the background colour.
    // It spans 20 to 79, which is why (80, 80) and (19, 19) keep theirs.
    EXPECT_EQ(xvt_test_get_pixel(win, 20, 20), 0xFFFFFFu);  // its corner, white
    EXPECT_EQ(xvt_test_get_pixel(win, 80, 80), 0x336699u);  // no margin
    EXPECT_EQ(xvt_test_get_pixel(win, 19, 19), 0x336699u);
    EXPECT_TRUE(obj->screenCache->flags & OSC_CACHED);  // even at 0 ms
}

TEST_F(ScreenDrawTest, PicturesAreKeptWithinTheBudget) {
    const std::vector<Loop> a = {square(20, 20, 60)}, b = {square(200, 20, 60)};
    DocObject* first = newObject(a, 0);
    draw(first, a, 5);
    ASSERT_TRUE(first->screenCache->flags & OSC_CACHED);
    // The budget is set to exactly what the first picture takes, so there is no room for another
    // picture of whatever size.
    view_screenModule().pictureBudget = view_screenModule().pictureBytes;
    DocObject* second = newObject(b, 0);
    preferOffscreen();
    draw(second, b, 5);
    EXPECT_FALSE(second->screenCache->flags & OSC_CACHED);
    EXPECT_EQ(second->screenCache->picture, NULL_WIN);
    EXPECT_EQ(xvt_test_get_pixel(win, 230, 20), 0u);  // drawn all the same
    // The refused picture was not added to the total, and the first one was not thrown out to make
    // room.
    EXPECT_EQ(view_screenModule().pictureBytes, view_screenModule().pictureBudget);
}

TEST_F(ScreenDrawTest, ASnapshotPutsTheRecordsBackAfterAnotherDrawing) {
    Document other{};
    doc_initRecord(&other, DOC_F_NEW);
    DocObject* frame = newObject({square(0, 0, 10)}, 0);
    DocObject* a = newObject({square(0, 0, 10)}, 0);
    DocObject* b = newObject({square(0, 0, 10)}, 0);
    // The snapshot has to reach both the frame, which hangs on its own pointer, and the objects
    // linked through next.
    other.signFrame = frame;
    other.firstObject = a;
    a->next = b;
    frame->screenCache->windowRect = Rect16{1, 2, 3, 4};
    a->screenCache->flags = OSC_CACHED | OSC_PARTIAL;
    b->screenCache->windowRect = Rect16{5, 6, 7, 8};
    CacheSnapshot* snap = view_saveCacheRecords(&other);
    ASSERT_NE(snap, nullptr);
    // Overwrites the contents of the records as another drawing would; the records themselves stay
    // where they are. The values differ from the saved ones in each field checked below.
    for (DocObject* o : {frame, a, b})
        *o->screenCache = ObjectScreenCache{OSC_LARGE, Rect16{9, 9, 9, 9}, NULL_WIN, 0};
    EXPECT_EQ(view_restoreCacheRecords(&other, snap), OSC_OK);
    EXPECT_EQ(frame->screenCache->windowRect.right, 4);
    // The frame had only its rectangle changed before the save, so its flags must return to 0 and
    // not keep the OSC_LARGE written in between.
    EXPECT_EQ(frame->screenCache->flags, 0u);
    EXPECT_EQ(a->screenCache->flags, OSC_CACHED | OSC_PARTIAL);
    EXPECT_EQ(b->screenCache->windowRect.top, 5);
}

TEST_F(ScreenDrawTest, StaleMarkingReachesGroupMembersAndPlacedDocuments) {
    // Sets the cached flag by hand with no picture behind it, which is enough here because the
    // test looks at flags alone.
    auto cachedObject = [&](int32_t kind) {
        DocObject* o = newObject({square(0, 0, 10)}, 0);
        o->kind = kind;
        o->screenCache->flags |= OSC_CACHED;
        return o;
    };
    DocObject* group = cachedObject(OBJ_KIND_GROUP);
    DocObject* a = cachedObject(OBJ_KIND_POINTDATA);
    DocObject* b = cachedObject(OBJ_KIND_POINTDATA);
    // Members hang on the group through firstMember and then chainNext, a different link from the
    // next used for a document's objects.
    group->kindData.group.firstMember = a;
    a->chainNext = b;
    // Belongs to neither the group nor the placed document; its flag has to survive both calls.
    DocObject* other = cachedObject(OBJ_KIND_POINTDATA);
    view_invalidateObjectCache(doc.get(), group);
    for (DocObject* o : {group, a, b})
        EXPECT_FALSE(o->screenCache->flags & OSC_CACHED);
    EXPECT_TRUE(other->screenCache->flags & OSC_CACHED);

    Document shown{};
    doc_initRecord(&shown, DOC_F_PLACED);
    DocObject* inner = cachedObject(OBJ_KIND_POINTDATA);
    DocObject* frame = cachedObject(OBJ_KIND_FRAME);
    shown.firstObject = inner;
    shown.signFrame = frame;
    DocObject* placed = cachedObject(OBJ_KIND_PLACED_DOC);
    placed->kindData.placed.placedDocument = &shown;
    // The marking passes from the placed object into the document it shows, and there to the
    // object list and to the frame.
    view_invalidateObjectCache(doc.get(), placed);
    for (DocObject* o : {placed, inner, frame})
        EXPECT_FALSE(o->screenCache->flags & OSC_CACHED);
    EXPECT_TRUE(other->screenCache->flags & OSC_CACHED);
}

TEST_F(ScreenDrawTest, APictureThatCannotBeLoadedIsDrawnAnewAndReportedOnce) {
    dbg_switches().traceOn = 1;
    const std::vector<Loop> box = {square(20, 20, 60)};
    DocObject* obj = newObject(box, 0);
    obj->screenCache->flags |= OSC_CACHED;  // but no picture stored
    // The answer must be queued before the call, since the message box comes up inside it.
    xvt_test_answer_next(1);
    EXPECT_EQ(drawCached(obj), OSC_NOT_CACHED);
    EXPECT_EQ(xvt_test_last_modal().texts.at(5), "off_loadBitmap err# -1");
    // Sets up the same failure again. The object is still refused, but the modal count stays at 1,
    // so the second failure is silent.
    obj->screenCache->flags |= OSC_CACHED;
    EXPECT_EQ(drawCached(obj), OSC_NOT_CACHED);
    EXPECT_EQ(xvt_test_modal_count(), 1);
    dbg_resetSwitches();
}

TEST_F(ScreenDrawTest, TheCopyGoesInBandsOfScreenBand) {
    ScratchTemp scratch;
    ASSERT_EQ(ini_openSettings("KAL32.INI"), 0);
    struct Case {
        int32_t band;
        int32_t bands;
    };
    // The object's rectangle is 63 rows high (a pixel above, two below its 61).
    const Case cases[] = {{0, 1}, {5, 13}, {10000, 1}};
    const std::vector<Loop> box = {square(20, 20, 60)};
    std::vector<COLOR> first;
    for (const Case& c : cases) {
        // Written before the reset and the new initialisation, because that is when the band
        // height is picked up from the settings.
        ini_putInt(cfg_iniSection(), "SCREEN_BAND", c.band);
        view_resetScreenModule();
        ASSERT_EQ(view_initScreenDrawing(), SCR_OK);
        EXPECT_EQ(view_screenModule().cache->bandHeight, c.band);
        clear(win);
        DocObject* obj = newObject(box, 0x00FF00);
        draw(obj, box);
        EXPECT_EQ(view_screenModule().bandsCopied, c.bands) << c.band;
        // The first case, copied in one piece, becomes the reference; the banded copies must give
        // the same window without a missing or doubled row.
        if (first.empty())
            first = pixels(win);
        else
            EXPECT_EQ(pixels(win), first) << c.band;
        view_freeObjectCache(doc.get(), obj);
    }
    ini_closeSettings();
}

// Answers the begin of a fill and passes over other messages. The pointer is cast first but read
// only once the code matches, as the test for the tag comes second in the condition.
int32_t gSurfaceListener(uint32_t code, intptr_t data, void*) {
    auto* rec = reinterpret_cast<BusDrawRecord*>(data);
    if (code != MSG_DRAW_FILL_BEGIN || rec->header.tag != BUSREC_DRAW) return 0;
    // A plug-in draws into the surface with the toolkit's calls and turns the copy into XOR.
    RCT mark{0, 0, 5, 5};
    CBRUSH red{PAT_SOLID, COLOR_RED};
    DRAW_CTOOLS saved;
    // The surface's tools are saved and put back around the mark, so that the red brush is not
    // left behind for the fill that follows.
    xvt_dwin_get_draw_ctools(rec->surface, &saved);
    xvt_dwin_set_cbrush(rec->surface, &red);
    xvt_dwin_draw_rect(rec->surface, &mark);
    xvt_dwin_set_draw_ctools(rec->surface, &saved);
    // The record carries the choice back: the value written here sets how the surface is combined
    // with the window.
    rec->value2 = int32_t(ROP_XOR);
    return 0;
}

TEST_F(ScreenDrawTest, AFillListenerDrawsIntoTheSurfaceAndChangesTheCopy) {
    // The message module must be running before a listener can be registered, and the fill must
    // begin after that for the listener to hear of it.
    ASSERT_EQ(message_initModule(), 0);
    ASSERT_NE(message_register(gSurfaceListener, MSG_CLASS_DRAW, 100, nullptr), nullptr);
    doc->screenCacheMode = 1;
    doc->viewFlags &= ~VIEW_F_SCREEN;
    const std::vector<Loop> box = {square(20, 20, 60)};
    DocObject* obj = newObject(box, 0x0000FF);
    ASSERT_EQ(view_beginFill(doc.get(), obj), 1);
    stream(box, view_screenMoveTo, view_screenLineTo);
    view_endFill(doc.get(), obj);
    message_cleanupModule();
    // The mark lies in the window's corner, away from the square at 20 to 80, so it proves that
    // the listener's own drawing was copied too.
    EXPECT_EQ(xvt_test_get_pixel(win, 2, 2), 0xFF0000u);
    // The white mask in XOR turns the white window black where the area is.
    EXPECT_EQ(xvt_test_get_pixel(win, 50, 50), 0x000000u);
    EXPECT_EQ(xvt_test_get_pixel(win, 150, 150), kBack);
}

TEST_F(ScreenDrawTest, TheDirectDeviceFillsAreasAndOutlinesOnlyOnRequest) {
    doc->screenCacheMode = 1;
    doc->viewFlags &= ~VIEW_F_SCREEN;
    // Each sub-path up to its move is filled at the next one; the last at the end. The inner
    // loop touches the window's left edge.
    const std::vector<Loop> ring = {square(0, 20, 100), square(30, 50, 40)};
    DocObject* obj = newObject(ring, 0xFFFFFF);
    for (int outlineOnly = 0; outlineOnly < 2; ++outlineOnly) {
        // The switch turns the fill into outlines. Both passes expect the edges and the hole to
        // look alike; only (10, 70), between the two loops, tells them apart.
        dbg_switches().debugFlag2 = int16_t(outlineOnly);
        paint(win, 0x336699);
        view_screenSelectPen(doc.get(), obj, 1);
        ASSERT_EQ(view_beginFill(doc.get(), obj), 1);
        stream(ring, view_screenMoveTo, view_screenLineTo);
        view_endFill(doc.get(), obj);
        EXPECT_EQ(xvt_test_get_pixel(win, 0, 70), 0xFFFFFFu) << outlineOnly;   // outer edge
        EXPECT_EQ(xvt_test_get_pixel(win, 30, 70), 0xFFFFFFu) << outlineOnly;  // inner edge
        EXPECT_EQ(xvt_test_get_pixel(win, 10, 70), outlineOnly ? 0x336699u : 0xFFFFFFu);
        EXPECT_EQ(xvt_test_get_pixel(win, 50, 70), 0x336699u) << outlineOnly;  // the hole
    }
    dbg_resetSwitches();
    // Not collecting: the steps draw with the pen slot's pen, the nearest colour while filled
    // display is off.
    doc->screenCacheMode = 0;
    clear(win);
    view_screenSelectPen(doc.get(), obj, 1);
    ContourPoint a = at(PNT{200, 200}, PT_START), b = at(PNT{200, 300}, PT_LINE);
    view_screenMoveTo(doc.get(), &a);
    view_screenLineTo(doc.get(), &b);
    // The object is white, yet the line appears in grey, since with filled display off the pen
    // takes a displayable colour in place of the exact one.
    EXPECT_EQ(xvt_test_get_pixel(win, 250, 200), 0x7F7F7Fu);

    // A sub-path is cut at 1 510 points.
    doc->screenCacheMode = 1;
    Loop zigzag;
    // The row alternates between 50 and 51, so no point equals the one before it, while the column
    // advances once in ten points. That makes 2000 distinct steps, more than a sub-path may hold.
    for (short i = 0; i < 2000; ++i)
        zigzag.push_back(PNT{short(50 + i % 2), short(20 + i / 10)});
    ASSERT_EQ(view_beginFill(doc.get(), obj), 1);
    stream({zigzag}, view_screenMoveTo, view_screenLineTo);
    // Read before the fill ends, while the collected points are still there: the surplus was left
    // out and not written past the end.
    EXPECT_EQ(view_screenModule().fill.pointCount, FILL_POINT_CAPACITY);
    view_endFill(doc.get(), obj);
}

TEST_F(ScreenDrawTest, TheDocumentModelsObjectIsFilledAliveFromItsPictureAndWithTheCacheOff) {
    ScratchTemp scratch;
    kaltest::ProgramServices services;
    ASSERT_EQ(message_initModule(), 0);
    ASSERT_EQ(contour_initModule(), 0);
    ASSERT_EQ(path_initModule(), 0);
    doc->screenCacheMode = 1;
    doc->drawSlots.penSelect = view_screenSelectPen;
    doc->drawSlots.moveTo = view_polyMoveTo;
    doc->drawSlots.lineTo = view_polyLineTo;
    // A 60 mm square with a 20 mm square hole, 1 mm to the pixel.
    ASSERT_EQ(contour_newObject(doc.get()), 1);
    DocObject* obj = doc->selection;
    Path* path = path_create(2);
    // Both loops are centred in the same 60 mm box: size 60 gives corners at 0 and 60, and size 20
    // gives (60 - 20) / 2 = 20 and 40.
    for (double size : {60.0, 20.0}) {
        const double lo = (60.0 - size) / 2, hi = lo + size;
        const double corners[][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}, {lo, lo}};
        Contour* loop = contour_create(5);
        for (int i = 0; i < 5; ++i) {
            const ContourPoint p{i ? PT_LINE : PT_START, corners[i][0], corners[i][1]};
            contour_addPoint(loop, &p);
        }
        path_addLoop(path, loop);
    }
    ASSERT_EQ(contour_loadObjectExtent(doc.get(), obj, path, 0, nullptr), 0);
    obj->posX = 40;
    obj->posY = 100;
    obj->colour = 0xC03020;
    obj_rebuild(obj);
    obj_computeHandles(doc.get(), obj, &obj->rawBounds, obj->handles);
    auto repaint = [&] {
        paint(win, kBack);
        // Once the screen flag is cleared below, the begin may decline; the object is drawn all
        // the same, and the end is called only for a begin that succeeded.
        const bool began = view_beginDocumentDraw(doc.get()) == SCR_OK;
        obj_draw(doc.get(), obj, 1);
        if (began) view_endDocumentDraw(doc.get());
        return pixels(win);
    };
    // Every reading of the clock a millisecond later: the picture is kept.
    view_screenModule().clock = [] { return ++gNow; };
    const std::vector<COLOR> drawn = repaint();
    // With the object at (40, 100), this point is 5 mm across and 30 mm up inside it, in the ring.
    // The next one is 30 mm each way, in the middle of the hole.
    EXPECT_EQ(xvt_test_get_pixel(win, 45, kH - 130), 0xC03020u);  // the ring
    EXPECT_EQ(xvt_test_get_pixel(win, 70, kH - 130), kBack);      // the hole
    ASSERT_TRUE(obj->screenCache->flags & OSC_CACHED);

    ScreenCache* sc = view_screenModule().cache.get();
    // A value no drawing can leave behind: if it is still there after the repaint, no object went
    // through the buffer.
    sc->pointsDrawn = -1;
    EXPECT_EQ(repaint(), drawn);
    EXPECT_EQ(sc->pointsDrawn, -1);  // copied, not drawn

    // With the screen flag off, the steps must be switched to the direct device as well. The
    // result has to match the buffered drawing pixel for pixel.
    doc->viewFlags &= ~VIEW_F_SCREEN;
    doc->drawSlots.moveTo = view_screenMoveTo;
    doc->drawSlots.lineTo = view_screenLineTo;
    EXPECT_EQ(repaint(), drawn);

    // This object was made by the document model and is not in the fixture's list, so TearDown
    // would not free it. It goes before the modules are closed, in the reverse order of their
    // start.
    obj_delete(doc.get(), obj, 0, 1);
    path_cleanupModule();
    contour_cleanupModule();
    message_cleanupModule();
}

}  // namespace
