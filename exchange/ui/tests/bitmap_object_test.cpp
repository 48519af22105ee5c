// Bitmap objects over an import filter of the test on the message bus: dialog 155 answered by
// script, and the drawing read back from a window's pixels.
#include "exchange/ui/bitmap_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "core/message_bus.h"
#include "core/program_settings.h"
#include "dib_image.h"
#include "document/clipboard.h"
#include "document/doc_services.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo.h"
#include "exchange/bitmap.h"
#include "exchange/preview_cache.h"
#include "platform/bytes.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"
#include "scratch_temp.h"
#include "ui_fixture.h"

namespace {

namespace fs = std::filesystem;

// What the filter of the test delivers for files ending ".pic": an image of width x height whose
// pixel (x, y from the top) is colour(x, y), in bands of bandRows, from the top or the bottom.
struct FakeImage {
    int32_t width = 400, height = 200, bits = 24;
    // More than the default height of 200, so an image comes in a single band unless a test lowers
    // this.
    int32_t bandRows = 1000;
    bool topDown = true;
    uint32_t (*colour)(int32_t x, int32_t y) = [](int32_t x, int32_t y) {
        return uint32_t((x * 5) & 0xFF) << 16 | uint32_t((y * 7) & 0xFF) << 8 | 0x40;
    };
    int32_t sent = 0;  // rows of the load under way
    int loads = 0;
    bool anyName = false;
};
// Shared by the filter, which is a plain function, and the tests that steer it. The fixtures reset
// it in SetUp, so settings of one test do not reach the next.
FakeImage gImage;

// Builds one band as a 24-bit DIB in a single calloc block: 40 bytes of header, then the rows,
// each padded to a multiple of 4 bytes. One pixel of 3 bytes gives (24 + 31) / 32 * 4 = 4 bytes a
// row. The depth is 24 here whatever gImage.bits reports to the probe.
void* bandDib(int32_t firstRow, int32_t rows) {
    const int32_t w = gImage.width, rowBytes = (24 * w + 31) / 32 * 4;
    auto* p = static_cast<uint8_t*>(std::calloc(1, 40 + size_t(rowBytes) * size_t(rows)));
    kaltest::putDibHeader(p, w, rows, 24, 0);
    for (int32_t r = 0; r < rows; ++r) {
        // Stored bottom first: stored row r is the band's row rows - 1 - r from its top.
        const int32_t y = firstRow + rows - 1 - r;
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = gImage.colour(x, y);
            uint8_t* px = p + 40 + size_t(r) * size_t(rowBytes) + size_t(x) * 3;
            // A DIB stores blue, green, red, while the colour is 0xRRGGBB; the lowest byte
            // therefore goes first.
            px[0] = uint8_t(c), px[1] = uint8_t(c >> 8), px[2] = uint8_t(c >> 16);
        }
    }
    return p;
}

