// Application object, window records, event dispatch, focus, timers, cursor and attributes.

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/text.h"
#include "platform/xvt/xvt_hooks.h"
#include "platform/xvt/xvt_widgets.h"

// Joins window handles to their records and turns Qt's widget events into EVENT structures for the
// program's handlers. A widget keeps its owner's handle, looks the record up again when Qt calls
// it, and passes the event through dispatch, which holds the record while the handler runs. The
// table of records, the focus, the timers, the attributes and the queue of repaints are shared in
// gModule. ensureApp has to run before anything that needs the Qt application, the pump or the
// screen window. Destroying a window sends E_DESTROY first and then retires its handle; the memory
// goes when the last hold is released.
WINDOW TASK_WIN = NULL_WIN;
WINDOW SCREEN_WIN = NULL_WIN;

namespace xvt {

namespace {

AppModule gModule;
using Slot = AppModule::Slot;
// The high half carries the generation, so a 32-bit pointer would leave no room for it.
static_assert(sizeof(uintptr_t) >= 8, "a handle holds a slot and a generation");

// The low half stores the slot plus one, so that slot 0 at generation 0 does not look like
// NULL_WIN. A null handle wraps round to 0xFFFFFFFF here, which the callers' comparison with the
// table size turns away.
uint32_t slotOf(WINDOW h) {
    return uint32_t(reinterpret_cast<uintptr_t>(h) & 0xFFFFFFFFu) - 1;
}
uint32_t generationOf(WINDOW h) {
    return uint32_t(reinterpret_cast<uintptr_t>(h) >> 32);
}

// A freed slot is reused before the table grows. Its generation was raised when the last record
// left, so the new handle differs from the old one although the slot is the same.
void enterTable(XvtWindow* w) {
    uint32_t slot;
    if (!gModule.freeSlots.empty()) {
        slot = gModule.freeSlots.back();
        gModule.freeSlots.pop_back();
    } else {
        slot = uint32_t(gModule.table.size());
        gModule.table.emplace_back();
    }
    gModule.table[slot].rec = w;
    // Slot 2 at generation 1 gives 0x0000000100000003: generation 1 in the high half, 2 + 1 in the
    // low half.
    w->handle =
        reinterpret_cast<WINDOW>(uintptr_t(gModule.table[slot].gen) << 32 | (uintptr_t(slot) + 1));
    // Serials follow the order of creation and are not reused with the slot, so sorting by them
    // stays meaningful after slots are recycled.
    w->serial = ++gModule.serial;
    gModule.live.insert(w);
}

// Takes the record out of the table: its handle is refused from now on.
void leaveTable(XvtWindow* w) {
    gModule.live.erase(w);
    uint32_t slot = slotOf(w->handle);
    if (slot < gModule.table.size() && gModule.table[slot].rec == w) {
        gModule.table[slot].rec = nullptr;
        // Raising the generation is what makes copies of the old handle fail in record() once
        // another window takes the slot.
        ++gModule.table[slot].gen;
        gModule.freeSlots.push_back(slot);
    }
}

}  // namespace

// Update events and other work posted to the GUI thread's queue.
class Pump : public QObject {
  protected:
    void customEvent(QEvent*) override {
        // Cleared before any update runs, so that an invalidation made by a handler during this
        // pass posts a new event instead of being lost.
        posted_ = false;
        // In the order the windows were made, so that a repaint does not depend on addresses.
        std::vector<XvtWindow*> due;
        for (XvtWindow* w : gModule.live)
            if (!w->destroyed && !w->pendingUpdate.isEmpty()) due.push_back(w);
        std::sort(due.begin(), due.end(),
                  [](const XvtWindow* a, const XvtWindow* b) { return a->serial < b->serial; });
        // Handles are kept rather than pointers, since the handler of one update may destroy a
        // window that comes later in the list. Its handle then no longer resolves, whereas its
        // pointer would dangle.
        std::vector<WINDOW> handles;
        for (XvtWindow* w : due)
            handles.push_back(w->handle);
        for (WINDOW h : handles)
            xvt_dwin_update(h);
    }

