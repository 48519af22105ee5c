/*
 * Lets the user choose a vector file and brings it into a document. The open dialog starts from
 * the shared import settings and its answers go back into them, so the next import begins where
 * this one ended. The chosen file then goes to the importer, and the texts gathered on the way are
 * shown last. A small registration function ties the command to its menu id.
 */
#include "exchange/ui/import_command.h"

#include <string>

#include "core/debug_trace.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/ui/ui_commands.h"
#include "core/ui/ui_messages.h"
#include "document/document.h"
#include "exchange/import.h"
#include "exchange/import_objects.h"
#include "exchange/ui/file_dialog.h"
#include "exchange/ui/import_reports.h"
#include "resources/res_set.h"

namespace {

std::string stringOf(int id) {
    // The returned string is built from this local buffer before it goes out of scope, so callers
    // own their text.
    char text[512];
    return res_getString(id, text, sizeof text);
}

}  // namespace

int imp_importCommand(Document* doc) {
    if (!doc) return 0;
    VectorImportNotice notice{};
    notice.tag = BUSREC_VECTOR_IMPORT;
    notice.size = int32_t(sizeof notice);
    notice.document = doc;
    message_send(MSG_VECTOR_IMPORT_BEGIN, reinterpret_cast<intptr_t>(&notice), 0);

    ImportSettings& settings = imp_settings();
    // The development files of the output spool come first while tracing.
    const std::string filter =
        (dbg_switches().traceOn ? "Dev-Mode-Files|*.spo|" : "") + stringOf(RES_STR_IMPORT_FILTER);
    FileSpec spec{};
    spec.dir = settings.directory;
    int32_t filterIndex = 0;
    int32_t importAs = settings.importAs;
    uint32_t flags = FDLG_IMPORT_TEXTS;
    if (fdlg_openDialog(&spec, RES_STR_IMPORT_TITLE, fdlg_text(filter.c_str()), &filterIndex,
                        RES_STR_IMPORT_AS_LABEL, RES_STR_IMPORT_AS_ITEMS, &importAs, &flags,
                        nullptr) != FDLG_CHOSEN)
        return 0;
    // Reached only after a choice: a cancelled dialog leaves the remembered directory and kind as
    // they were.
    settings.importAs = importAs;
    settings.directory = spec.dir;
    message_send(MSG_VECTOR_IMPORT_END, reinterpret_cast<intptr_t>(&notice), 0);

    const int r = imp_importFile(doc, nullptr, spec.name, importAs == 0 ? IMP_F_SYMBOL : 0,
                                 IMP_UNDO_CODE, &spec, 0, nullptr);
    if (r == IMP_NOTHING)
        ui_message("%s\r('%s')", stringOf(RES_STR_IMPORT_UNKNOWN_TYPE).c_str(), spec.name);
    // Runs whatever the result was, so a failed import also gets its reports out before 0 is
    // returned.
    imp_tellUser();
    return r < 0 ? 0 : 1;
}

int imp_registerCommands() {
    static constexpr UiCommand kImport{CMD_IMPORT, UI_CMD_F_DOCUMENT,
                                       ui_onDocument<imp_importCommand>};
    return ui_registerCommands(&kImport, 1);
}