// The import filter the tests register on the bus. A probe describes the image and rewinds the
// bands; each load then delivers the next band until one is marked as the last. It returns 1 when
// it has handled a probe or load, and 0 for the filter text, other codes and files not ending in
// ".pic".
int32_t filter(uint32_t code, intptr_t data, void*) {
    if (code == MSG_IMPORT_FILTER_TEXT) {
        bmp_appendFilterText(reinterpret_cast<char*>(data), "Testbilder (*.pic)|*.pic|");
        return 0;
    }
    // Only now may data be read as a request: for the filter text it points to a character buffer.
    auto* r = reinterpret_cast<BitmapRequest*>(data);
    const char* dot = std::strrchr(r->info->path, '.');
    if (!dot || std::strcmp(dot, ".pic") != 0) return 0;
    if (code == MSG_IMPORT_PROBE) {
        // Drawing tests name no real file; a dialog's missing file is read by none.
        if (!gImage.anyName && !fs::exists(r->info->path)) return 0;
        r->info->pluginId = 5;
        r->info->width = gImage.width;
        r->info->height = gImage.height;
        r->info->bits = gImage.bits;
        // Rewinding here makes a new drawing start with the first band even if an earlier one
        // stopped halfway.
        gImage.sent = 0;
        return 1;
    }
    if (code != MSG_IMPORT_LOAD) return 0;
    ++gImage.loads;
    // The last band takes what is left: 30 rows in bands of 7 come as 7, 7, 7, 7 and 2.
    const int32_t rows = std::min(gImage.bandRows, gImage.height - gImage.sent);
    // From the bottom, the second band of 7 in an image of 30 rows starts at 30 - 7 - 7 = 16,
    // directly above the first, which started at 23.
    const int32_t top = gImage.topDown ? gImage.sent : gImage.height - gImage.sent - rows;
    r->dib = bandDib(top, rows);
    gImage.sent += rows;
    // After a load the height counts the rows of this band, no longer those of the image as after
    // a probe.
    r->info->height = rows;
    r->flags |= gImage.topDown ? BMPREQ_TOP_DOWN : 0;
    // The count goes back to 0 with the last band, so a further load begins the image again.
    if (gImage.sent >= gImage.height) {
        r->flags |= BMPREQ_LAST;
        gImage.sent = 0;
    }
    return 1;
}

// Gives each test a fresh document in edit mode, the test's filter on a newly started bus and a
// scratch directory with two files: one the filter reads and one it does not. The undo is left to
// the tests that need it.
class BitmapObjectTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        temp_.emplace();
        gImage = FakeImage{};
        ASSERT_EQ(message_initModule(), 0);
        // The bus has to be initialised before a listener can be registered; node_ is kept to take
        // the filter off again.
        node_ = message_register(filter, MSG_CLASS_IMPORT_FILTER, 210, nullptr);
        dir_ = temp_->base + "/bilder";
        fs::create_directories(dir_);
        std::ofstream(dir_ + "/schild.pic") << "Bild";
        std::ofstream(dir_ + "/notiz.txt") << "Text";
        doc_ = std::make_unique<Document>();
        doc_initRecord(doc_.get(), DOC_F_NEW);
        doc_->mode = DOC_MODE_EDIT;
    }
    void TearDown() override {
        // Selection, objects and undo are cleared while the document and the services still exist.
        // The filter leaves the bus before the bus itself is shut down, and the scratch directory
        // goes after them.
        sel_clear(doc_.get());
        // Deleting the first object moves the next one to the front, so the loop ends with an
        // empty list.
        while (doc_->firstObject)
            obj_delete(doc_.get(), doc_->firstObject, 0, 0);
        undo_destroy(doc_.get());
        doc_.reset();
        services_.reset();
        message_unregister(node_);
        message_cleanupModule();
        temp_.reset();
        UiTest::TearDown();
    }
    // A bitmap object of the file at (x, y), w x h millimetres, selected.
    DocObject* bitmap(const char* name, double x, double y, double w, double h) {
        // The file need not exist: tests pass "weg.pic", which is never written, to get an object
        // whose image is gone.
        DocObject* obj = obj_new(doc_.get(), OBJ_KIND_BITMAP);
        std::snprintf(obj->name, sizeof obj->name, "%s", name);
        std::snprintf(obj->kindData.bitmap.imageDir.path, sizeof(DirRecord::path), "%s",
                      dir_.c_str());
        obj->posX = x, obj->posY = y, obj->width = w, obj->height = h;
        bmp_setObjectBox(obj);
        sel_add(doc_.get(), obj, 1);
        return obj;
    }
    // The dialog's first timer event opens the file dialog, answered by script.
    static void openFileDialog(std::function<void(WINDOW)> script) {
        xvt_test_on_next_modal(std::move(script));
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(bmp_objectModule().state, nullptr);
        ASSERT_TRUE(xvt_test_fire_timer(bmp_objectModule().state->timer));
    }

    std::optional<ScratchTemp> temp_;
    std::optional<kaltest::ProgramServices> services_{std::in_place};
    std::unique_ptr<Document> doc_;
    std::string dir_;
    ListNode* node_ = nullptr;
};