  public:
    // Several invalidations before the queue is served share one event; customEvent finds the
    // windows concerned by their pendingUpdate.
    void post() {
        if (posted_) return;
        posted_ = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

  private:
    bool posted_ = false;
};

namespace {
void freeRecord(XvtWindow* w) {
    // The focus pointer is cleared before the delete, as setFocusWindow walks up from it and would
    // otherwise read freed memory.
    if (w == gModule.focus) gModule.focus = nullptr;
    delete w;
}

}  // namespace

AppModule& appModule() {
    return gModule;
}

// Brings the settings held here back to their start, leaving windows and timers alone. Setting the
// cursor goes through ensureApp, so a Qt application exists afterwards even if there was none.
void resetAppModule() {
    gModule.attrs.clear();
    xvt_scr_set_cursor(CURSOR_ARROW);
    gModule.showAfterFrame.clear();
    gModule.pixelRatio = 0;
    if (!gModule.language.isEmpty()) xvt_app_set_language(nullptr);
}

const XvtHooks* hooks() {
    return gModule.hooks;
}

const std::unordered_set<XvtWindow*>& liveWindows() {
    return gModule.live;
}

const std::map<long, XvtTimer>& timers() {
    return gModule.timers;
}

// Returns false just for an unknown id. True means that the timer exists, not that a handler took
// the event, since dispatch may still drop it.
bool sendTimer(long id) {
    auto it = gModule.timers.find(id);
    if (it == gModule.timers.end()) return false;
    if (it->second.proc) {
        // The procedure may destroy its own timer, which erases this map entry, so the iterator is
        // not touched after the call.
        it->second.proc(id, it->second.data);
        return true;
    }
    EVENT e{};
    e.type = E_TIMER;
    e.v.timer.id = id;
    dispatch(it->second.win, &e);
    return true;
}

// A negative len means that the text ends at its NUL; otherwise exactly len bytes are converted. A
// null pointer gives an empty string.
QString toQt(const char* ansi, int len) {
    if (!ansi) return {};
    std::string_view v = len < 0 ? std::string_view(ansi) : std::string_view(ansi, size_t(len));
    return QString::fromStdString(cp_ansiToUtf8(v));
}

std::string fromQt(const QString& s) {
    return cp_utf8ToAnsi(s.toStdString());
}

void copyOut(const std::string& s, char* buf, int size) {
    if (size > 0) text_copy(buf, size_t(size), s);
}

QColor qcolor(COLOR c) {
    // The alpha byte is forced to 0xFF because QRgb holds alpha there and a zero would mean
    // transparent.
    return QColor::fromRgb(QRgb(0xFF000000u | xvt_color_rgb(c)));
}

// Resolves a handle, giving nullptr for a null one, a slot beyond the table, an empty slot or a
// generation that has moved on. A record can be found while its window is being torn down, so
// callers also ask alive().
XvtWindow* record(WINDOW h) {
    uint32_t slot = slotOf(h);
    if (!h || slot >= gModule.table.size()) return nullptr;
    const Slot& s = gModule.table[slot];
    return s.rec && s.gen == generationOf(h) ? s.rec : nullptr;
}

bool alive(const XvtWindow* w) {
    // Membership of the live set is tested before the record is read, so a pointer to an already
    // freed record can be passed in without being dereferenced.
    return w && gModule.live.count(const_cast<XvtWindow*>(w)) && !w->destroyed;
}

// The record joins its parent's children in order of creation, which xvt_vobj_destroy walks
// backwards. No widget is made here and no event is sent; the caller fills in the rest.
XvtWindow* newWindow(WIN_TYPE type, XvtWindow* parent) {
    auto* w = new XvtWindow;
    w->type = type;
    w->parent = parent;
    xvt_app_get_default_ctools(&w->ctools);
    if (parent) parent->children.push_back(w);
    enterTable(w);
    return w;
}

// Keeps the record's memory, not the window: a held window can still be destroyed, and alive()
// then says so. Each hold needs its matching release.
void hold(XvtWindow* w) {
    ++w->holds;
}

void release(XvtWindow* w) {
    // The record is freed here when its window was destroyed while held, so the caller must not
    // use w afterwards unless it has another hold.
    if (--w->holds == 0 && w->destroyed) freeRecord(w);
}

// Calls the window's handler and returns its result, or 0 when the event is dropped: no live
// record, no handler, a type outside the mask, or a destroyed window and anything but E_DESTROY.
// With masked false the mask is not consulted.
long dispatch(XvtWindow* w, EVENT* ep, bool masked) {
    if (!w || !gModule.live.count(w) || !w->eh) return 0;
    if (w->destroyed && ep->type != E_DESTROY) return 0;
    if (masked && !(w->mask & xvt_event_mask(ep->type))) return 0;
    // The handler may destroy its own window. The hold keeps w readable until the handler returns.
    hold(w);
    // The depth counts nested handlers; xvt_app_process_pending_events reads it to decide whether
    // widgets may be deleted on the spot.
    ++gModule.handlerDepth;
    long r = w->eh(w->handle, ep);
    --gModule.handlerDepth;
    release(w);
    return r;
}

XvtWindow* eventTarget(XvtWindow* w) {
    // Control types are ordered from WC_PUSHBUTTON upwards in WIN_TYPE, and several tests here
    // rely on that order. A control's events go to the window that contains it.
    return w->type >= WC_PUSHBUTTON ? w->parent : w;
}

// Reports a control's action to its parent as E_CONTROL. The fill callback, which may be empty,
// runs after the id, type and handle are set and adds what belongs to the kind of control.
void sendControl(XvtWindow* ctl, const std::function<void(CONTROL_INFO&)>& fill) {
    if (!alive(ctl) || !ctl->parent) return;
    EVENT e{};
    e.type = E_CONTROL;
    e.v.ctl.id = ctl->id;
    e.v.ctl.ci.type = ctl->type;
    e.v.ctl.ci.win = ctl->handle;
    if (fill) fill(e.v.ctl.ci);
    dispatch(ctl->parent, &e);
}

// The program's application: every key typed reaches the character hook once, before any widget
// sees it. A key that a text edit's handler hands on to the edit was typed already.
class XvtApplication : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* e) override {
        // The hook is looked up at each key press, so a change of the attribute takes effect at
        // once, and a value of 0 means no hook. The attribute stores the function's address as a
        // long, hence the cast back. Keys for which keyCode gives 0 are not reported.
        if (e->type() == QEvent::KeyPress && !keyHandedOn())
            if (auto it = gModule.attrs.find(ATTR_CHAR_HOOK);
                it != gModule.attrs.end() && it->second)
                if (int ch = keyCode(static_cast<QKeyEvent*>(e)))
                    reinterpret_cast<XVT_CHAR_HOOK>(it->second)(XVT_MSG_CHAR, ch);
        return QApplication::notify(receiver, e);
    }
};

