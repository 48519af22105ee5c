// The colour blend plug-in loaded by the host's real loader over test documents; its dialog is
// answered by script and its bands are read from the window's pixels.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/settings_access.h"
#include "document/doc_file.h"
#include "document/doc_plug_data_services.h"
#include "document/document.h"
#include "document/object_order.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo.h"
#include "platform/bytes.h"
#include "shell/doc_provider.h"
#include "shell/plug_data.h"
#include "shell/tests/plug_fixture.h"
#include "shell/ui/screen_draw.h"
#include "shell/ui/screen_fill.h"

namespace {

constexpr int32_t kBlendorId = 0x11000001;
// Eight parameters of four bytes from offset 135 on: 135 + 32 = 167.
constexpr int32_t kBlendSize = 167;

// Dialog items.
enum {
    kOk = 1,
    kCancel = 2,
    kStandard = 4,
    kPreviewButton = 5,
    kPicture = 6,
    kMode = 7,
    kEffectColour = 10,
    kEdit = 12,  // the first of eight number edits
    kPreview = 30,
};

// Decodes the eight parameters from the stored bytes. The pointer must not be null, so tests first
// assert that blendOf found a record.
std::vector<int32_t> params(const uint8_t* blend) {
    std::vector<int32_t> out;
    for (int i = 0; i < 8; ++i)
        out.push_back(int32_t(bytes::getU32le(blend + 135 + 4 * i)));
    return out;
}

// Hidden edits are skipped, so the length of the result also tells how many fields the current
// mode uses: six for the radial mode, five for the other two.
std::vector<std::string> edits(WINDOW dlg) {
    std::vector<std::string> out;
    for (int i = 0; i < 8; ++i)
        if (xvt_vobj_is_visible(xvt_win_get_ctl(dlg, kEdit + i)))
            out.push_back(xvt_test_ctl_text(dlg, kEdit + i));
    return out;
}

class BlendorTest : public PlugDocumentTest {
  protected:
    // The base class comes first, since the undo store is created on its doc_. If that fails, the
    // assertion ends the test before its body runs.
    void SetUp() override {
        PlugDocumentTest::SetUp();
        plug_installDocServices();
        ASSERT_EQ(undo_create(doc_.get()), UNDO_OK);
    }
    // The reverse order: the document is released while the data services are still installed,
    // then they are taken away, and the base class goes last.
    void TearDown() override {
        doc_.reset();
        doc_installPlugDataServices(nullptr);
        PlugDocumentTest::TearDown();
    }
    // The section is settings text in ini form that the plug-in finds when it loads, so a test
    // must pass it here rather than set it later.
    void start(const std::string& section = "") {
        load(KAL_BLENDOR_PLUGIN, kBlendorId, "Farbverlauf", section);
    }

