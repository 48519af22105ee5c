/*
 * Checks that the tables of function pointers through which the program's libraries call one
 * another are filled, and that calls through some of them end in the right dialog. Every test
 * first creates a kaltest::ProgramServices and only then reads a table. The first test goes
 * through the records, comparing versions, a handwritten list of entries with their owning
 * libraries, and the functions registered for each kind of object. The others call through a
 * record against the scripted toolkit, so they start it before the services, queue an answer
 * before a modal box opens, and reset it at the end.
 */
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
#include "exchange/import_objects.h"
#include "fonts/font_services.h"
#include "output/output_services.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"

namespace {

// Who fills an entry: the library that provides it, or, while nothing provides it, why not.
struct Entry {
    // Record and field, as in "core.showMessage". It serves only to say in a failure message which
    // row is meant, so nothing checks that it agrees with the field tested beside it.
    const char* name;
    // Whether the pointer was filled when the table was built. The entries have different function
    // types, so the row keeps the result of the null test instead of the pointer.
    bool set;
    // Must be spelt exactly as in the build's library list, because it is looked up there as a
    // whole string.
    const char* owner;
};
// Owners of entries that nothing provides yet (none now): such an entry must stay empty until its
// provider names its library here.
const std::set<std::string> kNotProvided = {};

// The libraries linked into the program, as the build lists them.
std::set<std::string> programLibraries() {
    // A set, because the list is only asked whether it contains a name; order and repeated names
    // make no difference.
    std::set<std::string> out;
    // The build passes the names as one string separated by commas: "kal_shell,kal_fonts" gives
    // two names. Blanks are not trimmed, so "kal_shell, kal_fonts" would give a second name that
    // begins with a blank and matches no owner.
    std::stringstream list(KAL_PROGRAM_LIBRARIES);
    for (std::string name; std::getline(list, name, ',');)
        out.insert(name);
    return out;
}

// A record's last entry ends the record: the tables below list every entry up to it.
static_assert(offsetof(CoreServices, showNote) + sizeof(void*) == sizeof(CoreServices));
// The sum is the offset just behind the named entry. With pointers of 8 bytes and the last entry
// at offset 16, 16 + 8 must be the record's size of 24. Appending an entry makes the size 32, and
// the build stops until the new last entry is named here, which is the moment to add its row to
// the table. An entry put in before the last one moves the offset and the size by the same amount,
// so its row has to be remembered without help from the compiler.
static_assert(offsetof(CoreUiServices, comboFree) + sizeof(void*) == sizeof(CoreUiServices));
static_assert(offsetof(FontServices, askFontName) + sizeof(void*) == sizeof(FontServices));
static_assert(offsetof(ImportServices, progress) + sizeof(void*) == sizeof(ImportServices));
static_assert(offsetof(OutputServices, showProgress) + sizeof(void*) == sizeof(OutputServices));
// From here on come the document model's services, which are divided by subject into many small
// records. Each has its own accessor and version, so a new record needs an assertion here, a
// version check and its rows in the test below.
static_assert(offsetof(DocJobServices, printBitmap) + sizeof(void*) == sizeof(DocJobServices));
static_assert(offsetof(DocPlotPreviewServices, previewLineTo) + sizeof(void*) ==
              sizeof(DocPlotPreviewServices));
static_assert(offsetof(DocTextServices, loadShapeBoundary) + sizeof(void*) ==
              sizeof(DocTextServices));
static_assert(offsetof(DocFontFileServices, defaultDirName) + sizeof(void*) ==
              sizeof(DocFontFileServices));
static_assert(offsetof(DocTextEditServices, drawEditedObject) + sizeof(void*) ==
              sizeof(DocTextEditServices));
// The text editing record above ends in an entry of the same name. They are separate pointers with
// different owners, kal_fonts_ui there and kal_nodeedit_ui here, so each has its own assertion and
// its own row.
static_assert(offsetof(DocNodeEditServices, drawEditedObject) + sizeof(void*) ==
              sizeof(DocNodeEditServices));
static_assert(offsetof(DocTransformServices, endSphere) + sizeof(void*) ==
              sizeof(DocTransformServices));
static_assert(offsetof(DocShapeServices, editFrame) + sizeof(void*) == sizeof(DocShapeServices));
static_assert(offsetof(DocColourServices, colourName) + sizeof(void*) == sizeof(DocColourServices));
static_assert(offsetof(DocPictureServices, freePreview) + sizeof(void*) ==
              sizeof(DocPictureServices));
static_assert(offsetof(DocWindowServices, setWindowTitle) + sizeof(void*) ==
              sizeof(DocWindowServices));
static_assert(offsetof(DocPreviewServices, drawPreviewPlaceholder) + sizeof(void*) ==
              sizeof(DocPreviewServices));
static_assert(offsetof(DocQuestionServices, closeProgress) + sizeof(void*) ==
              sizeof(DocQuestionServices));
static_assert(offsetof(DocDialogServices, chooseFile) + sizeof(void*) == sizeof(DocDialogServices));
static_assert(offsetof(DocCacheServices, restoreCacheRecords) + sizeof(void*) ==
              sizeof(DocCacheServices));
static_assert(offsetof(DocScreenServices, imageTarget) + sizeof(void*) ==
              sizeof(DocScreenServices));
static_assert(offsetof(DocOutlineServices, drawOutlineLabel) + sizeof(void*) ==
              sizeof(DocOutlineServices));
static_assert(offsetof(DocViewServices, drawRulers) + sizeof(void*) == sizeof(DocViewServices));
static_assert(offsetof(DocBarServices, setItemBarText) + sizeof(void*) == sizeof(DocBarServices));
static_assert(offsetof(DocPlugDataServices, findPluginOwner) + sizeof(void*) ==
              sizeof(DocPlugDataServices));
static_assert(offsetof(DocHostServices, saveColourTableDialog) + sizeof(void*) ==
              sizeof(DocHostServices));
// This record exists once per kind of object and has no rows in the entry table. A field added
// behind dissolve stops the build here; it then has to be decided, in the part of the test on
// object kinds, which kinds must fill it.
static_assert(offsetof(ObjectKindServices, dissolve) + sizeof(void*) == sizeof(ObjectKindServices));

// Works in three passes: the version of each record, the table of single entries against the
// linked libraries, and last the object kinds. The checks are mostly expectations, so one run
// reports all the gaps it finds and not just the first.
TEST(Startup, InstallsEveryServiceThatHasAProvider) {
    // Has to exist before anything is read, as it puts the services in place, and it lives until
    // the end of the test.
    kaltest::ProgramServices services;
    // The table below writes some of these out in full: c is "core", u is "ui", f is "fonts", imp
    // is "import" and o is "output". The document records use the same word in both places.
    const CoreServices& c = core_services();
    const CoreUiServices& u = ui_services();
    const DocJobServices& job = doc_jobServices();
    const DocPlotPreviewServices& plotPreview = doc_plotPreviewServices();
    const DocTextServices& text = doc_textServices();
    const DocFontFileServices& fontFiles = doc_fontFileServices();
    const DocTextEditServices& textEdit = doc_textEditServices();
    const DocNodeEditServices& nodeEdit = doc_nodeEditServices();
    const DocTransformServices& transform = doc_transformServices();
    const DocShapeServices& shapes = doc_shapeServices();
    const DocColourServices& colour = doc_colourServices();
    const DocPictureServices& picture = doc_pictureServices();
    const DocWindowServices& window = doc_windowServices();
    const DocPreviewServices& preview = doc_previewServices();
    const DocQuestionServices& question = doc_questionServices();
    const DocDialogServices& dialog = doc_dialogServices();
    const DocCacheServices& cache = doc_cacheServices();
    const DocScreenServices& screen = doc_screenServices();
    const DocOutlineServices& outline = doc_outlineServices();
    const DocViewServices& view = doc_viewServices();
    const DocBarServices& bars = doc_barServices();
    const DocPlugDataServices& plugData = doc_plugDataServices();
    const DocHostServices& host = doc_hostServices();
    const FontServices& f = font_services();
    const ImportServices& imp = imp_services();
    const OutputServices& o = output_services();
    // Each record must carry the version constant from the headers this test was compiled with. A
    // record that is added above needs its line here too, since nothing else in the test looks at
    // versions.
    EXPECT_EQ(c.version, CORE_SERVICES_VERSION);
    EXPECT_EQ(u.version, UI_SERVICES_VERSION);
    EXPECT_EQ(job.version, DOC_JOB_SERVICES_VERSION);
    EXPECT_EQ(plotPreview.version, DOC_PLOT_PREVIEW_SERVICES_VERSION);
    EXPECT_EQ(text.version, DOC_TEXT_SERVICES_VERSION);
    EXPECT_EQ(fontFiles.version, DOC_FONT_FILE_SERVICES_VERSION);
    EXPECT_EQ(textEdit.version, DOC_TEXT_EDIT_SERVICES_VERSION);
    EXPECT_EQ(nodeEdit.version, DOC_NODE_EDIT_SERVICES_VERSION);
    EXPECT_EQ(transform.version, DOC_TRANSFORM_SERVICES_VERSION);
    EXPECT_EQ(shapes.version, DOC_SHAPE_SERVICES_VERSION);
    EXPECT_EQ(colour.version, DOC_COLOUR_SERVICES_VERSION);
    EXPECT_EQ(picture.version, DOC_PICTURE_SERVICES_VERSION);
    EXPECT_EQ(window.version, DOC_WINDOW_SERVICES_VERSION);
    EXPECT_EQ(preview.version, DOC_PREVIEW_SERVICES_VERSION);
    EXPECT_EQ(question.version, DOC_QUESTION_SERVICES_VERSION);
    EXPECT_EQ(dialog.version, DOC_DIALOG_SERVICES_VERSION);
    EXPECT_EQ(cache.version, DOC_CACHE_SERVICES_VERSION);
    EXPECT_EQ(screen.version, DOC_SCREEN_SERVICES_VERSION);
    EXPECT_EQ(outline.version, DOC_OUTLINE_SERVICES_VERSION);
    EXPECT_EQ(view.version, DOC_VIEW_SERVICES_VERSION);
    EXPECT_EQ(bars.version, DOC_BAR_SERVICES_VERSION);
    EXPECT_EQ(plugData.version, DOC_PLUG_DATA_SERVICES_VERSION);
    EXPECT_EQ(host.version, DOC_HOST_SERVICES_VERSION);
    EXPECT_EQ(f.version, FONT_SERVICES_VERSION);
    EXPECT_EQ(imp.version, IMP_SERVICES_VERSION);
    EXPECT_EQ(o.version, OUTPUT_SERVICES_VERSION);

    // One row per entry, evaluated here once, so the services must already be installed. The order
    // of the rows has no effect, and the rows of the document records are mixed. A record may have
    // several owners: core entries come from kal_core_ui, kal_shell, kal_fonts and others, while
    // the job entries all come from kal_output. For "colour.rgbToCmyk" the test passes if its
    // pointer is not null and "kal_exchange" is in the build's list. When an entry moves to
    // another library, its owner has to change here, or the row goes on vouching for the old one.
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
        {"ui.listAttach", u.listAttach != nullptr, "kal_shell_ui"},
        {"ui.comboSelection", u.comboSelection != nullptr, "kal_shell_ui"},
        {"ui.comboFree", u.comboFree != nullptr, "kal_shell_ui"},
        {"ui.comboSetTextItems", u.comboSetTextItems != nullptr, "kal_shell_ui"},
        {"job.setCurveRun", job.setCurveRun != nullptr, "kal_output"},
        {"job.jobHook", job.jobHook != nullptr, "kal_output"},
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
        {"import.askSymbolName", imp.askSymbolName != nullptr, "kal_shell_ui"},
        {"import.resolveSymbolPath", imp.resolveSymbolPath != nullptr, "kal_fonts"},
        {"import.registerSymbolFile", imp.registerSymbolFile != nullptr, "kal_fonts"},
        {"import.writeSymbolPreview", imp.writeSymbolPreview != nullptr, "kal_exchange_ui"},
        {"import.progress", imp.progress != nullptr, "kal_core_ui"},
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
        {"output.bitmapDraw", o.bitmapDraw != nullptr, "kal_shell"},
        {"output.showProgress", o.showProgress != nullptr, "kal_output_ui"},
        {"text.textRefV", text.textRefV != nullptr, "kal_fonts"},
        {"colour.rgbToCmyk", colour.rgbToCmyk != nullptr, "kal_exchange"},
        {"text.attachToShape", text.attachToShape != nullptr, "kal_fonts"},
        {"text.attachToPath", text.attachToPath != nullptr, "kal_fonts"},
        {"text.detachFromShape", text.detachFromShape != nullptr, "kal_fonts"},
        {"text.detachFromPath", text.detachFromPath != nullptr, "kal_fonts"},
        {"shapes.removeSphereEffect", shapes.removeSphereEffect != nullptr, "kal_shapes_ui"},
        {"fontFiles.locateName", fontFiles.locateName != nullptr, "kal_fonts"},
        {"text.freeTextRuns", text.freeTextRuns != nullptr, "kal_fonts"},
        {"text.countTextLines", text.countTextLines != nullptr, "kal_fonts"},
        {"text.updateTextLineCount", text.updateTextLineCount != nullptr, "kal_fonts"},
        {"text.computeTextWidth", text.computeTextWidth != nullptr, "kal_fonts"},
        {"transform.beginPerspective", transform.beginPerspective != nullptr, "kal_shapes"},
        {"transform.endPerspective", transform.endPerspective != nullptr, "kal_shapes"},
        {"transform.beginSphere", transform.beginSphere != nullptr, "kal_shapes"},
        {"transform.endSphere", transform.endSphere != nullptr, "kal_shapes"},
        {"plugData.copyPlugData", plugData.copyPlugData != nullptr, "kal_shell"},
        {"plugData.freePlugData", plugData.freePlugData != nullptr, "kal_shell"},
        {"plugData.writePlugData", plugData.writePlugData != nullptr, "kal_shell"},
        {"plugData.readPlugData", plugData.readPlugData != nullptr, "kal_shell"},
        {"plugData.plugDataItem", plugData.plugDataItem != nullptr, "kal_shell"},
        {"plugData.storePlugData", plugData.storePlugData != nullptr, "kal_shell"},
        {"plugData.findPluginOwner", plugData.findPluginOwner != nullptr, "kal_shell"},
        {"cache.allocObjectCache", cache.allocObjectCache != nullptr, "kal_shell_ui"},
        {"cache.freeObjectCache", cache.freeObjectCache != nullptr, "kal_shell_ui"},
        {"cache.invalidateObjectCache", cache.invalidateObjectCache != nullptr, "kal_shell_ui"},
        {"cache.beginDocumentDraw", cache.beginDocumentDraw != nullptr, "kal_shell_ui"},
        {"cache.endDocumentDraw", cache.endDocumentDraw != nullptr, "kal_shell_ui"},
        {"cache.drawCachedObject", cache.drawCachedObject != nullptr, "kal_shell_ui"},
        {"window.invalidateRect", window.invalidateRect != nullptr, "kal_document_ui"},
        {"window.isUpdateNeeded", window.isUpdateNeeded != nullptr, "kal_document_ui"},
        {"window.updateWindow", window.updateWindow != nullptr, "kal_document_ui"},
        {"window.drawHandleMark", window.drawHandleMark != nullptr, "kal_document_ui"},
        {"window.handleHalfSize", window.handleHalfSize != nullptr, "kal_document_ui"},
        {"outline.setHandleCursor", outline.setHandleCursor != nullptr, "kal_shell_ui"},
        {"outline.setToolCursor", outline.setToolCursor != nullptr, "kal_shell_ui"},
        {"outline.outlineBegin", outline.outlineBegin != nullptr, "kal_shell_ui"},
        {"outline.outlineEnd", outline.outlineEnd != nullptr, "kal_shell_ui"},
        {"outline.screenMoveTo", outline.screenMoveTo != nullptr, "kal_shell_ui"},
        {"outline.screenLineTo", outline.screenLineTo != nullptr, "kal_shell_ui"},
        {"plotPreview.previewMoveTo", plotPreview.previewMoveTo != nullptr, "kal_output_ui"},
        {"plotPreview.previewLineTo", plotPreview.previewLineTo != nullptr, "kal_output_ui"},
        {"outline.drawOutlineLabel", outline.drawOutlineLabel != nullptr, "kal_shell_ui"},
        {"view.updateMenus", view.updateMenus != nullptr, "kal_shell_ui"},
        {"view.updateStatusLine", view.updateStatusLine != nullptr, "kal_shell_ui"},
        {"window.setMenuItemTitle", window.setMenuItemTitle != nullptr, "kal_document_ui"},
        {"question.beginWait", question.beginWait != nullptr, "kal_document_ui"},
        {"question.endWait", question.endWait != nullptr, "kal_document_ui"},
        {"job.nextOutputObject", job.nextOutputObject != nullptr, "kal_output"},
        {"job.printState", job.printState != nullptr, "kal_output"},
        {"job.markPrintedObject", job.markPrintedObject != nullptr, "kal_output"},
        {"textEdit.textEditExtent", textEdit.textEditExtent != nullptr, "kal_fonts_ui"},
        {"nodeEdit.nodeUpdateExtent", nodeEdit.nodeUpdateExtent != nullptr, "kal_nodeedit_ui"},
        {"nodeEdit.pointToolHistory", nodeEdit.pointToolHistory != nullptr, "kal_nodeedit_ui"},
        {"question.multipleCopyDialog", question.multipleCopyDialog != nullptr, "kal_document_ui"},
        {"nodeEdit.nodeAddPoint", nodeEdit.nodeAddPoint != nullptr, "kal_nodeedit"},
        {"nodeEdit.nodeAddCurveRun", nodeEdit.nodeAddCurveRun != nullptr, "kal_nodeedit"},
        {"nodeEdit.nodeFinishLoop", nodeEdit.nodeFinishLoop != nullptr, "kal_nodeedit"},
        {"screen.beginObjectDraw", screen.beginObjectDraw != nullptr, "kal_shell_ui"},
        {"screen.endObjectDraw", screen.endObjectDraw != nullptr, "kal_shell_ui"},
        {"screen.beginFill", screen.beginFill != nullptr, "kal_shell_ui"},
        {"screen.endFill", screen.endFill != nullptr, "kal_shell_ui"},
        {"job.plotAbortFlag", job.plotAbortFlag != nullptr, "kal_output"},
        {"job.plotDrawsLegend", job.plotDrawsLegend != nullptr, "kal_output"},
        {"job.plotSegmentsElements", job.plotSegmentsElements != nullptr, "kal_output"},
        {"job.skipObjectInSegment", job.skipObjectInSegment != nullptr, "kal_output"},
        {"job.recordObjectExtent", job.recordObjectExtent != nullptr, "kal_output"},
        {"job.plotProgressStep", job.plotProgressStep != nullptr, "kal_output"},
        {"shapes.calcContour", shapes.calcContour != nullptr, "kal_shapes_ui"},
        {"text.readGlyphPoints", text.readGlyphPoints != nullptr, "kal_fonts"},
        {"text.mapPointIntoShape", text.mapPointIntoShape != nullptr, "kal_fonts"},
        {"text.mapPointOnArc", text.mapPointOnArc != nullptr, "kal_fonts"},
        {"text.loadShapeBoundary", text.loadShapeBoundary != nullptr, "kal_fonts"},
        {"question.askYesNo", question.askYesNo != nullptr, "kal_document_ui"},
        {"view.rescaleText", view.rescaleText != nullptr, "kal_shell_ui"},
        {"dialog.objectGeometryDialog", dialog.objectGeometryDialog != nullptr, "kal_shell_ui"},
        {"job.plotGroupMember", job.plotGroupMember != nullptr, "kal_output"},
        {"question.askTwo", question.askTwo != nullptr, "kal_document_ui"},
        {"view.documentWindowHandler", view.documentWindowHandler != nullptr, "kal_shell_ui"},
        {"window.setWindowTitle", window.setWindowTitle != nullptr, "kal_document_ui"},
        {"view.setDocumentMenus", view.setDocumentMenus != nullptr, "kal_shell_ui"},
        {"view.recomputeView", view.recomputeView != nullptr, "kal_shell_ui"},
        {"view.showWholePage", view.showWholePage != nullptr, "kal_shell_ui"},
        {"dialog.openFileDialog", dialog.openFileDialog != nullptr, "kal_shell_ui"},
        {"dialog.saveFileDialog", dialog.saveFileDialog != nullptr, "kal_shell_ui"},
        {"textEdit.textDialog", textEdit.textDialog != nullptr, "kal_fonts_ui"},
        {"nodeEdit.nodeSelectAll", nodeEdit.nodeSelectAll != nullptr, "kal_nodeedit_ui"},
        {"nodeEdit.nodeUndoBeginAddLoops", nodeEdit.nodeUndoBeginAddLoops != nullptr,
         "kal_nodeedit"},
        {"nodeEdit.nodeUndoEndAddLoops", nodeEdit.nodeUndoEndAddLoops != nullptr, "kal_nodeedit"},
        {"textEdit.textEditSelection", textEdit.textEditSelection != nullptr, "kal_fonts_ui"},
        {"textEdit.textEditInsertText", textEdit.textEditInsertText != nullptr, "kal_fonts_ui"},
        {"textEdit.textEditStore", textEdit.textEditStore != nullptr, "kal_fonts_ui"},
        {"textEdit.textEditEnd", textEdit.textEditEnd != nullptr, "kal_fonts_ui"},
        {"nodeEdit.nodeEditSave", nodeEdit.nodeEditSave != nullptr, "kal_nodeedit_ui"},
        {"nodeEdit.nodeEditEnd", nodeEdit.nodeEditEnd != nullptr, "kal_nodeedit_ui"},
        {"question.openProgress", question.openProgress != nullptr, "kal_document_ui"},
        {"question.closeProgress", question.closeProgress != nullptr, "kal_document_ui"},
        {"job.plugObjectJobBox", job.plugObjectJobBox != nullptr, "kal_output"},
        {"dialog.chooseFile", dialog.chooseFile != nullptr, "kal_shell_ui"},
        {"colour.colourName", colour.colourName != nullptr, "kal_exchange"},
        {"fontFiles.resolveFontPath", fontFiles.resolveFontPath != nullptr, "kal_fonts"},
        {"fontFiles.defaultDirName", fontFiles.defaultDirName != nullptr, "kal_fonts"},
        {"screen.screenSelectPen", screen.screenSelectPen != nullptr, "kal_shell_ui"},
        {"screen.polyMoveTo", screen.polyMoveTo != nullptr, "kal_shell_ui"},
        {"screen.polyLineTo", screen.polyLineTo != nullptr, "kal_shell_ui"},
        {"screen.imageTarget", screen.imageTarget != nullptr, "kal_shell_ui"},
        {"bars.newItemBar", bars.newItemBar != nullptr, "kal_shell_ui"},
        {"bars.setItemBarItem", bars.setItemBarItem != nullptr, "kal_shell_ui"},
        {"bars.freeItemBar", bars.freeItemBar != nullptr, "kal_shell_ui"},
        {"view.dispatchCommand", view.dispatchCommand != nullptr, "kal_shell_ui"},
        {"job.deviceName", job.deviceName != nullptr, "kal_output"},
        {"view.drawRulers", view.drawRulers != nullptr, "kal_shell_ui"},
        {"textEdit.hideEditorMarks", textEdit.hideEditorMarks != nullptr, "kal_fonts_ui"},
        {"textEdit.drawEditedObject", textEdit.drawEditedObject != nullptr, "kal_fonts_ui"},
        {"nodeEdit.hideEditorMarks", nodeEdit.hideEditorMarks != nullptr, "kal_nodeedit_ui"},
        {"nodeEdit.drawEditedObject", nodeEdit.drawEditedObject != nullptr, "kal_nodeedit_ui"},
        {"job.plotLeavesOutSignFrame", job.plotLeavesOutSignFrame != nullptr, "kal_output"},
        {"preview.renderPreview", preview.renderPreview != nullptr, "kal_document_ui"},
        {"picture.pictureToDib", picture.pictureToDib != nullptr, "kal_exchange_ui"},
        {"cache.saveCacheRecords", cache.saveCacheRecords != nullptr, "kal_shell_ui"},
        {"cache.restoreCacheRecords", cache.restoreCacheRecords != nullptr, "kal_shell_ui"},
        {"shapes.editFrame", shapes.editFrame != nullptr, "kal_shapes_ui"},
        {"picture.readPreview", picture.readPreview != nullptr, "kal_exchange_ui"},
        {"picture.freePreview", picture.freePreview != nullptr, "kal_exchange_ui"},
        {"preview.drawPreviewPlaceholder", preview.drawPreviewPlaceholder != nullptr,
         "kal_document_ui"},
        {"host.importFile", host.importFile != nullptr, "kal_exchange_ui"},
        {"host.writeColourTable", host.writeColourTable != nullptr, "kal_exchange_ui"},
        {"host.openColourTableDialog", host.openColourTableDialog != nullptr, "kal_exchange_ui"},
        {"host.saveColourTableDialog", host.saveColourTableDialog != nullptr, "kal_exchange_ui"},
        {"job.printBitmap", job.printBitmap != nullptr, "kal_output"},
        {"bars.showItemBar", bars.showItemBar != nullptr, "kal_shell_ui"},
        {"bars.setItemBarText", bars.setItemBarText != nullptr, "kal_shell_ui"},
    };
    // An entry whose owner is linked is filled; one that nothing provides yet stays empty, so
    // that a provider that arrives names its library here.
    const std::set<std::string> linked = programLibraries();
    // Guards the list itself. If it came out empty or was split wrongly, the rows below would fail
    // one after another with misleading messages; stopping here gives a single clear failure.
    ASSERT_TRUE(linked.count("kal_shell"));
    for (const Entry& e : entries) {
        // The lookup is by owner, not by entry name. An entry still waiting for its provider would
        // carry an owner listed in kNotProvided; as that set is empty now, every row takes the
        // other branch.
        if (kNotProvided.count(e.owner)) {
            // Fails as soon as a waiting entry gets filled, which forces its row to be given the
            // real library and thereby the stricter checks below.
            EXPECT_FALSE(e.set) << e.name << " is filled: name its owner";
        } else {
            // Two separate expectations, because they catch different mistakes. This one fails
            // when the owner is misspelt or the library has been dropped from the program, even if
            // the pointer is set.
            EXPECT_TRUE(linked.count(e.owner)) << e.name << ": " << e.owner << " is not linked";
            // This one fails when the library is linked but its entry was not installed. Both can
            // fail for the same row, for instance when a library is removed together with its
            // functions.
            EXPECT_TRUE(e.set) << e.name << " is empty though " << e.owner << " is linked";
        }
    }
    // Of the owners of the object kinds the frames' drawing and dialog, the symbols' drawing and
    // dialog, the texts' drawing, layout and dialog, the point data's dialog, and what the placed
    // documents and plug-in objects need but their setup and layout are there, and the bitmaps'
    // box, drawing, dialog and file check.
    ObjectKindServices frames{}, symbols{}, texts{}, points{}, placed{}, plugins{}, bitmaps{};
    // The expected record starts all zero and takes over only the fields that a frame is meant to
    // have. The comparison at the end then shows that every other field is null: if frames gained
    // a rebuild function, the real record would hold a pointer where the expected one holds zero.
    // A field that frames are newly meant to have must be copied here as well.
    frames.draw = doc_objectKind(OBJ_KIND_FRAME).draw;
    frames.edit = doc_objectKind(OBJ_KIND_FRAME).edit;
    // Needed beside the comparison, because a null pointer copied from the real record would
    // compare equal to itself. Every field taken over therefore has its own check that it is not
    // null.
    EXPECT_NE(frames.edit, nullptr);
    // Point data has a dialog only. Its draw stays null in the expected record, which is why
    // points is left out of the loop over draw below.
    points.edit = doc_objectKind(OBJ_KIND_POINTDATA).edit;
    EXPECT_NE(points.edit, nullptr);
    symbols.draw = doc_objectKind(OBJ_KIND_SYMBOL).draw;
    symbols.edit = doc_objectKind(OBJ_KIND_SYMBOL).edit;
    EXPECT_NE(symbols.edit, nullptr);
    // Texts fill three fields, draw, rebuild and edit; the last two get their null checks after
    // the loop over draw.
    texts.draw = doc_objectKind(OBJ_KIND_TEXT).draw;
    texts.rebuild = doc_objectKind(OBJ_KIND_TEXT).rebuild;
    texts.edit = doc_objectKind(OBJ_KIND_TEXT).edit;
    // Done the other way round from the kinds above: the whole record is taken over and the fields
    // that must be empty are cleared. A function registered for setDefaults or rebuild would make
    // the real record differ from this one.
    placed = doc_objectKind(OBJ_KIND_PLACED_DOC);
    placed.setDefaults = nullptr;
    placed.rebuild = nullptr;
    plugins = doc_objectKind(OBJ_KIND_PLUGIN);
    // Plug-in objects leave out other fields than placed documents do. Here attachCopy and
    // dissolve must be empty, while setDefaults and rebuild must be filled.
    plugins.attachCopy = nullptr;
    plugins.dissolve = nullptr;
    // Taken over whole with nothing cleared, so what a bitmap must have is stated by the next
    // line, for rebuild, edit and check, and by the loop below, for draw.
    bitmaps = doc_objectKind(OBJ_KIND_BITMAP);
    EXPECT_TRUE(bitmaps.rebuild && bitmaps.edit && bitmaps.check);
    // The kinds that must be able to draw themselves. A new kind with a draw function belongs in
    // this list as well as in the selection further down.
    for (const ObjectKindServices* k : {&frames, &symbols, &texts, &placed, &plugins, &bitmaps})
        EXPECT_NE(k->draw, nullptr);
    EXPECT_NE(texts.rebuild, nullptr);
    EXPECT_NE(texts.edit, nullptr);
    // The three functions that placed documents and plug-in objects have in common; those in which
    // they differ follow separately.
    for (const ObjectKindServices* k : {&placed, &plugins})
        EXPECT_TRUE(k->edit && k->check && k->release);
    EXPECT_TRUE(placed.attachCopy && placed.dissolve && plugins.setDefaults && plugins.rebuild);
    // Stands for a kind that no library serves: all its fields are null.
    const ObjectKindServices none{};
    // Runs over every kind from 0 up to, but not including, OBJ_KIND_COUNT. A kind that is not
    // named in the selection is expected to be empty, so registering functions for a further kind
    // fails here until it gets an expected record of its own.
    for (int32_t kind = 0; kind < OBJ_KIND_COUNT; ++kind) {
        // Picks the expected record by kind: OBJ_KIND_TEXT, for example, falls through the first
        // two comparisons and gets texts, and a kind that matches none of the seven gets none.
        const ObjectKindServices* expected = kind == OBJ_KIND_FRAME        ? &frames
                                             : kind == OBJ_KIND_SYMBOL     ? &symbols
                                             : kind == OBJ_KIND_TEXT       ? &texts
                                             : kind == OBJ_KIND_POINTDATA  ? &points
                                             : kind == OBJ_KIND_PLACED_DOC ? &placed
                                             : kind == OBJ_KIND_PLUGIN     ? &plugins
                                             : kind == OBJ_KIND_BITMAP     ? &bitmaps
                                                                           : &none;
        // Compares the records as raw bytes, which covers all their fields, including those never
        // named in this test. The size may be taken from none because all the expected records are
        // of the same type. The kind is printed on failure, as the comparison itself tells only
        // that something differs.
        EXPECT_EQ(std::memcmp(&doc_objectKind(kind), expected, sizeof none), 0) << kind;
    }
}

