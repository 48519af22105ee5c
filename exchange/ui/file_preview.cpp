/*
 * Loads one picture at a time on a worker thread and shows it, or a cross, in the preview pane.
 * The worker leaves its bitmap in a mail record guarded by the module's lock, and the progress
 * listener leaves the bar's state there. fdlg_takePreviewMail empties the record for the dialog,
 * joins an ended worker and does the drawing. A generation number, raised at each start and stop,
 * marks results nobody wants any more. Another load can start only after the mail of the ended one
 * was taken.
 */
#include "exchange/ui/file_preview.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>

#include "core/message_bus.h"
#include "core/ui/progress.h"
#include "exchange/bitmap.h"
#include "exchange/ui/bitmap_draw.h"
#include "platform/text.h"

namespace {

constexpr int kInset = 2;
constexpr int kPriority = 100;
constexpr size_t kTypeChars = 5;

// Both callers hold the module's lock, which this function does not take itself.
void freeResult(PreviewMail& mail) {
    if (mail.result) bmp_free(mail.result);
    mail.result = nullptr;
    mail.resultReady = false;
}

}  // namespace

FilePreviewModule& fdlg_previewModule() {
    static FilePreviewModule module;
    return module;
}

// Both sizes must be above zero, as fdlg_drawPreview checks. A picture wider than high keeps the
// inner width and gets less height; any other keeps the height. A client 142 wide and 134 high
// leaves 138 by 130: for 200 by 100 the ratio is 0.5, the height 65, and the picture runs from 32
// to 97.
RCT fdlg_previewRect(const RCT& client, int32_t width, int32_t height) {
    RCT r{short(client.top + kInset), short(client.left + kInset), short(client.bottom - kInset),
          short(client.right - kInset)};
    int inW = r.right - r.left, inH = r.bottom - r.top;
    double ratio = double(height) / double(width);
    if (width > height) {
        int h = int(inH * ratio);
        r.top = short((inH - h) / 2);
        r.bottom = short(r.top + h);
    } else {
        int w = int(inW / ratio);
        r.left = short((inW - w) / 2);
        r.right = short(r.left + w);
    }
    return r;
}

int fdlg_drawPreview(WINDOW pane, const BitmapHandle* bmp) {
    RCT client;
    xvt_vobj_get_client_rect(pane, &client);
    RCT r{short(client.top + kInset), short(client.left + kInset), short(client.bottom - kInset),
          short(client.right - kInset)};
    xvt_dwin_set_draw_mode(pane, M_COPY);
    // The hollow pen and the white brush wipe the inner area first, so nothing of an older picture
    // stays visible beside a smaller one.
    xvt_dwin_set_std_cpen(pane, TL_PEN_HOLLOW);
    CBRUSH white{PAT_SOLID, COLOR_WHITE};
    xvt_dwin_set_cbrush(pane, &white);
    xvt_dwin_draw_rect(pane, &r);
    BitmapInfo info;
    if (bmp && bmp_getInfo(bmp, &info) == 0 && info.width > 0 && info.height > 0) {
        RCT pic = fdlg_previewRect(client, info.width, info.height);
        bmp_drawDib(pane, &pic, bmp);
        return 0;
    }
    xvt_dwin_set_std_cpen(pane, TL_PEN_BLACK);
    xvt_dwin_draw_set_pos(pane, PNT{r.top, r.left});
    xvt_dwin_draw_line(pane, PNT{r.bottom, r.right});
    xvt_dwin_draw_set_pos(pane, PNT{r.top, r.right});
    xvt_dwin_draw_line(pane, PNT{r.bottom, r.left});
    return 0;
}

// The record is built locally and copied at the end, so after a 0 the caller's older request still
// stands. The last dot counts: "photo.old.tiff" gives the type tiff.
int fdlg_requestFromPath(const char* path, WINDOW dialog, PreviewRequest* request) {
    if (!path || !request) return 0;
    FileSpec spec;
    if (fsys_splitPath(path, &spec) != 0) return 0;
    const char* dot = std::strrchr(spec.name, '.');
    if (!dot) return 0;
    std::string_view type(dot + 1);
    text_copy(spec.type, sizeof spec.type, type.substr(0, kTypeChars));
    request->file = spec;
    request->dialog = dialog;
    request->loadFlags = FDLG_PREVIEW_LOAD_FLAGS;
    return 1;
}

bool fdlg_previewBusy() {
    FilePreviewModule& m = fdlg_previewModule();
    std::lock_guard<std::mutex> hold(m.lock);
    return m.mail.running;
}

// Answers 0 whether or not a load was started, so callers ask fdlg_previewBusy first.
int fdlg_startPreview(const PreviewRequest* request) {
    FilePreviewModule& m = fdlg_previewModule();
    if (!request) return 0;
    {
        std::lock_guard<std::mutex> hold(m.lock);
        if (m.mail.running) return 0;
        m.mail.running = true;
        m.mail.ended = false;
        m.mail.generation = ++m.generation;
        m.previewDialog = request->dialog;
        freeResult(m.mail);
    }
    // Cleared before the thread exists, or the new load would be cancelled by the stop meant for
    // the last one.
    m.stop = 0;
    // Assigning to a thread not yet joined would end the program. running goes false only in
    // fdlg_takePreviewMail, which joins as well, so the check above prevents it. The thread gets
    // its own copy of the request, and the caller may overwrite his.
    m.worker = std::thread(fdlg_previewThread, *request, m.generation);
    return 0;
}

