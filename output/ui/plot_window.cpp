/*
 * Opens, runs and closes the plot window, which works on its own copy of the source document.
 * plotpara_start makes the copy, asks the device for its media and creates the window; the
 * E_CREATE event then reaches onCreate, which stores the handle and builds the bars. plot_win_cb
 * offers most events to the bars first and routes the rest to preview, placement or commands.
 * plot_closeWindow ends in xvt_vobj_destroy, and the E_DESTROY event leads to onDestroy, which
 * saves the choices, gives the device back and frees the grid and the copy.
 */
#include "output/ui/plot_window.h"
#include "output/ui/output_reports.h"
#include "output/ui/tool_table_dialog.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/message_bus.h"
#include "core/messages.h"
#include "core/program_settings.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_services.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/ui/doc_registry.h"
#include "output/device.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_document.h"
#include "output/plot_extent.h"
#include "output/plot_state.h"
#include "output/plug_output.h"
#include "output/port.h"
#include "output/print.h"
#include "output/quick_plot.h"
#include "output/segment_tiling.h"
#include "output/ui/plot_bars.h"
#include "output/ui/plot_placement.h"
#include "output/ui/plot_preview.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

// Outlives a single window: the rectangle saved at closing is where the next one opens.
PlotUiModule gUi;

constexpr int32_t kMultiPen = 0x80000;
// On devices with this bit the settings are loaded when the window opens and saved when it closes.
constexpr int32_t kReloadSettings = 0x800000;
constexpr int32_t kEndlessLength = 0x1;
constexpr int32_t kEndlessWidth = 0x400000;
// Popups of the menu bar: the plot window goes without digitising and text, and shows its output
// menu where the others show the manipulate menu.
constexpr long kMenuDigitize = 1536, kMenuText = 2048, kMenuManipulate = 768, kMenuOutput = 1792;

DeviceRecord* device() {
    return dev_module().deviceRecord;
}
int32_t deviceFlags() {
    return device() ? device()->flags : 0;
}

// Printing claimed the output device: no plug-in is asked for it.
bool printing(const PlotModule& m) {
    return m.printMode || output_writers().isPrinting;
}

// The closing message goes out with a null document, so receivers have to allow for one.
void sendJobWindow(uint32_t code, Document* doc) {
    BusJobRecord record{};
    record.header.tag = BUSREC_JOB;
    record.header.size = sizeof record;
    record.header.document = doc;
    message_send(code, reinterpret_cast<intptr_t>(&record), 0);
}

// Media size and origin clamps from the device window (top, left, bottom, right).
void applyDeviceWindow(PlotModule& m, const double rect[4]) {
    const PlotterSettings& p = dev_module().plotterSettings;
    std::copy(rect, rect + 4, m.deviceWindow);
    // The window's right minus left and top minus bottom, less the offsets: 600, 0, 0, 1000 with
    // an x offset of 10 gives a length of 990 and a width of 600. On endless media a length beyond
    // any job stands in, so the clamps below hardly bite.
    m.mediaLength = (deviceFlags() & kEndlessLength) ? 1000001.0 : rect[3] - rect[1] - p.xOffset;
    m.mediaWidth = (deviceFlags() & kEndlessWidth) ? 1000001.0 : rect[0] - rect[2] - p.yOffset;
    // Media smaller than before pulls the origin back to its edge. Only the upper end is limited.
    m.originX = std::min(m.originX, m.mediaLength);
    m.originY = std::min(m.originY, m.mediaWidth);
}

// Set anew from the pen count on each query, so the bit follows a changed device. The plug-in
// services read it to skip the tool combo's extra entry.
void setMultiPen() {
    if (DeviceRecord* d = device())
        d->flags = d->penCount >= 2 ? (d->flags | kMultiPen) : (d->flags & ~kMultiPen);
}

// Binds the writers and asks the device for its window; false when it refused.
bool queryDevice(PlotModule& m, Document* copy) {
    // The order matters: the window query is itself one of the writers, so it can be looked up
    // only after they are bound.
    setMultiPen();
    if (auto bind = output_services().bindWriters) bind(copy);
    double rect[4] = {};
    if (m.sendActive && !output_writers().isPrinting) {
        // The port is busy with the file: the window the user set stands for the device's.
        const PlotterSettings& p = dev_module().plotterSettings;
        // Left and bottom stay 0, so the media starts at the zero point.
        rect[0] = p.height;
        rect[3] = p.width;
        ui_messageId(PLOT_STR_SPOOLER_WINDOW);
    } else if (!output_writers().queryWindow || !output_writers().queryWindow(rect)) {
        // Leaves the media size and the origin as they were.
        return false;
    }
    applyDeviceWindow(m, rect);
    return true;
}