// Follows an internal error from the core record to the box the user sees.
TEST(Startup, InternalErrorsReachTheFatalErrorBox) {
    xvt_test_init();
    kaltest::ProgramServices services;
    // Queued before the call, because the box is modal: the call returns only once it has been
    // answered, and nothing after it could press a button.
    xvt_test_answer_next(1);
    core_services().reportFatalError(1014, 0);
    // Read after the box has closed, from what the toolkit recorded about it. Both arguments must
    // show up in the text, 1014 as the number and 0 in the brackets. The message is in the entry
    // with key 5, and at() throws if there is none, so a box of another layout fails the test too.
    EXPECT_EQ(xvt_test_last_modal().texts.at(5),
              "fatal error # 1014 (0) ! CONTACT YOUR DEALER FOR SUPPORT");
    // The one queued answer must have been enough: no further box may have come up without an
    // answer waiting for it.
    EXPECT_EQ(xvt_test_unanswered_modals(), 0);
    // Comes while the services still exist; they go at the closing brace, after the toolkit has
    // been reset.
    xvt_test_reset();
}

// Opens the box through the document model's record but advances it through the core record. These
// entries have different owners, kal_document_ui and kal_core_ui, so the test also shows that both
// work on the same ProgressBox.
TEST(Startup, TheDocumentModelsProgressWindowCancelsAndCloses) {
    xvt_test_init();
    kaltest::ProgramServices services;
    ProgressBox* box = doc_questionServices().openProgress("Titel", "Text");
    // Assertions, since the lines below reach through the box and press a control in its window.
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->window, NULL_WIN);
    EXPECT_STREQ(box->title, "Titel");
    // The result is 1 as long as the work may go on.
    EXPECT_EQ(core_services().progressStep(box, 10), 1);
    // The window is not modal, so openProgress has already returned and the button can be pressed
    // directly, with no answer queued beforehand.
    EXPECT_TRUE(xvt_test_press(box->window, PROGRESS_CANCEL_ID));
    // The press is noticed at the next step, which returns 0 to tell the caller to stop. The box
    // must therefore stay usable after Cancel; it is the caller who closes it.
    EXPECT_EQ(core_services().progressStep(box, 20), 0);
    // Closed through the record that opened it, and not touched afterwards.
    doc_questionServices().closeProgress(box);
    xvt_test_reset();
}

