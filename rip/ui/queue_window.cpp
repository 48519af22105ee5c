// The print queue's window: the entries with their copies, the file being sent with its bar, and
// Start/Stop, Cancel and Close. It is modeless; the queue goes on sending when it is closed.
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform/numtext.h"
#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"
#include "rip/rip_channel.h"
#include "rip/rip_queue.h"
#include "rip/ui/rip_dialog_items.h"

namespace {

enum : int32_t {
    DLG_QUEUE = 12,
    ID_FILE_LENGTH = 3,
    ID_BAR = 4,
    ID_COPIES_LEFT = 5,
    ID_CLOSE = 6,
    ID_CANCEL = 7,
    ID_START = 49,
    ID_LIST = 110,
    ID_UP = 120,
    ID_DOWN = 121,
    ID_ADD = 122,
    ID_CLEAR = 123,
    ID_DELETE = 125,
    ID_CURRENT = 1125,
    ID_COUNT = 1140,
    HOST_STR_START = 2172,
    HOST_STR_STOP = 2173,
};
constexpr const char* kCaption = "KalRip->";

// The window's own state, as long as it lives.
struct QueueWindowState {
    // Set while an event is handled, so that events caused by the handler's own changes to the
    // window are dropped. spool_notifyWindow sets it for the same reason while it refills the
    // window.
    int16_t busy = 0;
    int16_t ended = 0;  // destroyed while its handler ran: freed when that returns
    // Both are positions in the queue, -1 for none: selected is the highlighted entry, previous
    // the one whose count stands in the edit and is still to be stored by select.
    int32_t selected = -1;
    int32_t previous = -1;
};

// The dialog's init value is the block allocated in spool_showWindow. A null window or a missing
// toolkit gives null, so callers need a single test for both.
QueueWindowState* stateOf(WINDOW win) {
    const PlugToolkit* tk = pf_toolkit();
    return tk && win ? reinterpret_cast<QueueWindowState*>(tk->dialogInit(win)) : nullptr;
}

std::string hostText(int32_t id) {
    char text[PF_STRING_ROOM] = {};
    pf_host(SVC_WIN_RESOURCE_STRING, id, intptr_t(text));
    text[sizeof text - 1] = 0;
    return text;
}

// The queue holds the channel (sending or paused).
bool queueHoldsChannel(const JobContext* job) {
    return job->portOpen && (job->flags & JOB_FLAG_SPOOLING);
}

// Start has something to do when a file is already taken up or an entry waits, so either one
// enables it. A paused queue can still have its port open, which is why the caption tests both: it
// reads Stop only when the port is open and nothing is paused.
void showButtons(WINDOW win, const JobContext* job) {
    rdlg_enable(win, ID_START, job->currentFile[0] || job->queueCount > 0);
    const bool sending = job->portOpen && !job->queuePaused;
    rdlg_setText(win, ID_START, hostText(sending ? HOST_STR_STOP : HOST_STR_START).c_str());
    rdlg_enable(win, ID_CANCEL, queueHoldsChannel(job));
    rdlg_enable(win, ID_ADD, job->queueCount < RIP_QUEUE_ROOM);
}

void showCurrent(WINDOW win, const JobContext* job) {
    const bool any = job->currentFile[0] != 0;
    rdlg_setText(win, ID_CURRENT, any ? job->currentFile : "");
    rdlg_setText(win, ID_COPIES_LEFT, any ? num_format("%d", int(job->currentCopies)).c_str() : "");
    rdlg_setText(win, ID_FILE_LENGTH, any ? num_format("%ld", long(job->fileLength)).c_str() : "");
}

// Draws the bar as two rectangles that meet at split, one for the part done and one for the rest.
// The one pixel inset keeps the frame of the item visible, and a frame too small to hold anything
// draws nothing.
void paintBar(WINDOW win, const JobContext* job) {
    const PlugToolkit* tk = pf_toolkit();
    WINDOW frame = rdlg_item(win, ID_BAR);
    if (!frame) return;
    RCT r{};
    tk->getOuterRect(frame, &r);
    r.left += 1;
    r.top += 1;
    r.right -= 1;
    r.bottom -= 1;
    if (r.right <= r.left || r.bottom <= r.top) return;
    // Multiplying before dividing keeps the integer result from collapsing to zero: with left 11,
    // right 111 and 30 percent, split is 11 + 100 * 30 / 100 = 41. The clamp keeps split inside
    // the frame for percentages out of range.
    const int split = r.left + (r.right - r.left) * std::clamp(job->percentDone, 0, 100) / 100;
    DRAW_CTOOLS saved{};
    // The window's drawing tools are shared with whatever draws next, so they are read first and
    // put back at the end.
    tk->getDrawCtools(win, &saved);
    DRAW_CTOOLS ct = saved;
    ct.mode = M_COPY;
    ct.pen = CPEN{0, PAT_HOLLOW, L_SOLID, COLOR_BLACK};
    const RCT done{r.top, r.left, r.bottom, short(split)};
    const RCT rest{r.top, short(split), r.bottom, r.right};
    ct.brush = CBRUSH{PAT_SOLID, COLOR_GRAY};
    tk->setDrawCtools(win, &ct);
    if (split > r.left) tk->drawRect(win, &done);
    ct.brush = CBRUSH{PAT_SOLID, COLOR_LTGRAY};
    tk->setDrawCtools(win, &ct);
    if (split < r.right) tk->drawRect(win, &rest);
    tk->setDrawCtools(win, &saved);
}

// The previous entry takes the count shown, within 1..100; the buttons follow the selection.
void select(WINDOW win, QueueWindowState* s, JobContext* job, int32_t index) {
    // Entries may have been removed since previous was set, so its position is tested again before
    // the count is stored.
    if (s->previous >= 0 && s->previous < job->queueCount)
        spool_setCopies(s->previous, pf_getItemInt(win, ID_COUNT));
    s->selected = index >= 0 && index < job->queueCount ? index : -1;
    s->previous = s->selected;
    const bool valid = s->selected >= 0;
    const bool several = job->queueCount > 1;
    rdlg_enable(win, ID_UP, valid && several && s->selected > 0);
    rdlg_enable(win, ID_DOWN, valid && several && s->selected < job->queueCount - 1);
    rdlg_enable(win, ID_DELETE, valid);
    rdlg_enable(win, ID_COUNT, valid);
    if (valid) pf_setItemInt(win, ID_COUNT, job->queueCopies[s->selected]);
}

// Refills the list from the queue and selects again. previous is dropped before select runs,
// because the same position may now hold another entry, which would get the count left in the
// edit. A caller that wants that count kept stores it before calling.
void showList(WINDOW win, QueueWindowState* s, JobContext* job) {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < job->queueCount; ++i)
        lines.push_back(spool_displayPath(job->queueFiles[i]));
    rdlg_fillList(win, ID_LIST, lines);
    // The selection stays where it was, when there still is such an entry.
    s->previous = -1;
    // With three entries left, a selected 2 stays and a selected 3 becomes -1.
    const int32_t keep = s->selected < job->queueCount ? s->selected : -1;
    rdlg_select(win, ID_LIST, keep);
    select(win, s, job, keep);
}