    // A white square of side 100 centred on (100, 100), with all its handles at that centre. It
    // joins the selection by default, since the command works on the selected object.
    DocObject* object(int32_t kind = OBJ_KIND_FRAME, bool selected = true) {
        DocObject* o = obj_new(doc_.get(), kind);
        o->colour = 0xFFFFFF;
        o->rawBounds = o->bounds = Box{150, 50, 50, 150};
        for (WorldPoint& h : o->handles)
            h = WorldPoint{100, 100};
        if (selected) sel_add(doc_.get(), o, 0);
        return o;
    }
    // Gives a pointer into the object's own plug data, not a copy, or null when the object holds
    // no item under this plug-in's id. Fetch it again after each run of the dialog.
    static uint8_t* blendOf(DocObject* o) {
        const int32_t i = findDataListItem(o->plugData, kBlendorId);
        return i >= 0 ? static_cast<uint8_t*>(o->plugData->items[i].data) : nullptr;
    }
    // The state of the menu item is brought up to date by the menu message, so the message must be
    // sent before the item is read.
    bool enabled() {
        BusMenuRecord r{};
        r.header = {BUSREC_MENU, int32_t(sizeof r), doc_.get(), nullptr};
        send(MSG_MENU_UPDATE, &r);
        return xvt_test_menu_item(command_).enabled;
    }
};

TEST_F(BlendorTest, TheCommandIsEnabledForOneObjectThatCanTakeABlend) {
    start();
    struct Case {
        int32_t kind;
        bool on;
    };
    const Case cases[] = {{OBJ_KIND_BITMAP, false},     {OBJ_KIND_GROUP, false},
                          {OBJ_KIND_PLACED_DOC, false}, {OBJ_KIND_PLUGIN, false},
                          {OBJ_KIND_TEXT, true},        {OBJ_KIND_FRAME, true}};
    for (const Case& c : cases) {
        DocObject* o = object(c.kind);
        EXPECT_EQ(enabled(), c.on) << c.kind;
        // Taking the object out again leaves the next case with exactly one selected object.
        sel_remove(doc_.get(), o);
    }
    // Text alone is accepted in the table above, so only the number of selected objects can turn
    // the command off here.
    object(OBJ_KIND_TEXT);
    object(OBJ_KIND_TEXT);
    EXPECT_FALSE(enabled());  // two selected
}

TEST_F(BlendorTest, ANewBlendStartsInTheLastModeAndOkKeepsItWithoutAnUndoStep) {
    start("[Blendor]\r\nLAST_MODE=1\r\n");
    DocObject* o = object();
    // Cleared after the object is created, so that the modified flag checked at the end can only
    // come from the dialog's run.
    doc_setModified(doc_.get(), 0);
    std::vector<std::string> shown;
    std::vector<std::string> faults;
    run([&](WINDOW dlg) {
        shown = edits(dlg);
        faults = xvt_test_layout_faults(dlg);
        xvt_test_press(dlg, kOk);
    });
    for (const std::string& f : faults)
        ADD_FAILURE() << f;
    // Six fields with 50 and 50 at the end are the radial defaults, which shows that mode 1 was
    // taken from LAST_MODE.
    EXPECT_EQ(shown, (std::vector<std::string>{"100", "0", "0", "100", "50", "50"}));
    const uint8_t* b = blendOf(o);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(o->plugData->items[findDataListItem(o->plugData, kBlendorId)].size, kBlendSize);
    EXPECT_EQ(bytes::getU32le(b), 1024u);
    EXPECT_EQ(bytes::getU32le(b + 4), 1u);
    EXPECT_EQ(bytes::getU32le(b + 8), 0x01FF0000u);
    EXPECT_EQ(params(b), (std::vector<int32_t>{100, 0, 0, 100, 50, 50, 0, 0}));
    EXPECT_TRUE(o->restrictions & OBJ_NEVER_CACHED);
    EXPECT_TRUE(doc_->flags & DOC_F_MODIFIED);
    // The document counts as modified, yet the undo stack stays empty.
    EXPECT_EQ(doc_->undo->top, 0);
}

TEST_F(BlendorTest, OkWithAnInvalidFieldSelectsItAndBeeps) {
    start();
    DocObject* o = object();
    int first = -1, last = -1;
    int beeps = 0;
    run([&](WINDOW dlg) {
        // Start 60 and end 40 are each in range but in the wrong order. That fault belongs to
        // parameter 3, so the edit kEdit + 3 must get the selection.
        xvt_test_type(dlg, kEdit + 2, "60");
        xvt_test_type(dlg, kEdit + 3, "40");
        // Counted from just before OK, so beeps made while typing don't matter.
        const int before = xvt_test_beep_count();
        xvt_test_press(dlg, kOk);
        beeps = xvt_test_beep_count() - before;
        EXPECT_TRUE(xvt_test_text_sel(dlg, kEdit + 3, &first, &last));
        // A refused OK leaves the dialog open, so it has to be cancelled to end the run. Nothing
        // is stored on the object.
        xvt_test_press(dlg, kCancel);
    });
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(blendOf(o), nullptr);
}

TEST_F(BlendorTest, ThePreviewSetsTheAngleByADragAndTheCentreByAClick) {
    start();
    object();
    std::vector<std::string> linear, radial, angular;
    run([&](WINDOW dlg) {
        RCT r{};
        xvt_vobj_get_outer_rect(xvt_win_get_ctl(dlg, kPreview), &r);
        // Halfway down the preview, so the drag is level. From left to right it gives -90, as
        // blend_dragAngle does. PNT takes the vertical coordinate first.
        const short v = short((r.top + r.bottom) / 2);
        xvt_test_mouse(dlg, E_MOUSE_DOWN, PNT{v, short(r.left + 10)});
        xvt_test_mouse(dlg, E_MOUSE_MOVE, PNT{v, short(r.right - 10)});
        xvt_test_mouse(dlg, E_MOUSE_UP, PNT{v, short(r.right - 10)});
        linear = edits(dlg);
        xvt_test_scroll(dlg, kMode, SC_LINE_DOWN, 0);
        // A click close to the top left corner must move the centre away from its default of 50 in
        // both directions.
        xvt_test_mouse(dlg, E_MOUSE_DOWN, PNT{short(r.top + 2), short(r.left + 2)});
        xvt_test_mouse(dlg, E_MOUSE_UP, PNT{short(r.top + 2), short(r.left + 2)});
        radial = edits(dlg);
        xvt_test_scroll(dlg, kMode, SC_LINE_DOWN, 0);
        // No mouse action here: the third mode shows its own defaults, and the -90 set in the
        // linear mode hasn't carried over to its fifth field.
        angular = edits(dlg);
        xvt_test_press(dlg, kCancel);
    });
    EXPECT_EQ(linear, (std::vector<std::string>{"100", "0", "0", "100", "-90"}));
    ASSERT_EQ(radial.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(radial.begin(), radial.begin() + 4),
              (std::vector<std::string>{"100", "0", "0", "100"}));
    // The exact percentage depends on the size of the control in pixels, so only the change from
    // 50 is checked.
    EXPECT_NE(radial[4], "50");
    EXPECT_NE(radial[5], "50");
    EXPECT_EQ(angular, (std::vector<std::string>{"100", "0", "50", "50", "0"}));
}

TEST_F(BlendorTest, TheEffectColourIsChosenAndThePreviewShowsIt) {
    start();
    DocObject* o = object();
    doc_->controlDown = 1;  // the desktop's colour choice, not the colour table's
    COLOR top = 0, bottom = 0, outside = 0;
    std::vector<COLOR> picture;
    run([&](WINDOW dlg) {
        // The answer must be set up before the button is pressed, because the press opens a modal
        // dialog that waits for it.
        xvt_test_on_next_modal([](WINDOW colours) { xvt_test_choose_colour(colours, 0x0000FF); });
        xvt_test_press(dlg, kEffectColour);
        xvt_test_press(dlg, kPreviewButton);
        RCT r{};
        xvt_vobj_get_outer_rect(xvt_win_get_ctl(dlg, kPreview), &r);
        // A square object fills the frame less two pixels each side: blue on top, white below.
        const int x = (r.left + r.right) / 2;
        // Three pixels in is just past the two pixel margin, in the first band.
        top = xvt_test_get_pixel(dlg, x, r.top + 3);
        bottom = xvt_test_get_pixel(dlg, x, r.bottom - 4);
        outside = xvt_test_get_pixel(dlg, x, r.top - 3);
        // The linear mode's picture: red near its top edge, white at its bottom.
        RCT p{};
        xvt_vobj_get_outer_rect(xvt_win_get_ctl(dlg, kPicture), &p);
        const int px = (p.left + p.right) / 2, py = (p.top + p.bottom) / 2;
        // 13 pixels above and below the middle of the picture, near the two ends of its blend.
        picture = {xvt_test_get_pixel(dlg, px, py - 13), xvt_test_get_pixel(dlg, px, py + 13)};
        xvt_test_press(dlg, kOk);
    });
    EXPECT_EQ(top, 0x0000FFu);
    // Pure blue has no green, so a green above 0xE0 means the colour has nearly reached the
    // object's white.
    EXPECT_GT(bottom & 0xFF00, 0xE000u);
    EXPECT_NE(outside, 0x0000FFu);
    ASSERT_EQ(picture.size(), 2u);
    // The mode's picture stays red to white although the effect colour is now blue.
    EXPECT_EQ(picture[0] >> 16, 0xFFu);
    EXPECT_LT(picture[0] & 0xFF, 0x20u);
    EXPECT_EQ(picture[1], 0xFFFFFFu);
    const uint8_t* b = blendOf(o);
    ASSERT_NE(b, nullptr);
    // The mask drops the top byte, which isn't part of the colour.
    EXPECT_EQ(bytes::getU32le(b + 8) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(BlendorTest, ResettingTheAttributesRemovesTheBlend) {
    start();
    DocObject* o = object();
    run([](WINDOW dlg) { xvt_test_press(dlg, kOk); });
    ASSERT_NE(blendOf(o), nullptr);
    obj_resetAttributes(doc_.get(), o);
    EXPECT_EQ(blendOf(o), nullptr);
}

TEST_F(BlendorTest, StepSettingsAreKeptWithinTheirLimits) {
    start("[Blendor]\r\nSTEPS_NORMAL=3\r\nSTEPS_PRINTER=300\r\n");
    // The settings are read back after the module's cleanup. 3 comes back as 30 and 300 as 256,
    // the limits of blend_screenSteps and blend_printerSteps. The fallback of -1 would show a
    // missing entry.
    plugModule_cleanup();
    int32_t normal = 0, printer = 0;
    ini_getInt("Blendor", "STEPS_NORMAL", &normal, -1);
    ini_getInt("Blendor", "STEPS_PRINTER", &printer, -1);
    EXPECT_EQ(normal, 30);
    EXPECT_EQ(printer, 256);
}

TEST_F(BlendorTest, OnTheScreenTheBandsStayInsideTheShape) {
    start();
    constexpr short kSide = 200;
    const RCT all{0, 0, kSide, kSide};
    WINDOW win = xvt_win_create(W_PLAIN, &all, "", 0, SCREEN_WIN, 0, EM_ALL, nullptr, 0);
    xvt_dwin_update(win);
    // Without a pen the stripes get no outline, so each row holds only its brush colour.
    xvt_dwin_set_std_cpen(win, TL_PEN_HOLLOW);
    // Stripes five pixels high in colours a blend from red to white can't produce: their red is
    // 0x33 or 0xCC, while the blend keeps 0xFF throughout.
    for (short y = 0; y < kSide; y += 5) {
        const CBRUSH stripe{PAT_SOLID, (y / 5) % 2 ? COLOR(0x336699) : COLOR(0xCCCC00)};
        xvt_dwin_set_cbrush(win, &stripe);
        const RCT row{y, 0, short(y + 5), kSide};
        xvt_dwin_draw_rect(win, &row);
    }
    // Stored row by row, so pixel (x, y) is found at y * kSide + x below.
    std::vector<COLOR> before;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            before.push_back(xvt_test_get_pixel(win, x, y));
    doc_->window = win;
    doc_->viewRect = Rect16{0, 0, kSide, kSide};
    // One pixel per millimetre and no offset, so the object's box and the circle below can be
    // given in the same numbers.
    doc_->pixelsPerMmX = doc_->pixelsPerMmY = 1;
    doc_->originX = doc_->originY = 0;
    doc_->screenCacheMode = 1;
    doc_->viewFlags &= ~VIEW_F_SCREEN;
    DocObject* o = object();
    o->windowRect = Rect16{46, 46, 154, 154};  // the box grown by the handles
    // Per mode a pixel that shows the effect colour: near the top for the linear blend and the
    // sectors (which start upwards), the centre for the rings.
    const PNT effect[] = {{51, 100}, {100, 100}, {56, 100}};
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        run([mode](WINDOW dlg) {
            for (int i = 0; i < mode; ++i)
                xvt_test_scroll(dlg, kMode, SC_LINE_DOWN, 0);
            xvt_test_press(dlg, kOk);
        });
        ASSERT_NE(blendOf(o), nullptr);
        // From the second round on the object already carries a blend when the dialog opens, so
        // the stored mode is checked before anything is drawn.
        ASSERT_EQ(int32_t(bytes::getU32le(blendOf(o) + 4)), mode);

        // The circle of radius 50 around the window's centre through the host's fill.
        ASSERT_EQ(view_beginFill(doc_.get(), o), 1);
        // 73 points in steps of 5 degrees: the first starts the contour and the last falls on it
        // again, which closes the circle.
        for (int i = 0; i <= 72; ++i) {
            const double a = i * 2 * M_PI / 72;
            const ContourPoint p{i ? PT_LINE : PT_START, 100 + 50 * std::cos(a),
                                 100 + 50 * std::sin(a)};
            (i ? view_screenLineTo : view_screenMoveTo)(doc_.get(), &p);
        }
        view_endFill(doc_.get(), o);

        int changedOutside = 0, stripesInside = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // Measured from the middle of the pixel. Distances from 48 to 52 are left out,
                // since pixels on the edge may fall either way.
                const double d = std::hypot(x + 0.5 - 100, y + 0.5 - 100);
                const COLOR now = xvt_test_get_pixel(win, x, y);
                if (d > 52) changedOutside += now != before[size_t(y * kSide + x)];
                // A pixel that still has its stripe colour was not painted by any band, so this
                // count finds gaps between bands.
                if (d < 48) stripesInside += now == before[size_t(y * kSide + x)];
            }
        EXPECT_EQ(changedOutside, 0);
        EXPECT_EQ(stripesInside, 0);
        EXPECT_EQ(xvt_test_get_pixel(win, effect[mode].h, effect[mode].v), 0xFF0000u);
        if (mode == 0) {
            // Angle 0: the object's white nearly at the bottom.
            const COLOR low = xvt_test_get_pixel(win, 100, 147);
            EXPECT_EQ(low >> 16, 0xFFu);
            EXPECT_GT(low & 0xFF, 0xE0u);
        }
    }
    // The document lets go of the window before it is destroyed, so TearDown doesn't release a
    // document that still points to it.
    doc_->window = nullptr;
    xvt_vobj_destroy(win);
}

}  // namespace
