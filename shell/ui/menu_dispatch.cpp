#include "shell/ui/menu_dispatch.h"

#include "core/message_bus.h"
#include "document/doc_calls.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/groups.h"
#include "document/object_copy.h"
#include "document/object_flatten.h"
#include "document/object_geometry.h"
#include "document/object_order.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/ui/clip_commands.h"
#include "document/ui/doc_recent.h"
#include "document/ui/documents.h"
#include "document/ui/placed_docs.h"
#include "document/undo.h"
#include "fonts/text_path.h"
#include "fonts/text_shape.h"
#include "fonts/ui/spacing_editor.h"
#include "fonts/ui/text_options.h"
#include "nodeedit/ui/char_commands.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/print.h"
#include "output/quick_plot.h"
#include "output/ui/plot_window.h"
#include "output/ui/plotter_setup.h"
#include "output/ui/send_file.h"
#include "platform/text.h"
#include "shapes/ui/contour_dialog.h"
#include "shapes/ui/distortion_dialog.h"
#include "shapes/ui/outer_contour_dialog.h"
#include "shapes/ui/overlap_dialog.h"
#include "shapes/ui/shadow_dialog.h"
#include "shapes/ui/slice_dialog.h"
#include "shell/ui/delete_files.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/language.h"
#include "shell/ui/menus.h"
#include "shell/ui/screen_cache.h"
#include "shell/ui/settings_dialog.h"
#include "shell/ui/tools.h"
#include "shell/ui/view.h"