// Qt's own translations of its dialogs for the language set, from the desktop's translations.
void installTranslations() {
    // The language may be set before the application exists. It is then just remembered, and the
    // code that creates the application calls this function again.
    if (!QCoreApplication::instance()) return;
    // The old translator is taken out before the new one is loaded, so that changing from one
    // language to another, or to none, leaves no texts of the former behind.
    if (gModule.translator) {
        QCoreApplication::removeTranslator(gModule.translator);
        delete gModule.translator;
        gModule.translator = nullptr;
    }
    if (gModule.language.isEmpty()) return;
    auto* t = new QTranslator;
    // For the language "de" this loads qtbase_de. If the file is missing, the translator is
    // deleted and Qt's dialogs keep their built-in texts.
    if (t->load(QStringLiteral("qtbase_") + gModule.language,
                QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(t))
        gModule.translator = t;
    else
        delete t;
}

// Creates what is still missing and can be called any number of times. It lets functions such as
// xvt_timer_create work in a program that has not gone through xvt_app_create.
void ensureApp() {
    if (!QApplication::instance()) {
        gModule.argc = 1;
        // QApplication keeps references to argc and argv for its whole life, so both live in
        // gModule and not on the stack.
        gModule.argv = {gModule.arg0, nullptr};
        gModule.app = new XvtApplication(gModule.argc, gModule.argv.data());
        // Closing the last window must not end the event loop by itself; it ends through
        // QApplication::exit, as when the task window is destroyed.
        QApplication::setQuitOnLastWindowClosed(false);
        installTranslations();
    }
    if (!gModule.pump) gModule.pump = new Pump;
    if (!SCREEN_WIN) SCREEN_WIN = newWindow(W_SCREEN, nullptr)->handle;
}

// Focus is recorded per control, but E_FOCUS goes to the windows that contain them. Moving between
// two controls of one dialog therefore updates gModule.focus and sends nothing.
void setFocusWindow(XvtWindow* w) {
    XvtWindow* oldTop = gModule.focus;
    while (oldTop && oldTop->parent && oldTop->type >= WC_PUSHBUTTON)
        oldTop = oldTop->parent;
    XvtWindow* newTop = w;
    while (newTop && newTop->parent && newTop->type >= WC_PUSHBUTTON)
        newTop = newTop->parent;
    // Stored before the events go out, so that a handler asking for the focus already sees the new
    // window.
    gModule.focus = w;
    if (oldTop == newTop) return;
    EVENT e{};
    e.type = E_FOCUS;
    if (alive(oldTop)) {
        e.v.active.active = false;
        dispatch(oldTop, &e);
    }
    // Tested after the first dispatch, because the handler losing the focus may have destroyed the
    // window that was to gain it.
    if (alive(newTop)) {
        e.v.active.active = true;
        dispatch(newTop, &e);
    }
}

void forgetWindow(XvtWindow* w) {
    if (gModule.focus == w) gModule.focus = nullptr;
}

void destroyTimersOf(XvtWindow* w) {
    for (auto it = gModule.timers.begin(); it != gModule.timers.end();) {
        if (it->second.win == w) {
            it->second.qt->stop();
            // The timer may be the one whose timeout is running right now, so its deletion waits
            // for the event loop.
            it->second.qt->deleteLater();
            it = gModule.timers.erase(it);
        } else {
            ++it;
        }
    }
}

// The window is not needed: the pump goes through the live windows and picks those with a
// pendingUpdate.
void postUpdate(XvtWindow*) {
    ensureApp();
    gModule.pump->post();
}

// --- widget events --------------------------------------------------------------------------

void mouseEvent(XvtWindow* w, QMouseEvent* me, EVENT_TYPE type) {
    EVENT e{};
    e.type = type;
    QPoint p = me->position().toPoint();
    // PNT takes the vertical coordinate first, so y comes before x.
    e.v.mouse.where = PNT{short(p.y()), short(p.x())};
    Qt::MouseButtons held = me->buttons();
    // Qt reports no button for a move, so it is taken from those held down, with left before right
    // before middle.
    Qt::MouseButton b = type != E_MOUSE_MOVE      ? me->button()
                        : held & Qt::LeftButton   ? Qt::LeftButton
                        : held & Qt::RightButton  ? Qt::RightButton
                        : held & Qt::MiddleButton ? Qt::MiddleButton
                                                  : Qt::NoButton;
    // Left is 0, and so is a move with no button held; the buttons mask below tells the two apart.
    e.v.mouse.button = b == Qt::RightButton ? 1 : b == Qt::MiddleButton ? 2 : 0;
    e.v.mouse.buttons = short((held & Qt::LeftButton ? MOUSE_BTN_LEFT : 0) |
                              (held & Qt::RightButton ? MOUSE_BTN_RIGHT : 0) |
                              (held & Qt::MiddleButton ? MOUSE_BTN_MIDDLE : 0));
    e.v.mouse.shift = me->modifiers() & Qt::ShiftModifier;
    e.v.mouse.control = me->modifiers() & Qt::ControlModifier;
    e.v.mouse.alt = me->modifiers() & Qt::AltModifier;
    dispatch(w, &e);
}

// Gives the program's code for a key, or 0 when it has none, as for Shift alone. Named keys come
// first, then function keys, then the typed text, and last the key itself. F3 becomes K_F1 + 2.
int keyCode(const QKeyEvent* ke) {
    static const std::pair<int, int> keys[] = {
        {Qt::Key_Backspace, K_BACKSPACE}, {Qt::Key_Tab, K_TAB},     {Qt::Key_Backtab, K_TAB},
        {Qt::Key_Return, K_ENTER},        {Qt::Key_Enter, K_ENTER}, {Qt::Key_Escape, K_ESC},
        {Qt::Key_Delete, K_DEL},          {Qt::Key_Up, K_UP},       {Qt::Key_Down, K_DOWN},
        {Qt::Key_Left, K_LEFT},           {Qt::Key_Right, K_RIGHT}, {Qt::Key_PageUp, K_PREV},
        {Qt::Key_PageDown, K_NEXT},       {Qt::Key_Home, K_HOME},   {Qt::Key_End, K_END},
        {Qt::Key_Insert, K_INS},
    };
    int ch = 0;
    for (auto [q, k] : keys)
        if (ke->key() == q) ch = k;
    if (!ch && ke->key() >= Qt::Key_F1 && ke->key() <= Qt::Key_F24)
        ch = K_F1 + (ke->key() - Qt::Key_F1);
    if (!ch && !ke->text().isEmpty()) {
        std::string a = fromQt(ke->text().left(1));
        // Through unsigned char, so that codes above 127 stay positive instead of becoming
        // negative numbers.
        if (!a.empty()) ch = static_cast<unsigned char>(a[0]);
    }
    // Reached when the press carries no usable text, as with the control keys that qtKeyEvent
    // builds. Key_C then gives 'c', in lower case whatever the state of Shift.
    if (!ch && ke->key() >= Qt::Key_A && ke->key() <= Qt::Key_Z) ch = 'a' + (ke->key() - Qt::Key_A);
    if (!ch && ke->key() >= Qt::Key_0 && ke->key() <= Qt::Key_9) ch = '0' + (ke->key() - Qt::Key_0);
    return ch;
}

// Builds the key press that keyCode would read back as ch. Named and function keys carry no text;
// other characters carry their text and the key of their upper case, so 'a' becomes Key_A with the
// text "a".
std::unique_ptr<QKeyEvent> qtKeyEvent(int ch, bool shift, bool control) {
    static const std::pair<int, int> keys[] = {
        {K_BACKSPACE, Qt::Key_Backspace},
        {K_TAB, Qt::Key_Tab},
        {K_ENTER, Qt::Key_Return},
        {K_ESC, Qt::Key_Escape},
        {K_DEL, Qt::Key_Delete},
        {K_UP, Qt::Key_Up},
        {K_DOWN, Qt::Key_Down},
        {K_LEFT, Qt::Key_Left},
        {K_RIGHT, Qt::Key_Right},
        {K_PREV, Qt::Key_PageUp},
        {K_NEXT, Qt::Key_PageDown},
        {K_HOME, Qt::Key_Home},
        {K_END, Qt::Key_End},
        {K_INS, Qt::Key_Insert},
    };
    int key = 0;
    QString text;
    for (auto [k, q] : keys)
        if (ch == k) key = q;
    if (!key && ch >= K_F1 && ch < K_F1 + 24) key = Qt::Key_F1 + (ch - K_F1);
    if (!key) {
        char c = char(ch);
        text = toQt(&c, 1);
        key = text.isEmpty() ? 0 : int(text.at(0).toUpper().unicode());
        // A character typed with Control inserts no text. keyCode still finds letters and digits
        // by their key.
        if (control) text.clear();
    }
    Qt::KeyboardModifiers m;
    if (shift) m |= Qt::ShiftModifier;
    if (control) m |= Qt::ControlModifier;
    return std::make_unique<QKeyEvent>(QEvent::KeyPress, key, m, text);
}

void keyEvent(XvtWindow* w, QKeyEvent* ke) {
    int ch = keyCode(ke);
    if (!ch) return;
    EVENT e{};
    e.type = E_CHAR;
    e.v.chr.ch = ch;
    e.v.chr.shift = ke->modifiers() & Qt::ShiftModifier;
    e.v.chr.control = ke->modifiers() & Qt::ControlModifier;
    e.v.chr.alt = ke->modifiers() & Qt::AltModifier;
    dispatch(w, &e);
}

void resized(XvtWindow* w, const QSize& size) {
    if (!alive(w)) return;
    // The drawing image takes the new size before E_SIZE, so that a handler that draws at once has
    // the whole area.
    resizeImage(w, size.width(), size.height());
    EVENT e{};
    e.type = E_SIZE;
    e.v.size.width = short(size.width());
    e.v.size.height = short(size.height());
    dispatch(w, &e);
    xvt_dwin_invalidate_rect(w->handle, nullptr);
}

// Losing activation is ignored here: E_FOCUS with active false is sent by setFocusWindow when
// another window takes the focus.
void activationChanged(XvtWindow* w, bool active) {
    if (!alive(w)) return;
    if (active) {
        XvtWindow* top = gModule.focus;
        while (top && top->type >= WC_PUSHBUTTON && top->parent)
            top = top->parent;
        // When the focus is already in one of this window's controls it stays there; setting it to
        // the window would forget which control had it.
        if (top != w) setFocusWindow(w);
    }
}

// With a handler the window is just asked by E_CLOSE and stays open unless the handler destroys
// it. Without one it is destroyed directly.
void closeRequested(XvtWindow* w) {
    if (!alive(w)) return;
    if (!w->eh) {
        xvt_vobj_destroy(w->handle);
        return;
    }
    EVENT e{};
    e.type = E_CLOSE;
    dispatch(w, &e);
}

// The owner is kept as a handle because the widget can outlive its record: deletion is deferred,
// and late Qt events then resolve to nullptr.
Canvas::Canvas(XvtWindow* o, QWidget* parent, Qt::WindowFlags f)
    : QWidget(parent, f), owner(o->handle) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt would send moves only while a button is down.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}
