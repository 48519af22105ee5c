#include "shell/startup.h"

#include "cmdlang/spline_output.h"
#include "core/core_services.h"
#include "core/ui/progress.h"
#include "core/ui/ui_identity.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_services.h"
#include "document/doc_services.h"
#include "fonts/font_manager.h"
#include "nodeedit/node_capture.h"
#include "output/device_settings.h"
#include "shapes/distortion.h"
#include "shell/fatal_error.h"

// Entries left empty have no provider yet: the recent documents and colour tables wait for their
// lists, the item pictures for the bitmap module, the redraw after a modal dialog and the unit of
// a window for the document windows.
void app_installServices() {
    CoreServices core{};
    core.version = CORE_SERVICES_VERSION;
    core.size = sizeof core;
    core.showMessage = ui_messageText;
    core.reportFatalError = app_reportFatalError;
    core.identityString = ui_resourceIdentityString;
    core.resolveLibraryPath = font_resolveLibraryPath;
    core.progressStep = ui_progressStep;
    core.perspectiveMap = persp_mapPoint;
    core.sphereMap = sphere_mapPoint;
    core.outputScale = spline_jobOutputScale;
    core.plotStep = spline_jobPlotStep;
    core.loadDevice = dev_loadSettings;
    core.saveDevice = dev_saveSettings;
    core.showNote = ui_noteText;
    core_installServices(&core);

    CoreUiServices ui{};
    ui.version = UI_SERVICES_VERSION;
    ui.size = sizeof ui;
    ui_installServices(&ui);

    DocumentServices doc{};
    doc.version = DOC_SERVICES_VERSION;
    doc.size = sizeof doc;
    doc.setCurveRun = spline_jobSetCurveRun;
    doc.jobHook = spline_jobHook;
    doc.nodeAddPoint = node_addPoint;
    doc.nodeAddCurveRun = node_addCurveRun;
    doc.nodeFinishLoop = node_finishLoop;
    doc_installServices(&doc);
}