namespace {

// Commands that need no document. True when the command was one of them.
bool runWithoutDocument(WINDOW focus, int32_t command) {
    switch (command) {
        case CMD_NEW:
            doc_create(nullptr, DOC_CREATE_NEW);
            return true;
        case CMD_OPEN:
            doc_create(nullptr, DOC_CREATE_OPEN);
            return true;
        case CMD_DELETE_FILES:
            fdlg_deleteFilesCmd();
            fdlg_deleteFilesDialogInit();
            fdlg_freeDeleteState();
            return true;
        case CMD_SETTINGS:
            // The new unit shows at once.
            if (app_settingsCmd() && focus && focus != TASK_WIN)
                xvt_dwin_invalidate_rect(focus, nullptr);
            return true;
        case CMD_FILE_QUIT:
            if (app_mayQuit(doc_module().currentDocument)) xvt_app_destroy();
            return true;
        case CMD_ABOUT:
        case CMD_ABOUT_HOOK:
            app_showAboutBox();
            return true;
        case SEND_CMD_SEND_FILE:
            send_openDialog();
            return true;
        case PLOT_CMD_SETUP:
            // A device chosen while the plot window is open takes over its job at once.
            if (plot_plotterSetupDlg(doc_module().currentDocument) == 1)
                if (const PlotModule& m = plot_module();
                    m.plotWindowData.window && !m.printMode && !output_writers().isPrinting)
                    plot_deviceChanged();
            return true;
        case QUICKPLOT_CMD_TEXT:
            plot_quickPlotRun(QUICKPLOT_TEXT);
            return true;
        case QUICKPLOT_CMD_SYMBOL:
            plot_quickPlotRun(QUICKPLOT_SYMBOL);
            return true;
        case CMD_KERN_EDITOR: {
            // The font of the first selected object of the focus window's document, if any.
            char fontName[256] = "", dirName[76] = "";
            Document* doc = nullptr;
            if (focus && xvt_vobj_get_type(focus) == W_DOC)
                doc = reinterpret_cast<Document*>(xvt_vobj_get_data(focus));
            if (doc && (doc->mode & 0xF) && doc->selection) {
                text_copy(fontName, sizeof fontName, doc->selection->name);
                text_copy(dirName, sizeof dirName, doc->selection->dirName);
            }
            kern_openEditor(fontName, dirName);
            return true;
        }
        case CMD_HELP:
            // Without a help document there is nothing to show.
            if (!lang_helpFile().empty()) xvt_app_open_document(lang_helpFile().c_str());
            return true;
        default:
            return false;
    }
}

// A view flag switched: the layout recomputed and what it shows drawn again.
void toggleView(Document* doc, uint32_t flag) {
    doc->viewFlags ^= flag;
    WINDOW win = doc->window;
    // The status line is the document's bar.
    if (flag == VIEW_F_STATUS && doc->itemBar) {
        if (doc->viewFlags & VIEW_F_STATUS)
            doc->itemBar->flags &= ~BAR_F_HIDDEN;
        else
            doc->itemBar->flags |= BAR_F_HIDDEN;
    }
    view_recomputeView(doc, 0);
    switch (flag) {
        case VIEW_F_SNAP:
            return;
        case VIEW_F_GRID:
            view_updateScrollBars(doc);
            view_invalidateDrawing(doc, 0);
            return;
        case VIEW_F_MARGINS:
            view_updateScrollBars(doc);
            break;
        default:
            view_invalidateObjectCache(doc, nullptr);
            view_updateScrollBars(doc);
            break;
    }
    xvt_dwin_invalidate_rect(win, nullptr);
}

// The commands of the focus window's document. False when the command closed the document.
bool runDocumentCommand(WINDOW win, Document* doc, int32_t command, bool shift) {
    DocObject* first = doc->selection;
    DocObject* second = first ? first->chainNext : nullptr;
    switch (command) {
        case CMD_SAVE_AS:
        case CMD_SAVE:
            // A failed write is reported by the document file with its name; a cancelled name
            // dialog is no failure.
            doc_save(doc, command == CMD_SAVE_AS, nullptr, 0, DOC_FORMAT_BINARY);
            break;
        case CMD_CLOSE:
            if (doc_close(doc)) return false;
            break;
        case PLOT_CMD_PLOT:
            plotpara_start(doc);
            break;
        case CMD_PRINT:
            // The printer becomes the output device of the plot window.
            plot_module().printMode = 1;
            prn_openPrintDevice();
            plotpara_start(doc);
            break;
        case CMD_PAGE_SETUP:
            prn_pageSetup(doc);
            break;
        case 262:
            doc->flags &= ~DOC_F_NEW;
            if (doc_layoutDialog(doc)) {
                view_showWholePage(doc, nullptr);
                view_recomputeView(doc, 0);
                view_invalidateObjectCache(doc, nullptr);
                xvt_dwin_invalidate_rect(win, nullptr);
            }
            break;
        case CMD_UNDO:
            undo_undo(doc);
            break;
        case CMD_REDO:
            undo_redo(doc);
            break;
        case CMD_SELECT_ALL:
            sel_selectAll(doc);
            menu_updateDocumentMenus(doc);
            break;
        case CMD_SELECT_NONE:
            sel_clear(doc);
            menu_updateDocumentMenus(doc);
            break;
        case CMD_INVERT_SELECTION:
            sel_invert(doc);
            menu_updateDocumentMenus(doc);
            break;
        case CMD_SELECT_SAME_COLOUR:
            sel_selectSameColour(doc);
            menu_updateDocumentMenus(doc);
            break;
        case CMD_CUT:
            // What could not be copied stays in the document.
            if (!clip_cutSelection(doc)) break;
            if (menu_isKnownCommand(CMD_PASTE)) xvt_menu_set_item_enabled(win, CMD_PASTE, true);
            menu_updateDocumentMenus(doc);
            break;
        case CMD_COPY:
            if (clip_copySelection(doc) && menu_isKnownCommand(CMD_PASTE))
                xvt_menu_set_item_enabled(win, CMD_PASTE, true);
            break;
        case CMD_PASTE:
            if (paste_object(doc)) {
                doc->mouseCaptured = 1;
                doc->hitHandle = 8;
                doc->placementPending = 1;
            }
            break;
        case CMD_DELETE:
            obj_deleteWithUndo(doc, nullptr, UNDO_DELETE);
            menu_updateDocumentMenus(doc);
            break;
        case CMD_PLACE_DOCUMENT:
            obj_placeDocument(doc);
            break;
        case 525:
            obj_duplicate(doc);
            break;
        case 526:
            obj_multipleCopy(doc);
            break;
        case 528:
            obj_resetAttributesOfSelection(doc);
            break;
        case 529:
            if (!cfile_flattenObjects(doc, nullptr, nullptr, 0, 1, 0, 0, 0)) xvt_scr_beep();
            break;
        case 769:
            tool_rotateCmd(doc);
            break;
        case 770:
            tool_slantCmd(doc);
            break;
        case 771:
            contour_dialogCmd(doc);
            break;
        case 772:
            contour_outerContourCmd(doc);
            break;
        case 774:
            if (text_arcDialogCmd(doc)) {
                obj_invalidate(doc, first, 1);
                obj_rebuild(first);
                obj_computeHandles(doc, first, &first->rawBounds, first->handles);
                obj_updateBounds(doc, first);
                obj_invalidate(doc, first, 1);
                doc_setModified(doc, 1);
                first->needsRebuild = 1;
            }
            break;
        case 775:
            sphere_effectCmd(doc);
            break;
        case 776:
            text_fitIntoShapeCmd(doc);
            break;
        case 777:
            text_onPathCmd(doc);
            break;
        case 779:
            overlap_cmd(doc, first, second);
            break;
        case 780:
            shadow_cmd(doc, first);
            break;
        case 781:
            slice_cmd(doc, first);
            break;
        case 783:
            obj_moveForward(doc, first, 1);
            break;
        case 784:
            obj_moveBackward(doc, first, 1);
            break;
        case 785:
            obj_swapOrder(doc, first, second, 1);
            break;
        case 786:
            obj_bringToFront(doc, first, 1);
            break;
        case 787:
            obj_sendToBack(doc, first, 1);
            break;
        case 789:
            grp_groupSelection(doc, 1, -1);
            break;
        case 790:
            obj_dissolve(doc);
            break;
        case 1030:
            obj_setHidden(doc, nullptr, 1, shift);
            break;
        case 1031:
            obj_setHidden(doc, nullptr, 0, 0);
            break;
        case 1025:
            view_showAllObjects(doc);
            break;
        case CMD_READ_CHARACTER:
            font_loadCharacterCmd(doc);
            break;
        case CMD_WRITE_CHARACTER:
            font_writeCharacterCmd(doc);
            break;
        case 1026:
            doc->viewHistoryTop = -1;
            view_showWholePage(doc, nullptr);
            view_recomputeView(doc, 0);
            view_updateScrollBars(doc);
            view_invalidateDrawing(doc, 1);
            break;
        case 1027:
            view_showPreviousView(doc);
            break;
        case 1028:
            view_recomputeView(doc, 0);
            view_updateScrollBars(doc);
            xvt_dwin_invalidate_rect(win, nullptr);
            break;
        case 1033:
            toggleView(doc, VIEW_F_GRID);
            break;
        case 1034:
            toggleView(doc, VIEW_F_SNAP);
            break;
        case 1035:
            toggleView(doc, VIEW_F_RULERS);
            break;
        case 1036:
            toggleView(doc, VIEW_F_STATUS);
            break;
        case 1037:
            toggleView(doc, VIEW_F_TOOLBAR);
            break;
        case 1038:
            toggleView(doc, VIEW_F_MARGINS);
            break;
        case 1040:
            if (view_preferencesCmd(doc)) {
                view_invalidateObjectCache(doc, nullptr);
                view_invalidateDrawing(doc, 0);
            }
            break;
        default:
            break;
    }
    return true;
}

}  // namespace

