/*
 * Tests how a document is painted into its window, how its item bar answers events, and how its
 * small preview picture is rendered and stored in the file. The fixture starts the modules that
 * drawing needs, makes a grey window and lays a page of known size into it, so the tests can name
 * exact pixels. Some tests replace drawing services with doubles that note the order of calls;
 * others read pixels from the window or bytes from the picture.
 */
#include "document/ui/doc_paint.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/flatten.h"
#include "core/message_bus.h"
#include "core/path.h"
#include "document/contour_object.h"
#include "document/doc_file.h"
#include "document/groups.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/ui/doc_item_bar.h"
#include "document/ui/doc_preview.h"
#include "document/ui/documents.h"
#include "exchange/bitmap.h"
#include "platform/bytes.h"
#include "program_services.h"
#include "scratch_temp.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/screen_draw.h"
#include "ui_fixture.h"

namespace {

// The window is 10 pixels larger than the page on each side: 100 mm * 4 + 20 = 420 across and 75
// mm * 4 + 20 = 320 down.
constexpr short kWidth = 420, kHeight = 320;
constexpr COLOR kOutside = 0xC0C0C0;
// The page of 100 x 75 mm at 4 pixels per millimetre fills the drawing area.
constexpr Rect16 kPage{10, 10, 310, 410};

// These are global because the service doubles are lambdas without captures and can reach no
// fixture member. SetUp empties both.
std::vector<std::string> gEvents;
std::vector<int32_t> gCommands;

class DocPaint : public UiTest {
  public:
    // The services come before the modules, the modules before the window, and the document record
    // last, since its drawing slots are taken from the installed services.
    void SetUp() override {
        UiTest::SetUp();
        scratch = std::make_unique<ScratchTemp>();
        services = std::make_unique<kaltest::ProgramServices>();
        ASSERT_EQ(message_initModule(), 0);
        ASSERT_EQ(contour_initModule(), 0);
        ASSERT_EQ(path_initModule(), 0);
        view_resetScreenModule();
        ASSERT_EQ(view_initScreenDrawing(), SCR_OK);
        gEvents.clear();
        gCommands.clear();
        RCT r{0, 0, kHeight, kWidth};
        win = xvt_win_create(W_PLAIN, &r, "", 0, SCREEN_WIN, 0, EM_ALL, nullptr, 0);
        xvt_dwin_update(win);
        const RCT all{0, 0, kHeight, kWidth};
        const CBRUSH grey{PAT_SOLID, kOutside};
        xvt_dwin_set_cbrush(win, &grey);
        // With a hollow pen the rectangle has no outline, so every pixel of the window starts in
        // the same grey.
        xvt_dwin_set_std_cpen(win, TL_PEN_HOLLOW);
        xvt_dwin_draw_rect(win, &all);

        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        doc->window = win;
        doc->pageWidth = 100;
        doc->pageHeight = 75;
        doc->viewRect = doc->pageRect = kPage;
        doc->pixelsPerMmX = doc->pixelsPerMmY = 4;
        doc->viewFlags = VIEW_F_SCREEN;
        // The pen and line functions are copied into the document, so a snapshot installed later
        // by a test does not change these three slots.
        const DocServicesSnapshot& s = doc_servicesSnapshot();
        doc->drawSlots.penSelect = s.screen.screenSelectPen;
        doc->drawSlots.moveTo = s.screen.polyMoveTo;
        doc->drawSlots.lineTo = s.screen.polyLineTo;
    }
    void TearDown() override {
        // The objects are deleted while the path and contour modules are still running. The
        // modules are then closed in the reverse order of their start, and the services go after
        // them.
        obj_deleteAll(doc.get());
        doc.reset();
        path_cleanupModule();
        contour_cleanupModule();
        message_cleanupModule();
        view_resetScreenModule();
        services.reset();
        scratch.reset();
        UiTest::TearDown();
    }