std::string windowTitle(const Document* doc) {
    std::string title = doc ? doc->file.name : "";
    title += " --> ";
    const DeviceModule& d = dev_module();
    // The printer stands in the slot after the list's devices while it is the output device.
    const int32_t slots = d.plotterCount + (output_writers().isPrinting ? 1 : 0);
    // With three plotters the indexes 0 to 2 are valid, and index 3 only while the printer is the
    // output device. Without a valid one the title ends after the arrow.
    if (d.plotterList && d.currentDeviceIndex >= 0 && d.currentDeviceIndex < slots)
        title += d.plotterList[d.currentDeviceIndex].name;
    return title;
}

// The program's menu tree without the popups the plot window has no use for.
int popupIndex(const MENU_ITEM* tree, long tag) {
    // An entry with tag 0 ends the tree, so that tag cannot be searched for.
    for (int i = 0; tree[i].tag != 0; ++i)
        if (tree[i].tag == tag) return i;
    return -1;
}

// Closes the gap and moves the ending entry along: with 5 entries, removing entry 2 moves entries
// 3, 4 and the end. It frees nothing, so the caller either frees the popup first or has put it
// elsewhere.
void removePopup(MENU_ITEM* tree, int i) {
    int n = i;
    while (tree[n].tag != 0)
        ++n;
    std::memmove(&tree[i], &tree[i + 1], sizeof(MENU_ITEM) * size_t(n - i));
}

// Frees what the entry points to; the entry itself is part of the tree's array.
void freePopup(MENU_ITEM& item) {
    xvt_mem_free(item.text);
    xvt_res_free_menu_tree(item.child);
}

void setMenuTree(WINDOW win) {
    // The tree is changed here, handed to the window and then freed, so the window must be given
    // it before the last line.
    MENU_ITEM* tree = xvt_menu_get_tree(win);
    if (!tree) return;
    for (long tag : {kMenuDigitize, kMenuText}) {
        const int i = popupIndex(tree, tag);
        if (i < 0) continue;
        freePopup(tree[i]);
        removePopup(tree, i);
    }
    // Looked up only now, because the removals above shift the entries.
    const int output = popupIndex(tree, kMenuOutput),
              manipulate = popupIndex(tree, kMenuManipulate);
    if (output >= 0 && manipulate >= 0) {
        freePopup(tree[manipulate]);
        // Both entries point to the same title and submenu until the second is removed. Without
        // the removal they would be freed twice at the end.
        tree[manipulate] = tree[output];
        removePopup(tree, output);
    }
    xvt_menu_set_tree(win, tree);
    xvt_res_free_menu_tree(tree);
}

// The area below the option bar and left of the job bar, 5 pixels in from each side. With a job
// bar starting at 600 the preview ends at 595. It reads the bars' rectangles, so plot_layoutBars
// has to run first.
void computePreviewRect(WINDOW win) {
    PlotWindowData& w = plot_module().plotWindowData;
    RCT client{};
    xvt_vobj_get_client_rect(win, &client);
    const CoreUiServices& ui = ui_services();
    const RCT* option = ui.barRect ? ui.barRect(plot_optionBar()) : nullptr;
    const RCT* job = ui.barRect ? ui.barRect(plot_jobBar()) : nullptr;
    w.previewTop = int16_t((option ? option->bottom : 0) + 5);
    w.previewLeft = 5;
    w.previewBottom = int16_t(client.bottom - 5);
    w.previewRight = int16_t((job ? job->left : client.right) - 5);
}

// Runs inside xvt_win_create, before plotpara_start has the handle back, so the copy must already
// be in the window data.
void onCreate(WINDOW win) {
    PlotModule& m = plot_module();
    PlotWindowData& w = m.plotWindowData;
    w.window = win;
    Document* copy = w.plotDocument;
    if (copy) {
        copy->window = win;
        copy->mode |= DOC_MODE_OUTPUT_COPY;
    }
    // Build, lay out, then measure: the preview rectangle depends on where the bars ended up.
    plot_buildBars(copy, int32_t(xvt_vobj_get_attr(SCREEN_WIN, ATTR_SCREEN_HEIGHT)));
    plot_layoutBars();
    computePreviewRect(win);
    plot_measureJob();
    calc_segments(copy, 0);
    plot_updateBarStates();
}