void Canvas::paintEvent(QPaintEvent* e) {
    paintCanvas(record(owner), this, e->rect());
}
void Canvas::resizeEvent(QResizeEvent*) {
    resized(record(owner), size());
}
void Canvas::mousePressEvent(QMouseEvent* e) {
    mouseEvent(record(owner), e, E_MOUSE_DOWN);
}
void Canvas::mouseReleaseEvent(QMouseEvent* e) {
    mouseEvent(record(owner), e, E_MOUSE_UP);
}
void Canvas::mouseMoveEvent(QMouseEvent* e) {
    mouseEvent(record(owner), e, E_MOUSE_MOVE);
}
void Canvas::mouseDoubleClickEvent(QMouseEvent* e) {
    mouseEvent(record(owner), e, E_MOUSE_DBL);
}
void Canvas::keyPressEvent(QKeyEvent* e) {
    keyEvent(record(owner), e);
}
void Canvas::wheelEvent(QWheelEvent* e) {
    // The member function hides the free function of the same name, so the namespace has to be
    // spelled out to avoid calling itself.
    xvt::wheelEvent(record(owner), e);
}
void Canvas::closeEvent(QCloseEvent* e) {
    // Ignored so that Qt does not hide the widget; whether the window goes is settled in
    // closeRequested. The dialog does the same.
    e->ignore();
    closeRequested(record(owner));
}
void Canvas::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ActivationChange) activationChanged(record(owner), isActiveWindow());
    QWidget::changeEvent(e);
}

