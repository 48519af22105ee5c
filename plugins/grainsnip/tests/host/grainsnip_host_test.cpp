// The photo cut loaded into the real plug-in host over a test document: its menu item, its
// settings, and the command from the chosen bitmap file to the imported outlines.
#include <filesystem>
#include <fstream>

#include "document/contour_object.h"
#include "document/doc_host_services.h"
#include "exchange/ui/doc_provider.h"
#include "platform/xvt/xvt_test.h"
#include "raster_files.h"
#include "shell/tests/plug_fixture.h"

namespace {

constexpr int32_t kPhotoCut = 0x11000004;

// Runs the plug-in against a document with the program's own import services installed. A test
// calls start once, writes a bitmap, drives the dialogs through runOn, and reads the stored
// settings after plugModule_cleanup.
class GrainSnipTest : public PlugDocumentTest {
  protected:
    // The import of the program, through which the plug-in's outlines become objects.
    void SetUp() override {
        PlugDocumentTest::SetUp();
        // The services are kept aside after the base fixture is set up and put back before it is
        // torn down, so the import installed here does not outlast the test.
        saved_ = doc_hostServices();
        col_installDocUiServices();
    }
    void TearDown() override {
        doc_installHostServices(&saved_);
        PlugDocumentTest::TearDown();
    }
    // The BMP filter beside the plug-in, so that the image services read the test's files.
    void start(const std::string& section = "") {
        // The filter is put in place before the plug-in is loaded. copy_file refuses to overwrite,
        // so a second start in the same scratch directory would throw.
        std::filesystem::create_directories(scratch_ + "/modules");
        std::filesystem::copy_file(KAL_BMPREAD_PLUGIN, scratch_ + "/modules/bmpread.so");
        // The section is the settings text the plug-in starts from; an empty one leaves it to its
        // defaults.
        load(KAL_GRAINSNIP_PLUGIN, kPhotoCut, "GrainSnip", section);
    }
    // A bitmap file of the image, its path.
    std::string writeImage(const kaltest::RasterImage& img, const std::string& name) {
        const std::vector<uint8_t> bytes = kaltest::bmpFile(img);
        const std::string path = scratch_ + "/" + name;
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before its path is handed out.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // A grey image of width x height: black pixels where (x + y) is even.
    std::string writeGrey(int32_t width, int32_t height, const std::string& name) {
        kaltest::RasterImage img{width, height, 8, {}, {}};
        // The pixels are palette indexes, not colours: 0 is the black entry, and the palette below
        // makes the remaining 255 entries white.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                img.pixels.push_back(uint32_t((x + y) % 2));
        for (uint32_t i = 0; i < 256; ++i)
            img.palette.push_back(i == 0 ? 0 : 0xFFFFFF);
        return writeImage(img, name);
    }
    // Runs the command on the file; settings answers the settings dialog.
    void runOn(const std::string& path, std::function<void(WINDOW)> settings) {
        run([&](WINDOW dlg) {
            // The settings dialog opens while the file choice is still being handled, so its
            // answer must be registered before the file is chosen.
            xvt_test_on_next_modal(settings);
            EXPECT_TRUE(xvt_test_choose_file(dlg, path.c_str()));
        });
    }
    std::string settingsText() {
        // The settings are closed before the file is read, so that the text on disk is what the
        // test sees.
        cfg_closeSettings();
        return kaltest::readFile(scratch_ + "/KAL32.INI");
    }
    DocHostServices saved_{};
};

TEST_F(GrainSnipTest, UnusableStoredSettingsAreWrittenBackAsTheDefaults) {
    // Four values lie outside what the settings accept and Weeding does not. The defaults must
    // replace those four and leave Weeding at 1, which shows that one bad entry does not reset the
    // whole section.
    start("[GrainSnip]\r\nType=6\r\nReduction=-3\r\nLineDist=0\r\nStepCount=1\r\nWeeding=1\r\n");
    const PluginEntry* e = plug_findEntry(kPhotoCut);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "GrainSnip");
    plugModule_cleanup();
    const std::string ini = settingsText();
    for (const char* line : {"Type=0", "Reduction=1", "StepCount=16", "Weeding=1", "LineDist=3"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
}

TEST_F(GrainSnipTest, ACancelledFileChoiceImportsNothing) {
    start();
    run([](WINDOW dlg) { EXPECT_TRUE(xvt_test_cancel(dlg)); });
    EXPECT_EQ(doc_->objectCount, 0);
}

TEST_F(GrainSnipTest, TheChosenImageBecomesAPointDataObjectOfStripes) {
    start("[GrainSnip]\r\nImportType=1\r\nWeeding=1\r\n");
    kaltest::RasterImage img{2, 11, 8, {}, {}};
    // With two pixels to a row, i % 2 is the column, so the left column is black and the right one
    // white in each of the 11 rows.
    for (int32_t i = 0; i < 22; ++i)
        img.pixels.push_back(uint32_t(i % 2));
    for (uint32_t i = 0; i < 256; ++i)
        img.palette.push_back(i == 0 ? 0 : 0xFFFFFF);
    const std::string path = writeImage(img, "streifen.bmp");
    std::string shown;
    // The new object's properties are taken as they are.
    struct Placed {
        Document* doc;
        int32_t kind = -1;
        int32_t loops = 0;
    } placed{doc_.get()};
    // The callback is a plain function pointer and cannot capture, so its results travel through
    // the user pointer. The path read from the object belongs to the callback, which destroys it
    // after counting. Returning 1 answers the message, and a kind still at -1 afterwards would
    // mean that it was not sent.
    ListNode* listener = message_register(
        [](uint32_t, intptr_t data, void* user) -> int32_t {
            const auto* rec = reinterpret_cast<const BusRecordHeader*>(data);
            auto* p = static_cast<Placed*>(user);
            p->kind = rec->object->kind;
            if (Path* loops = contour_readObjectLoops(p->doc, rec->object)) {
                p->loops = path_query(loops, PATH_Q_LOOPS, nullptr);
                path_destroy(loops);
            }
            return 1;
        },
        MSG_DRAW_EDIT_OBJECT, 0, &placed);
    runOn(path, [&](WINDOW dlg) {
        shown = xvt_test_ctl_text(dlg, 8);
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    // placed lives on this test's stack, so the listener has to go before the function ends.
    message_unregister(listener);
    // The dialog shows a shortened path, while LastDir below must hold the full directory.
    EXPECT_EQ(shown, "/.../streifen.bmp");
    EXPECT_EQ(doc_->objectCount, 1);
    EXPECT_EQ(placed.kind, OBJ_KIND_POINTDATA);
    EXPECT_EQ(placed.loops, 11 + 2);  // a stripe a row, the weeding border's two frames
    plugModule_cleanup();
    const std::string ini = settingsText();
    EXPECT_NE(ini.find("LastDir=" + scratch_), std::string::npos) << ini;
    EXPECT_NE(ini.find("ImportType=1"), std::string::npos) << ini;
}

TEST_F(GrainSnipTest, TheDialogKeepsSizeAndStripesInStep) {
    start();
    const std::string path = writeGrey(300, 200, "foto.bmp");
    runOn(path, [](WINDOW dlg) {
        // At the default distance of 3 the 200 rows make a height of 600 and the 300 columns a
        // width of 900.
        EXPECT_EQ(xvt_test_ctl_text(dlg, 3), "600.000");
        EXPECT_EQ(xvt_test_ctl_text(dlg, 4), "900.000");
        EXPECT_EQ(xvt_test_ctl_text(dlg, 5), "3.000");
        EXPECT_EQ(xvt_test_ctl_text(dlg, 12), "200");
        EXPECT_EQ(xvt_test_ctl_text(dlg, 6), "200");
        EXPECT_EQ(xvt_test_ctl_text(dlg, 7), "300");
        // The proportions are kept, so half the height gives half the width, and the distance
        // becomes 300 / 200 = 1.5.
        EXPECT_TRUE(xvt_test_type(dlg, 3, "300"));
        EXPECT_EQ(xvt_test_ctl_text(dlg, 4), "450.000");
        EXPECT_EQ(xvt_test_ctl_text(dlg, 5), "1.500");
        // Paired stripes: half as many, twice the height.
        EXPECT_TRUE(xvt_test_scroll(dlg, 10, SC_THUMB, 3));
        // The height of 300 stays as typed and is now shared by 100 stripes, which gives a
        // distance of 3.
        EXPECT_EQ(xvt_test_ctl_text(dlg, 12), "100");
        EXPECT_EQ(xvt_test_ctl_text(dlg, 5), "3.000");
        // A decimal comma is accepted. A typed distance works the other way round and sets the
        // height: 100 * 2.5 = 250.
        EXPECT_TRUE(xvt_test_type(dlg, 5, "2,5"));
        EXPECT_EQ(xvt_test_ctl_text(dlg, 3), "250.000");
        EXPECT_TRUE(xvt_test_press(dlg, 2));
    });
    EXPECT_EQ(doc_->objectCount, 0);
    plugModule_cleanup();
    const std::string ini = settingsText();
    EXPECT_NE(ini.find("LineDist=3"), std::string::npos) << ini;  // cancelled: as before
    EXPECT_NE(ini.find("Type=0"), std::string::npos) << ini;
}

TEST_F(GrainSnipTest, AStripeDistanceOutOfRangeKeepsTheDialogOpen) {
    // 0.05 is accepted when the settings are read, so the value reaches the dialog and is refused
    // there.
    start("[GrainSnip]\r\nLineDist=0.05\r\n");
    const std::string path = writeGrey(4, 4, "klein.bmp");
    runOn(path, [](WINDOW dlg) {
        // OK leaves the dialog open with the whole distance field selected, ready to be typed
        // over. The later press of Cancel succeeds because the dialog is still there.
        EXPECT_TRUE(xvt_test_press(dlg, 1));
        int first = -1, last = -1;
        EXPECT_TRUE(xvt_test_text_sel(dlg, 5, &first, &last));
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, 5);  // "0.050"
        EXPECT_TRUE(xvt_test_press(dlg, 2));
    });
    EXPECT_EQ(doc_->objectCount, 0);
}

TEST_F(GrainSnipTest, StepsBeyondTheChoicesShowAndStoreTheFirst) {
    // 256 steps pass the reading of the settings but are not among the dialog's choices. The first
    // choice, 128, is shown in their place, and OK stores it.
    start("[GrainSnip]\r\nStepCount=256\r\nReduction=4\r\nImportType=1\r\n");
    const std::string path = writeGrey(10, 1, "zeile.bmp");
    // Answers the message for the new object as in the stripes test, but needs no state because
    // the object count is enough here.
    ListNode* listener = message_register([](uint32_t, intptr_t, void*) -> int32_t { return 1; },
                                          MSG_DRAW_EDIT_OBJECT, 0, nullptr);
    runOn(path, [](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, 17), " 128");
        EXPECT_EQ(xvt_test_ctl_text(dlg, 11), "1 : 4");
        // A single row still gives one stripe at reduction 4, since row 0 is taken.
        EXPECT_EQ(xvt_test_ctl_text(dlg, 12), "1");
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    message_unregister(listener);
    EXPECT_EQ(doc_->objectCount, 1);
    plugModule_cleanup();
    const std::string ini = settingsText();
    EXPECT_NE(ini.find("StepCount=128"), std::string::npos) << ini;
}

}  // namespace
