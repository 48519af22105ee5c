#include "shell/startup.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <string>

#include "core/core_services.h"
#include "core/ui/progress.h"
#include "core/ui/ui_services.h"
#include "document/doc_services.h"
#include "fonts/font_services.h"
#include "output/output_services.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"

namespace {

struct Entry {
    const char* name;
    bool set;
};

// Entries whose providers are not built yet. Each must still be empty, so that a provider that
// arrives takes its entry off this list. One entry a line, however many there are.
// clang-format off
const std::set<std::string> kAwaitingProvider = {
    "ui.afterModalRedraw",
    "ui.windowUnit",
    "doc.locateName",
    "doc.setHandleCursor",
    "doc.drawOutlineLabel",
    "doc.nextOutputObject",
    "doc.printState",
    "doc.markPrintedObject",
    "doc.nodeUpdateExtent",
    "doc.pointToolHistory",
    "output.bitmapDraw",
    "doc.rescaleText",
    "doc.plotGroupMember",
    "doc.nodeSelectAll",
    "doc.nodeUndoBeginAddLoops",
    "doc.nodeUndoEndAddLoops",
    "doc.plugObjectJobBox",
    "doc.deviceName",
    "doc.importFile",
    "doc.writeColourTable",
    "doc.openColourTableDialog",
    "doc.saveColourTableDialog",
    "doc.printBitmap",
};
// clang-format on

// A record's last entry ends the record: the tables below list every entry up to it.
static_assert(offsetof(CoreServices, showNote) + sizeof(void*) == sizeof(CoreServices));
static_assert(offsetof(CoreUiServices, menuCopyItem) + sizeof(void*) == sizeof(CoreUiServices));
static_assert(offsetof(FontServices, askFontName) + sizeof(void*) == sizeof(FontServices));
static_assert(offsetof(OutputServices, bitmapDraw) + sizeof(void*) == sizeof(OutputServices));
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
        {"core.showMessage", c.showMessage != nullptr},
        {"core.reportFatalError", c.reportFatalError != nullptr},
        {"core.identityString", c.identityString != nullptr},
        {"core.resolveLibraryPath", c.resolveLibraryPath != nullptr},
        {"core.progressStep", c.progressStep != nullptr},
        {"core.perspectiveMap", c.perspectiveMap != nullptr},
        {"core.sphereMap", c.sphereMap != nullptr},
        {"core.outputScale", c.outputScale != nullptr},
        {"core.plotStep", c.plotStep != nullptr},
        {"core.setRecentFiles", c.setRecentFiles != nullptr},
        {"core.getRecentFiles", c.getRecentFiles != nullptr},
        {"core.setRecentTables", c.setRecentTables != nullptr},
        {"core.getRecentTables", c.getRecentTables != nullptr},
        {"core.loadDevice", c.loadDevice != nullptr},
        {"core.saveDevice", c.saveDevice != nullptr},
        {"core.showNote", c.showNote != nullptr},
        {"ui.bitmapLoad", u.bitmapLoad != nullptr},
        {"ui.bitmapSize", u.bitmapSize != nullptr},
        {"ui.bitmapDraw", u.bitmapDraw != nullptr},
        {"ui.bitmapFree", u.bitmapFree != nullptr},
        {"ui.afterModalRedraw", u.afterModalRedraw != nullptr},
        {"ui.windowUnit", u.windowUnit != nullptr},
        {"ui.chooseColour", u.chooseColour != nullptr},
        {"ui.renderContourFile", u.renderContourFile != nullptr},
        {"ui.fillOutline", u.fillOutline != nullptr},
        {"ui.barNew", u.barNew != nullptr},
        {"ui.barFree", u.barFree != nullptr},
        {"ui.barDraw", u.barDraw != nullptr},
        {"ui.barItem", u.barItem != nullptr},
        {"ui.barCreateCombo", u.barCreateCombo != nullptr},
        {"ui.barCreateEdit", u.barCreateEdit != nullptr},
        {"ui.barSetEnabled", u.barSetEnabled != nullptr},
        {"ui.barSetHidden", u.barSetHidden != nullptr},
        {"ui.barSetHidden2", u.barSetHidden2 != nullptr},
        {"ui.barSetPressed", u.barSetPressed != nullptr},
        {"ui.barMarkChanged", u.barMarkChanged != nullptr},
        {"ui.barSetItemDouble", u.barSetItemDouble != nullptr},
        {"ui.barSetItemInt", u.barSetItemInt != nullptr},
        {"ui.barGetItemDouble", u.barGetItemDouble != nullptr},
        {"ui.barGetItemInt", u.barGetItemInt != nullptr},
        {"ui.barRect", u.barRect != nullptr},
        {"ui.barHandleEvent", u.barHandleEvent != nullptr},
        {"ui.comboSetItems", u.comboSetItems != nullptr},
        {"ui.comboSetSelection", u.comboSetSelection != nullptr},
        {"ui.dispatchCommand", u.dispatchCommand != nullptr},
        {"ui.barAddItem", u.barAddItem != nullptr},
        {"ui.menuAppendItem", u.menuAppendItem != nullptr},
        {"ui.menuCopyItem", u.menuCopyItem != nullptr},
        {"ui.askNumber", u.askNumber != nullptr},
        {"ui.comboItems", u.comboItems != nullptr},
        {"ui.comboSetTextItems", u.comboSetTextItems != nullptr},
        {"doc.setCurveRun", d.setCurveRun != nullptr},
        {"doc.jobHook", d.jobHook != nullptr},
        {"fonts.beginWait", f.beginWait != nullptr},
        {"fonts.endWait", f.endWait != nullptr},
        {"fonts.openWaitBox", f.openWaitBox != nullptr},
        {"fonts.closeWaitBox", f.closeWaitBox != nullptr},
        {"fonts.segmentAngle", f.segmentAngle != nullptr},
        {"fonts.nodeGetExtent", f.nodeGetExtent != nullptr},
        {"fonts.askYesNo", f.askYesNo != nullptr},
        {"fonts.deleteToRecycleBin", f.deleteToRecycleBin != nullptr},
        {"fonts.beep", f.beep != nullptr},
        {"fonts.pathTextDialog", f.pathTextDialog != nullptr},
        {"fonts.shapeTextDialog", f.shapeTextDialog != nullptr},
        {"fonts.chooseDirectory", f.chooseDirectory != nullptr},
        {"fonts.askFontName", f.askFontName != nullptr},
        {"output.processEvents", o.processEvents != nullptr},
        {"output.askStop", o.askStop != nullptr},
        {"output.askSegment", o.askSegment != nullptr},
        {"output.bindWriters", o.bindWriters != nullptr},
        {"output.askYesNo", o.askYesNo != nullptr},
        {"output.saveFileDialog", o.saveFileDialog != nullptr},
        {"output.askText", o.askText != nullptr},
        {"output.askMillingDepths", o.askMillingDepths != nullptr},
        {"output.askMillingParameters", o.askMillingParameters != nullptr},
        {"output.askTwoButtons", o.askTwoButtons != nullptr},
        {"output.beep", o.beep != nullptr},
        {"output.portSettingsDialog", o.portSettingsDialog != nullptr},
        {"output.writeTemplate", o.writeTemplate != nullptr},
        {"output.psObjectColour", o.psObjectColour != nullptr},
        {"output.findPluginListener", o.findPluginListener != nullptr},
        {"output.openDrawingSink", o.openDrawingSink != nullptr},
        {"output.pageSetupDialog", o.pageSetupDialog != nullptr},
        {"output.openPrintProgress", o.openPrintProgress != nullptr},
        {"output.setPrintProgressText", o.setPrintProgressText != nullptr},
        {"output.closePrintProgress", o.closePrintProgress != nullptr},
        {"output.markerSettings", o.markerSettings != nullptr},
        {"output.addJobButton", o.addJobButton != nullptr},
        {"output.jobDialog", o.jobDialog != nullptr},
        {"output.swapCharHook", o.swapCharHook != nullptr},
        {"output.openHiddenDocument", o.openHiddenDocument != nullptr},
        {"output.destroyDocument", o.destroyDocument != nullptr},
        {"output.openPlotWindow", o.openPlotWindow != nullptr},
        {"output.activateFocusDocument", o.activateFocusDocument != nullptr},
        {"output.setDialogTitle", o.setDialogTitle != nullptr},
        {"output.currentUnit", o.currentUnit != nullptr},
        {"output.fontFound", o.fontFound != nullptr},
        {"output.askLetterMilling", o.askLetterMilling != nullptr},
        {"output.bitmapInfo", o.bitmapInfo != nullptr},
        {"output.bitmapRow", o.bitmapRow != nullptr},
        {"output.bitmapPalette", o.bitmapPalette != nullptr},
        {"output.bitmapDraw", o.bitmapDraw != nullptr},
        {"doc.textRefV", d.textRefV != nullptr},
        {"doc.rgbToCmyk", d.rgbToCmyk != nullptr},
        {"doc.attachToShape", d.attachToShape != nullptr},
        {"doc.attachToPath", d.attachToPath != nullptr},
        {"doc.detachFromShape", d.detachFromShape != nullptr},
        {"doc.detachFromPath", d.detachFromPath != nullptr},
        {"doc.removeSphereEffect", d.removeSphereEffect != nullptr},
        {"doc.locateName", d.locateName != nullptr},
        {"doc.freeTextRuns", d.freeTextRuns != nullptr},
        {"doc.beginPerspective", d.beginPerspective != nullptr},
        {"doc.endPerspective", d.endPerspective != nullptr},
        {"doc.beginSphere", d.beginSphere != nullptr},
        {"doc.endSphere", d.endSphere != nullptr},
        {"doc.copyPlugData", d.copyPlugData != nullptr},
        {"doc.freePlugData", d.freePlugData != nullptr},
        {"doc.writePlugData", d.writePlugData != nullptr},
        {"doc.readPlugData", d.readPlugData != nullptr},
        {"doc.findPluginOwner", d.findPluginOwner != nullptr},
        {"doc.allocObjectCache", d.allocObjectCache != nullptr},
        {"doc.freeObjectCache", d.freeObjectCache != nullptr},
        {"doc.invalidateObjectCache", d.invalidateObjectCache != nullptr},
        {"doc.beginDocumentDraw", d.beginDocumentDraw != nullptr},
        {"doc.endDocumentDraw", d.endDocumentDraw != nullptr},
        {"doc.drawCachedObject", d.drawCachedObject != nullptr},
        {"doc.invalidateRect", d.invalidateRect != nullptr},
        {"doc.isUpdateNeeded", d.isUpdateNeeded != nullptr},
        {"doc.updateWindow", d.updateWindow != nullptr},
        {"doc.drawHandleMark", d.drawHandleMark != nullptr},
        {"doc.handleHalfSize", d.handleHalfSize != nullptr},
        {"doc.setHandleCursor", d.setHandleCursor != nullptr},
        {"doc.setToolCursor", d.setToolCursor != nullptr},
        {"doc.outlineBegin", d.outlineBegin != nullptr},
        {"doc.outlineEnd", d.outlineEnd != nullptr},
        {"doc.screenMoveTo", d.screenMoveTo != nullptr},
        {"doc.screenLineTo", d.screenLineTo != nullptr},
        {"doc.previewMoveTo", d.previewMoveTo != nullptr},
        {"doc.previewLineTo", d.previewLineTo != nullptr},
        {"doc.drawOutlineLabel", d.drawOutlineLabel != nullptr},
        {"doc.updateMenus", d.updateMenus != nullptr},
        {"doc.updateStatusLine", d.updateStatusLine != nullptr},
        {"doc.setMenuItemTitle", d.setMenuItemTitle != nullptr},
        {"doc.beginWait", d.beginWait != nullptr},
        {"doc.endWait", d.endWait != nullptr},
        {"doc.nextOutputObject", d.nextOutputObject != nullptr},
        {"doc.printState", d.printState != nullptr},
        {"doc.markPrintedObject", d.markPrintedObject != nullptr},
        {"doc.textEditExtent", d.textEditExtent != nullptr},
        {"doc.nodeUpdateExtent", d.nodeUpdateExtent != nullptr},
        {"doc.pointToolHistory", d.pointToolHistory != nullptr},
        {"doc.multipleCopyDialog", d.multipleCopyDialog != nullptr},
        {"doc.nodeAddPoint", d.nodeAddPoint != nullptr},
        {"doc.nodeAddCurveRun", d.nodeAddCurveRun != nullptr},
        {"doc.nodeFinishLoop", d.nodeFinishLoop != nullptr},
        {"doc.beginObjectDraw", d.beginObjectDraw != nullptr},
        {"doc.endObjectDraw", d.endObjectDraw != nullptr},
        {"doc.beginFill", d.beginFill != nullptr},
        {"doc.endFill", d.endFill != nullptr},
        {"doc.plotAbortFlag", d.plotAbortFlag != nullptr},
        {"doc.plotDrawsLegend", d.plotDrawsLegend != nullptr},
        {"doc.plotSegmentsElements", d.plotSegmentsElements != nullptr},
        {"doc.skipObjectInSegment", d.skipObjectInSegment != nullptr},
        {"doc.recordObjectExtent", d.recordObjectExtent != nullptr},
        {"doc.plotProgressStep", d.plotProgressStep != nullptr},
        {"doc.calcContour", d.calcContour != nullptr},
        {"doc.readGlyphPoints", d.readGlyphPoints != nullptr},
        {"doc.mapPointIntoShape", d.mapPointIntoShape != nullptr},
        {"doc.mapPointOnArc", d.mapPointOnArc != nullptr},
        {"doc.loadShapeBoundary", d.loadShapeBoundary != nullptr},
        {"doc.askYesNo", d.askYesNo != nullptr},
        {"doc.rescaleText", d.rescaleText != nullptr},
        {"doc.objectGeometryDialog", d.objectGeometryDialog != nullptr},
        {"doc.plotGroupMember", d.plotGroupMember != nullptr},
        {"doc.askTwo", d.askTwo != nullptr},
        {"doc.documentWindowHandler", d.documentWindowHandler != nullptr},
        {"doc.setWindowTitle", d.setWindowTitle != nullptr},
        {"doc.setDocumentMenus", d.setDocumentMenus != nullptr},
        {"doc.recomputeView", d.recomputeView != nullptr},
        {"doc.showWholePage", d.showWholePage != nullptr},
        {"doc.openFileDialog", d.openFileDialog != nullptr},
        {"doc.saveFileDialog", d.saveFileDialog != nullptr},
        {"doc.textDialog", d.textDialog != nullptr},
        {"doc.nodeSelectAll", d.nodeSelectAll != nullptr},
        {"doc.nodeUndoBeginAddLoops", d.nodeUndoBeginAddLoops != nullptr},
        {"doc.nodeUndoEndAddLoops", d.nodeUndoEndAddLoops != nullptr},
        {"doc.textEditSelection", d.textEditSelection != nullptr},
        {"doc.textEditInsertText", d.textEditInsertText != nullptr},
        {"doc.textEditStore", d.textEditStore != nullptr},
        {"doc.textEditEnd", d.textEditEnd != nullptr},
        {"doc.openProgress", d.openProgress != nullptr},
        {"doc.closeProgress", d.closeProgress != nullptr},
        {"doc.plugObjectJobBox", d.plugObjectJobBox != nullptr},
        {"doc.chooseFile", d.chooseFile != nullptr},
        {"doc.colourName", d.colourName != nullptr},
        {"doc.resolveFontPath", d.resolveFontPath != nullptr},
        {"doc.defaultDirName", d.defaultDirName != nullptr},
        {"doc.screenSelectPen", d.screenSelectPen != nullptr},
        {"doc.polyMoveTo", d.polyMoveTo != nullptr},
        {"doc.polyLineTo", d.polyLineTo != nullptr},
        {"doc.newItemBar", d.newItemBar != nullptr},
        {"doc.setItemBarItem", d.setItemBarItem != nullptr},
        {"doc.freeItemBar", d.freeItemBar != nullptr},
        {"doc.dispatchCommand", d.dispatchCommand != nullptr},
        {"doc.deviceName", d.deviceName != nullptr},
        {"doc.drawRulers", d.drawRulers != nullptr},
        {"doc.hideEditorMarks", d.hideEditorMarks != nullptr},
        {"doc.drawEditedObject", d.drawEditedObject != nullptr},
        {"doc.plotLeavesOutSignFrame", d.plotLeavesOutSignFrame != nullptr},
        {"doc.renderPreview", d.renderPreview != nullptr},
        {"doc.pictureToDib", d.pictureToDib != nullptr},
        {"doc.saveCacheRecords", d.saveCacheRecords != nullptr},
        {"doc.restoreCacheRecords", d.restoreCacheRecords != nullptr},
        {"doc.editFrame", d.editFrame != nullptr},
        {"doc.readPreview", d.readPreview != nullptr},
        {"doc.freePreview", d.freePreview != nullptr},
        {"doc.drawPreviewPlaceholder", d.drawPreviewPlaceholder != nullptr},
        {"doc.importFile", d.importFile != nullptr},
        {"doc.writeColourTable", d.writeColourTable != nullptr},
        {"doc.openColourTableDialog", d.openColourTableDialog != nullptr},
        {"doc.saveColourTableDialog", d.saveColourTableDialog != nullptr},
        {"doc.printBitmap", d.printBitmap != nullptr},
        {"doc.showItemBar", d.showItemBar != nullptr},
        {"doc.setItemBarText", d.setItemBarText != nullptr},
    };
    for (const Entry& e : entries)
        EXPECT_EQ(e.set, kAwaitingProvider.count(e.name) == 0) << e.name;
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
