// Inside the GUI layer: the window record behind a WINDOW handle and the helpers the layer's
// sources share. Not for the program's code.
#pragma once

#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QScrollBar>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/xvt/xvt.h"

struct XvtHooks;
struct XvtMenuTree;
class QApplication;
class QKeyEvent;
class QLineEdit;
class QSocketNotifier;
class QTimer;
class QTranslator;
class QWheelEvent;

struct XvtFont {
    std::string family = "courier";
    long size = 10;
    unsigned long style = XVT_FS_NONE;
};

struct XvtWindow {
    WINDOW handle = NULL_WIN;  // what the program holds; refused once the record leaves the table
    uint64_t serial = 0;       // creation order
    WIN_TYPE type = W_NONE;
    EVENT_HANDLER eh = nullptr;
    EVENT_MASK mask = EM_ALL;
    long data = 0;
    int id = 0;  // control id, or the resource id of a dialog
    long flags = 0;
    XvtWindow* parent = nullptr;
    std::vector<XvtWindow*> children;
    QPointer<QWidget> widget;

    // Drawable windows and pictures: the backing image and the drawing state. The image holds
    // device pixels, ratio times the logical size that every call speaks in.
    bool drawable = false;
    QImage image;
    QSize size;  // logical
    qreal ratio = 1;
    DRAW_CTOOLS ctools{};
    PNT pos{0, 0};
    XvtFont font;
    bool clipOn = false;
    QRect clip;
    QRegion pendingUpdate;
    QRegion updating;  // the area of the update event being handled
    QRect unshown;     // logical: changed in the image since the widget last showed it

    // Lifetime: a destroyed record stays until nobody is inside one of its calls.
    bool destroyed = false;
    bool destroying = false;  // inside xvt_vobj_destroy: a second call returns at once
    int holds = 0;
    bool modal = false;
    bool modalDone = false;
    bool escapeCloses = false;  // dialogs: Escape acts as the close box, not as button 2

    // Frames, menus and scroll bars (xvt_mdi.cpp, xvt_menu.cpp).
    QPointer<QWidget> frame;  // the outer widget when the client widget sits in a frame of its own
    std::shared_ptr<XvtMenuTree> menu;  // the window's menu tree, or null
    QPointer<QScrollBar> hbar;
    QPointer<QScrollBar> vbar;
    QPoint wheelRest;  // wheel turns short of a notch
    long dropId = 0;   // E_USER id of dropped files; 0: the window takes none
};

struct XvtTimer {
    QTimer* qt = nullptr;
    XvtWindow* win = nullptr;
    long interval = 0;
    // A timer without a window calls this instead.
    void (*proc)(long id, void* data) = nullptr;
    void* data = nullptr;
};

