// What the document library's user interface provides to the document model: the document
// window's area and titles, the preview picture, questions, the wait cursor, progress windows and
// the multiple-copy dialog (document/doc_window_services.h, doc_preview_services.h,
// doc_question_services.h), and the dialogs of placed documents and plug-in objects.
#pragma once

// Installs those services and adds the dialogs to the document model's own kinds (the start-up
// step of document/ui, after doc_registerOwnKinds).
void docwin_installDocServices();
// A yes/no question whose text is shown as it stands, never as a format: 1 yes, 0 no.
int docwin_askYesNoText(int defaultYes, const char* text);
// The end of the wait cursor, without its result.
void docwin_endWait();