// Everything the window owned ends here, whether it was closed by plot_closeWindow or by the end
// of the program.
void onDestroy() {
    PlotModule& m = plot_module();
    PlotWindowData& w = m.plotWindowData;
    PlotState& s = m.plotState;
    m.abortRequested = 0;
    // The counterpart of plotpara_start, which reads the tool from this setting. It has to precede
    // the saving of the settings below.
    dev_module().plotterSettings.cut = w.toolChoice;
    doc_unregisterWindow(static_cast<WINDOW>(w.window));
    // Also when the program ends with the window open, which does not close it first.
    plot_clearToolCombos();
    plot_freeBars();
    // The drawing code takes null for no grid, so the pointers are cleared along with the memory.
    std::free(s.segmentRects);
    s.segmentRects = nullptr;
    std::free(m.segmentEnable);
    m.segmentEnable = nullptr;
    m.gridColumns = m.gridRows = 0;
    // The six device values go back into the settings before these are saved.
    if ((deviceFlags() & DEV_F_USER_INTS))
        std::copy(s.deviceInts, s.deviceInts + 6, dev_module().plotterSettings.rint);
    // The printer gives the device back to the plotter; its values are not the plotter's.
    const bool printing = output_writers().isPrinting != 0;
    // The state was read beforehand because it still decides about saving after the printer is
    // closed.
    if (printing) {
        prn_closePrintDevice();
        m.printMode = 0;
    }
    plot_closePlugOutput();
    if (!printing) cfg_saveSettings();
    w.window = nullptr;
    Document* copy = w.plotDocument;
    // The hook is given the copy, so it has to run before the copy is freed.
    if (output_writers().jobHook) {
        output_writers().jobHook(copy, CMDL_HOOK_WINDOW_CLOSE);
        output_writers().jobHook = nullptr;
    }
    // Both references go first, so nothing can reach the copy through them while it is being
    // freed.
    w.plotDocument = nullptr;
    s.sourceDocument = nullptr;
    plot_freeDocument(copy);
    gUi.windowOpen = false;
    plot_quickPlotWindowClosed();
}

// Enlarges a window that was made too small, then fits bars and preview to it.
void onSize(WINDOW win, const EVENT* ev) {
    const bool small = ev->v.size.width < PLOT_MIN_WIDTH || ev->v.size.height < PLOT_MIN_HEIGHT;
    if (small && !gUi.sizing) {
        // Moving the window can bring another size event into this function; the flag keeps that
        // one from moving it again.
        gUi.sizing = true;
        PNT corner{0, 0};
        // The move is given in the parent's coordinates, so the window's corner is translated
        // first. Only a side that is too short grows; the other keeps its size.
        xvt_vobj_translate_points(win, xvt_vobj_get_parent(win), &corner, 1);
        const RCT grown{corner.v, corner.h,
                        short(corner.v + std::max<int>(PLOT_MIN_HEIGHT, ev->v.size.height)),
                        short(corner.h + std::max<int>(PLOT_MIN_WIDTH, ev->v.size.width))};
        xvt_vobj_move(win, &grown);
        gUi.sizing = false;
    }
    // The bars and the preview follow the size the window has now.
    plot_layoutBars();
    computePreviewRect(win);
    xvt_dwin_invalidate_rect(win, nullptr);
}

void onCommand(WINDOW win, const EVENT* ev) {
    PlotModule& m = plot_module();
    Document* copy = m.plotWindowData.plotDocument;
    BusMenuRecord record{};
    record.header.tag = BUSREC_MENU;
    record.header.size = sizeof record;
    record.header.document = copy;
    record.window = win;
    record.command = int16_t(ev->v.cmd.tag);
    // Listeners on the bus come first. A positive answer means that one has dealt with the
    // command, and nothing more is done.
    if (message_send(MSG_MENU_COMMAND, reinterpret_cast<intptr_t>(&record),
                     MSG_SEND_STOP_AT_POSITIVE) > 0)
        return;
    if (copy) {
        // Kept on the copy, where the commands below can read the keys as they were when the
        // command was chosen.
        copy->shiftDown = ev->v.cmd.shift;
        copy->controlDown = ev->v.cmd.control;
    }
    switch (ev->v.cmd.tag) {
        case PLOT_CMD_INIT_FILE:
            plot_chooseInitFile(copy);
            break;
        case PLOT_CMD_LEGEND:
            plot_chooseLegend();
            break;
        case PLOT_CMD_OPTIONS:
            plot_optionsDialog(copy);
            break;
        case PLOT_CMD_TOOL_TABLE:
            tooltab_openDialog();
            break;
        case PLOT_CMD_CLOSE:
            plot_closeWindow();
            break;
        default:
            // Commands that are not the plot window's own go to the program's dispatcher.
            if (auto dispatch = ui_services().dispatchCommand)
                dispatch(win, int32_t(ev->v.cmd.tag), ev->v.cmd.shift, ev->v.cmd.control);
            break;
    }
}

}  // namespace