TEST_F(BitmapObjectTest, CancellingTheFileDialogOfANewBitmapClosesTheDialogAndDeletesIt) {
    // The outer script runs once the bitmap dialog is up and fires its timer; the inner one then
    // cancels the file dialog that this opens.
    xvt_test_on_next_modal(
        [](WINDOW) { openFileDialog([](WINDOW files) { EXPECT_TRUE(xvt_test_cancel(files)); }); });
    EXPECT_EQ(bmp_placeObject("", doc_.get()), 0);
    // The bitmap dialog and the file dialog; no further box has asked anything.
    EXPECT_EQ(xvt_test_modal_count(), 2);
    EXPECT_EQ(doc_->firstObject, nullptr);
    EXPECT_EQ(doc_->selection, nullptr);
    EXPECT_EQ(doc_->placementPending, 0);
    EXPECT_EQ(bmp_objectModule().state, nullptr);
}

TEST_F(BitmapObjectTest, TheComputedValueFollowsThePixelSizeAndAPlacedBitmapIsOneUndoStep) {
    ASSERT_EQ(undo_create(doc_.get()), UNDO_OK);
    const std::string dir = dir_;
    xvt_test_on_next_modal([dir](WINDOW dlg) {
        EXPECT_EQ(xvt_test_last_modal().rid, RES_DLG_BITMAP);
        openFileDialog([dir](WINDOW files) {
            EXPECT_TRUE(xvt_test_choose_file(files, (dir + "/schild.pic").c_str()));
        });
        // The file dialog has been answered and closed by now, so the fields already show the
        // chosen image.
        EXPECT_EQ(xvt_test_ctl_text(dlg, BMPDLG_NAME), "schild.pic");
        EXPECT_EQ(xvt_test_ctl_text(dlg, BMPDLG_PIXEL_HEIGHT), "  200");
        EXPECT_EQ(xvt_test_ctl_text(dlg, BMPDLG_PIXEL_WIDTH), "  400");
        // 400 * 200 pixels of 3 bytes are 240000 bytes, and 240000 / 1024 = 234.4 is shown without
        // its fraction.
        EXPECT_EQ(xvt_test_ctl_text(dlg, BMPDLG_SIZE), "24  (234 kB)");
        EXPECT_EQ(xvt_test_ctl_text(dlg, BMPDLG_FACTOR), "100.000");
        // b is computed at first: h = 100 at 100 % gives b = 200.
        xvt_test_type(dlg, BMPDLG_HEIGHT, "100");
        EXPECT_EQ(xvt_test_ctl_text(dlg, BMPDLG_WIDTH), "200.000");
        // The factor computed with h = 0 is 100 %.
        xvt_test_press(dlg, BMPDLG_COMPUTE_HEIGHT + 2);
        xvt_test_type(dlg, BMPDLG_WIDTH, "300");
        xvt_test_type(dlg, BMPDLG_HEIGHT, "0");
        EXPECT_EQ(xvt_test_ctl_text(dlg, BMPDLG_FACTOR), "100.000");
        // Ok with a size of 0 is refused and the dialog stays.
        xvt_test_on_next_modal([](WINDOW box) {
            EXPECT_EQ(xvt_test_last_modal().texts.at(5),
                      "Gr\xF6\xDF"
                      "e des Symbols nicht angegeben !");
            xvt_test_press(box, 1);
        });
        xvt_test_press(dlg, 1);
        EXPECT_TRUE(xvt_vobj_is_valid(dlg));
        xvt_test_type(dlg, BMPDLG_HEIGHT, "100");
        // At 100 % a height of 100 would give a width of 200; the 300 typed above is 1.5 times
        // that.
        EXPECT_EQ(xvt_test_ctl_text(dlg, BMPDLG_FACTOR), "150.000");
        xvt_test_type(dlg, BMPDLG_POS_X, "20");
        xvt_test_type(dlg, BMPDLG_POS_Y, "10");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(bmp_placeObject("", doc_.get()), 1);
    DocObject* obj = doc_->selection;
    ASSERT_NE(obj, nullptr);
    EXPECT_STREQ(obj->name, "schild.pic");
    EXPECT_EQ(std::string(obj->kindData.bitmap.imageDir.path), dir_);
    EXPECT_EQ(std::vector<int32_t>(obj->kindData.bitmap.imageParams,
                                   obj->kindData.bitmap.imageParams + 3),
              (std::vector<int32_t>{400, 200, 24}));
    // The object keeps the undistorted width of 200 and the factor 1.5 apart. The box has the
    // factor applied: right is 20 + 200 * 1.5 = 320, and top is 10 + 100 = 110.
    EXPECT_DOUBLE_EQ(obj->height, 100);
    EXPECT_DOUBLE_EQ(obj->widthFactor, 1.5);
    EXPECT_DOUBLE_EQ(obj->width, 200);
    EXPECT_DOUBLE_EQ(obj->rawBounds.right, 320);
    EXPECT_DOUBLE_EQ(obj->rawBounds.top, 110);
    EXPECT_EQ(doc_->placementPending, 0);
    // The placing is one step: undone, the object is gone.
    EXPECT_EQ(undo_undo(doc_.get()), UNDO_OK);
    EXPECT_EQ(doc_->firstObject, nullptr);
}

// Message boxes run to their end inside the press that opens them, so each script is set before
// its press. The three scripts are nested in the order in which the dialogs open.
TEST_F(BitmapObjectTest, OkWithoutAnImageTheFiltersReadIsRefused) {
    bitmap("weg.pic", 5, 5, 40, 20);
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_on_next_modal([](WINDOW box) {
            EXPECT_EQ(xvt_test_last_modal().texts.at(5), "Keine Bitmap angegeben !");
            xvt_test_press(box, 1);
        });
        xvt_test_press(dlg, 1);
        EXPECT_TRUE(xvt_vobj_is_valid(dlg));
        // A file no filter reads is told at once.
        xvt_test_on_next_modal([](WINDOW files) {
            EXPECT_EQ(
                xvt_test_last_modal().filters,
                (std::vector<std::string>{"Bitmaps (*.pic) (*.pic)", "Testbilder (*.pic) (*.pic)",
                                          "Alle Dateien (*.*) (*.*)"}));
            xvt_test_on_next_modal([](WINDOW box) {
                EXPECT_EQ(xvt_test_last_modal().texts.at(5), "Falsche Bitmap-Datei angegeben  !");
                xvt_test_press(box, 1);
            });
            EXPECT_TRUE(xvt_test_choose_file(files, "notiz.txt", 2));
        });
        xvt_test_press(dlg, BMPDLG_CHOOSE);
        EXPECT_EQ(xvt_test_ctl_text(dlg, BMPDLG_NAME), "notiz.txt");
        // No filter answered the probe for the text file, so there is no pixel size to show.
        EXPECT_EQ(xvt_test_ctl_text(dlg, BMPDLG_PIXEL_WIDTH), "");
        xvt_test_press(dlg, 2);
    });
    EXPECT_EQ(bmp_objectDialog(doc_.get()), 0);
    // The dialog was left with its second button, so the name chosen in it has not reached the
    // object.
    EXPECT_STREQ(doc_->firstObject->name, "weg.pic");
}