Dialog::Dialog(XvtWindow* o, QWidget* parent) : QDialog(parent), owner(o->handle) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}
void Dialog::paintEvent(QPaintEvent* e) {
    paintCanvas(record(owner), this, e->rect());
}
void Dialog::resizeEvent(QResizeEvent*) {
    resized(record(owner), size());
}
void Dialog::closeEvent(QCloseEvent* e) {
    e->ignore();
    closeRequested(record(owner));
}
void Dialog::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ActivationChange) activationChanged(record(owner), isActiveWindow());
    QDialog::changeEvent(e);
}
void Dialog::keyPressEvent(QKeyEvent* e) {
    // What no control took goes to the handler first, then to the dialog's own keys.
    keyEvent(record(owner), e);
    // Looked up again because the handler may have destroyed the dialog. QDialog's own handling
    // turns Escape into reject().
    if (alive(record(owner))) QDialog::keyPressEvent(e);
}
void Dialog::mousePressEvent(QMouseEvent* e) {
    mouseEvent(record(owner), e, E_MOUSE_DOWN);
}
void Dialog::mouseReleaseEvent(QMouseEvent* e) {
    mouseEvent(record(owner), e, E_MOUSE_UP);
}
void Dialog::mouseMoveEvent(QMouseEvent* e) {
    mouseEvent(record(owner), e, E_MOUSE_MOVE);
}
void Dialog::reject() {
    // Escape presses the dialog's Cancel button (id 2) when it has one that can be pressed, unless
    // the dialog takes Escape as its close box.
    XvtWindow* self = record(owner);
    // With escapeCloses set the search for the button is skipped, which leads to closeRequested. A
    // Cancel button that is disabled or hidden ends there too. QDialog::reject is not called, so
    // the dialog stays up until the program's handler acts.
    WINDOW cancel = alive(self) && self->escapeCloses ? NULL_WIN : xvt_win_get_ctl(owner, 2);
    if (cancel && xvt_vobj_is_enabled(cancel) && xvt_vobj_is_visible(cancel))
        sendControl(record(cancel));
    else
        closeRequested(record(owner));
}

}  // namespace xvt

using namespace xvt;

// --- application ------------------------------------------------------------------------------

XvtWindow* xvt::makeTaskWindow(EVENT_HANDLER eh, const XVT_CONFIG* config) {
    // The task window hangs below the screen window, so ensureApp must have run before. E_CREATE
    // is left to the caller, once TASK_WIN is set.
    XvtWindow* w = newWindow(W_TASK, record(SCREEN_WIN));
    w->eh = eh;
    w->drawable = true;
    makeFrame(w, config ? config->taskwin_title : nullptr);
    if (config && config->menu_bar_ID) setResourceMenu(w, config->menu_bar_ID);
    return w;
}

// A null or empty name returns to Qt's built-in texts. It can be called before the application
// exists.
void xvt_app_set_language(const char* language) {
    gModule.language = toQt(language ? language : "");
    installTranslations();
}

void xvt_hooks_set(const XvtHooks* hooks) {
    // The pointer is stored, not a copy, so the structure must stay valid as long as it is set.
    xvt::gModule.hooks = hooks;
}

// Runs the whole program: it makes the task window, sends it E_CREATE, enters the event loop and
// returns when the loop has ended and the task window is gone.
void xvt_app_create(int argc, char** argv, unsigned long, EVENT_HANDLER task_eh,
                    const XVT_CONFIG* config) {
    if (!QApplication::instance()) {
        gModule.argc = argc;
        gModule.argv.assign(argv, argv + argc);
        // Qt expects argv to end with a null pointer, as it does in main.
        gModule.argv.push_back(nullptr);
        gModule.app = new XvtApplication(gModule.argc, gModule.argv.data());
        QApplication::setQuitOnLastWindowClosed(false);
        installTranslations();
    }
    ensureApp();
    watchQuitSignals();
    if (config && config->appl_name) QApplication::setApplicationName(toQt(config->appl_name));
    XvtWindow* task = makeTaskWindow(task_eh, config);
    // Set before E_CREATE, since the handler may already open windows and showWindow looks for the
    // frame through TASK_WIN.
    TASK_WIN = task->handle;
    // The task window's own menu shows from the start, also in a program without document
    // windows (whose activation shows it otherwise).
    showActiveMenu();
    EVENT e{};
    e.type = E_CREATE;
    dispatch(task, &e);
    // Shown after E_CREATE, so the handler can prepare the frame unseen. Windows it showed in the
    // meantime were queued and follow now.
    showMainWindow();
    gModule.running = true;
    gModule.taskRunResult = QApplication::exec();
    gModule.running = false;
    // Does nothing if destroying the task window was what ended the loop, as TASK_WIN is then
    // NULL_WIN already. With running false, the destruction does not ask for another exit.
    xvt_vobj_destroy(TASK_WIN);
    TASK_WIN = NULL_WIN;
}

void xvt_app_destroy() {
    if (gModule.running) QApplication::exit(0);
}

bool xvt_app_open_document(const char* path) {
    if (!path || !*path) return false;
    ensureApp();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(path)));
}