void showAll(WINDOW win, QueueWindowState* s, JobContext* job) {
    showList(win, s, job);
    showCurrent(win, job);
    showButtons(win, job);
    pf_toolkit()->invalidateRect(win, nullptr);
}

// One button serves three cases. With the port open it resumes, and if spool_resume reports that
// it did not, it pauses instead. With the port closed it takes up an entry if there is no current
// file, then starts sending.
void start(WINDOW win, QueueWindowState* s, JobContext* job) {
    if (job->portOpen) {
        if (!spool_resume()) spool_pause();
        return;
    }
    // A current file that is already there is started first and no new entry is taken. After
    // spool_nextEntry the list is refilled, since the queue may have changed.
    if (!job->currentFile[0]) {
        spool_nextEntry();
        showList(win, s, job);
    }
    if (job->currentFile[0]) spool_startFile();
}

void add(WINDOW win, QueueWindowState* s, JobContext* job) {
    if (job->queueCount >= RIP_QUEUE_ROOM) return;
    char path[PF_PATH_ROOM] = {};
    if (chan_askPrintFile(path, 0) != 0 || !spool_addEntry(path)) return;
    // This has to happen before selected moves to the new last entry, because showList forgets
    // previous and the count typed for the old entry would be lost.
    if (s->selected >= 0) spool_setCopies(s->selected, pf_getItemInt(win, ID_COUNT));
    s->selected = job->queueCount - 1;
    showList(win, s, job);
}

void control(WINDOW win, QueueWindowState* s, JobContext* job, const EVENT* ep) {
    const int32_t id = ep->v.ctl.id;
    switch (id) {
        case ID_LIST:
            select(win, s, job, rdlg_selected(win, ID_LIST));
            break;
        case ID_COUNT:
            // A change of focus alone carries no new number. Typing writes to the entry at once
            // and returns, which skips the refresh below.
            if (!ep->v.ctl.ci.v.edit.focus_change && s->selected >= 0)
                job->queueCopies[s->selected] = pf_getItemInt(win, ID_COUNT);
            return;
        case ID_ADD:
            add(win, s, job);
            break;
        case ID_DELETE:
            if (s->selected >= 0) spool_removeEntry(s->selected);
            // Nothing stays selected after a removal, so the entry that moves into the freed
            // position is not taken for the old one.
            s->selected = s->previous = -1;
            showList(win, s, job);
            break;
        case ID_UP:
        case ID_DOWN: {
            // Up from position 2 swaps 2 with 1 and the selection follows to 1. Up from the first
            // or Down from the last entry falls outside the queue and does nothing.
            const int32_t other = s->selected + (id == ID_UP ? -1 : 1);
            if (s->selected < 0 || other < 0 || other >= job->queueCount) break;
            // The count is stored before the swap so that it travels with its entry.
            spool_setCopies(s->selected, pf_getItemInt(win, ID_COUNT));
            spool_swapEntries(s->selected, other);
            s->selected = other;
            showList(win, s, job);
            break;
        }
        case ID_CLEAR:
            while (job->queueCount > 0)
                spool_removeEntry(0);
            s->selected = s->previous = -1;
            showList(win, s, job);
            break;
        case ID_START:
            start(win, s, job);
            break;
        case ID_CANCEL:
            // The channel is cancelled only if the queue holds it, but the current file is cleared
            // in both cases, which empties its fields in showCurrent.
            if (queueHoldsChannel(job)) spool_cancel();
            job->currentFile[0] = 0;
            job->currentCopies = 0;
            break;
        case ID_CLOSE:
            pf_toolkit()->dialogEnd(win, 0);
            // Returning here keeps the refresh below from touching a window that has just been
            // ended.
            return;
        default:
            return;
    }
    showCurrent(win, job);
    showButtons(win, job);
    pf_toolkit()->invalidateRect(win, nullptr);
}