TEST_F(BitmapObjectTest, AChangeIsUndoneAsOneStep) {
    ASSERT_EQ(undo_create(doc_.get()), UNDO_OK);
    DocObject* obj = bitmap("schild.pic", 5, 5, 40, 20);
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, BMPDLG_PIXEL_WIDTH), "  400");
        xvt_test_press(dlg, BMPDLG_HIDE);
        xvt_test_type(dlg, BMPDLG_HEIGHT, "50");
        // The image is twice as wide as high, so a height of 50 gives a width of 100.
        EXPECT_EQ(xvt_test_ctl_text(dlg, BMPDLG_WIDTH), "100.000");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(bmp_objectDialog(doc_.get()), 1);
    EXPECT_DOUBLE_EQ(obj->height, 50);
    EXPECT_DOUBLE_EQ(obj->width, 100);
    EXPECT_TRUE(obj->flags & OBJ_F_HIDDEN);
    EXPECT_TRUE(doc_->flags & DOC_F_MODIFIED);
    EXPECT_EQ(undo_undo(doc_.get()), UNDO_OK);
    // The object is fetched from the document again, because the undo may have put another record
    // in the place of the old one.
    obj = doc_->firstObject;
    ASSERT_NE(obj, nullptr);
    EXPECT_DOUBLE_EQ(obj->height, 20);
    EXPECT_DOUBLE_EQ(obj->width, 40);
    EXPECT_FALSE(obj->flags & OBJ_F_HIDDEN);
}