// Like the fatal error above, but the text given to showNote must arrive in the box unchanged,
// with nothing put around it.
TEST(Startup, NotesReachTheNoteBox) {
    xvt_test_init();
    kaltest::ProgramServices services;
    // The note is modal as well, so its answer has to be waiting before it is shown.
    xvt_test_answer_next(1);
    core_services().showNote("dc_lockLoop: multi-locked 3");
    // The same key as in the fatal error box holds the message.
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
    // Zeroed apart from the kind and the name set below, so the object carries no plug-in data. It
    // lives on the stack, as the document does, so the edit function must not free it.
    DocObject obj{};
    obj.kind = OBJ_KIND_PLUGIN;
    std::strcpy(obj.name, "stern.eps");
    // The message is a modal box, so its answer is queued before the edit is called.
    xvt_test_answer_next(1);
    // Called straight from the table of object kinds, without a document window. After the message
    // it returns 0.
    EXPECT_EQ(doc_objectKind(OBJ_KIND_PLUGIN).edit(&doc, &obj), 0);
    // The expected text holds single-byte characters: \xFC is the u umlaut and \xF6 the o umlaut.
    // A hex escape runs on for as long as hex digits follow, and here r and s end it in time. If
    // the wording changes so that a letter from a to f or a digit comes next, the literal has to
    // be split after the escape. The object's name must appear between the quotes.
    EXPECT_EQ(xvt_test_last_modal().texts.at(5),
              "Modul f\xFCr Objekt 'stern.eps' nicht installiert, deshalb wird das Objekt "
              "gel\xF6scht!");
    // Exactly the one box: a second question, such as one about deleting the object, would be left
    // without an answer and counted here.
    EXPECT_EQ(xvt_test_unanswered_modals(), 0);
    xvt_test_reset();
}