    // A point-data object of the loops (mm), in the colour.
    DocObject* addObject(Path* loops, COLOR colour) {
        // The call returns only a status; the new object is picked up as the selection head. It is
        // still selected when this helper returns, which callers have to undo if they want no
        // handles.
        EXPECT_EQ(contour_newObject(doc.get()), 1);
        DocObject* obj = doc->selection;
        EXPECT_EQ(contour_loadObjectExtent(doc.get(), obj, loops, 0, nullptr), 0);
        obj->colour = colour;
        // The handles are computed from rawBounds, so they follow the rebuild, and the bounds are
        // brought up to date last.
        obj_rebuild(obj);
        obj_computeHandles(doc.get(), obj, &obj->rawBounds, obj->handles);
        obj_updateBounds(doc.get(), obj);
        return obj;
    }
    static Path* rectangle(double left, double bottom, double right, double top) {
        Path* path = path_create(1);
        Contour* loop = contour_create(5);
        // The first corner is repeated at the end to close the loop, which makes five points for
        // four corners.
        const ContourPoint pts[] = {{PT_START, left, bottom},
                                    {PT_LINE, right, bottom},
                                    {PT_LINE, right, top},
                                    {PT_LINE, left, top},
                                    {PT_LINE, left, bottom}};
        for (const ContourPoint& p : pts)
            contour_addPoint(loop, &p);
        path_addLoop(path, loop);
        return path;
    }
    // Two three-point arcs round the centre, flattened.
    static Path* circle(double cx, double cy, double r) {
        Contour* arcs = contour_create(5);
        // Each half circle is given by its start, a point on the arc and its end. The first goes
        // over the top from right to left, the second back along the bottom.
        const ContourPoint pts[] = {{PT_START, cx + r, cy},
                                    {PT_ARC, cx, cy + r},
                                    {PT_BREAK, cx - r, cy},
                                    {PT_ARC, cx, cy - r},
                                    {PT_BREAK, cx + r, cy}};
        for (const ContourPoint& p : pts)
            contour_addPoint(arcs, &p);
        // arcs is not freed here, because the request carries FLAT_CONSUME. The tolerance of 0.01
        // mm is 0.04 pixels at the fixture's scale, so the corners of the flattened circle do not
        // show.
        FlattenRequest req{};
        req.flags = FLAT_ARCS | FLAT_CONSUME;
        req.source = arcs;
        req.arcCode = PT_LINE;
        req.arcTolerance = 0.01;
        Path* path = path_create(1);
        path_addLoop(path, contour_flatten(&req));
        return path;
    }

    void invalidateAll() { xvt_dwin_invalidate_rect(win, nullptr); }
    // Counts exact matches over the whole window, margin included. A blended or slightly different
    // colour does not count.
    int countPixels(COLOR colour) {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                n += xvt_test_get_pixel(win, x, y) == colour;
        return n;
    }