// The preview cache started over the scratch directory with a threshold of 1 kB.
class BitmapPreviewTest : public BitmapObjectTest {
  protected:
    // Points the program's configuration and data directories into the scratch directory, so that
    // the test touches no settings of the user. Values already set are remembered for TearDown.
    void SetUp() override {
        BitmapObjectTest::SetUp();
        for (const char* name : {"KALVIO_CONFIG_DIR", "KALVIO_DATA_DIR"})
            if (const char* v = std::getenv(name)) kept_.emplace_back(name, v);
        fs::create_directories(temp_->base + "/config");
        setenv("KALVIO_CONFIG_DIR", (temp_->base + "/config").c_str(), 1);
        setenv("KALVIO_DATA_DIR", (temp_->base + "/data").c_str(), 1);
        // 3000 bytes lie above a threshold of 1 kB, whereas the files of the base fixture hold
        // only 4 bytes.
        std::ofstream(dir_ + "/gross.pic") << std::string(3000, 'x');
    }
    void TearDown() override {
        // The cache and the settings are closed before the base class removes the directory their
        // files are in.
        preview_exit();
        cfg_closeSettings();
        // Both variables are removed first and only those in kept_ set again; one that was unset
        // before the test thus ends up unset.
        unsetenv("KALVIO_CONFIG_DIR");
        unsetenv("KALVIO_DATA_DIR");
        for (const auto& [name, value] : kept_)
            setenv(name.c_str(), value.c_str(), 1);
        BitmapObjectTest::TearDown();
    }
    // Kept out of SetUp so that each test can pass its own settings lines, which must bring their
    // own line ends. The file has to be written before the settings are opened, and the settings
    // opened before the cache starts.
    void start(const std::string& settings) {
        std::ofstream(temp_->base + "/config/KAL32.INI", std::ios::binary) << "[Kalvio/Windows]\r\n"
                                                                           << settings;
        ASSERT_EQ(cfg_openSettings(), 0);
        ASSERT_EQ(preview_init(), 0);
    }
    std::vector<std::pair<std::string, std::string>> kept_;
};

TEST_F(BitmapPreviewTest, ACacheDirectoryThatCannotBeMadeIsTold) {
    // A plain file stands where the path needs a directory, so creating BMPPVIEW below it fails
    // whatever the user's rights are.
    std::ofstream(temp_->base + "/datei") << "x";
    const std::string path = temp_->base + "/datei/BMPPVIEW";
    start("BMPPREVIEW_PATH=" + path + "\r\n");
    xvt_test_on_next_modal([path](WINDOW box) {
        EXPECT_EQ(
            xvt_test_last_modal().texts.at(5),
            "Verzeichniss '" + path + "' f\xFCr Bitmap-Vorschau kann nicht angelegt werden !");
        xvt_test_press(box, 1);
    });
    // Starting the cache returned 0 all the same; the failure is kept and told only here.
    preview_tellUser();
    EXPECT_EQ(xvt_test_modal_count(), 1);
}

