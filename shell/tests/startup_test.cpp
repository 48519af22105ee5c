#include "shell/startup.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "core/core_services.h"
#include "core/ui/progress.h"
#include "core/ui/ui_services.h"
#include "document/doc_object.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "fonts/font_services.h"
#include "output/output_services.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"

namespace {

// Who fills an entry: the library that provides it, or, while nothing provides it, why not.
struct Entry {
    const char* name;
    bool set;
    const char* owner;
};
constexpr const char* kNodeEditor = "the node editor's point editing";
constexpr const char* kImport = "the import of files";
constexpr const char* kColourTables = "the colour-table files";
constexpr const char* kBitmaps = "the bitmap objects";
const std::set<std::string> kNotProvided = {kNodeEditor, kImport, kColourTables, kBitmaps};

// The libraries linked into the program, as the build lists them.
std::set<std::string> programLibraries() {
    std::set<std::string> out;
    std::stringstream list(KAL_PROGRAM_LIBRARIES);
    for (std::string name; std::getline(list, name, ',');)
        out.insert(name);
    return out;
}

// A record's last entry ends the record: the tables below list every entry up to it.
static_assert(offsetof(CoreServices, showNote) + sizeof(void*) == sizeof(CoreServices));
static_assert(offsetof(CoreUiServices, menuCopyItem) + sizeof(void*) == sizeof(CoreUiServices));
static_assert(offsetof(FontServices, askFontName) + sizeof(void*) == sizeof(FontServices));
static_assert(offsetof(OutputServices, showProgress) + sizeof(void*) == sizeof(OutputServices));
static_assert(offsetof(DocumentServices, setItemBarText) + sizeof(void*) ==
              sizeof(DocumentServices));
static_assert(offsetof(ObjectKindServices, dissolve) + sizeof(void*) == sizeof(ObjectKindServices));

TEST(Startup, InstallsEveryServiceThatHasAProvider) {
    kaltest::ProgramServices services;
    const CoreServices& c = core_services();
    const CoreUiServices& u = ui_services();
    const DocumentServices& d = doc_services();
    const FontServices& f = font_services();
    const OutputServices& o = output_services();
    EXPECT_EQ(c.version, CORE_SERVICES_VERSION);
    EXPECT_EQ(u.version, UI_SERVICES_VERSION);
    EXPECT_EQ(d.version, DOC_SERVICES_VERSION);
    EXPECT_EQ(f.version, FONT_SERVICES_VERSION);
    EXPECT_EQ(o.version, OUTPUT_SERVICES_VERSION);

    const Entry entries[] = {
        {"core.showMessage", c.showMessage != nullptr, "kal_core_ui"},
        {"core.reportFatalError", c.reportFatalError != nullptr, "kal_shell"},
        {"core.identityString", c.identityString != nullptr, "kal_core_ui"},
        {"core.resolveLibraryPath", c.resolveLibraryPath != nullptr, "kal_fonts"},
        {"core.progressStep", c.progressStep != nullptr, "kal_core_ui"},
        {"core.perspectiveMap", c.perspectiveMap != nullptr, "kal_shapes"},
        {"core.sphereMap", c.sphereMap != nullptr, "kal_shapes"},
        {"core.outputScale", c.outputScale != nullptr, "kal_cmdlang"},
        {"core.plotStep", c.plotStep != nullptr, "kal_cmdlang"},
        {"core.setRecentFiles", c.setRecentFiles != nullptr, "kal_document_ui"},
        {"core.getRecentFiles", c.getRecentFiles != nullptr, "kal_document_ui"},
        {"core.setRecentTables", c.setRecentTables != nullptr, "kal_exchange"},
        {"core.getRecentTables", c.getRecentTables != nullptr, "kal_exchange"},
        {"core.loadDevice", c.loadDevice != nullptr, "kal_output"},
        {"core.saveDevice", c.saveDevice != nullptr, "kal_output"},
        {"core.showNote", c.showNote != nullptr, "kal_core_ui"},
        {"ui.bitmapLoad", u.bitmapLoad != nullptr, "kal_exchange_ui"},
        {"ui.bitmapSize", u.bitmapSize != nullptr, "kal_exchange_ui"},
        {"ui.bitmapDraw", u.bitmapDraw != nullptr, "kal_exchange_ui"},
        {"ui.bitmapFree", u.bitmapFree != nullptr, "kal_exchange_ui"},
        {"ui.afterModalRedraw", u.afterModalRedraw != nullptr, "kal_document_ui"},
        {"ui.windowUnit", u.windowUnit != nullptr, "kal_document_ui"},
        {"ui.chooseColour", u.chooseColour != nullptr, "kal_exchange_ui"},
        {"ui.renderContourFile", u.renderContourFile != nullptr, "kal_exchange_ui"},
        {"ui.fillOutline", u.fillOutline != nullptr, "kal_exchange_ui"},
        {"ui.barNew", u.barNew != nullptr, "kal_shell_ui"},
        {"ui.barFree", u.barFree != nullptr, "kal_shell_ui"},
        {"ui.barDraw", u.barDraw != nullptr, "kal_shell_ui"},
        {"ui.barItem", u.barItem != nullptr, "kal_shell_ui"},
        {"ui.barCreateCombo", u.barCreateCombo != nullptr, "kal_shell_ui"},
        {"ui.barCreateEdit", u.barCreateEdit != nullptr, "kal_shell_ui"},
        {"ui.barSetEnabled", u.barSetEnabled != nullptr, "kal_shell_ui"},
        {"ui.barSetHidden", u.barSetHidden != nullptr, "kal_shell_ui"},
        {"ui.barSetHidden2", u.barSetHidden2 != nullptr, "kal_shell_ui"},
        {"ui.barSetPressed", u.barSetPressed != nullptr, "kal_shell_ui"},
        {"ui.barMarkChanged", u.barMarkChanged != nullptr, "kal_shell_ui"},
        {"ui.barSetItemDouble", u.barSetItemDouble != nullptr, "kal_shell_ui"},
        {"ui.barSetItemInt", u.barSetItemInt != nullptr, "kal_shell_ui"},
        {"ui.barGetItemDouble", u.barGetItemDouble != nullptr, "kal_shell_ui"},
        {"ui.barGetItemInt", u.barGetItemInt != nullptr, "kal_shell_ui"},
        {"ui.barRect", u.barRect != nullptr, "kal_shell_ui"},
        {"ui.barHandleEvent", u.barHandleEvent != nullptr, "kal_shell_ui"},
        {"ui.comboSetItems", u.comboSetItems != nullptr, "kal_shell_ui"},
        {"ui.comboSetSelection", u.comboSetSelection != nullptr, "kal_shell_ui"},
        {"ui.dispatchCommand", u.dispatchCommand != nullptr, "kal_shell_ui"},
        {"ui.barAddItem", u.barAddItem != nullptr, "kal_shell_ui"},
        {"ui.menuAppendItem", u.menuAppendItem != nullptr, "kal_shell_ui"},
        {"ui.menuCopyItem", u.menuCopyItem != nullptr, "kal_shell_ui"},
        {"ui.askNumber", u.askNumber != nullptr, "kal_shell_ui"},
        {"ui.comboItems", u.comboItems != nullptr, "kal_shell_ui"},
        {"ui.comboSetTextItems", u.comboSetTextItems != nullptr, "kal_shell_ui"},
        {"doc.setCurveRun", d.setCurveRun != nullptr, "kal_cmdlang"},
        {"doc.jobHook", d.jobHook != nullptr, "kal_cmdlang"},
        {"fonts.beginWait", f.beginWait != nullptr, "kal_core_ui"},
        {"fonts.endWait", f.endWait != nullptr, "kal_core_ui"},
        {"fonts.openWaitBox", f.openWaitBox != nullptr, "kal_core_ui"},
        {"fonts.closeWaitBox", f.closeWaitBox != nullptr, "kal_core_ui"},
        {"fonts.segmentAngle", f.segmentAngle != nullptr, "kal_exchange"},
        {"fonts.nodeGetExtent", f.nodeGetExtent != nullptr, "kal_nodeedit"},
        {"fonts.askYesNo", f.askYesNo != nullptr, "kal_core_ui"},
        {"fonts.deleteToRecycleBin", f.deleteToRecycleBin != nullptr, "kal_shell_ui"},
        {"fonts.pathTextDialog", f.pathTextDialog != nullptr, "kal_fonts_ui"},
        {"fonts.shapeTextDialog", f.shapeTextDialog != nullptr, "kal_fonts_ui"},
        {"fonts.chooseDirectory", f.chooseDirectory != nullptr, "kal_shell_ui"},
        {"fonts.askFontName", f.askFontName != nullptr, "kal_shell_ui"},
        {"output.processEvents", o.processEvents != nullptr, "kal_xvt"},
        {"output.askStop", o.askStop != nullptr, "kal_core_ui"},
        {"output.askSegment", o.askSegment != nullptr, "kal_cmdlang_ui"},
        {"output.bindWriters", o.bindWriters != nullptr, "kal_cmdlang"},
        {"output.askYesNo", o.askYesNo != nullptr, "kal_core_ui"},
        {"output.saveFileDialog", o.saveFileDialog != nullptr, "kal_shell_ui"},
        {"output.askText", o.askText != nullptr, "kal_xvt"},
        {"output.askMillingDepths", o.askMillingDepths != nullptr, "kal_cmdlang_ui"},
        {"output.askMillingParameters", o.askMillingParameters != nullptr, "kal_cmdlang_ui"},
        {"output.askTwoButtons", o.askTwoButtons != nullptr, "kal_core_ui"},
        {"output.reportKept", o.reportKept != nullptr, "kal_output_ui"},
        {"output.portSettingsDialog", o.portSettingsDialog != nullptr, "kal_shell_ui"},
        {"output.writeTemplate", o.writeTemplate != nullptr, "kal_exchange"},
        {"output.psObjectColour", o.psObjectColour != nullptr, "kal_exchange"},
        {"output.findPluginListener", o.findPluginListener != nullptr, "kal_shell"},
        {"output.openDrawingSink", o.openDrawingSink != nullptr, "kal_output_ui"},
        {"output.pageSetupDialog", o.pageSetupDialog != nullptr, "kal_output_ui"},
        {"output.openPrintProgress", o.openPrintProgress != nullptr, "kal_output_ui"},
        {"output.setPrintProgressText", o.setPrintProgressText != nullptr, "kal_output_ui"},
        {"output.closePrintProgress", o.closePrintProgress != nullptr, "kal_output_ui"},
        {"output.markerSettings", o.markerSettings != nullptr, "kal_shell_ui"},
        {"output.addJobButton", o.addJobButton != nullptr, "kal_shell_ui"},
        {"output.jobDialog", o.jobDialog != nullptr, "kal_cmdlang_ui"},
        {"output.swapCharHook", o.swapCharHook != nullptr, "kal_xvt"},
        {"output.openHiddenDocument", o.openHiddenDocument != nullptr, "kal_document_ui"},
        {"output.destroyDocument", o.destroyDocument != nullptr, "kal_document_ui"},
        {"output.openPlotWindow", o.openPlotWindow != nullptr, "kal_output_ui"},
        {"output.activateFocusDocument", o.activateFocusDocument != nullptr, "kal_document_ui"},
        {"output.setDialogTitle", o.setDialogTitle != nullptr, "kal_core_ui"},
        {"output.currentUnit", o.currentUnit != nullptr, "kal_document_ui"},
        {"output.fontFound", o.fontFound != nullptr, "kal_fonts"},
        {"output.askLetterMilling", o.askLetterMilling != nullptr, "kal_cmdlang_ui"},
        {"output.bitmapInfo", o.bitmapInfo != nullptr, "kal_exchange"},
        {"output.bitmapRow", o.bitmapRow != nullptr, "kal_exchange"},
        {"output.bitmapPalette", o.bitmapPalette != nullptr, "kal_exchange"},
        {"output.bitmapDraw", o.bitmapDraw != nullptr, kBitmaps},
        {"output.showProgress", o.showProgress != nullptr, "kal_output_ui"},
        {"doc.textRefV", d.textRefV != nullptr, "kal_fonts"},
        {"doc.rgbToCmyk", d.rgbToCmyk != nullptr, "kal_exchange"},
        {"doc.attachToShape", d.attachToShape != nullptr, "kal_fonts"},
        {"doc.attachToPath", d.attachToPath != nullptr, "kal_fonts"},
        {"doc.detachFromShape", d.detachFromShape != nullptr, "kal_fonts"},
        {"doc.detachFromPath", d.detachFromPath != nullptr, "kal_fonts"},
        {"doc.removeSphereEffect", d.removeSphereEffect != nullptr, "kal_shapes_ui"},
        {"doc.locateName", d.locateName != nullptr, "kal_fonts"},
        {"doc.freeTextRuns", d.freeTextRuns != nullptr, "kal_fonts"},
        {"doc.countTextLines", d.countTextLines != nullptr, "kal_fonts"},
        {"doc.updateTextLineCount", d.updateTextLineCount != nullptr, "kal_fonts"},
        {"doc.computeTextWidth", d.computeTextWidth != nullptr, "kal_fonts"},
        {"doc.beginPerspective", d.beginPerspective != nullptr, "kal_shapes"},
        {"doc.endPerspective", d.endPerspective != nullptr, "kal_shapes"},
        {"doc.beginSphere", d.beginSphere != nullptr, "kal_shapes"},
        {"doc.endSphere", d.endSphere != nullptr, "kal_shapes"},
        {"doc.copyPlugData", d.copyPlugData != nullptr, "kal_shell"},
        {"doc.freePlugData", d.freePlugData != nullptr, "kal_shell"},
        {"doc.writePlugData", d.writePlugData != nullptr, "kal_shell"},
        {"doc.readPlugData", d.readPlugData != nullptr, "kal_shell"},
        {"doc.plugDataItem", d.plugDataItem != nullptr, "kal_shell"},
        {"doc.storePlugData", d.storePlugData != nullptr, "kal_shell"},
        {"doc.findPluginOwner", d.findPluginOwner != nullptr, "kal_shell"},
        {"doc.allocObjectCache", d.allocObjectCache != nullptr, "kal_shell_ui"},
        {"doc.freeObjectCache", d.freeObjectCache != nullptr, "kal_shell_ui"},
        {"doc.invalidateObjectCache", d.invalidateObjectCache != nullptr, "kal_shell_ui"},
        {"doc.beginDocumentDraw", d.beginDocumentDraw != nullptr, "kal_shell_ui"},
        {"doc.endDocumentDraw", d.endDocumentDraw != nullptr, "kal_shell_ui"},
        {"doc.drawCachedObject", d.drawCachedObject != nullptr, "kal_shell_ui"},
        {"doc.invalidateRect", d.invalidateRect != nullptr, "kal_document_ui"},
        {"doc.isUpdateNeeded", d.isUpdateNeeded != nullptr, "kal_document_ui"},
        {"doc.updateWindow", d.updateWindow != nullptr, "kal_document_ui"},
        {"doc.drawHandleMark", d.drawHandleMark != nullptr, "kal_document_ui"},
        {"doc.handleHalfSize", d.handleHalfSize != nullptr, "kal_document_ui"},
        {"doc.setHandleCursor", d.setHandleCursor != nullptr, "kal_shell_ui"},
        {"doc.setToolCursor", d.setToolCursor != nullptr, "kal_shell_ui"},
        {"doc.outlineBegin", d.outlineBegin != nullptr, "kal_shell_ui"},
        {"doc.outlineEnd", d.outlineEnd != nullptr, "kal_shell_ui"},
        {"doc.screenMoveTo", d.screenMoveTo != nullptr, "kal_shell_ui"},
        {"doc.screenLineTo", d.screenLineTo != nullptr, "kal_shell_ui"},
        {"doc.previewMoveTo", d.previewMoveTo != nullptr, "kal_output_ui"},
        {"doc.previewLineTo", d.previewLineTo != nullptr, "kal_output_ui"},
        {"doc.drawOutlineLabel", d.drawOutlineLabel != nullptr, "kal_shell_ui"},
        {"doc.updateMenus", d.updateMenus != nullptr, "kal_shell_ui"},
        {"doc.updateStatusLine", d.updateStatusLine != nullptr, "kal_shell_ui"},
        {"doc.setMenuItemTitle", d.setMenuItemTitle != nullptr, "kal_document_ui"},
        {"doc.beginWait", d.beginWait != nullptr, "kal_core_ui"},
        {"doc.endWait", d.endWait != nullptr, "kal_core_ui"},
        {"doc.nextOutputObject", d.nextOutputObject != nullptr, "kal_output"},
        {"doc.printState", d.printState != nullptr, "kal_output"},
        {"doc.markPrintedObject", d.markPrintedObject != nullptr, "kal_output"},
        {"doc.textEditExtent", d.textEditExtent != nullptr, "kal_fonts_ui"},
        {"doc.nodeUpdateExtent", d.nodeUpdateExtent != nullptr, kNodeEditor},
        {"doc.pointToolHistory", d.pointToolHistory != nullptr, kNodeEditor},
        {"doc.multipleCopyDialog", d.multipleCopyDialog != nullptr, "kal_document_ui"},
        {"doc.nodeAddPoint", d.nodeAddPoint != nullptr, "kal_nodeedit"},
        {"doc.nodeAddCurveRun", d.nodeAddCurveRun != nullptr, "kal_nodeedit"},
        {"doc.nodeFinishLoop", d.nodeFinishLoop != nullptr, "kal_nodeedit"},
        {"doc.beginObjectDraw", d.beginObjectDraw != nullptr, "kal_shell_ui"},
        {"doc.endObjectDraw", d.endObjectDraw != nullptr, "kal_shell_ui"},
        {"doc.beginFill", d.beginFill != nullptr, "kal_shell_ui"},
        {"doc.endFill", d.endFill != nullptr, "kal_shell_ui"},
        {"doc.plotAbortFlag", d.plotAbortFlag != nullptr, "kal_output"},
        {"doc.plotDrawsLegend", d.plotDrawsLegend != nullptr, "kal_output"},
        {"doc.plotSegmentsElements", d.plotSegmentsElements != nullptr, "kal_output"},
        {"doc.skipObjectInSegment", d.skipObjectInSegment != nullptr, "kal_output"},
        {"doc.recordObjectExtent", d.recordObjectExtent != nullptr, "kal_output"},
        {"doc.plotProgressStep", d.plotProgressStep != nullptr, "kal_output"},
        {"doc.calcContour", d.calcContour != nullptr, "kal_shapes"},
        {"doc.readGlyphPoints", d.readGlyphPoints != nullptr, "kal_fonts"},
        {"doc.mapPointIntoShape", d.mapPointIntoShape != nullptr, "kal_fonts"},
        {"doc.mapPointOnArc", d.mapPointOnArc != nullptr, "kal_fonts"},
        {"doc.loadShapeBoundary", d.loadShapeBoundary != nullptr, "kal_fonts"},
        {"doc.askYesNo", d.askYesNo != nullptr, "kal_core_ui"},
        {"doc.rescaleText", d.rescaleText != nullptr, "kal_shell_ui"},
        {"doc.objectGeometryDialog", d.objectGeometryDialog != nullptr, "kal_shell_ui"},
        {"doc.plotGroupMember", d.plotGroupMember != nullptr, "kal_output"},
        {"doc.askTwo", d.askTwo != nullptr, "kal_core_ui"},
        {"doc.documentWindowHandler", d.documentWindowHandler != nullptr, "kal_shell_ui"},
        {"doc.setWindowTitle", d.setWindowTitle != nullptr, "kal_document_ui"},
        {"doc.setDocumentMenus", d.setDocumentMenus != nullptr, "kal_shell_ui"},
        {"doc.recomputeView", d.recomputeView != nullptr, "kal_shell_ui"},
        {"doc.showWholePage", d.showWholePage != nullptr, "kal_shell_ui"},
        {"doc.openFileDialog", d.openFileDialog != nullptr, "kal_shell_ui"},
        {"doc.saveFileDialog", d.saveFileDialog != nullptr, "kal_shell_ui"},
        {"doc.textDialog", d.textDialog != nullptr, "kal_fonts_ui"},
        {"doc.nodeSelectAll", d.nodeSelectAll != nullptr, kNodeEditor},
        {"doc.nodeUndoBeginAddLoops", d.nodeUndoBeginAddLoops != nullptr, kNodeEditor},
        {"doc.nodeUndoEndAddLoops", d.nodeUndoEndAddLoops != nullptr, kNodeEditor},
        {"doc.textEditSelection", d.textEditSelection != nullptr, "kal_fonts_ui"},
        {"doc.textEditInsertText", d.textEditInsertText != nullptr, "kal_fonts_ui"},
        {"doc.textEditStore", d.textEditStore != nullptr, "kal_fonts_ui"},
        {"doc.textEditEnd", d.textEditEnd != nullptr, "kal_fonts_ui"},
        {"doc.openProgress", d.openProgress != nullptr, "kal_core_ui"},
        {"doc.closeProgress", d.closeProgress != nullptr, "kal_core_ui"},
        {"doc.plugObjectJobBox", d.plugObjectJobBox != nullptr, "kal_output"},
        {"doc.chooseFile", d.chooseFile != nullptr, "kal_shell_ui"},
        {"doc.colourName", d.colourName != nullptr, "kal_exchange"},
        {"doc.resolveFontPath", d.resolveFontPath != nullptr, "kal_fonts"},
        {"doc.defaultDirName", d.defaultDirName != nullptr, "kal_fonts"},
        {"doc.screenSelectPen", d.screenSelectPen != nullptr, "kal_shell_ui"},
        {"doc.polyMoveTo", d.polyMoveTo != nullptr, "kal_shell_ui"},
        {"doc.polyLineTo", d.polyLineTo != nullptr, "kal_shell_ui"},
        {"doc.newItemBar", d.newItemBar != nullptr, "kal_shell_ui"},
        {"doc.setItemBarItem", d.setItemBarItem != nullptr, "kal_shell_ui"},
        {"doc.freeItemBar", d.freeItemBar != nullptr, "kal_shell_ui"},
        {"doc.dispatchCommand", d.dispatchCommand != nullptr, "kal_shell_ui"},
        {"doc.deviceName", d.deviceName != nullptr, "kal_output"},
        {"doc.drawRulers", d.drawRulers != nullptr, "kal_shell_ui"},
        {"doc.hideEditorMarks", d.hideEditorMarks != nullptr, "kal_fonts_ui"},
        {"doc.drawEditedObject", d.drawEditedObject != nullptr, "kal_fonts_ui"},
        {"doc.plotLeavesOutSignFrame", d.plotLeavesOutSignFrame != nullptr, "kal_output"},
        {"doc.renderPreview", d.renderPreview != nullptr, "kal_document_ui"},
        {"doc.pictureToDib", d.pictureToDib != nullptr, "kal_exchange_ui"},
        {"doc.saveCacheRecords", d.saveCacheRecords != nullptr, "kal_shell_ui"},
        {"doc.restoreCacheRecords", d.restoreCacheRecords != nullptr, "kal_shell_ui"},
        {"doc.editFrame", d.editFrame != nullptr, "kal_shapes_ui"},
        {"doc.readPreview", d.readPreview != nullptr, "kal_exchange"},
        {"doc.freePreview", d.freePreview != nullptr, "kal_exchange"},
        {"doc.drawPreviewPlaceholder", d.drawPreviewPlaceholder != nullptr, "kal_document_ui"},
        {"doc.importFile", d.importFile != nullptr, kImport},
        {"doc.writeColourTable", d.writeColourTable != nullptr, kColourTables},
        {"doc.openColourTableDialog", d.openColourTableDialog != nullptr, kColourTables},
        {"doc.saveColourTableDialog", d.saveColourTableDialog != nullptr, kColourTables},
        {"doc.printBitmap", d.printBitmap != nullptr, kBitmaps},
        {"doc.showItemBar", d.showItemBar != nullptr, "kal_shell_ui"},
        {"doc.setItemBarText", d.setItemBarText != nullptr, "kal_shell_ui"},
    };
    // An entry whose owner is linked is filled; one that nothing provides yet stays empty, so
    // that a provider that arrives names its library here.
    const std::set<std::string> linked = programLibraries();
    ASSERT_TRUE(linked.count("kal_shell"));
    for (const Entry& e : entries) {
        if (kNotProvided.count(e.owner)) {
            EXPECT_FALSE(e.set) << e.name << " is filled: name its owner";
        } else {
            EXPECT_TRUE(linked.count(e.owner)) << e.name << ": " << e.owner << " is not linked";
            EXPECT_TRUE(e.set) << e.name << " is empty though " << e.owner << " is linked";
        }
    }
    // Of the owners of the object kinds the frames' drawing and dialog, the symbols' drawing and
    // dialog, the texts' drawing, layout and dialog, the point data's dialog, and what the placed
    // documents and plug-in objects need but their setup and layout are there.
    ObjectKindServices frames{}, symbols{}, texts{}, points{}, placed{}, plugins{};
    frames.draw = d.kinds[OBJ_KIND_FRAME].draw;
    frames.edit = d.kinds[OBJ_KIND_FRAME].edit;
    EXPECT_NE(frames.edit, nullptr);
    points.edit = d.kinds[OBJ_KIND_POINTDATA].edit;
    EXPECT_NE(points.edit, nullptr);
    symbols.draw = d.kinds[OBJ_KIND_SYMBOL].draw;
    symbols.edit = d.kinds[OBJ_KIND_SYMBOL].edit;
    EXPECT_NE(symbols.edit, nullptr);
    texts.draw = d.kinds[OBJ_KIND_TEXT].draw;
    texts.rebuild = d.kinds[OBJ_KIND_TEXT].rebuild;
    texts.edit = d.kinds[OBJ_KIND_TEXT].edit;
    placed = d.kinds[OBJ_KIND_PLACED_DOC];
    placed.setDefaults = nullptr;
    placed.rebuild = nullptr;
    plugins = d.kinds[OBJ_KIND_PLUGIN];
    plugins.attachCopy = nullptr;
    plugins.dissolve = nullptr;
    for (const ObjectKindServices* k : {&frames, &symbols, &texts, &placed, &plugins})
        EXPECT_NE(k->draw, nullptr);
    EXPECT_NE(texts.rebuild, nullptr);
    EXPECT_NE(texts.edit, nullptr);
    for (const ObjectKindServices* k : {&placed, &plugins})
        EXPECT_TRUE(k->edit && k->check && k->release);
    EXPECT_TRUE(placed.attachCopy && placed.dissolve && plugins.setDefaults && plugins.rebuild);
    const ObjectKindServices none{};
    for (int32_t kind = 0; kind < OBJ_KIND_COUNT; ++kind) {
        const ObjectKindServices* expected = kind == OBJ_KIND_FRAME        ? &frames
                                             : kind == OBJ_KIND_SYMBOL     ? &symbols
                                             : kind == OBJ_KIND_TEXT       ? &texts
                                             : kind == OBJ_KIND_POINTDATA  ? &points
                                             : kind == OBJ_KIND_PLACED_DOC ? &placed
                                             : kind == OBJ_KIND_PLUGIN     ? &plugins
                                                                           : &none;
        EXPECT_EQ(std::memcmp(&d.kinds[kind], expected, sizeof none), 0) << kind;
    }
}

TEST(Startup, InternalErrorsReachTheFatalErrorBox) {
    xvt_test_init();
    kaltest::ProgramServices services;
    xvt_test_answer_next(1);
    core_services().reportFatalError(1014, 0);
    EXPECT_EQ(xvt_test_last_modal().texts.at(5),
              "fatal error # 1014 (0) ! CONTACT YOUR DEALER FOR SUPPORT");
    EXPECT_EQ(xvt_test_unanswered_modals(), 0);
    xvt_test_reset();
}

TEST(Startup, TheDocumentModelsProgressWindowCancelsAndCloses) {
    xvt_test_init();
    kaltest::ProgramServices services;
    ProgressBox* box = doc_services().openProgress("Titel", "Text");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->window, NULL_WIN);
    EXPECT_STREQ(box->title, "Titel");
    EXPECT_EQ(core_services().progressStep(box, 10), 1);
    EXPECT_TRUE(xvt_test_press(box->window, PROGRESS_CANCEL_ID));
    EXPECT_EQ(core_services().progressStep(box, 20), 0);
    doc_services().closeProgress(box);
    xvt_test_reset();
}