void menu_dispatchCommand(WINDOW, int32_t command, bool shift, bool control) {
    if (!app_state().initialised) return;
    WINDOW focus = xvt_scr_get_focus_vobj();
    // Only document windows (the plot window among them) carry a document as their data; what
    // other windows carry is theirs.
    Document* doc = nullptr;
    if (focus && xvt_vobj_get_type(focus) == W_DOC)
        doc = reinterpret_cast<Document*>(xvt_vobj_get_data(focus));

    BusMenuRecord record{};
    record.header.tag = BUSREC_MENU;
    record.header.size = sizeof record;
    record.header.document = doc;
    record.window = focus;
    record.command = int16_t(command);
    // A positive answer took the command, a negative one refused it.
    if (message_send(MSG_MENU_COMMAND, reinterpret_cast<intptr_t>(&record),
                     MSG_SEND_STOP_AT_POSITIVE) != 0)
        return;
    if (doc_openRecentFile(focus, command)) return;
    // Quitting closes every document: the focus window's is gone then.
    if (runWithoutDocument(focus, command) && !xvt_vobj_is_valid(focus)) return;

    if (!doc || !(doc->mode & 0xF)) return;
    doc->shiftDown = shift;
    doc->controlDown = control;
    if (!runDocumentCommand(focus, doc, command, shift)) return;
    menu_updateDocumentMenus(doc);
    if (auto status = doc_services().updateStatusLine) status(doc);
}