PlotUiModule& plotwin_module() {
    return gUi;
}

// Overwrites the fields without freeing anything they point to, and forgets the saved window
// position.
void plotwin_resetModule() {
    gUi = PlotUiModule{};
}

// 1 when the window may close: no port is open, or the user chose to interrupt and the port has
// been closed. 0 keeps the window and the sending going.
int16_t plot_askStopJob(WINDOW) {
    PortSettings& port = dev_module().plotterSettings.port;
    if (port.handle < 0) return 1;
    char go[64], stop[64], text[256];
    res_getString(PLOT_STR_GO_ON, go, sizeof go);
    res_getString(PLOT_STR_INTERRUPT, stop, sizeof stop);
    res_getString(PLOT_STR_STOP_SENDING, text, sizeof text);
    if (ui_askThree(go, stop, nullptr, "%s", text) == 0) return 0;
    PlotModule& m = plot_module();
    // The writers' own way to break off takes precedence over simply closing the port.
    if (output_writers().portAbortClose)
        output_writers().portAbortClose(&port, m.plotWindowData.plotDocument);
    else
        port_close(&port);
    return 1;
}

int16_t plotpara_start(Document* doc) {
    OutputReportShown shown;
    PlotModule& m = plot_module();
    // There is one plot window at a time; a second start does nothing.
    if (!doc || m.plotWindowData.window) return 0;
    PlotState& s = m.plotState;
    PlotWindowData& w = m.plotWindowData;
    s.sourceDocument = doc;
    // Only a lack of memory ends the start. Any other result lets the window open, and the device
    // query below decides.
    if (!printing(m) && plot_openPlugOutput() == PLUGOUT_ERR_NO_MEMORY) {
        ui_messageId(PRN_STR_NO_MEMORY);
        return 0;
    }
    Document* copy = plot_copyDocument(doc);
    if (!copy) {
        ui_message("plotter:plotpara_start:no memory to open plot-document");
        return 0;
    }
    w.plotDocument = copy;
    // Before the query, which subtracts the offsets from the media size, and before the tool is
    // read from the settings.
    if (deviceFlags() & kReloadSettings) cfg_loadSettings(dev_module().currentDeviceId);
    // Asked before the window exists, so a device that refuses leaves only the copy to free.
    if (!queryDevice(m, copy)) {
        plot_freeDocument(copy);
        w.plotDocument = nullptr;
        s.sourceDocument = nullptr;
        return 0;
    }
    // Choices that start afresh with each window and are not carried over from the last.
    w.objectSetChoice = 0;
    m.plotPartOnly = 0;
    w.toolChoice = dev_module().plotterSettings.cut;
    s.objectsAtOrigin = s.segmentBetweenElements = s.showObjects = 0;
    s.testCutOffset = 0;
    m.pageCount = 1;

    const std::string title = windowTitle(doc);
    const long flags = WSF_SIZE | WSF_CLOSE | WSF_DECORATED;
    // Set before the creation because events can arrive during it, and the focus case tests this
    // flag.
    gUi.windowOpen = true;
    WINDOW win = xvt_win_create(W_DOC, gUi.haveSavedRect ? &gUi.savedRect : nullptr, title.c_str(),
                                PLOT_RES_MENU, TASK_WIN, flags, EM_ALL, plot_win_cb,
                                reinterpret_cast<long>(copy));
    // No window means no onDestroy, so the copy and the references are cleaned up here.
    if (!win) {
        gUi.windowOpen = false;
        w.plotDocument = nullptr;
        s.sourceDocument = nullptr;
        plot_freeDocument(copy);
        return 0;
    }
    gUi.haveSavedRect = true;
    setMenuTree(win);
    doc_registerWindow(win, title.c_str());
    // The six device values are taken over for this window; onDestroy writes them back.
    if (deviceFlags() & DEV_F_USER_INTS)
        std::copy(dev_module().plotterSettings.rint, dev_module().plotterSettings.rint + 6,
                  s.deviceInts);
    if (output_writers().jobHook && !output_writers().jobHook(doc, CMDL_HOOK_WINDOW_OPEN)) return 0;
    sendJobWindow(MSG_JOB_WINDOW_OPEN, copy);
    xvt_vobj_set_visible(win, true);
    if (auto update = doc_viewServices().updateMenus) update(copy);
    return 1;
}