    std::unique_ptr<ScratchTemp> scratch;
    std::unique_ptr<kaltest::ProgramServices> services;
    std::unique_ptr<Document> doc;
    WINDOW win = NULL_WIN;
};

constexpr COLOR kRed = 0xFF0000;

TEST_F(DocPaint, LayersComeInOrderAndAnEditModeHoldsTheHandlesAndTheEditedObjectBack) {
    // Doubles that note each layer as it is drawn, with what the window shows at that moment.
    static DocPaint* self;
    // The doubles cannot capture the fixture, but a static variable may be used in them without a
    // capture. It is set again on each run, since every test has a fixture of its own.
    self = this;
    DocServicesSnapshot s = doc_servicesSnapshot();
    // This double draws nothing. It looks at the window in the middle of the paint: black just
    // outside the page proves the frame, white inside it the background, and the absence of red
    // shows that the grid has not been drawn yet.
    s.kinds[OBJ_KIND_SYMBOL].draw = [](Document*, DocObject*, int16_t) {
        const bool frame = xvt_test_get_pixel(self->win, kPage.left - 1, 100) == 0 &&
                           xvt_test_get_pixel(self->win, 100, kPage.bottom) == 0;
        const bool background = xvt_test_get_pixel(self->win, 30, 30) == 0xFFFFFF;
        const bool noGrid = self->countPixels(kRed) == 0;
        gEvents.push_back(std::string("objects") + (frame ? "+frame" : "") +
                          (background ? "+background" : "") + (noGrid ? "" : "+grid"));
    };
    // An object has eight handles; calls that follow each other are noted once, so the list shows
    // layers and not marks.
    s.window.drawHandleMark = [](Document*, const Rect16*, int16_t) {
        if (gEvents.empty() || gEvents.back() != "handles") gEvents.push_back("handles");
    };
    s.view.drawRulers = [](Document*) {
        gEvents.push_back(self->countPixels(kRed) > 0 ? "rulers+grid" : "rulers");
    };
    s.textEdit.drawEditedObject = [](Document*, DocObject*, int16_t full) {
        gEvents.push_back(full ? "edited" : "edited-part");
    };
    // Every area is reported as due, so no layer can be missing just because its rectangle was not
    // invalidated.
    s.window.isUpdateNeeded = [](Document*, const Rect16*) { return 1; };
    ASSERT_EQ(doc_installSnapshot(&s), 0);

    DocObject* obj = obj_new(doc.get(), OBJ_KIND_SYMBOL);
    obj->bounds = Box{50, 20, 20, 50};
    const WorldPoint corners[8] = {{20, 20}, {20, 35}, {20, 50}, {35, 50},
                                   {50, 50}, {50, 35}, {50, 20}, {35, 20}};
    std::memcpy(obj->handles, corners, sizeof corners);
    sel_add(doc.get(), obj, 1);
    // Drops whatever selecting the object has noted, so that the list begins with the paint.
    gEvents.clear();
    doc->viewFlags |= VIEW_F_GRID | VIEW_F_RULERS;
    doc->gridStepX = doc->gridStepY = 2;
    doc->repaintAll = 1;
    doc_paintWindow(doc.get());
    EXPECT_EQ(gEvents,
              (std::vector<std::string>{"objects+frame+background", "handles", "rulers+grid"}));
    // The paint leaves the flag for a full repaint set, so a caller who wants a partial one has to
    // clear it first, as is done further down.
    EXPECT_EQ(doc->repaintAll, 1);
    EXPECT_EQ(doc->repaintPart, 0);

    gEvents.clear();
    doc->mode |= DOC_MODE_TEXT_EDIT;
    doc_paintWindow(doc.get());
    // The only object is now the edited one: its own draw function is not called, the text editor
    // draws it instead, and the handles are left out.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"edited", "rulers+grid"}));

    // A partial repaint leaves the text editor's object alone; the next paint is a full one.
    gEvents.clear();
    doc->repaintAll = 0;
    doc->repaintPart = 1;
    doc->repaintRect = Rect16{0, 0, 400, 200};
    doc_paintWindow(doc.get());
    EXPECT_EQ(gEvents, (std::vector<std::string>{"edited-part", "rulers+grid"}));
    EXPECT_EQ(doc->repaintAll, 1);
    EXPECT_EQ(doc->repaintPart, 0);

    // The object being placed draws itself, and so do its handles.
    gEvents.clear();
    doc->mode &= ~DOC_MODE_TEXT_EDIT;
    doc->placementPending = 1;
    doc_paintWindow(doc.get());
    EXPECT_EQ(gEvents, (std::vector<std::string>{"rulers+grid"}));
}

TEST_F(DocPaint, TheGridNeedsMoreThanFourPixelsBetweenItsLines) {
    doc->viewFlags |= VIEW_F_GRID;
    // With a step of 1 mm the distance in pixels equals the scale. Exactly 4.0 gives no strokes
    // and 4.1 does, so the limit itself is excluded.
    doc->gridStepX = doc->gridStepY = 1;
    struct Case {
        double pixelsPerMm;
        bool strokes;
    } cases[] = {{4.0, false}, {4.1, true}};
    for (const Case& c : cases) {
        const RCT page{kPage.top, kPage.left, kPage.bottom, kPage.right};
        // Whitens the page between the cases, so that red pixels of one case are not counted in
        // the next.
        xvt_dwin_draw_pict(win, NULL_WIN, &page, nullptr, ROP_WHITE);
        doc->pixelsPerMmX = doc->pixelsPerMmY = c.pixelsPerMm;
        doc_drawGrid(doc.get());
        const int red = countPixels(kRed);
        EXPECT_EQ(red > 0, c.strokes) << c.pixelsPerMm;
        // Strokes of two pixels at every crossing inside the drawing area, and none outside it.
        if (c.strokes) {
            // At 4.1 pixels the page holds about 97 by 73 crossings of two pixels each. The bound
            // of 90 by 70 leaves room for those lost at the edges.
            EXPECT_GT(red, 2 * 90 * 70);
            // The row directly above the page would show the first strokes to run over the edge.
            for (int x = 0; x < kWidth; ++x)
                EXPECT_NE(xvt_test_get_pixel(win, x, kPage.top - 1), kRed);
        }
    }
}

TEST_F(DocPaint, TheItemBarSendsCommandsAndTheFillSwitchTogglesWithoutOne) {
    DocServicesSnapshot s = doc_servicesSnapshot();
    s.view.dispatchCommand = [](WINDOW, int32_t command) { gCommands.push_back(command); };
    // Creating the bar and handling its events has to work without this service.
    s.view.updateMenus = nullptr;
    ASSERT_EQ(doc_installSnapshot(&s), 0);
    // The entry has to be taken out again at the end of the test, because TearDown destroys the
    // document and the list would keep a dangling pointer.
    doc_module().documentList = doc.get();
    ASSERT_EQ(doc_createItemBar(doc.get()), 0);
    ItemBar* bar = doc->itemBar;
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->count, DOC_BAR_ITEMS);
    EXPECT_EQ(bar->items[11].id, 1000);
    EXPECT_EQ(bar->items[25].id, DOC_BAR_GRID);
    EXPECT_EQ(bar->items[27].flags & BAR_ITEM_TOGGLE, BAR_ITEM_TOGGLE);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bar->items[16].tooltip)), "Drucken");

    // A handled click returns 1 and sends one command: 1033 for the grid item, 787 for item 16. A
    // layout event, or a click on item 3, returns 0 and sends nothing.
    EXPECT_EQ(doc_itemBarEvent(bar, DOC_BAR_GRID, BAR_EV_CLICK, 0, 0), 1);
    EXPECT_EQ(doc_itemBarEvent(bar, 16, BAR_EV_CLICK, 0, 0), 1);
    EXPECT_EQ(doc_itemBarEvent(bar, DOC_BAR_GRID, BAR_EV_LAYOUT, 0, 0), 0);
    EXPECT_EQ(doc_itemBarEvent(bar, 3, BAR_EV_CLICK, 0, 0), 0);
    EXPECT_EQ(gCommands, (std::vector<int32_t>{1033, 787}));

    doc->screenCacheMode = 0;
    // The switch copies the state in the event into screenCacheMode and returns 0. The number of
    // commands stays at two, which shows that it works without one.
    EXPECT_EQ(doc_itemBarEvent(bar, DOC_BAR_FILL, BAR_EV_TOGGLE, 1, 0), 0);
    EXPECT_EQ(doc->screenCacheMode, 1);
    EXPECT_EQ(doc_itemBarEvent(bar, DOC_BAR_FILL, BAR_EV_TOGGLE, 0, 0), 0);
    EXPECT_EQ(doc->screenCacheMode, 0);
    EXPECT_EQ(gCommands.size(), 2u);
    doc_freeItemBar(doc.get());
    EXPECT_EQ(doc->itemBar, nullptr);
    doc_module().documentList = nullptr;
}

