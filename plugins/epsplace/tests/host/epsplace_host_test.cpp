// The EPS object plug-in in the running program: placed from its menu item through the object
// dialog, refused on other objects, kept out of cuts, embedded in PostScript printing and marked
// again when its document is read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/messages.h"
#include "document/doc_file.h"
#include "document/plugin_object.h"
#include "document/selection.h"
#include "kal_test.h"
#include "output/plot_state.h"
#include "output/print.h"
#include "output/ui/plot_bars.h"
#include "output/ui/plot_window.h"
#include "shell/plug_data.h"
#include "shell/tests/doc_window_fixture.h"
#include "shell/ui/menus.h"
#include "shell/ui/value_dialogs.h"

namespace {

// Loads the built plug-in library into a real document window and checks the object it places
// through the host's own records. SetUp writes the library, a settings file and an EPS file to a
// temporary directory, then finds the plug-in's menu item. Both tests start from place(), which
// answers the nested dialogs by callbacks queued beforehand and returns the document's selection.
// From there one test looks at the object and the menu state, the other at a print job and a saved
// copy.
constexpr int32_t kEpsId = 0x1100000e;
constexpr uint32_t kNeverOutput = 0x8000;

// A filled rectangle over its whole box of 100 x 50 points.
const char kEps[] =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n%%EndComments\n"
    "0 0 moveto 100 0 lineto 100 50 lineto 0 50 lineto closepath fill\n%%EOF\n";

// Depth-first: an item's own text is tried before its children, and the first match wins. An entry
// with tag 0 ends its array, so 0 can also stand for "not found".
long findItem(const MENU_ITEM* items, const std::string& part) {
    for (const MENU_ITEM* m = items; m && m->tag; ++m) {
        if (m->text && std::string(m->text).find(part) != std::string::npos) return m->tag;
        if (long found = findItem(m->child, part)) return found;
    }
    return 0;
}

class EpsObjectTest : public DocWindowTest {
  protected:
    void SetUp() override {
        const std::string modules = temp_.base + "/modules";
        epsDir = temp_.base + "/eps";
        std::filesystem::create_directories(modules);
        std::filesystem::create_directories(epsDir);
        std::filesystem::create_directories(temp_.base + "/config");
        std::filesystem::copy_file(KAL_EPSPLACE_PLUGIN, modules + "/epsplace.so");
        std::ofstream(temp_.base + "/config/KAL32.INI", std::ios::binary)
            << "[Kalvio/Windows]\r\nMODULEDIR=" << modules
            << "\r\n[EPS-Object]\r\nLASTPATH=" << epsDir << "\r\n";
        epsFile = epsDir + "/logo.eps";
        std::ofstream(epsFile, std::ios::binary) << kEps;
        // The library and the settings must be on disk by now, because the menu read right after
        // this call already has to hold the plug-in's item.
        DocWindowTest::SetUp();
        MENU_ITEM* tree = xvt_menu_get_tree(win);
        item = findItem(tree, "EPS-Objekt");
        // The tag was copied out as a number, so nothing points into the tree once it is freed.
        xvt_res_free_menu_tree(tree);
    }
    void TearDown() override {
        // The document's objects go while their owner is loaded, as when the user quits.
        while (doc->firstObject)
            obj_delete(doc, doc->firstObject, 0, 1);
        // The print test changes the target kind and path in prn_module(), which is not part of
        // the fixture, so they are put back here.
        prn_resetModule();
        DocWindowTest::TearDown();
    }
    bool itemEnabled() {
        // The enabled state depends on the selection, so the menus are brought up to date before
        // it is read.
        menu_updateDocumentMenus(doc);
        return xvt_test_menu_item(item).enabled;
    }
    // The menu command with nothing selected, the file chosen in the object dialog.
    DocObject* place() {
        // With the selection emptied first, a non-null selection at the end can only come from the
        // command.
        sel_clear(doc);
        // The inner callback captures nothing and reads the path from this static, which stays
        // alive whenever the callback runs.
        static std::string chosen;
        chosen = epsFile;
        // Callbacks are queued before the command that opens the dialog, since a modal dialog does
        // not return until it is closed. The file dialog's callback is queued inside this one for
        // the same reason, ahead of the timer.
        xvt_test_on_next_modal([this](WINDOW dlg) {
            label = xvt_test_ctl_text(dlg, GEOM_TITLE);
            xvt_test_on_next_modal(
                [](WINDOW f) { EXPECT_TRUE(xvt_test_choose_file(f, chosen.c_str())); });
            ASSERT_TRUE(xvt_test_fire_window_timer(dlg));
            xvt_test_press(dlg, 1);
        });
        xvt_scr_set_focus_vobj(win);
        EXPECT_TRUE(xvt_test_choose_menu(item));
        return doc->selection;
    }
    static std::string storedPath(DocObject* o) {
        const PlugDataList* list = o->plugData;
        // An object without plug-in data or without this id gives slot -1 and an empty string, so
        // a comparison with epsFile fails instead of reading through a null list.
        const int32_t slot = list ? findDataListItem(list, kEpsId) : -1;
        // The path is a zero-terminated string that begins 4 bytes into the item's data.
        return slot >= 0 ? std::string(static_cast<const char*>(list->items[slot].data) + 4) : "";
    }