void fdlg_requestStop() {
    FilePreviewModule& m = fdlg_previewModule();
    m.stop = 1;
    ++m.generation;  // what the running load brings is not wanted any more
}

// True as soon as the worker has reported its end, even before this call; it is not joined yet, so
// the mail must still be taken.
bool fdlg_waitForPreview(int ms) {
    FilePreviewModule& m = fdlg_previewModule();
    std::unique_lock<std::mutex> hold(m.lock);
    return m.endedSignal.wait_for(hold, std::chrono::milliseconds(ms),
                                  [&] { return m.mail.ended; });
}

// Runs on the worker. The slow load is done before the lock is taken, so the dialog can read the
// mail meanwhile.
int fdlg_previewThread(PreviewRequest request, uint32_t generation) {
    int32_t flags = request.loadFlags;
    BitmapHandle* bmp = bmp_load(&request.file, nullptr, &flags);
    FilePreviewModule& m = fdlg_previewModule();
    std::lock_guard<std::mutex> hold(m.lock);
    if (m.mail.generation == generation) {
        freeResult(m.mail);
        m.mail.result = bmp;
        m.mail.resultReady = true;
    } else if (bmp) {
        bmp_free(bmp);
    }
    // Set under the same lock as the result, so whoever sees the end also finds the bitmap.
    m.mail.ended = true;
    m.endedSignal.notify_all();
    return 0;
}

bool fdlg_takePreviewMail() {
    FilePreviewModule& m = fdlg_previewModule();
    PreviewMail mail;
    WINDOW dialog;
    bool join = false;
    {
        std::lock_guard<std::mutex> hold(m.lock);
        mail = m.mail;
        dialog = m.previewDialog;
        m.mail.barChanged = m.mail.barOpened = false;
        // The local copy owns the bitmap from here on; left in the mail, it would be freed twice.
        m.mail.result = nullptr;
        m.mail.resultReady = false;
        if (m.mail.running && m.mail.ended) {
            m.mail.running = false;
            join = true;
        }
    }
    if (join && m.worker.joinable()) m.worker.join();
    WINDOW bar = xvt_vobj_is_valid(dialog) ? xvt_win_get_ctl(dialog, FDLG_ID_PROGRESS) : NULL_WIN;
    // Updates between two calls merge: only the last percentage is shown, and an opening among
    // them still sets the range first.
    if (mail.barChanged && bar) {
        if (mail.barOpened) xvt_pbar_set_range(bar, 0, 100);
        xvt_pbar_set_pos(bar, mail.percent);
        xvt_vobj_set_visible(bar, mail.barShown);
    }
    if (mail.resultReady) {
        // Only a result of the latest load is shown; a stopped one is dropped unseen.
        bool latest = mail.generation == m.generation;
        if (latest && xvt_vobj_is_valid(m.previewPane))
            fdlg_drawPreview(m.previewPane, mail.result);
        if (mail.result) bmp_free(mail.result);
    }
    // fdlg_previewBusy takes the same non-recursive lock, so the block above must have released
    // it.
    return !fdlg_previewBusy();
}

void fdlg_finishPreview() {
    FilePreviewModule& m = fdlg_previewModule();
    if (!fdlg_previewBusy()) return;
    if (!m.stop) fdlg_requestStop();
    // There is no upper limit: the dialog waits here until the load has really ended.
    while (!fdlg_waitForPreview(100)) {
    }
    fdlg_takePreviewMail();
}

int32_t fdlg_progressListener(uint32_t code, intptr_t data, void*) {
    auto* box = reinterpret_cast<ProgressBox*>(data);
    if (!box) return 0;
    FilePreviewModule& m = fdlg_previewModule();
    bool stopping = m.stop != 0;
    std::lock_guard<std::mutex> hold(m.lock);
    switch (code) {
        case MSG_PROGRESS_OPEN:
            box->window = m.previewDialog;
            box->listenerControl = FDLG_ID_PROGRESS;
            m.mail.barOpened = true;
            m.mail.percent = 0;
            // While stopping, the bar is left as it is, but the box still gets its cancel flag
            // below.
            if (!stopping) {
                m.mail.barChanged = true;
                m.mail.barShown = true;
            }
            break;
        case MSG_PROGRESS_UPDATE:
            if (!stopping) {
                m.mail.percent = std::clamp<int32_t>(box->percent, 0, 100);
                m.mail.barChanged = true;
                m.mail.barShown = true;
            }
            break;
        case MSG_PROGRESS_CLOSE:
            if (!stopping) {
                m.mail.barChanged = true;
                m.mail.barShown = false;
            }
            break;
        default:
            return 0;
    }
    // The box's sender tells the loading code of the stop through the box's cancel flag.
    if (stopping) box->cancel = 1;
    return 1;
}

void fdlg_registerProgressListener() {
    FilePreviewModule& m = fdlg_previewModule();
    // A second registration would overwrite the handle of the first, which could then not be
    // unregistered.
    if (!m.listener)
        m.listener =
            message_register(fdlg_progressListener, MSG_CLASS_PROGRESS, kPriority, nullptr);
}

void fdlg_unregisterProgressListener() {
    FilePreviewModule& m = fdlg_previewModule();
    message_unregister(m.listener);
    m.listener = nullptr;
}