void xvt_app_process_pending_events() {
    ensureApp();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Widgets of destroyed windows go here only when no handler runs: inside one, the widget whose
    // signal called it may still be on the stack. The event loop deletes them later.
    if (gModule.handlerDepth == 0)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int xvt_app_get_double_click_time() {
    ensureApp();
    return QApplication::doubleClickInterval();
}

// Screen values are read from the primary screen at each call and are 0 without one. Other
// attributes come from the program-wide map, where one that was not set reads as 0.
long xvt_vobj_get_attr(WINDOW h, long attr) {
    ensureApp();
    XvtWindow* win = record(h);
    QScreen* s = QGuiApplication::primaryScreen();
    switch (attr) {
        case ATTR_SCREEN_HEIGHT:
            return s ? s->geometry().height() : 0;
        case ATTR_SCREEN_WIDTH:
            return s ? s->geometry().width() : 0;
        case ATTR_SCREEN_DEPTH:
            return s ? s->depth() : 0;
        case ATTR_SCREEN_PPI_H:
            return s ? long(std::lround(s->logicalDotsPerInchX())) : 0;
        case ATTR_SCREEN_PPI_V:
            return s ? long(std::lround(s->logicalDotsPerInchY())) : 0;
        case ATTR_NATIVE_WINDOW:
            // Asking for winId makes Qt create a native window for the widget if it has none yet.
            return alive(win) && win->widget ? long(win->widget->winId()) : 0;
        default: {
            auto it = gModule.attrs.find(attr);
            return it == gModule.attrs.end() ? 0 : it->second;
        }
    }
}

// The window is ignored: values hold for the whole program. A value stored for a screen attribute
// has no effect on xvt_vobj_get_attr, which answers those from the screen.
void xvt_vobj_set_attr(WINDOW, long attr, long value) {
    gModule.attrs[attr] = value;
}

// --- windows ----------------------------------------------------------------------------------

WINDOW xvt_win_create(WIN_TYPE type, const RCT* rct, const char* title, int menu_rid,
                      WINDOW parent_win, long flags, EVENT_MASK mask, EVENT_HANDLER eh,
                      long app_data) {
    ensureApp();
    // Other window types, controls among them, are refused here with NULL_WIN.
    if (type != W_DOC && type != W_PLAIN && type != W_DBL) return NULL_WIN;
    XvtWindow* parent = record(parent_win ? parent_win : SCREEN_WIN);
    if (!alive(parent)) return NULL_WIN;
    XvtWindow* w = newWindow(type, parent);
    w->eh = eh;
    w->mask = mask;
    w->data = app_data;
    w->flags = flags;
    w->drawable = true;
    // Children of the screen or the task window become windows of their own in Qt, without a Qt
    // parent. Others are nested inside their parent's widget.
    bool topLevel = parent->type == W_SCREEN || parent->type == W_TASK;
    QWidget* pw = topLevel ? nullptr : parent->widget.data();
    Qt::WindowFlags wf = topLevel ? Qt::WindowFlags(Qt::Window) : Qt::WindowFlags();
    if (topLevel && type == W_PLAIN) wf |= Qt::Tool | Qt::FramelessWindowHint;
    auto* c = new Canvas(w, pw, wf);
    frameWindow(w, c, pw, wf);
    if (title) c->setWindowTitle(toQt(title));
    placeClient(w, rct, true);
    if (flags & WSF_DISABLED) frameOf(w)->setEnabled(false);
    attachCanvas(w, c);
    if (menu_rid) setResourceMenu(w, menu_rid);
    EVENT e{};
    e.type = E_CREATE;
    dispatch(w, &e);
    // The E_CREATE handler may have destroyed the window, in which case there is nothing left to
    // show.
    if (!alive(w)) return NULL_WIN;
    // Showing it may activate it, and a focus handler may destroy it.
    WINDOW h = w->handle;
    if (!(flags & WSF_INVISIBLE)) frameOf(w)->show();
    xvt_dwin_invalidate_rect(h, nullptr);
    return h;
}

// Sends an event made by the program and ignores the window's mask, so the handler gets it even if
// it did not ask for that type.
long xvt_win_dispatch_event(WINDOW win, EVENT* ep) {
    if (!ep) return 0;
    return dispatch(record(win), ep, false);
}

// Searches direct children only and returns the first match in order of creation when two controls
// share an id.
WINDOW xvt_win_get_ctl(WINDOW h, int id) {
    XvtWindow* win = record(h);
    if (!alive(win)) return NULL_WIN;
    for (XvtWindow* c : win->children)
        if (!c->destroyed && c->type >= WC_PUSHBUTTON && c->id == id) return c->handle;
    return NULL_WIN;
}

void xvt_vobj_destroy(WINDOW h) {
    XvtWindow* win = record(h);
    // The destroying flag stops a second call from within the window's own E_DESTROY handler,
    // which would otherwise send the event again.
    if (!alive(win) || h == SCREEN_WIN || win->destroying) return;
    win->destroying = true;
    // Keeps the record until the release at the end, as the handlers and the widget code in
    // between still use it.
    hold(win);
    // Children first, newest first, so that a dialog's handler still sees its controls alive
    // until its own E_DESTROY.
    // By handle: a child's destroy handler may destroy its siblings.
    std::vector<WINDOW> kids;
    // Windows alone are collected here. Controls get no E_DESTROY of their own and are retired
    // after the parent's handler has run.
    for (auto k = win->children.rbegin(); k != win->children.rend(); ++k)
        if ((*k)->type < WC_PUSHBUTTON) kids.push_back((*k)->handle);
    for (WINDOW k : kids)
        xvt_vobj_destroy(k);
    EVENT e{};
    e.type = E_DESTROY;
    dispatch(win, &e);
    // From here alive() is false and dispatch drops further events, although the handle still
    // resolves until leaveTable.
    win->destroyed = true;
    destroyTimersOf(win);
    for (XvtWindow* k : win->children) {
        if (k->destroyed) continue;
        k->destroyed = true;
        k->parent = nullptr;
        leaveTable(k);
        forgetWindow(k);
        // A control whose handler call is still on the stack is held; release frees it when that
        // call returns.
        if (k->holds == 0) delete k;
    }
    win->children.clear();
    if (win->parent) {
        auto& sib = win->parent->children;
        sib.erase(std::remove(sib.begin(), sib.end(), win), sib.end());
    }
    forgetWindow(win);
    if (QWidget* f = frameOf(win)) {
        if (win->modal) {
            win->modalDone = true;
            // Ends the modal loop of the dialog, so that the code that opened it can go on.
            if (auto* d = dynamic_cast<Dialog*>(f)) d->finish();
        }
        f->hide();
        if (f->parentWidget() && win->type >= WC_PUSHBUTTON) f->setParent(nullptr);
        // The widget may be the one whose signal or event led here, so it is hidden at once and
        // deleted later.
        f->deleteLater();
    }
    leaveTable(win);
    if (h == TASK_WIN) {
        // The program ends with its frame.
        TASK_WIN = NULL_WIN;
        if (gModule.running) QApplication::exit(0);
    }
    release(win);
}

bool xvt_vobj_is_valid(WINDOW win) {
    return alive(record(win));
}
WIN_TYPE xvt_vobj_get_type(WINDOW h) {
    XvtWindow* win = record(h);
    return alive(win) ? win->type : W_NONE;
}
WINDOW xvt_vobj_get_parent(WINDOW h) {
    XvtWindow* win = record(h);
    // The parent record may be absent, as for the screen window, so its handle comes from handleOf
    // instead of a direct read.
    return alive(win) ? handleOf(win->parent) : NULL_WIN;
}
long xvt_vobj_get_data(WINDOW h) {
    XvtWindow* win = record(h);
    return alive(win) ? win->data : 0;
}
void xvt_vobj_set_data(WINDOW h, long app_data) {
    if (XvtWindow* win = record(h); alive(win)) win->data = app_data;
}
int xvt_vobj_get_id(WINDOW h) {
    XvtWindow* win = record(h);
    return alive(win) ? win->id : 0;
}

// The origin is 0, 0, so bottom and right are the height and width: a client area 800 wide and 600
// high gives bottom 600 and right 800. A dead handle gives an all-zero rectangle.
RCT* xvt_vobj_get_client_rect(WINDOW h, RCT* rct) {
    if (!rct) return nullptr;
    XvtWindow* win = record(h);
    *rct = RCT{0, 0, 0, 0};
    if (!alive(win)) return rct;
    if (win->type == W_SCREEN) {
        rct->bottom = short(xvt_vobj_get_attr(h, ATTR_SCREEN_HEIGHT));
        rct->right = short(xvt_vobj_get_attr(h, ATTR_SCREEN_WIDTH));
    } else if (win->widget) {
        rct->bottom = short(win->widget->height());
        rct->right = short(win->widget->width());
    } else if (win->drawable) {
        rct->bottom = short(win->size.height());
        rct->right = short(win->size.width());
    }
    return rct;
}

// Gives the frame's position as well as its size. Windows without a widget keep the client
// rectangle.
RCT* xvt_vobj_get_outer_rect(WINDOW h, RCT* rct) {
    if (!rct) return nullptr;
    xvt_vobj_get_client_rect(h, rct);
    XvtWindow* win = record(h);
    if (alive(win) && win->widget) {
        // Bottom and right lie one past the last pixel. With top 10 and height 100 the bottom is
        // 110, where QRect::bottom() would say 109.
        QRect g = frameOf(win)->geometry();
        *rct = RCT{short(g.top()), short(g.left()), short(g.top() + g.height()),
                   short(g.left() + g.width())};
    }
    return rct;
}

void xvt_vobj_move(WINDOW h, const RCT* rct) {
    XvtWindow* win = record(h);
    if (!alive(win) || !rct || !win->widget) return;
    placeClient(win, rct);
}

void xvt_vobj_raise(WINDOW h) {
    XvtWindow* win = record(h);
    if (!alive(win) || !win->widget) return;
    raiseWindow(win);
}

void xvt::showMainWindow() {
    if (XvtWindow* t = record(TASK_WIN); alive(t)) frameOf(t)->show();
    // The list is emptied before the loop, so that showing a window can queue others without
    // disturbing the iteration. Entries whose widget was deleted are null, and those hidden again
    // have lost the property.
    for (const QPointer<QWidget>& w : std::exchange(gModule.showAfterFrame, {}))
        if (w && w->property(kPendingShow).toBool()) {
            w->setProperty(kPendingShow, false);
            w->show();
            w->raise();
            w->activateWindow();
        }
}

void xvt::showWindow(QWidget* w) {
    XvtWindow* task = record(TASK_WIN);
    QWidget* frame = alive(task) ? frameOf(task) : nullptr;
    // Before the event loop runs, a separate window waits until the main frame is on screen, and
    // showMainWindow brings it up above the frame. Nested widgets and the frame itself are shown
    // directly.
    if (!gModule.running && w->isWindow() && frame && frame != w && !frame->isVisible()) {
        w->setProperty(kPendingShow, true);
        gModule.showAfterFrame.emplace_back(w);
        return;
    }
    w->show();
}

void xvt_vobj_set_visible(WINDOW h, bool visible) {
    XvtWindow* win = record(h);
    if (!alive(win) || !win->widget) return;
    QWidget* frame = frameOf(win);
    // Cancels a postponed show. Hiding a queued window leaves its entry in the list, but
    // showMainWindow skips it; showing it again adds a second entry, of which the first to be
    // served clears the mark.
    frame->setProperty(kPendingShow, false);
    if (visible)
        showWindow(frame);
    else
        frame->hide();
}

bool xvt_vobj_is_visible(WINDOW h) {
    XvtWindow* win = record(h);
    if (!alive(win) || !win->widget) return false;
    // Judged on the window itself: a control of a dialog not yet shown counts as visible.
    return !frameOf(win)->isHidden() || frameOf(win)->property(kPendingShow).toBool();
}

void xvt_vobj_set_enabled(WINDOW h, bool enabled) {
    if (XvtWindow* win = record(h); alive(win) && win->widget) win->widget->setEnabled(enabled);
}

// Qt counts a widget as disabled when any widget containing it is, so a control in a disabled
// window gives false.
bool xvt_vobj_is_enabled(WINDOW h) {
    XvtWindow* win = record(h);
    return alive(win) && win->widget && win->widget->isEnabled();
}

// Converts by way of screen coordinates. A window without a widget, such as the screen, counts as
// having its origin at 0, 0.
void xvt_vobj_translate_points(WINDOW from, WINDOW to, PNT* pnts, int count) {
    if (!pnts || count <= 0) return;
    auto origin = [](WINDOW h) {
        XvtWindow* w = record(h);
        if (!alive(w) || !w->widget) return QPoint(0, 0);
        return w->widget->mapToGlobal(QPoint(0, 0));
    };
    // With from at (100, 50) and to at (30, 20) on the screen, d is (70, 30), and the point h 5, v
    // 5 becomes h 75, v 35.
    QPoint d = origin(from) - origin(to);
    for (int i = 0; i < count; ++i) {
        pnts[i].h = short(pnts[i].h + d.x());
        pnts[i].v = short(pnts[i].v + d.y());
    }
}

void xvt_scr_set_focus_vobj(WINDOW h) {
    XvtWindow* win = record(h);
    if (!alive(win)) return;
    hold(win);  // a focus handler may destroy the window
    // Recorded before the frame is activated, so that activationChanged finds the focus already
    // inside this window and does not move it from the control to the window.
    setFocusWindow(win);
    if (alive(win) && win->widget) {
        activateFrame(win);
        win->widget->setFocus(Qt::OtherFocusReason);
    }
    release(win);
}

WINDOW xvt_scr_get_focus_vobj() {
    return alive(xvt::gModule.focus) ? xvt::gModule.focus->handle : NULL_WIN;
}

void xvt_scr_beep() {
    if (xvt::gModule.hooks && xvt::gModule.hooks->beep)
        xvt::gModule.hooks->beep();
    else
        QApplication::beep();
}

int xvt_kbd_get_modifiers() {
    if (const XvtHooks* h = xvt::hooks(); h && h->keyModifiers) return h->keyModifiers();
    // Asks for the present state of the keyboard and not the one at the last event, so it is also
    // right between events.
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    return (m & Qt::ShiftModifier ? XVT_KEY_SHIFT : 0) |
           (m & Qt::ControlModifier ? XVT_KEY_CONTROL : 0) |
           (m & Qt::AltModifier ? XVT_KEY_ALT : 0);
}

COLOR xvt_scr_get_sys_colour(SYS_COLOUR which) {
    ensureApp();
    QPalette p = QApplication::palette();
    QColor c;
    switch (which) {
        case SYSCOL_BTNFACE:
            c = p.color(QPalette::Button);
            break;
        case SYSCOL_BTNSHADOW:
            c = p.color(QPalette::Dark);
            break;
        case SYSCOL_BTNHIGHLIGHT:
            c = p.color(QPalette::Light);
            break;
        case SYSCOL_BTNTEXT:
            c = p.color(QPalette::ButtonText);
            break;
    }
    // The alpha byte is dropped, leaving red, green and blue in the low 24 bits.
    return COLOR(c.rgb() & 0x00FFFFFFu);
}

CURSOR xvt_scr_get_cursor() {
    return xvt::gModule.cursor;
}

void xvt_scr_set_cursor(CURSOR cursor) {
    ensureApp();
    if (cursor == xvt::gModule.cursor) return;
    // One override level stands for the program-wide cursor; the arrow is no override.
    if (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    if (cursor != CURSOR_ARROW) QGuiApplication::setOverrideCursor(qcursor(cursor));
    xvt::gModule.cursor = cursor;
}

// --- timers -----------------------------------------------------------------------------------

long xvt_timer_create(WINDOW h, long interval_ms) {
    ensureApp();
    XvtWindow* win = record(h);
    if (!alive(win) || interval_ms <= 0) return 0;
    long id = gModule.nextTimer++;
    auto* t = new QTimer;
    t->setInterval(int(interval_ms));
    // The closure captures the id and not the record, so a timeout after the timer was destroyed
    // finds no entry and does nothing.
    QObject::connect(t, &QTimer::timeout, [id] { sendTimer(id); });
    gModule.timers[id] = XvtTimer{t, win, interval_ms};
    t->start();
    return id;
}

// Without a window, the timer is not caught by destroyTimersOf and runs until xvt_timer_destroy.
// The data pointer is handed back unchanged, so it must stay valid until then.
long xvt_timer_create_proc(long interval_ms, void (*proc)(long id, void* data), void* data) {
    ensureApp();
    if (!proc || interval_ms <= 0) return 0;
    long id = gModule.nextTimer++;
    auto* t = new QTimer;
    t->setInterval(int(interval_ms));
    QObject::connect(t, &QTimer::timeout, [id] { sendTimer(id); });
    gModule.timers[id] = XvtTimer{t, nullptr, interval_ms, proc, data};
    t->start();
    return id;
}

// Can be called from the timer's own handler, because the QTimer is stopped now and deleted later.
// An unknown id is ignored.
void xvt_timer_destroy(long id) {
    auto it = gModule.timers.find(id);
    if (it == gModule.timers.end()) return;
    it->second.qt->stop();
    it->second.qt->deleteLater();
    gModule.timers.erase(it);
}