TEST_F(DocPaint, PreviewHasTheLongerSideOf150AndLeavesTheViewAsItWas) {
    struct Case {
        double width, height;
        // The longer side becomes 150 and the other follows in proportion, with the fraction cut
        // off: 100 / 400 * 150 = 37.5 gives 37.
        int pictureWidth, pictureHeight;
    } cases[] = {{400, 100, 150, 37}, {100, 400, 37, 150}, {150, 150, 150, 150}};
    addObject(rectangle(0, 0, 50, 25), 0x000000);
    for (const Case& c : cases) {
        doc->pageWidth = c.width;
        doc->pageHeight = c.height;
        // An origin away from zero makes a view that was reset, rather than restored, show up in
        // the comparison.
        doc->originX = 12.5;
        doc->originY = -3;
        // Brings the window rectangles in line with the new origin before they are noted for
        // comparison.
        obj_updateAllBounds(doc.get(), nullptr);
        const Document before = *doc;
        const Rect16 objectRect = doc->firstObject->windowRect;
        int32_t size = 0;
        void* dib = doc_renderPreview(doc.get(), &size);
        ASSERT_NE(dib, nullptr);
        const auto* p = static_cast<const uint8_t*>(dib);
        EXPECT_EQ(int(bytes::getU32le(p + 4)), c.pictureWidth);
        EXPECT_EQ(int(bytes::getU32le(p + 8)), c.pictureHeight);
        // Rows of a DIB are padded to a multiple of four bytes: 150 becomes 152 and 37 becomes 40.
        const int row = (c.pictureWidth + 3) / 4 * 4;
        // The size includes the 14 bytes of a BMP file header although the returned block starts
        // with the 40-byte info header behind it. For the first case it is 14 + 40 + 1024 + 152 *
        // 37 = 6702.
        EXPECT_EQ(size, 14 + 40 + 1024 + row * c.pictureHeight);
        // The object in the page's lower left corner is drawn in black: the bottom row starts
        // with the palette's black.
        EXPECT_EQ(p[40 + 1024], 0);
        // The object covers at most half of the page's width, so the last pixel of the bottom row
        // is bare page.
        EXPECT_EQ(p[40 + 1024 + c.pictureWidth - 1], 215);  // white
        std::free(dib);
        EXPECT_EQ(doc->viewFlags, before.viewFlags);
        EXPECT_EQ(doc->screenCacheMode, before.screenCacheMode);
        EXPECT_EQ(doc->originX, before.originX);
        EXPECT_EQ(doc->originY, before.originY);
        EXPECT_EQ(doc->pixelsPerMmX, before.pixelsPerMmX);
        EXPECT_EQ(doc->pixelsPerMmY, before.pixelsPerMmY);
        EXPECT_EQ(std::memcmp(&doc->viewRect, &before.viewRect, sizeof(Rect16)), 0);
        EXPECT_EQ(doc->offscreenDC, nullptr);
        // Rendering at the preview's scale must not leave its window rectangles in the objects.
        EXPECT_EQ(std::memcmp(&doc->firstObject->windowRect, &objectRect, sizeof(Rect16)), 0);
    }
}