TEST(Startup, NotesReachTheNoteBox) {
    xvt_test_init();
    kaltest::ProgramServices services;
    xvt_test_answer_next(1);
    core_services().showNote("dc_lockLoop: multi-locked 3");
    EXPECT_EQ(xvt_test_last_modal().texts.at(5), "dc_lockLoop: multi-locked 3");
    EXPECT_EQ(xvt_test_unanswered_modals(), 0);
    xvt_test_reset();
}

}  // namespace

// The plug-in object's edit tells the user that an object without its module goes.
TEST(Startup, EditingAPluginObjectWithoutItsModuleTellsTheUser) {
    xvt_test_init();
    kaltest::ProgramServices services;
    Document doc{};
    DocObject obj{};
    obj.kind = OBJ_KIND_PLUGIN;
    std::strcpy(obj.name, "stern.eps");
    xvt_test_answer_next(1);
    EXPECT_EQ(doc_services().kinds[OBJ_KIND_PLUGIN].edit(&doc, &obj), 0);
    EXPECT_EQ(xvt_test_last_modal().texts.at(5),
              "Modul f\xFCr Objekt 'stern.eps' nicht installiert, deshalb wird das Objekt "
              "gel\xF6scht!");
    EXPECT_EQ(xvt_test_unanswered_modals(), 0);
    xvt_test_reset();
}
