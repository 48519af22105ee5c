// The printer's user interface: the desktop's printing as a drawing sink (a print queue, or a
// PDF file), the print progress dialog with its cancel button, and the page set-up dialog.
#pragma once

#include <memory>

#include "output/output_services.h"
#include "output/print_sink.h"
#include "platform/xvt/xvt.h"

enum : int {
    RES_DLG_PRINT_PROGRESS = 8990,
    RES_DLG_PAGE_SETUP = 8991,
};

// A drawing sink on the desktop's printing: into the PDF file when pdfPath is given, else to the
// print queue printer. Null when neither can be had.
std::unique_ptr<PrintSink> prnui_openDrawingSink(const char* printer, const char* pdfPath,
                                                 const PrintPage& page);

// The print progress dialog: modeless, titled; its cancel button (or its close box) cancels the
// print job.
void* prnui_openProgress(const char* title);
void prnui_setProgressText(void* dialog, const char* text);
void prnui_closeProgress(void* dialog);
long print_progress_dlg_cb(WINDOW win, EVENT* ep);

// The page set-up dialog over the choice: 1 OK (the choice changed), 0 cancelled.
int prnui_pageSetupDialog(PrintSetupChoice* choice);
long page_setup_dlg_cb(WINDOW win, EVENT* ep);