// A plug-in object that no owner draws shows in the preview as its box with both diagonals.
TEST_F(DocPaint, AnUndrawnPluginObjectIsACrossedFrameInThePreview) {
    // A page of 150 mm gives a preview of one pixel per millimetre, so positions on the page can
    // be read as pixels.
    doc->pageWidth = doc->pageHeight = 150;
    DocObject* obj = obj_new(doc.get(), OBJ_KIND_PLUGIN);
    ASSERT_NE(obj, nullptr);
    // 60 x 60 mm at (20, 40): pixels 20..80 across, 50..110 down.
    obj->posX = 20;
    obj->posY = 40;
    obj->width = obj->height = 60;
    obj->widthFactor = 1;
    obj_rebuild(obj);
    int32_t size = 0;
    auto* dib = static_cast<uint8_t*>(doc_renderPreview(doc.get(), &size));
    ASSERT_NE(dib, nullptr);
    const int row = 152;
    // The rows are stored from the bottom up, so line y of the picture lies at row 149 - y. The
    // offset skips the info header and the palette of 256 entries of four bytes.
    auto at = [&](int x, int y) { return dib[40 + 1024 + (149 - y) * row + x]; };
    constexpr uint8_t kBlack = 0, kWhite = 215;
    EXPECT_EQ(at(20, 80), kBlack);  // left edge
    EXPECT_EQ(at(50, 50), kBlack);  // top edge
    // The box starts at (20, 50), and 15 pixels along both axes lead to (35, 65). The rising
    // diagonal starts at (20, 110) and passes (35, 95). At x = 50 both cross at y = 80, so (50,
    // 60) is clear of them.
    EXPECT_EQ(at(35, 65), kBlack);  // falling diagonal
    EXPECT_EQ(at(35, 95), kBlack);  // rising diagonal
    EXPECT_EQ(at(50, 60), kWhite);  // inside, off the diagonals
    EXPECT_EQ(at(10, 10), kWhite);
    std::free(dib);
}

