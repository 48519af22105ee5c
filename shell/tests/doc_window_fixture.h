// A test fixture: the program started as the toolkit starts it, with one document window.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/ui/documents.h"
#include "document/ui/layout_dialog.h"
#include "output/device.h"
#include "output/plot_state.h"
#include "output/ui/plot_window.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"
#include "resources/res_set.h"
#include "scratch_temp.h"
#include "shell/ui/app.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/menu_dispatch.h"
#include "shell/ui/tools.h"
#include "shell/ui/view.h"

inline const std::string kShippedDevices = KAL_TEST_DATA_DIR "/../../../resources/plotter.def";

// The program started as the toolkit starts it, its settings and user data below base and its
// devices from that definition file: the frame's menu bar, then the task window's creation, which
// runs the start-up list.
inline void startProgram(const std::string& base, const std::string& devices = kShippedDevices) {
    res_useBuiltinSet();
    xvt_test_init();
    for (const char* sub : {"config", "data"})
        std::filesystem::create_directories(base + "/" + sub);
    setenv("KALVIO_CONFIG_DIR", (base + "/config").c_str(), 1);
    setenv("KALVIO_DATA_DIR", (base + "/data").c_str(), 1);
    // The frame's menu bar, as the toolkit makes it from the configuration.
    MENU_ITEM* bar = xvt_res_get_menu(RES_MENU_DOCUMENT);
    xvt_menu_set_tree(TASK_WIN, bar);
    xvt_res_free_menu_tree(bar);
    app_resetModule();
    view_resetModule();
    xvt_test_set_task_handler(app_task_win_cb);
    // The start-up list reaches the program's services as the program's entry connects them.
    app_connectProgram();
    dev_module().definitionFile = devices;
    EVENT e{};
    e.type = E_CREATE;
    xvt_win_dispatch_event(TASK_WIN, &e);
}

// The task window's end, which runs the shutdown list; every dialog was answered.
inline void endProgram() {
    EVENT e{};
    e.type = E_DESTROY;
    xvt_win_dispatch_event(TASK_WIN, &e);
    doc_resetModule();
    app_resetModule();
    view_resetModule();
    EXPECT_EQ(xvt_test_unanswered_modals(), 0);
    EXPECT_EQ(xvt_test_pending_scripts(), 0);
    xvt_test_reset();
}

// The document window's point of a page point in millimetres.
inline PNT pagePoint(const Document* doc, double x, double y) {
    const CoordView v{doc->viewRect, doc->originX, doc->originY, doc->pixelsPerMmX,
                      doc->pixelsPerMmY};
    const Point16 p = coord_worldToWindow(v, WorldPoint{y, x});
    return PNT{p.v, p.h};
}

// The middle of the tool's button in the document window's tool column.
inline PNT toolButtonPoint(const Document* doc, int32_t tool) {
    const int32_t i = tool_toolButtonIndex(doc, tool) - 1;
    return PNT{short(doc->toolboxRect.top + TOOL_CELL * i + 14), short(doc->toolboxRect.left + 14)};
}

// The plot window while it is open, and a click on the middle of an item of one of its bars.
inline WINDOW plotJobWindow() {
    return static_cast<WINDOW>(plot_module().plotWindowData.window);
}
inline void clickPlotBarItem(ItemBar* bar, int32_t id) {
    const BarItem* it = bar_item(bar, id);
    ASSERT_NE(it, nullptr);
    const PNT at{short((it->top + it->bottom) / 2), short((it->left + it->right) / 2)};
    xvt_test_mouse(plotJobWindow(), E_MOUSE_DOWN, at);
    xvt_test_mouse(plotJobWindow(), E_MOUSE_UP, at);
}

// A drag with the first button from one point of the window to another, in eight moves.
inline void dragPointer(WINDOW w, PNT from, PNT to) {
    xvt_test_pointer(w, E_MOUSE_DOWN, from);
    for (int i = 1; i <= 8; ++i)
        xvt_test_pointer(
            w, E_MOUSE_MOVE,
            PNT{short(from.v + (to.v - from.v) * i / 8), short(from.h + (to.h - from.h) * i / 8)});
    xvt_test_pointer(w, E_MOUSE_UP, to);
}

// The program started, with one new document window of an upright A4 page in millimetres.
class DocWindowTest : public ::testing::Test {
  protected:
    // The device definition file the program starts with.
    virtual std::string devices() { return kShippedDevices; }
    void SetUp() override {
        startProgram(temp_.base, devices());
        xvt_test_on_next_modal([](WINDOW dlg) {
            xvt_test_type(dlg, LAYOUT_HEIGHT, "297");
            xvt_test_type(dlg, LAYOUT_WIDTH, "210");
            xvt_test_press(dlg, 1);
        });
        doc = doc_create(nullptr, DOC_CREATE_NEW);
        ASSERT_NE(doc, nullptr);
        win = doc->window;
        doc->unit = UNIT_MM;
        xvt_scr_set_focus_vobj(win);
        const RCT place{0, 0, 700, 900};
        xvt_vobj_move(win, &place);
        view_recomputeView(doc, 0);
        view_showWholePage(doc, nullptr);
        xvt_dwin_update(win);
    }
    void TearDown() override { endProgram(); }

    DocObject* frame(double x, double y, double w, double h) {
        DocObject* o = obj_new(doc, OBJ_KIND_FRAME);
        o->posX = x;
        o->posY = y;
        o->width = w;
        o->height = h;
        o->rawBounds = Box{y + h, x, y, x + w};
        obj_computeHandles(doc, o, &o->rawBounds, o->handles);
        obj_updateBounds(doc, o);
        // As every command that makes an object: its place is drawn at the next update.
        obj_invalidate(doc, o, 1);
        return o;
    }
    void command(int32_t id, bool control = false) {
        menu_dispatchCommand(win, id, false, control);
    }
    void mouse(EVENT_TYPE type, Point16 at, int button = 0, bool shift = false,
               bool control = false) {
        EVENT e{};
        e.type = type;
        e.v.mouse.where = PNT{at.v, at.h};
        e.v.mouse.button = short(button);
        e.v.mouse.shift = shift;
        e.v.mouse.control = control;
        xvt_win_dispatch_event(win, &e);
    }
    Point16 at(double x, double y) { return coord_worldToWindow(coord_viewOf(), WorldPoint{y, x}); }
    CoordView coord_viewOf() const {
        return CoordView{doc->viewRect, doc->originX, doc->originY, doc->pixelsPerMmX,
                         doc->pixelsPerMmY};
    }
    double fittingZoom(double width, double height) const {
        double h = 0, v = 0;
        view_screenResolution(&h, &v);
        const double areaW = doc->viewRect.right - doc->viewRect.left;
        const double areaH = doc->viewRect.bottom - doc->viewRect.top;
        return 0.95 * std::min(areaH / (v * height / 25.4), areaW / (h * width / 25.4));
    }
    std::string statusText() {
        BarItem* it = bar_item(doc->itemBar, 1);
        return it ? std::string(it->value.text) : std::string("(none)");
    }
    bool hidden(int32_t id) { return bar_getItemFlags(doc->itemBar, id) & BAR_ITEM_HIDDEN; }

    ScratchTemp temp_;
    kaltest::ProgramServices services_;
    Document* doc = nullptr;
    WINDOW win = NULL_WIN;
};