TEST_F(BitmapPreviewTest, OpeningADocumentChecksItsImagesAndAsksToRenewAPreview) {
    start("BMPPREVIEW_SIZE=1\r\n");
    // A file that is gone fails the check, and the resource check asks for another one.
    DocObject* gone = bitmap("weg.pic", 5, 5, 40, 20);
    EXPECT_EQ(bmp_checkObjectFile(doc_.get(), gone), 0);
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_last_modal().rid, RES_DLG_BITMAP);
        xvt_test_press(dlg, 2);
    });
    doc_checkResources(doc_.get(), nullptr, nullptr);
    // Leaving the dialog without another file has removed the object from the document.
    EXPECT_EQ(doc_->firstObject, nullptr);

    DocObject* big = bitmap("gross.pic", 5, 5, 40, 20);
    big->displayFlags |= OBJ_D_IMAGE_STATE;
    const FileSpec file = bmp_objectFile(big);
    const std::string asked = "' wurde ge\xE4ndert, soll Vorschau neu erstellt werden ?";
    // The order matters: the first pass makes the preview that the second expects to find cached
    // but stale.
    for (int answer : {1, 2}) {
        xvt_test_on_next_modal([&](WINDOW box) {
            const std::string text = xvt_test_last_modal().texts.at(4);
            EXPECT_EQ(text.rfind("Bitmap '", 0), 0u) << text;
            EXPECT_NE(text.find("gross.pic" + asked), std::string::npos) << text;
            xvt_test_press(box, answer);
        });
        EXPECT_EQ(bmp_checkObjectFile(doc_.get(), big), 1);
        // "Ja" makes the preview, "Nein" leaves the stale one.
        EXPECT_EQ(preview_classify(&file),
                  PREVIEW_WORTHWHILE | PREVIEW_CACHED | (answer == 1 ? 0 : PREVIEW_STALE));
        // Moves the file's modification time 100 seconds ahead and leaves its access time alone.
        // That makes the preview from the first pass stale, so the second pass is asked again.
        struct timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 100, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (dir_ + "/gross.pic").c_str(), later, 0), 0);
    }
    // A small image needs no preview: the switch goes off without a question.
    std::ofstream(dir_ + "/gross.pic", std::ios::trunc) << "klein";
    // The file now holds 5 bytes, below the threshold of 1 kB. No script is set, as no question is
    // expected.
    EXPECT_EQ(bmp_checkObjectFile(doc_.get(), big), 1);
    EXPECT_FALSE(big->displayFlags & OBJ_D_IMAGE_STATE);
}

TEST_F(BitmapPreviewTest, ANewLargeImageGetsItsPreviewAndOneWithoutAPositionWaitsForTheMouse) {
    start("BMPPREVIEW_SIZE=1\r\n");
    const std::string dir = dir_;
    xvt_test_on_next_modal([dir](WINDOW dlg) {
        openFileDialog([dir](WINDOW files) {
            EXPECT_TRUE(xvt_test_choose_file(files, (dir + "/gross.pic").c_str()));
        });
        // Large enough for a preview: switched on; nothing cached to renew yet.
        EXPECT_TRUE(xvt_ctl_is_checked(xvt_win_get_ctl(dlg, BMPDLG_PREVIEW)));
        EXPECT_FALSE(xvt_vobj_is_visible(xvt_win_get_ctl(dlg, BMPDLG_REBUILD)));
        xvt_test_type(dlg, BMPDLG_HEIGHT, "50");
        xvt_test_press(dlg, 1);
    });
    // No position was typed, unlike in the test that places at (20, 10), so the object is created
    // but still has to be dropped.
    EXPECT_EQ(bmp_placeObject("", doc_.get()), 1);
    DocObject* obj = doc_->selection;
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(obj->displayFlags & OBJ_D_IMAGE_STATE);
    const FileSpec file = bmp_objectFile(obj);
    EXPECT_TRUE(preview_classify(&file) & PREVIEW_CACHED);
    // At (0, 0) the object follows the mouse, and its drop is the step "Bitmap einfügen".
    EXPECT_EQ(doc_->placementPending, 1);
    EXPECT_EQ(clip_module().pendingStepCode, UNDO_INSERT_BITMAP);
}