TEST_F(DocPaint, TheDocumentFileCarriesThePreviewAsAnEightBitBmp) {
    doc->pageWidth = 400;
    doc->pageHeight = 100;
    // Encodes the document with the given flags and returns the content of the picture field: a
    // four-byte number, a four-byte length, then the data. It tries each byte position and takes
    // the first match. A missing field, or a length that runs past the end, gives an empty vector.
    auto fieldOf = [&](uint32_t flags) -> std::vector<uint8_t> {
        doc->flags = flags;
        std::vector<uint8_t> file;
        EXPECT_EQ(docfile_encode(doc.get(), 0, DOCFILE_BINARY, file), DOCFILE_OK);
        for (size_t i = 0; i + 8 <= file.size(); ++i)
            if (bytes::getU32le(&file[i]) == 0xE924) {
                const uint32_t n = bytes::getU32le(&file[i + 4]);
                if (i + 8 + n > file.size()) return {};
                return std::vector<uint8_t>(file.begin() + long(i) + 8,
                                            file.begin() + long(i + 8 + n));
            }
        return {};
    };
    EXPECT_TRUE(fieldOf(0).empty());
    const std::vector<uint8_t> bmp = fieldOf(DOC_F_SAVE_PREVIEW);
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(bytes::getU32le(&bmp[2]), bmp.size());
    // Here the 14-byte file header is part of the data, unlike in the block from
    // doc_renderPreview, so fields of the info header are read at 14 plus their offset.
    EXPECT_EQ(bytes::getU32le(&bmp[10]), 14u + 40 + 1024);  // where the pixels begin
    EXPECT_EQ(bytes::getU32le(&bmp[14 + 4]), 150u);
    EXPECT_EQ(bytes::getU32le(&bmp[14 + 8]), 37u);
    EXPECT_EQ(bytes::getU16le(&bmp[14 + 14]), 8u);
    // The horizontal and vertical resolution of the BMP header, in pixels per metre.
    EXPECT_EQ(bytes::getU32le(&bmp[14 + 24]), 2953u);
    EXPECT_EQ(bytes::getU32le(&bmp[14 + 28]), 2953u);
    // A read of the file passes over the picture and keeps the wish for one.
    doc->flags = DOC_F_SAVE_PREVIEW;
    std::vector<uint8_t> file;
    ASSERT_EQ(docfile_encode(doc.get(), 0, DOCFILE_BINARY, file), DOCFILE_OK);
    Document back{};
    doc_initRecord(&back, DOC_F_HIDDEN);
    ASSERT_EQ(docfile_read(file.data(), file.size(), &back, 0), DOCFILE_OK);
    EXPECT_TRUE(back.flags & DOC_F_SAVE_PREVIEW);
    EXPECT_EQ(back.offscreenDC, nullptr);
    EXPECT_EQ(back.pageWidth, 400);

    // The open dialog's probe hands the stored picture over when asked for it.
    const std::string path = scratch->base + "/preview.KAL";
    ASSERT_EQ(docfile_save(doc.get(), path, 0, DOCFILE_BINARY), DOCFILE_OK);
    DocProbeResult probe{0, 0, 0, nullptr, 0};
    ASSERT_TRUE(docfile_probe(path, &probe));
    EXPECT_EQ(probe.preview, nullptr);
    // Without this wish the probe succeeds but leaves the pointer null. With it the caller
    // receives a bitmap and has to release it through bmp_free.
    probe.wantPreview = 1;
    ASSERT_TRUE(docfile_probe(path, &probe));
    auto* image = static_cast<BitmapHandle*>(probe.preview);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->description.width, 150);
    EXPECT_EQ(image->description.height, 37);
    EXPECT_EQ(image->description.bits, 8);
    EXPECT_EQ(bmp_free(image), 0);
}

// The square, the circle of two arcs and the group of two squares, painted at 4 pixels per
// millimetre in filled display, against a picture drawn from their measures
// (document/tests/data/make_paint_reference.py).
TEST_F(DocPaint, APaintedDocumentMatchesItsReferencePicture) {
    addObject(rectangle(10, 10, 40, 40), 0x2040C0);
    addObject(circle(70, 25, 15), 0x20A040);
    DocObject* a = addObject(rectangle(10, 50, 25, 65), 0xC08020);
    DocObject* b = addObject(rectangle(30, 50, 45, 65), 0xC08020);
    // addObject leaves its object selected, so the selection is emptied before the two squares are
    // added; otherwise the group could take in more than these two.
    sel_clear(doc.get());
    sel_add(doc.get(), a, 0);
    sel_add(doc.get(), b, 0);
    ASSERT_EQ(grp_groupSelection(doc.get(), GRP_F_NO_HANDLES, -1), GRP_OK);
    // Grouping changes the selection too. It is cleared so that no handles are painted over the
    // picture.
    sel_clear(doc.get());
    doc->screenCacheMode = 1;
    doc->repaintAll = 1;
    invalidateAll();
    doc_paintWindow(doc.get());

    // The reference lives with the document model's fixtures.
    std::string data = KAL_TEST_DATA_DIR;
    // Cuts the path at the folder of the ui tests and continues in the one beside it, so
    // ".../document/ui/tests/data" leads to ".../document/tests/data".
    data = data.substr(0, data.rfind("/ui/tests/data")) + "/tests/data/paint_reference.png";
    QImage reference(QString::fromStdString(data));
    ASSERT_FALSE(reference.isNull());
    ASSERT_EQ(reference.width(), kWidth);
    ASSERT_EQ(reference.height(), kHeight);
    int differ = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            differ += (reference.pixel(x, y) & 0xFFFFFF) != xvt_test_get_pixel(win, x, y);
    // One pixel in a hundred may differ, 1344 of 134400, which leaves room for edges that are
    // rounded differently. The mask above drops the alpha byte that QImage puts in front of the
    // colour.
    EXPECT_LE(differ, kWidth * kHeight / 100);
}

}  // namespace