// Handles one event at a time and owns the state block, which it frees when the window is
// destroyed.
long queue_dlg_cb(WINDOW win, EVENT* ep) {
    QueueWindowState* s = stateOf(win);
    JobContext* job = rip_job();
    if (!s || !job) return 0;
    // Tested before busy, since a destroy can arrive while another event is being handled, for
    // instance from dialogEnd in control. The outer call still uses the block then, so it is
    // marked and freed at the end of that call.
    if (ep->type == E_DESTROY) {
        if (job->queueWindow == win) job->queueWindow = nullptr;
        if (s->busy) {
            s->ended = 1;
            return 0;
        }
        s->~QueueWindowState();
        pf_free(s);
        return 0;
    }
    if (s->busy) return 0;
    s->busy = 1;
    switch (ep->type) {
        case E_CREATE: {
            // spool_showWindow and spool_notifyWindow find the window through this pointer.
            job->queueWindow = win;
            char destination[RIP_PATH_ROOM] = {};
            chan_describe(destination, sizeof destination);
            pf_toolkit()->setTitle(win, (std::string(kCaption) + destination).c_str());
            showAll(win, s, job);
            break;
        }
        case E_UPDATE:
            paintBar(win, job);
            break;
        case E_CLOSE:
            pf_toolkit()->dialogEnd(win, 0);
            break;
        case E_CONTROL:
            control(win, s, job, ep);
            break;
        default:
            break;
    }
    s->busy = 0;
    if (s->ended) {
        s->~QueueWindowState();
        pf_free(s);
    }
    return 0;
}

}  // namespace

// Shows the one queue window, creating it if there is none. Returns 0, or SPOOL_E_WINDOW when the
// job, toolkit, memory or window cannot be had.
int32_t spool_showWindow(WINDOW parent) {
    JobContext* job = rip_job();
    const PlugToolkit* tk = pf_toolkit();
    if (!job || !tk) return SPOOL_E_WINDOW;
    if (!job->queueWindow) {
        // A pause left over from earlier would show in the new window, so it is cleared unless the
        // queue is spooling.
        if (!(job->flags & JOB_FLAG_SPOOLING)) job->queuePaused = 0;
        void* block = pf_alloc(sizeof(QueueWindowState));
        if (!block) return SPOOL_E_WINDOW;
        // The block comes from pf_alloc, so it is built in place and later released by a
        // destructor call and pf_free, not by delete.
        auto* s = new (block) QueueWindowState{};
        if (!pf_createDialog(parent, DLG_QUEUE, queue_dlg_cb, reinterpret_cast<intptr_t>(s))) {
            pf_free(s);
            return SPOOL_E_WINDOW;
        }
    }
    if (job->queueWindow) tk->setVisible(job->queueWindow, true);
    // Success is judged by the pointer that E_CREATE sets, not by the result of the creation
    // alone.
    return job->queueWindow ? 0 : SPOOL_E_WINDOW;
}

void spool_notifyWindow(int32_t what) {
    JobContext* job = rip_job();
    WINDOW win = job ? job->queueWindow : nullptr;
    QueueWindowState* s = stateOf(win);
    if (!s) return;
    // Progress merely marks the window for repainting; the bar itself is drawn on the E_UPDATE
    // that follows.
    if (what == SPOOL_NOTE_PROGRESS) {
        pf_toolkit()->invalidateRect(win, nullptr);
        return;
    }
    // The order matters: the file sent is finished before the next entry takes its place as
    // current file, and sending starts only if there is one.
    spool_finishFile();
    spool_nextEntry();
    if (job->currentFile[0]) spool_startFile();
    // The old value is put back instead of 0, because this can run inside an event that the
    // callback is still handling.
    const int16_t busy = s->busy;
    s->busy = 1;
    showAll(win, s, job);
    s->busy = busy;
}
