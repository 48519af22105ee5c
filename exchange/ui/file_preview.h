// The preview of the file dialogs: the pane's picture (or the cross that stands for none), and
// the worker that loads an image through the import filters while the dialog stays responsive.
//
// One worker at a time. It loads into memory of its own and hands its result and its progress
// to the GUI thread through the module's mailbox; only the GUI thread draws. Every load carries a
// generation, and a result of any but the latest is freed unseen. A stop is asked for through an
// atomic flag that the filter sees at its progress updates; a worker is never killed: the dialog
// holds OK, Cancel and a new preview back until it has ended.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/fsys.h"
#include "platform/xvt/xvt.h"

struct BitmapHandle;
struct ProgressBox;
struct ListNode;

// Control ids of the dialogs' panel.
enum : int {
    FDLG_ID_OPTION_LABEL = 2000,
    FDLG_ID_OPTIONS = 2001,
    FDLG_ID_PREVIEW_CHECK = 2002,
    FDLG_ID_PANE = 2003,
    FDLG_ID_PROGRESS = 2005,
    FDLG_ID_PATH_LABEL = 2006,
    FDLG_ID_PATH = 2007,
};

// The load flags of a preview: locked, reduced to the preview size, with progress.
constexpr int32_t FDLG_PREVIEW_LOAD_FLAGS = 0x13;

// What the next preview loads, filled by the GUI thread while no worker runs.
struct PreviewRequest {
    WINDOW dialog;  // the panel whose pane and bar show the preview
    FileSpec file;
    int32_t loadFlags;
};

// Mail from the worker, read by the GUI thread under the module's lock.
struct PreviewMail {
    bool running = false;  // a worker has been started and not yet joined
    bool ended = true;     // the worker's load has returned
    uint32_t generation = 0;
    BitmapHandle* result = nullptr;  // of `generation`; taken by the GUI thread
    bool resultReady = false;
    // The bar as the progress listener wants it.
    bool barChanged = false;
    bool barShown = false;
    bool barOpened = false;  // range and step are to be set
    int32_t percent = 0;
};

// The preview machinery, one for the program: one file dialog is open at a time.
struct FilePreviewModule {
    std::mutex lock;
    std::condition_variable endedSignal;
    PreviewMail mail;                 // under lock
    WINDOW previewDialog = NULL_WIN;  // under lock: the panel the listener drives
    std::atomic<int16_t> stop{0};     // 1: the running load is asked to stop
    std::thread worker;               // GUI thread only
    uint32_t generation = 0;          // GUI thread only: the latest load asked for
    ListNode* listener = nullptr;     // GUI thread only
    WINDOW previewPane = NULL_WIN;    // GUI thread only: where a result is drawn
    long timer = 0;                   // GUI thread only: the open dialog's preview timer
};
FilePreviewModule& fdlg_previewModule();

// Where a w x h picture goes in a pane whose client rectangle is client: the rectangle inset by 2
// keeps the side the picture spans; the other side is centred by the inset's size, measured from
// the client's origin.
RCT fdlg_previewRect(const RCT& client, int32_t width, int32_t height);
// Fills the pane's inset rectangle white and draws the picture into it, or the cross of no
// picture. 0.
int fdlg_drawPreview(WINDOW pane, const BitmapHandle* bmp);

// Fills the request from a full path: directory, name, type (the text after the last '.', at
// most 5 characters), the dialog and the preview's load flags. 1; 0 (request unchanged) when the
// name has no '.'.
int fdlg_requestFromPath(const char* path, WINDOW dialog, PreviewRequest* request);

// A worker has been started and not yet joined.
bool fdlg_previewBusy();
// Starts a worker for the request unless one is busy; its result will be the latest generation.
// 0.
int fdlg_startPreview(const PreviewRequest* request);
// Asks the running load to stop; what it brings will not be shown.
void fdlg_requestStop();
// Waits up to ms for the running load to return; true when no load runs any more.
bool fdlg_waitForPreview(int ms);
// GUI thread: shows the listener's progress in the bar of the preview dialog and draws a result
// of the latest generation into its pane (an older one is freed unseen). When the load has
// returned, joins the worker; true when no worker is busy afterwards.
bool fdlg_takePreviewMail();
// Asks the running load to stop and waits until it has returned, then takes its mail. For the
// end of a dialog: a worker is never left behind.
void fdlg_finishPreview();
// The worker's body: loads the request's file and posts the result of generation. 0.
int fdlg_previewThread(PreviewRequest request, uint32_t generation);

// The progress listener (class MSG_CLASS_PROGRESS): takes over the progress box of the preview's
// load so that the dialog's own bar shows it. 1 to open, update and close; 0 to anything else.
int32_t fdlg_progressListener(uint32_t code, intptr_t data, void* userData);
void fdlg_registerProgressListener();
void fdlg_unregisterProgressListener();
