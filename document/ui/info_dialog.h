// The document information dialog (168): editor, date, remarks and the eight information texts.
#pragma once

#include <cstddef>

#include "platform/xvt/xvt.h"

struct Document;

enum : int {
    RES_DLG_INFO = 168,
    INFO_EDITOR = 4,
    INFO_DATE = 5,
    INFO_REMARKS = 6,
    INFO_TEXT_FIRST = 7,    // 7..14: Text1..Text8
    INFO_LABEL_FIRST = 18,  // 18..25: their labels
};

// The stored lengths of the fields.
constexpr size_t DOC_EDITOR_CHARS = 20;
constexpr size_t DOC_DATE_CHARS = 10;
constexpr size_t DOC_REMARKS_CHARS = 255;
constexpr size_t DOC_INFO_TEXT_CHARS = 40;

// Runs the dialog on the document: 1 when it was confirmed. A confirmed change marks the
// document modified; the editor's name becomes the program's editor name for new documents.
int doc_infoDialog(Document* doc);
long doc_infoDialogEvent(WINDOW dlg, EVENT* ep);