TEST(BitmapSizeText, KilobytesUpTo1024ThenMegabytesCountedIn64Bits) {
    // Kilobytes lose their fraction: 1000000 / 1024 = 976.6 gives 976. Exactly 1024 kB is still
    // shown in kB, and 12000000 bytes are 11.4 MB. The last case has 30000000000 bytes, far more
    // than 32 bits can count.
    struct Case {
        int32_t w, h, bits;
        const char* text;
    } cases[] = {{1000, 1000, 8, "8  (976 kB)"},
                 {1024, 1024, 8, "8  (1024 kB)"},
                 {2000, 2000, 24, "24  (11.4 MB)"},
                 {100000, 100000, 24, "24  (28610.2 MB)"}};
    for (const Case& c : cases)
        EXPECT_EQ(bmp_sizeText(c.w, c.h, c.bits), c.text) << c.w;
}

// Drawing into a plain 100 x 100 window at one pixel a millimetre, the world's y upwards.
class BitmapDrawTest : public PaintedWindowTest {
  protected:
    void SetUp() override {
        PaintedWindowTest::SetUp();
        gImage = FakeImage{};
        // The image has as many pixels as the object has millimetres, so at this scale each image
        // pixel falls on exactly one window pixel.
        gImage.width = 40;
        gImage.height = 30;
        gImage.anyName = true;
        ASSERT_EQ(message_initModule(), 0);
        node_ = message_register(filter, MSG_CLASS_IMPORT_FILTER, 210, nullptr);
        doc_ = std::make_unique<Document>();
        doc_initRecord(doc_.get(), DOC_F_NEW);
        doc_->window = win;
        doc_->viewRect = Rect16{0, 0, 100, 100};
        doc_->pixelsPerMmX = doc_->pixelsPerMmY = 1;
        obj_ = obj_new(doc_.get(), OBJ_KIND_BITMAP);
        std::snprintf(obj_->name, sizeof obj_->name, "bild.pic");
        std::snprintf(obj_->kindData.bitmap.imageDir.path, sizeof(DirRecord::path), "/bilder");
        // In the window the object spans columns 10 to 49. Its upper edge lies at 20 + 30 = 50 in
        // the world, which is window row 100 - 50 = 50, so it covers rows 50 to 79.
        obj_->posX = 10, obj_->posY = 20, obj_->width = 40, obj_->height = 30;
        bmp_setObjectBox(obj_);
    }
    void TearDown() override {
        // The object is deleted while its document still exists, and the filter unregistered
        // before the bus is shut down.
        obj_delete(doc_.get(), obj_, 0, 0);
        doc_.reset();
        message_unregister(node_);
        message_cleanupModule();
        PaintedWindowTest::TearDown();
    }
    // Paints the background anew before drawing, so that results of successive calls can be
    // compared as a whole. The pixels also stay readable through at() afterwards.
    std::vector<COLOR> drawn() {
        paintBackground();
        bmp_drawObject(doc_.get(), obj_);
        return pixels();
    }
    std::unique_ptr<Document> doc_;
    DocObject* obj_ = nullptr;
    ListNode* node_ = nullptr;
};

TEST_F(BitmapDrawTest, BandsFromTheTopOrTheBottomDrawWhatOneBandDraws) {
    // The reference comes from a single load, since the default band of 1000 rows holds all 30.
    const std::vector<COLOR> whole = drawn();
    // The image's top left pixel lands at the object's top left corner (window 10, 50).
    EXPECT_EQ(at(10, 50), gImage.colour(0, 0));
    EXPECT_EQ(at(49, 79), gImage.colour(39, 29));
    EXPECT_EQ(at(9, 50), kBackground);
    EXPECT_EQ(at(10, 49), kBackground);
    for (bool topDown : {true, false}) {
        gImage.bandRows = 7;
        gImage.topDown = topDown;
        gImage.loads = 0;
        EXPECT_EQ(drawn(), whole) << topDown;
        // Four bands of 7 rows and one of 2. A sixth load would mean that the last-band flag was
        // not heeded.
        EXPECT_EQ(gImage.loads, 5);
    }
}

