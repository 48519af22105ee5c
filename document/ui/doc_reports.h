// The document model shows nothing itself: its results name what the user is told, and the
// commands tell it here, through core's showMessage service.
#pragma once

#include <cstdint>
#include <span>

struct ObjectGeometryValues;

// Shows string resource id to the user through core's showMessage service ("# <id>" when the
// text is missing).
void docsvc_showMessage(int id);
// The same with the first "%s" of the text replaced by the argument (a name from a file or a
// document is never a format).
void docsvc_showMessageWith(int id, const char* argument);
// Shows a finished text through core's showMessage service.
void docsvc_showText(const char* text);

// The text of a library's report: a string resource (its "%s" the report's argument), or the
// program's own text where there is none.
struct ReportText {
    int32_t report;
    int stringId;
    const char* text;
};
// Shows the report by its library's table; "# <library> report <code>" for one not in it.
void doc_tellReport(std::span<const ReportText> table, const char* library, int32_t report,
                    const char* argument = "");

// Why a document file was not read or saved (a DOCFILE_* result), and objects of an older sign
// that were left out; nothing for success or a refusal the user chose.
void doc_tellFileResult(int result);
// Why an undo or redo did not complete (an UNDO_* result); nothing for success.
void doc_tellUndoResult(int result);
// That fonts or symbols of a document just read are missing (before the user chooses others).
void doc_tellResourcesMissing();
// Why an object dialog's handler refused its event (an OBJDLG_* answer); nothing for others.
void doc_tellDialogAnswer(const ObjectGeometryValues& values, int answer);
// Shows the reports the document model kept (obj_module().reports), oldest first.
void doc_tellUser();