    std::string epsDir, epsFile, label;
    long item = 0;
};

TEST_F(EpsObjectTest, PlacedFromTheMenuItTakesTheChosenFileAndStaysOutOfCuts) {
    ASSERT_NE(item, 0);
    EXPECT_TRUE(itemEnabled());
    DocObject* o = place();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->kind, OBJ_KIND_PLUGIN);
    EXPECT_EQ(label, "EPS-Objekt...");
    EXPECT_EQ(storedPath(o), epsFile);
    EXPECT_TRUE(o->restrictions & kNeverOutput);
    // The file's box: 100 x 50 points.
    EXPECT_NEAR(o->width, 100 * 0.3527777777791889, 1e-6);

    // A frame selected first: the item is disabled and the command only beeps.
    DocObject* f = frame(10, 10, 20, 20);
    sel_clear(doc);
    sel_add(doc, f, 0);
    EXPECT_FALSE(itemEnabled());
    const int beeps = xvt_test_beep_count();
    xvt_scr_set_focus_vobj(win);
    // Sent straight to the dispatcher, so that the command is tried although its item is disabled.
    menu_dispatchCommand(win, int32_t(item), false, false);
    EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
    sel_clear(doc);
    EXPECT_TRUE(itemEnabled());
}

TEST_F(EpsObjectTest, APostScriptPrintEmbedsTheFileAndAReadBackObjectIsKeptFromCutsAgain) {
    DocObject* o = place();
    ASSERT_NE(o, nullptr);
    const std::string ps = temp_.base + "/job.ps";
    // The target has to be set before the print command is chosen, so that the job goes to the
    // file read below.
    prn_module().targetKind = PRN_TARGET_PS_FILE;
    prn_module().targetPath = ps;
    xvt_scr_set_focus_vobj(win);
    ASSERT_TRUE(xvt_test_choose_menu(CMD_PRINT));
    WINDOW plot = static_cast<WINDOW>(plot_module().plotWindowData.window);
    ASSERT_NE(plot, nullptr);
    const BarItem* start = bar_item(plot_jobBar(), PLOT_JOB_START);
    ASSERT_NE(start, nullptr);
    // The middle of the start button; the point takes its vertical coordinate first.
    const PNT at{short((start->top + start->bottom) / 2), short((start->left + start->right) / 2)};
    xvt_test_mouse(plot, E_MOUSE_DOWN, at);
    xvt_test_mouse(plot, E_MOUSE_UP, at);
    plot_closeWindow();
    const std::string job = kaltest::readFile(ps);
    const size_t begin = job.find("%%BeginDocument: " + epsFile);
    ASSERT_NE(begin, std::string::npos) << job.substr(0, 400);
    // Both searches start at the begin marker, so the file's text, byte for byte, and the end
    // marker must come after it.
    EXPECT_NE(job.find(kEps, begin), std::string::npos);
    EXPECT_NE(job.find("%%EndDocument", begin), std::string::npos);

    // Saved and read back: the object is kept from plotters and cutters again.
    const std::string file = temp_.base + "/mit-eps.KAL";
    ASSERT_EQ(docfile_save(doc, file, 0, DOCFILE_BINARY), DOCFILE_OK);
    Document back{};
    doc_initRecord(&back, DOC_F_HIDDEN);
    ASSERT_EQ(docfile_readFile(file, &back, 0), DOCFILE_OK);
    DocObject* again = back.firstObject;
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(storedPath(again), epsFile);
    EXPECT_TRUE(again->restrictions & kNeverOutput);
    // TearDown empties only doc, so the objects of this second record are deleted here.
    while (back.firstObject)
        obj_delete(&back, back.firstObject, 0, 1);
}

}  // namespace
