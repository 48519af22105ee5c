// The colour blend plug-in in the started program: its button on the document window's bar and a
// blended object printed as PostScript and on the desktop's printer, rendered by Ghostscript.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/clipboard.h"
#include "document/doc_file.h"
#include "document/selection.h"
#include "ghostscript.h"
#include "kal_test.h"
#include "output/plot_state.h"
#include "output/print.h"
#include "output/ui/plot_bars.h"
#include "output/ui/plot_commands.h"
#include "output/ui/plot_window.h"
#include "platform/bytes.h"
#include "shell/plug_data.h"
#include "shell/tests/doc_window_fixture.h"
#include "shell/ui/menus.h"

namespace {

// The tests start the program with the blend plug-in copied into a scratch module directory and
// check what becomes of an object carrying blend data. blendedSquare() stores that data on a frame
// directly, without the dialog. print() sends the document through the menu command and the job
// window to a file, and expectBlendOnPage() renders that file and probes it inside and outside the
// square. Other tests read window pixels, or compare the stored bytes after a trip through the
// document file and the clipboard.
constexpr int32_t kBlendorId = 0x11000001;

class BlendorPrint : public DocWindowTest {
  protected:
    // The module and the INI file naming its directory are laid out before the base SetUp, so that
    // they exist when the program starts.
    void SetUp() override {
        const std::string modules = temp_.base + "/modules";
        std::filesystem::create_directories(modules);
        std::filesystem::create_directories(temp_.base + "/config");
        std::filesystem::copy_file(KAL_BLENDOR_PLUGIN, modules + "/blendor.so");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement.
        std::ofstream(temp_.base + "/config/KAL32.INI", std::ios::binary)
            << "[Kalvio/Windows]\r\nMODULEDIR=" << modules << "\r\n"
            << "[Blendor]\r\nSTEPS_PRINTER=16\r\n";
        DocWindowTest::SetUp();
    }
    void TearDown() override {
        plot_closeWindow();
        DocWindowTest::TearDown();
        prn_resetModule();
    }

    // Copies the object's blend bytes; an empty result means the object has no blend, which the
    // file test uses to pick out the right frame.
    static std::vector<uint8_t> blendOf(const DocObject* o) {
        const int32_t i = findDataListItem(o->plugData, kBlendorId);
        if (i < 0) return {};
        const auto* p = static_cast<const uint8_t*>(o->plugData->items[i].data);
        return std::vector<uint8_t>(p, p + o->plugData->items[i].size);
    }

    // A filled square from (50, 50) to (150, 150) with a linear blend at 45 degrees from red at
    // the top left to its white at the bottom right; the bands reach far beyond the square.
    DocObject* blendedSquare() {
        DocObject* o = frame(50, 50, 100, 100);
        o->colour = 0xFFFFFF;
        // Fields not written below stay zero, among them the 12 bytes after the five parameters,
        // which fill offsets 135 to 154.
        uint8_t b[167] = {};
        bytes::putU32le(b, 1024);
        bytes::putU32le(b + 8, 0x01FF0000);
        bytes::putU32le(b + 12 + 35 + 4, 100);  // magenta
        bytes::putU32le(b + 12 + 35 + 8, 100);  // yellow
        const int32_t params[] = {100, 0, 0, 100, 45};
        for (int i = 0; i < 5; ++i)
            bytes::putU32le(b + 135 + 4 * i, uint32_t(params[i]));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // returns the object.
        EXPECT_EQ(plug_storeData(&o->plugData, kBlendorId, int32_t(sizeof b), b, int32_t(sizeof b)),
                  0);
        return o;
    }

    // The target must be set before the job starts, and the focus puts the menu command on the
    // document window. The job has to be over when the click returns, since callers read the file
    // straight away. A failed ASSERT leaves only this function, not the calling test.
    void print(PrintTargetKind kind, const std::string& path) {
        prn_module().targetKind = kind;
        prn_module().targetPath = path;
        xvt_scr_set_focus_vobj(win);
        ASSERT_TRUE(xvt_test_choose_menu(CMD_PRINT));
        ASSERT_NE(plotJobWindow(), nullptr);
        clickPlotBarItem(plot_jobBar(), PLOT_JOB_START);
        EXPECT_EQ(plot_module().jobRunning, 0);
    }