TEST_F(BitmapDrawTest, MeasuringSetsTheBoxAndAnImageOfNoRowsIsLeftOut) {
    doc_->screenCacheMode = 98;
    obj_->rawBounds = Box{};
    obj_->posX = 5;  // the box comes from the transform chain, not from the position
    EXPECT_EQ(drawn(), std::vector<COLOR>(100 * 100, kBackground));
    // In this mode the image is neither drawn nor even asked of the filter.
    EXPECT_EQ(gImage.loads, 0);
    doc_->screenCacheMode = 0;

    bmp_setObjectBox(obj_);
    // The probe still succeeds but reports 0 rows; the drawing has to end there, before any load.
    gImage.height = 0;
    EXPECT_EQ(drawn(), std::vector<COLOR>(100 * 100, kBackground));
    EXPECT_EQ(gImage.loads, 0);
}

TEST_F(BitmapDrawTest, ThePlotPreviewTurnsTheImageAsTheJobWill) {
    // A job turned by 90 degrees: the corners' x and y exchanged.
    DocServicesSnapshot s{};
    s.job.plugObjectJobBox = [](Document*, BusPlugObjDrawRecord* rec, WorldPoint* a,
                                WorldPoint* b) {
        // The box from (10, 20) to (50, 50) becomes (20, 10) to (50, 50). In the window that is
        // columns 20 to 49 and rows 50 to 89.
        std::swap(a->x, a->y);
        std::swap(b->x, b->y);
        rec->rotation = 90.0;
    };
    doc_installSnapshot(&s);
    doc_->mode |= 0x2;
    drawn();
    // The snapshot is a local of this test and must be taken out before the test returns.
    doc_installSnapshot(nullptr);
    // The 40 x 30 image stands 30 wide and 40 high, its top edge down the left side.
    EXPECT_EQ(at(20, 50), gImage.colour(0, 0));
    EXPECT_EQ(at(49, 50), gImage.colour(0, 29));
    EXPECT_EQ(at(20, 89), gImage.colour(39, 0));
    EXPECT_EQ(at(19, 60), kBackground);
    EXPECT_EQ(at(50, 60), kBackground);
}

TEST_F(BitmapDrawTest, MirroredDimmedAndCutObjectsDrawAsTheyShould) {
    const std::vector<COLOR> plain = drawn();
    obj_->mirrorX = 1;
    drawn();
    // Columns 10 to 49 are mirrored about their middle: x = 10 takes what stood at 59 - 10 = 49.
    // The ASSERT stops at the first difference instead of reporting up to 1200 of them.
    for (int y = 50; y < 80; ++y)
        for (int x = 10; x < 50; ++x)
            ASSERT_EQ(at(x, y), plain[size_t(y) * 100 + size_t(59 - x)]) << x << "," << y;
    obj_->mirrorX = 0;

    // An all-black image leaves one expected value for the dimmed drawing.
    gImage.colour = [](int32_t, int32_t) { return 0u; };
    obj_->displayFlags |= OBJ_D_IMAGE_HIDDEN;
    drawn();
    // White less 30 % is 255 - 76.5 = 178.5, rounded up to 179, which is 0xB3 in each channel.
    EXPECT_EQ(at(30, 60), 0xB3B3B3u);  // black at 30 %: grey 179

    // An output copy that is not printing (cutting) leaves the image out.
    doc_->mode |= DOC_MODE_OUTPUT_COPY;
    // The drawings above have counted loads, so the counter starts again from 0.
    gImage.loads = 0;
    EXPECT_EQ(drawn(), std::vector<COLOR>(100 * 100, kBackground));
    EXPECT_EQ(gImage.loads, 0);
}

}  // namespace