// True when no window is left, also when none was open. False means the user let the job go on,
// and the caller must not treat the window as gone.
bool plot_closeWindow() {
    PlotModule& m = plot_module();
    if (!m.plotWindowData.window) return true;
    WINDOW win = static_cast<WINDOW>(m.plotWindowData.window);
    // While sending is active the file goes on without the window, so there is no question to ask.
    if (!m.sendActive && !plot_askStopJob(win)) return false;
    sendJobWindow(MSG_JOB_WINDOW_CLOSE, nullptr);
    plot_clearToolCombos();
    plot_freeBars();
    // The position can only be read while the window still exists.
    RCT client{};
    xvt_vobj_get_client_rect(win, &client);
    PNT corners[2] = {{client.top, client.left}, {client.bottom, client.right}};
    // Where the next plot window opens: the same place in the same parent.
    xvt_vobj_translate_points(win, xvt_vobj_get_parent(win), corners, 2);
    gUi.savedRect = RCT{corners[0].v, corners[0].h, corners[1].v, corners[1].h};
    if (deviceFlags() & kReloadSettings) cfg_saveSettings();
    // Leads to onDestroy, so the copy must not be used after this line.
    xvt_vobj_destroy(win);
    return true;
}

// Does for an open window what opening does for a new one: query, title, preview rectangle, job
// and grid. Returns -1 when memory ran out or the device refused, and 0 without a window, with the
// media already updated.
int plot_deviceChanged() {
    PlotModule& m = plot_module();
    PlotWindowData& w = m.plotWindowData;
    Document* copy = w.plotDocument;
    if (!printing(m) && plot_openPlugOutput() == PLUGOUT_ERR_NO_MEMORY) return -1;
    if (!queryDevice(m, copy)) return -1;
    WINDOW win = static_cast<WINDOW>(w.window);
    if (!win) return 0;
    doc_setWindowTitle(win, windowTitle(m.plotState.sourceDocument).c_str());
    computePreviewRect(win);
    plot_measureJob();
    calc_segments(copy, 0);
    plot_updateBarStates();
    xvt_dwin_invalidate_rect(win, nullptr);
    return 0;
}

long plot_win_cb(WINDOW win, EVENT* ev) {
    OutputReportShown shown;
    PlotModule& m = plot_module();
    PlotWindowData& w = m.plotWindowData;
    const CoreUiServices& ui = ui_services();
    // A drag that crosses a bar must go on moving the job, so its moves are not offered to the
    // bars. Creation and destruction are not either, as the bars do not exist before the one and
    // are freed in the other.
    const bool dragMove = ev->type == E_MOUSE_MOVE && w.dragging;
    if (ev->type != E_CREATE && ev->type != E_DESTROY && !dragMove && ui.barHandleEvent &&
        ui.barHandleEvent(win, ev))
        return 0;
    Document* copy = w.plotDocument;
    switch (ev->type) {
        case E_CREATE:
            onCreate(win);
            break;
        case E_DESTROY:
            onDestroy();
            break;
        case E_FOCUS:
            if (ev->v.active.active && gUi.windowOpen)
                if (auto update = doc_viewServices().updateMenus) update(copy);
            break;
        case E_SIZE:
            onSize(win, ev);
            break;
        case E_UPDATE:
            plot_paintPreview(copy);
            break;
        case E_CLOSE:
        case E_QUIT:
            // Closing passes through here and not straight to the destruction, so the user can
            // still decline.
            plot_closeWindow();
            break;
        case E_CHAR:
            // The keyboard's Shift and Ctrl as the job sees them (fit copies reads Ctrl).
            if (copy) {
                copy->shiftDown = ev->v.chr.shift;
                copy->controlDown = ev->v.chr.control;
            }
            break;
        case E_MOUSE_DOWN:
        case E_MOUSE_MOVE:
        case E_MOUSE_UP:
            // Placement and marks stay fixed while a job runs on them.
            if (m.jobRunning) break;
            if (copy) {
                copy->shiftDown = ev->v.mouse.shift;
                copy->controlDown = ev->v.mouse.control;
            }
            plot_mouseEvent(copy, ev);
            break;
        case E_COMMAND:
            onCommand(win, ev);
            break;
        default:
            break;
    }
    return 0;
}