    // The page at 20 dpi: the square's top left darker than its bottom right, white around.
    void expectBlendOnPage(const std::string& file) {
        const kaltest::GreyImage page = kaltest::renderGrey(file, 20, temp_.base);
        ASSERT_GT(page.width, 0) << file;
        auto grey = [&](double xMm, double yMm) {
            // Millimetres count from the page's bottom left but pixel rows from the top, hence the
            // flip. For (60, 140), x is 60 / 25.4 * 20 = column 47, and y is 110 rows up from the
            // last one.
            const int x = int(xMm / 25.4 * 20), y = page.height - 1 - int(yMm / 25.4 * 20);
            return int(page.pixels[size_t(y) * size_t(page.width) + size_t(x)]);
        };
        EXPECT_LT(grey(60, 140), 200);  // near the effect colour
        EXPECT_GT(grey(140, 60), grey(60, 140) + 60);
        // Each point lies 7 mm outside one edge. A pixel is 1.27 mm wide, so that is over five
        // pixels, too far for a partly covered edge pixel to disturb the exact 255. Bands escaping
        // the clip would darken these points.
        for (const auto& [x, y] : {std::pair{100, 157}, {100, 43}, {43, 100}, {157, 100}})
            EXPECT_EQ(grey(x, y), 255) << x << " " << y;
    }
};

TEST_F(BlendorPrint, TheDocumentBarsButtonFollowsTheSelection) {
    int32_t button = -1;
    // The button is looked up by its German label, so the test does not depend on its id; ids
    // without an item give null and are skipped.
    for (int32_t id = 0; id < 64; ++id)
        if (const BarItem* it = bar_item(doc->itemBar, id))
            if (it->kind == BAR_KIND_TEXT_BUTTON && std::string(it->value.text) == "Farbverlauf")
                button = id;
    ASSERT_GE(button, 0);
    DocObject* o = frame(10, 10, 20, 20);
    sel_clear(doc);
    // The button's state is brought up to date by this call, so it is repeated after each change
    // of the selection.
    menu_updateDocumentMenus(doc);
    EXPECT_TRUE(bar_getItemFlags(doc->itemBar, button) & BAR_ITEM_DISABLED);
    sel_add(doc, o, 0);
    menu_updateDocumentMenus(doc);
    EXPECT_FALSE(bar_getItemFlags(doc->itemBar, button) & BAR_ITEM_DISABLED);
}

TEST_F(BlendorPrint, TheDocumentWindowShowsTheBandsInTheObject) {
    DocObject* o = blendedSquare();
    o->restrictions |= 0x40000;  // as the blend dialog leaves it
    // A null rectangle invalidates the whole window, and the update paints it at once, before the
    // pixels are read.
    xvt_dwin_invalidate_rect(win, nullptr);
    xvt_dwin_update(win);
    const PNT top = pagePoint(doc, 60, 140), bottom = pagePoint(doc, 140, 60);
    const PNT outside = pagePoint(doc, 100, 160);
    const COLOR near = xvt_test_get_pixel(win, top.h, top.v);
    const COLOR far = xvt_test_get_pixel(win, bottom.h, bottom.v);
    EXPECT_EQ(near >> 16, 0xFFu);
    EXPECT_LT(near & 0xFF, 0x40u);
    EXPECT_GT(far & 0xFF, 0xC0u);
    // Red and white both have a full red part, so only green and blue are compared: near 0 inside
    // the top left corner, different 10 mm above the square.
    EXPECT_NE(xvt_test_get_pixel(win, outside.h, outside.v) & 0xFFFF, near & 0xFFFF);
}

TEST_F(BlendorPrint, ABlendTravelsWithItsObjectThroughTheFileAndTheClipboard) {
    DocObject* o = blendedSquare();
    const std::vector<uint8_t> blend = blendOf(o);
    ASSERT_EQ(blend.size(), 167u);
    std::vector<uint8_t> file;
    ASSERT_EQ(docfile_encode(doc, 0, DOCFILE_BINARY, file), DOCFILE_OK);
    Document reopened{};
    doc_initRecord(&reopened, DOC_F_NEW);
    ASSERT_EQ(docfile_read(file.data(), file.size(), &reopened, 0), DOCFILE_OK);
    DocObject* back = nullptr;
    for (DocObject* r = reopened.firstObject; r; r = r->next)
        if (r->kind == OBJ_KIND_FRAME && !blendOf(r).empty()) back = r;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(blendOf(back), blend);
    EXPECT_TRUE(back->restrictions & 0x40000);  // drawn anew, never from the screen cache
    // The local record does not free its objects by itself here; each deletion moves firstObject
    // on until the list is empty.
    while (reopened.firstObject)
        obj_delete(&reopened, reopened.firstObject, 0, 1);

    sel_clear(doc);
    sel_add(doc, o, 0);
    std::vector<uint8_t> block(clip_measureSelection(doc));
    ASSERT_EQ(clip_writeSelection(doc, block.data(), block.size()), 1);
    ASSERT_EQ(clip_pasteBlock(doc, block.data(), block.size()), 1);
    // The paste must have selected a new object, or the next check would compare the original with
    // itself.
    ASSERT_NE(doc->selection, o);
    EXPECT_EQ(blendOf(doc->selection), blend);
}

TEST_F(BlendorPrint, PostScriptClipsTheBandsToTheObjectsPath) {
    blendedSquare();
    const std::string ps = temp_.base + "/job.ps";
    print(PRN_TARGET_PS_FILE, ps);
    const std::string text = kaltest::readFile(ps);
    const std::vector<std::string> order = {"gsave",
                                            "/*U {} def",
                                            "/*u {} def",
                                            "/*S {} def",
                                            "initclip newpath",
                                            " m",  // the object's path
                                            "eoclip",
                                            "/*U /eofill ldef",
                                            "/*u /newpath ldef",
                                            "/*S {/eofill stroke} bind def",
                                            " k",  // the first band's colour
                                            "grestore"};
    size_t at = 0;
    // Each search starts behind the previous match, so the strings must appear in this order with
    // anything between them. The painting operators are first made empty, so the object's path is
    // built but not painted; eoclip turns it into the clip, the operators get their meaning back
    // for the bands, and grestore drops the clip.
    for (const std::string& s : order) {
        const size_t found = text.find(s, at);
        ASSERT_NE(found, std::string::npos) << s;
        at = found + s.size();
    }
    expectBlendOnPage(ps);
}

TEST_F(BlendorPrint, TheDesktopPrinterPaintsTheBandsInsideTheOutline) {
    blendedSquare();
    const std::string pdf = temp_.base + "/job.pdf";
    print(PRN_TARGET_PDF_FILE, pdf);
    expectBlendOnPage(pdf);
    ASSERT_NE(prn_record(), nullptr);
    // The clip opened for the outline must not stay open past the end of the job.
    EXPECT_EQ(prn_record()->outlineClipOpen, 0);
}

}  // namespace