namespace xvt {

class Pump;

// The application's record: the Qt application, the window table, focus, cursor, attributes,
// timers and the toolkit's language.
struct AppModule {
    QApplication* app = nullptr;
    const XvtHooks* hooks = nullptr;
    std::unordered_set<XvtWindow*> live;
    XvtWindow* focus = nullptr;
    std::unordered_map<long, long> attrs;
    CURSOR cursor = CURSOR_ARROW;
    bool running = false;    // inside the task window's event loop
    long taskRunResult = 0;  // what the event loop ended with
    // Top-level windows shown while the program starts, before its main window shows: they show
    // after it, so that the main window's first activation does not take the focus from them.
    std::vector<QPointer<QWidget>> showAfterFrame;
    int handlerDepth = 0;  // handlers running on the stack
    // The language of the toolkit's own dialogs, and the translations installed for it.
    QString language;
    QTranslator* translator = nullptr;
    std::map<long, XvtTimer> timers;
    long nextTimer = 1;
    // Handles: a slot of the table and the slot's generation, which grows each time the slot is
    // given up, so that a handle kept after its window is gone never names a later window.
    struct Slot {
        XvtWindow* rec = nullptr;
        uint32_t gen = 1;
    };
    // Never destroyed: the windows still open when the program ends stay reachable through it.
    std::vector<Slot>& table = *new std::vector<Slot>;
    std::vector<uint32_t> freeSlots;
    uint64_t serial = 0;
    Pump* pump = nullptr;
    // The command line the Qt application keeps a reference to.
    int argc = 1;
    std::vector<char*> argv;
    char arg0[8] = "kalvio";
    // Text edits (xvt_ctl.cpp): the one with the caret, every one made, and the edit that
    // xvt_tx_process_event is handing a key to, whose own events pass.
    TXEDIT activeTx = nullptr;
    std::vector<TXEDIT> textEdits;
    const QLineEdit* delivering = nullptr;
    std::map<int, QSocketNotifier*> inputWatches;  // descriptors watched, by descriptor
    qreal pixelRatio = 0;                          // set for tests; 0: the screen's
};
AppModule& appModule();
// Between tests: the attributes, the cursor, the toolkit's language and the windows waiting for
// the main window go back to their start values. The window table, the Qt application and the
// hooks stay.
void resetAppModule();

// The installed hooks, or null.
const XvtHooks* hooks();
// Every window record not yet destroyed, and the running timers by id.
const std::unordered_set<XvtWindow*>& liveWindows();
const std::map<long, XvtTimer>& timers();
// Sends the expiry of timer id to its window; false when no such timer runs.
bool sendTimer(long id);

QString toQt(const char* ansi, int len = -1);
std::string fromQt(const QString& s);
void copyOut(const std::string& s, char* buf, int size);
QColor qcolor(COLOR c);

// The record a handle names, or null when the handle is null or stale.
XvtWindow* record(WINDOW h);
inline WINDOW handleOf(const XvtWindow* w) {
    return w ? w->handle : NULL_WIN;
}
// A record in the table and not destroyed. Long-lived references keep handles, not records: a
// record pointer is checked here only while the record is known to be held or in the table.
bool alive(const XvtWindow* w);
XvtWindow* newWindow(WIN_TYPE type, XvtWindow* parent);
// Calls the handler with the record held, so that a destroy inside the handler cannot free it.
// Masked: only when the window's event mask has the event.
long dispatch(XvtWindow* w, EVENT* ep, bool masked = true);
void hold(XvtWindow* w);
void release(XvtWindow* w);
// The window whose handler gets the events of w: a control's parent, else w itself.
XvtWindow* eventTarget(XvtWindow* w);

// Drawable windows and pictures.
inline QRect qrect(const RCT& r) {
    return QRect(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
}
inline bool drawable(const XvtWindow* w) {
    return alive(w) && w->drawable && !w->image.isNull();
}
void attachCanvas(XvtWindow* w, QWidget* widget);
// Makes the image the logical size at the pixel ratio of the window's screen, keeping what it
// shows.
void resizeImage(XvtWindow* w, int width, int height);
void paintCanvas(XvtWindow* w, QWidget* widget, const QRect& area);
void postUpdate(XvtWindow* w);
QFont qfont(const XvtFont& f);
// Device pixels per logical pixel for images made from now on: the screen's (of the widget,
// or the highest of all without one) unless a ratio is set (0: none set).
qreal pixelRatio(const QWidget* widget);
void setPixelRatio(qreal ratio);
// Logical to device pixels of the record's image, and of an image at that ratio.
QRect toDevice(const XvtWindow* w, const QRect& logical);
QSize deviceSize(const QSize& logical, qreal ratio);
// Where drawing may change the image: the logical image rectangle within the clip rectangle.
QRect drawBounds(const XvtWindow* w);
// The part of the image that a drawing call changed, for the widget to show.
void imageChanged(XvtWindow* w, const QRect& logical);
// What the pointer shows for a cursor id: a standard shape or a cursor picture.
QCursor qcursor(CURSOR cursor);

// Control events to the parent's handler.
void sendControl(XvtWindow* ctl, const std::function<void(CONTROL_INFO&)>& fill = {});
// Reports the user's actions on a scroll bar through send; the thumb stays where the program puts
// it, except while it is dragged.
void watchScrollBar(QScrollBar* bar, std::function<void(SCROLL_CONTROL what, int pos)> send);

// A text edit's handler is handing a key on to the edit (xvt_tx_process_event).
bool keyHandedOn();
// The toolkit's key code of a key press (a character or K_*), or 0.
int keyCode(const QKeyEvent* e);
// The key press that gives the key code ch (a character or K_*) with the modifiers.
std::unique_ptr<QKeyEvent> qtKeyEvent(int ch, bool shift, bool control);

// Frames (xvt_mdi.cpp). The widget that is the window on the desktop: its frame, else its client.
inline QWidget* frameOf(const XvtWindow* w) {
    return w->frame ? w->frame.data() : w->widget.data();
}
// The task window's frame: a main window with the menu bar around the area of document windows,
// which is the task window's client widget.
void makeFrame(XvtWindow* task, const char* title);
// Gives a new window's client widget the frame it needs: a document window of the task window a
// sub-window of the area, a window with scroll bars a box with them; else it stays as it is.
void frameWindow(XvtWindow* w, QWidget* client, QWidget* parentWidget, Qt::WindowFlags wf);
// Moves and sizes the window so that its client widget covers rct (parent's client coordinates);
// null: the place a new window gets. A window opening is kept inside the screen's available area
// (a document window inside the area of document windows).
void placeClient(XvtWindow* w, const RCT* rct, bool opening = false);
// Shows a window; a top-level one shown while the program starts shows right after the main
// window (kPendingShow marks it until then).
void showWindow(QWidget* w);
// Shows the main window, then the windows shown before it; a modal dialog that opens while the
// program starts shows it first, so that it has a window to stand over.
void showMainWindow();
inline constexpr const char* kPendingShow = "xvtPendingShow";
// Moves a top-level window about to open (and shrinks it if need be) so that it lies wholly
// inside the available area of its screen.
void fitOnScreen(QWidget* top);
void raiseWindow(XvtWindow* w);
// Makes the window's frame the active one: a document window of the task window the area's
// active window, a top-level window the desktop's; nothing for other windows.
void activateFrame(XvtWindow* w);
void wheelEvent(XvtWindow* w, QWheelEvent* e);
// The document window the task window's area has active (or had last), or null.
XvtWindow* activeDocument();
// The document windows of the task window's area that are shown, in the order they were made.
std::vector<XvtWindow*> documentWindows();
// Carries out a command of the window menu; false for other tags.
bool windowMenuCommand(long tag);

// Hands dropped files to the window's handler; false when it takes none.
bool dropFiles(XvtWindow* w, const QList<QUrl>& urls);

// Menus (xvt_menu.cpp).
void setResourceMenu(XvtWindow* w, int rid);
// The task window's frame shows the tree of its active window.
void showActiveMenu();

// SIGTERM and SIGINT become quit events of the task window (xvt_quit.cpp).
void watchQuitSignals();

// The program's icon from the current resource set (null when it has none): the frames of its
// windows show it.
QIcon programIcon();

// The application object exists (created on demand with the task and screen windows).
void ensureApp();
// A task window with the handler eh (none: a window that handles nothing).
XvtWindow* makeTaskWindow(EVENT_HANDLER eh, const XVT_CONFIG* config);
void setFocusWindow(XvtWindow* w);
void forgetWindow(XvtWindow* w);
void destroyTimersOf(XvtWindow* w);

// Dialog units of the resources to pixels in a dialog's font: a horizontal unit is a quarter of
// the font's average character width, a vertical one an eighth of its height, as the layouts
// were drawn for.
struct DialogUnits {
    explicit DialogUnits(const QFont& font);
    int x(int du) const { return (du * baseX + 2) / 4; }
    int y(int du) const { return (du * baseY + 4) / 8; }
    int baseX, baseY;
};

// Modal dialogs.
void runModal(XvtWindow* dlg);

}  // namespace xvt
