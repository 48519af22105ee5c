// The test driver of the GUI layer: a library of its own that only tests link. It reaches the
// layer through the layer's hooks and its inner records.

#include "platform/xvt/xvt_test.h"

#include <QtTest/qtestmouse.h>
#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextCursor>
#include <QWheelEvent>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "platform/xvt/xvt_hooks.h"
#include "platform/xvt/xvt_widgets.h"
#include "resources/res_set.h"

using namespace xvt;

namespace {

// Scripts in the order the dialogs are expected; each dialog takes one from the front.
std::deque<std::function<void(WINDOW)>> gScripts;
// What the latest modal dialog showed. It is started afresh for each dialog, before its script
// runs.
XvtModalRecord gLast;
int gModalCount = 0;
// Dialogs that had to be closed by the driver, including those whose script ran but left them
// open.
int gUnanswered = 0;
int gBeeps = 0;
const ResSet* gInitialSet = nullptr;  // current when the driver started

// The buttons the desktop holds down, and its clock.
struct Pointer {
    // Kept between calls of xvt_test_pointer, so that moves between a press and its release count
    // as a drag.
    Qt::MouseButtons held;
    // Milliseconds of a clock of the driver's own, which advances only with pointer events; real
    // time does not matter for double clicks.
    int time = 0;
};
Pointer gPointer;

// Replaced strings: a copy of the current set whose string table holds the replacements.
struct StringOverlay {
    // The set that was current before the first replacement; it supplies everything that is not
    // replaced.
    const ResSet* base = nullptr;
    std::map<int, std::string> texts;
    // Its entries point into texts and into the base set's strings, so it has to be rebuilt after
    // every change of texts.
    std::vector<ResString> table;
    // The address of this member tells whether the overlay is the current set.
    ResSet set{};
};
StringOverlay gOverlay;

// Whether a user could operate the control; the functions that play the user refuse others.
bool usable(WINDOW ctl) {
    return ctl && xvt_vobj_is_visible(ctl) && xvt_vobj_is_enabled(ctl);
}

// Runs the next script on a dialog; a dialog without a script, or one its script leaves open, is
// closed at once with close and counted instead of waiting for a user.
void answer(WINDOW dlg, void (*close)(WINDOW)) {
    if (!gScripts.empty()) {
        // Taken off the queue before it runs: a script may open another dialog, which must find
        // the next script at the front.
        auto script = std::move(gScripts.front());
        gScripts.pop_front();
        script(dlg);
    }
    if (xvt_vobj_is_valid(dlg)) {
        ++gUnanswered;
        close(dlg);
    }
}

// Dialogs of the resources and message boxes: what they show, then the script.
void runModalScript(WINDOW dlg) {
    ++gModalCount;
    // Everything is recorded before the script runs, since the script may destroy the dialog.
    gLast = XvtModalRecord{};
    gLast.rid = xvt_vobj_get_id(dlg);
    char buf[1024];
    gLast.title = xvt_vobj_get_title(dlg, buf, sizeof buf);
    for (XvtWindow* c : record(dlg)->children) {
        // Leaves out children of types below WC_PUSHBUTTON and controls with id 0, which could not
        // be told apart in maps keyed by id.
        if (c->type < WC_PUSHBUTTON || c->id == 0) continue;
        gLast.texts[c->id] = xvt_vobj_get_title(c->handle, buf, sizeof buf);
        gLast.visible[c->id] = xvt_vobj_is_visible(c->handle);
    }
    answer(dlg, xvt_vobj_destroy);
}

// Qt's own dialogs the same way; one left open is cancelled.
void runStandardScript(WINDOW h) {
    ++gModalCount;
    gLast = XvtModalRecord{};
    XvtWindow* dlg = record(h);
    gLast.title = fromQt(dlg->widget->windowTitle());
    if (auto* fd = qobject_cast<QFileDialog*>(dlg->widget.data())) {
        gLast.directory = fromQt(fd->directory().absolutePath());
        // The parts are found by the object names that Qt's own file dialog gives them. Where one
        // is missing, its field of the record keeps its default.
        if (auto* e = fd->findChild<QLineEdit*>("fileNameEdit")) gLast.name = fromQt(e->text());
        for (const QString& f : fd->nameFilters())
            gLast.filters.push_back(fromQt(f));
        if (auto* types = fd->findChild<QComboBox*>("fileTypeCombo"))
            gLast.filter = types->currentIndex();
        const std::pair<const char*, QFileDialog::DialogLabel> labels[] = {
            {"ok", QFileDialog::Accept},
            {"cancel", QFileDialog::Reject},
            {"name", QFileDialog::FileName},
            {"type", QFileDialog::FileType},
            {"look in", QFileDialog::LookIn}};
        for (auto [key, label] : labels)
            gLast.labels[key] = fromQt(fd->labelText(label));
    } else if (auto* cd = qobject_cast<QColorDialog*>(dlg->widget.data())) {
        // The alpha byte is dropped, leaving the 24 bits of a COLOR.
        gLast.colour = COLOR(cd->currentColor().rgb() & 0x00FFFFFFu);
    }
    // reject() ends a Qt dialog as its Cancel button would, so the code that opened it sees a
    // cancelled choice.
    answer(h, [](WINDOW d) { qobject_cast<QDialog*>(record(d)->widget.data())->reject(); });
}

void recordBeep() {
    ++gBeeps;
}

// XVT_KEY_* bits that the layer gets through the heldModifiers hook in place of the real keyboard
// state.
int gKeyModifiers = 0;
int heldModifiers() {
    return gKeyModifiers;
}

const XvtHooks kScripted = {runModalScript, recordBeep, runStandardScript, heldModifiers};
// Without the modal and modifier hooks; beeps are still counted.
const XvtHooks kOwnLoop = {nullptr, recordBeep, nullptr, nullptr};

// Builds the overlay set from the base strings and the replacements and makes it current. The map
// gives one entry for each id, in ascending order.
void rebuildOverlay() {
    std::map<int, const char*> merged;
    if (gOverlay.base)
        for (int i = 0; i < gOverlay.base->stringCount; ++i)
            merged[gOverlay.base->strings[i].id] = gOverlay.base->strings[i].text;
    // Replacements come second and so win over base strings of the same id; an id the base lacks
    // is added.
    for (const auto& [id, text] : gOverlay.texts)
        merged[id] = text.c_str();
    gOverlay.table.clear();
    for (const auto& [id, text] : merged)
        gOverlay.table.push_back(ResString{id, text});
    // Copies the whole base set first, so that its other resources stay available; only the string
    // table is exchanged.
    gOverlay.set = gOverlay.base ? *gOverlay.base : ResSet{};
    // Taken after the table is filled, because growing the vector moves its data.
    gOverlay.set.strings = gOverlay.table.data();
    gOverlay.set.stringCount = int(gOverlay.table.size());
    res_useSet(&gOverlay.set);
}

}  // namespace

// fontconfig keeps its configuration until the process ends; so does the desktop's message bus
// when the tests run on a real X server.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this function by its name at the start and expects one pattern to a
    // line.
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

namespace {

// The handler that was installed before quietHandler; messages that are not filtered go on to it.
QtMessageHandler gPrevious = nullptr;

// The offscreen platform cannot raise windows, grab the mouse or pass on size hints, and says so
// each time.
void quietHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    for (const char* known : {"does not support raise()", "does not support grabbing",
                              "does not support propagateSizeHints()"})
        if (msg.contains(known)) return;
    if (gPrevious)
        gPrevious(type, ctx, msg);
    else
        std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
}

}  // namespace

void xvt_test_init() {
    // The static initialiser installs the handler once for the process. A second installation
    // would return quietHandler itself as the previous one, and passing a message on would then
    // never end.
    static bool quiet = (gPrevious = qInstallMessageHandler(quietHandler), true);
    (void)quiet;
    xvt_hooks_set(&kScripted);
    // When the driver is started again while strings are replaced, the overlay must not be taken
    // for the initial set, or a reset could not get rid of it.
    if (res_currentSet() != &gOverlay.set) gInitialSet = res_currentSet();
    ensureApp();
    watchQuitSignals();
    // A task window that exists already is kept, so the driver can be started repeatedly.
    if (!TASK_WIN) {
        XvtWindow* task = makeTaskWindow(nullptr, nullptr);
        TASK_WIN = task->handle;
        // Without a title bar its client area can start at the screen's corner.
        QWidget* frame = frameOf(task);
        frame->setWindowFlag(Qt::FramelessWindowHint);
        frame->setGeometry(0, 0, 640, 480);
        frame->show();
    }
}

// Chooses between dialogs answered by scripts and hooks that leave dialogs alone. The queue of
// scripts is not touched.
void xvt_test_set_modal_scripts(bool on) {
    xvt_hooks_set(on ? &kScripted : &kOwnLoop);
}

void xvt_test_reset() {
    // Top-level windows and their children, all but the task window.
    std::vector<WINDOW> top;
    // The handles are collected first, because destroying windows changes the list being walked.
    for (XvtWindow* w : liveWindows())
        if (w->type != W_SCREEN && w->type < WC_PUSHBUTTON && w->handle != TASK_WIN &&
            (!w->parent || w->parent->type == W_SCREEN || w->parent->type == W_TASK))
            top.push_back(w->handle);
    for (WINDOW w : top)
        xvt_vobj_destroy(w);
    // A window destroyed in the middle of a drag must not leave the pointer captured for the next
    // test, nor the driver's buttons held down.
    xvt_win_release_pointer();
    gPointer = Pointer{};
    if (XvtWindow* task = record(TASK_WIN); alive(task)) {
        // The task window survives a reset, so its handler and menu are taken off it instead.
        task->eh = nullptr;
        xvt_menu_set_tree(TASK_WIN, nullptr);
    }
    // Events still queued are handled before the counters and the record are cleared, so that
    // their effects do not show up in the next test.
    xvt_app_process_pending_events();
    gScripts.clear();
    gLast = XvtModalRecord{};
    gModalCount = gUnanswered = gBeeps = 0;
    gKeyModifiers = 0;
    // This empties the set that may still be current, so the initial set has to be restored right
    // after it.
    gOverlay = StringOverlay{};
    res_useSet(gInitialSet);
    resetAppModule();
}

void xvt_test_on_next_modal(std::function<void(WINDOW)> script) {
    gScripts.push_back(std::move(script));
}

// If the button cannot be pressed the dialog stays open, and answer then closes it and counts it
// as unanswered.
void xvt_test_answer_next(int button_id) {
    xvt_test_on_next_modal([button_id](WINDOW dlg) { xvt_test_press(dlg, button_id); });
}

// More than zero at the end of a test means that an expected dialog did not appear.
int xvt_test_pending_scripts() {
    return int(gScripts.size());
}
// Refers to the live record: the next dialog or a reset changes what the caller sees, so copy what
// has to last.
const XvtModalRecord& xvt_test_last_modal() {
    return gLast;
}
int xvt_test_modal_count() {
    return gModalCount;
}
int xvt_test_unanswered_modals() {
    return gUnanswered;
}

bool xvt_test_press(WINDOW dlg, int id) {
    XvtWindow* c = record(xvt_win_get_ctl(dlg, id));
    // Hidden and disabled buttons are refused, as they would not react to a user either.
    if (!usable(handleOf(c))) return false;
    auto* b = dynamic_cast<QAbstractButton*>(c->widget.data());
    if (!b) return false;
    // The click may close the dialog and destroy the button; nothing of either is used afterwards.
    b->click();
    return true;
}

// Plays a whole visit to the field: focus gained, one change, focus lost. The handler may close
// the dialog at any of these steps, so the control is checked again between them.
bool xvt_test_type(WINDOW dlg, int id, const char* text) {
    WINDOW c = xvt_win_get_ctl(dlg, id);
    if (!usable(c)) return false;
    // Captures the handle, not the record, and looks the record up at each call.
    auto focus = [c](bool in) {
        sendControl(record(c), [in](CONTROL_INFO& ci) {
            ci.v.edit.focus_change = true;
            ci.v.edit.active = in;
        });
    };
    focus(true);
    XvtWindow* r = record(c);
    // Still a success: the field was usable, and the program closed it on getting the focus.
    if (!alive(r)) return true;
    if (auto* e = dynamic_cast<QLineEdit*>(r->widget.data())) {
        // As typed: the field's limit applies. The field's own change signals stay quiet: the
        // change is reported once.
        {
            QSignalBlocker quiet(e);
            e->clear();
            e->insert(toQt(text));
        }
        sendControl(r);
    } else {
        // Edits that are not a QLineEdit get their text through the title, then the same single
        // notification.
        xvt_vobj_set_title(c, text);
        sendControl(r);
    }
    if (xvt_vobj_is_valid(c)) focus(false);
    return true;
}

bool xvt_test_select(WINDOW dlg, int id, int index, bool dbl_click) {
    WINDOW c = xvt_win_get_ctl(dlg, id);
    if (!usable(c) || index < 0 || index >= xvt_list_count_all(c)) return false;
    // In a list box with single selection the old choice is cleared first; with multiple selection
    // the item is added to those already selected.
    if (record(c)->type == WC_LBOX && !(record(c)->flags & CTL_FLAG_MULTIPLE))
        for (int i = 0; i < xvt_list_count_all(c); ++i)
            xvt_list_set_sel(c, i, false);
    xvt_list_set_sel(c, index, true);
    // The plain selection is reported first; a double click follows as a second notification.
    sendControl(record(c));
    if (dbl_click) sendControl(record(c), [](CONTROL_INFO& ci) { ci.v.lbox.dbl_click = true; });
    return true;
}

// Sends the notification a scroll bar control would cause. The control's own position is not moved
// here, and pos is passed on for every kind of action.
bool xvt_test_scroll(WINDOW dlg, int id, SCROLL_CONTROL what, int pos) {
    WINDOW c = xvt_win_get_ctl(dlg, id);
    WIN_TYPE type = xvt_vobj_get_type(c);
    if (!usable(c) || (type != WC_HSCROLL && type != WC_VSCROLL)) return false;
    sendControl(record(c), [what, pos](CONTROL_INFO& ci) {
        ci.v.scroll.what = what;
        ci.v.scroll.pos = pos;
    });
    return true;
}

void xvt_test_close(WINDOW h) {
    // The close box belongs to the window's frame: the frame window, a sub-window of the area.
    if (XvtWindow* win = record(h); alive(win) && frameOf(win)) frameOf(win)->close();
}

namespace {

// Presses the button of a Qt dialog's button box with the role; false when it cannot be pressed.
bool pressButton(WINDOW h, QDialogButtonBox::ButtonRole role) {
    XvtWindow* dlg = record(h);
    if (!alive(dlg) || !dlg->widget) return false;
    for (auto* box : dlg->widget->findChildren<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == role && b->isEnabled() && !b->isHidden()) {
                // Returns straight after the click, since the click may end the dialog whose
                // buttons are being walked.
                b->click();
                return true;
            }
    return false;
}

}  // namespace

// Enters a name and accepts the dialog. A negative filter_index keeps the current filter; one
// beyond the list fails before anything is changed.
bool xvt_test_choose_file(WINDOW dlg, const char* name, int filter_index) {
    XvtWindow* d = record(dlg);
    auto* fd = alive(d) ? qobject_cast<QFileDialog*>(d->widget.data()) : nullptr;
    if (!fd) return false;
    if (filter_index >= 0) {
        if (filter_index >= fd->nameFilters().size()) return false;
        fd->selectNameFilter(fd->nameFilters()[filter_index]);
    }
    auto* edit = fd->findChild<QLineEdit*>("fileNameEdit");
    if (!edit) return false;
    edit->setText(toQt(name));
    // False when the accept button is disabled or missing; the name then stays in the field.
    return pressButton(dlg, QDialogButtonBox::AcceptRole);
}

// Enters the name without accepting, so a script can look at how the dialog reacts to it and go on
// from there.
bool xvt_test_point_at_file(WINDOW dlg, const char* name) {
    XvtWindow* d = record(dlg);
    auto* fd = alive(d) ? qobject_cast<QFileDialog*>(d->widget.data()) : nullptr;
    auto* edit = fd ? fd->findChild<QLineEdit*>("fileNameEdit") : nullptr;
    if (!edit) return false;
    edit->setText(toQt(name));
    return true;
}

bool xvt_test_choose_type(WINDOW dlg, int filter_index) {
    XvtWindow* d = record(dlg);
    auto* fd = alive(d) ? qobject_cast<QFileDialog*>(d->widget.data()) : nullptr;
    auto* types = fd ? fd->findChild<QComboBox*>("fileTypeCombo") : nullptr;
    if (!types || filter_index < 0 || filter_index >= types->count()) return false;
    types->setCurrentIndex(filter_index);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is
    // emitted here for the code that listens to it.
    emit types->activated(filter_index);
    return true;
}

bool xvt_test_choose_colour(WINDOW dlg, COLOR colour) {
    XvtWindow* d = record(dlg);
    auto* cd = alive(d) ? qobject_cast<QColorDialog*>(d->widget.data()) : nullptr;
    if (!cd) return false;
    cd->setCurrentColor(qcolor(colour));
    return pressButton(dlg, QDialogButtonBox::AcceptRole);
}

bool xvt_test_cancel(WINDOW dlg) {
    // Presses the dialog's own button instead of calling reject(), so a dialog without a usable
    // cancel button gives false.
    return pressButton(dlg, QDialogButtonBox::RejectRole);
}

void xvt_test_type_tx(TXEDIT tx, const char* text) {
    xvt_tx_set_text(tx, text);
}

// A control that does not exist gives an empty string, just like one without text.
std::string xvt_test_ctl_text(WINDOW dlg, int id) {
    char buf[1024];
    WINDOW c = xvt_win_get_ctl(dlg, id);
    return c ? xvt_vobj_get_title(c, buf, sizeof buf) : std::string();
}

// The end is exclusive: with "bcd" selected in "abcde", first is 1 and last is 4. Either pointer
// may be null.
bool xvt_test_text_sel(WINDOW dlg, int id, int* first, int* last) {
    WINDOW c = xvt_win_get_ctl(dlg, id);
    XvtWindow* r = c ? record(c) : nullptr;
    if (!alive(r)) return false;
    // A line edit without a selection gives 0 and 0, wherever its cursor is; a multi-line edit
    // gives its cursor position twice.
    int f = 0, l = 0;
    if (auto* e = dynamic_cast<QLineEdit*>(r->widget.data())) {
        if (e->hasSelectedText()) {
            f = e->selectionStart();
            l = f + int(e->selectedText().size());
        }
    } else if (auto* m = dynamic_cast<QPlainTextEdit*>(r->widget.data())) {
        const QTextCursor cursor = m->textCursor();
        f = cursor.selectionStart();
        l = cursor.selectionEnd();
    } else {
        return false;
    }
    if (first) *first = f;
    if (last) *last = l;
    return true;
}

// Hands one event straight to the widget, past Qt's window system path. xvt_test_pointer takes
// that path and remembers held buttons. Event types other than the three button ones are sent as
// moves.
void xvt_test_mouse(WINDOW h, EVENT_TYPE type, PNT where, int button, bool shift, bool control) {
    XvtWindow* win = record(h);
    if (!alive(win) || !win->widget) return;
    QEvent::Type t = type == E_MOUSE_DOWN  ? QEvent::MouseButtonPress
                     : type == E_MOUSE_UP  ? QEvent::MouseButtonRelease
                     : type == E_MOUSE_DBL ? QEvent::MouseButtonDblClick
                                           : QEvent::MouseMove;
    Qt::MouseButton b = button == 1   ? Qt::RightButton
                        : button == 2 ? Qt::MiddleButton
                                      : Qt::LeftButton;
    // A move names no button, and as the same value serves for the held buttons, it does not look
    // like a drag.
    if (t == QEvent::MouseMove) b = Qt::NoButton;
    Qt::KeyboardModifiers m;
    if (shift) m |= Qt::ShiftModifier;
    if (control) m |= Qt::ControlModifier;
    QPointF p(where.h, where.v);
    QMouseEvent e(t, p, win->widget->mapToGlobal(p), b, b, m);
    QCoreApplication::sendEvent(win->widget, &e);
}

void xvt_test_key(WINDOW h, int ch, bool shift, bool control) {
    XvtWindow* win = record(h);
    if (!alive(win) || !win->widget) return;
    std::unique_ptr<QKeyEvent> e = qtKeyEvent(ch, shift, control);
    // sendEvent delivers at once and does not take ownership, so the event is freed here.
    QCoreApplication::sendEvent(win->widget, e.get());
}

namespace {

Qt::MouseButton qtButton(int button) {
    return button == 1 ? Qt::RightButton : button == 2 ? Qt::MiddleButton : Qt::LeftButton;
}

Qt::KeyboardModifiers qtModifiers(bool shift, bool control) {
    Qt::KeyboardModifiers m;
    if (shift) m |= Qt::ShiftModifier;
    if (control) m |= Qt::ControlModifier;
    return m;
}

// The menu bar's actions below a widget (the bar or a popup), depth first.
QAction* findAction(QWidget* in, long tag, QMenu** menu) {
    // A popup's own action is compared before the items inside it, so the outer one wins when a
    // tag occurs twice. Separators are passed over; menu stays unchanged when nothing is found.
    for (QAction* a : in->actions()) {
        if (!a->isSeparator() && a->data().toLongLong() == tag) {
            *menu = qobject_cast<QMenu*>(in);
            return a;
        }
        if (a->menu())
            if (QAction* found = findAction(a->menu(), tag, menu)) return found;
    }
    return nullptr;
}

QMenuBar* taskMenuBar() {
    XvtWindow* task = record(TASK_WIN);
    // Null when there is no live task window, its frame is not a QMainWindow or no menu bar is
    // set; callers take that as having no items.
    auto* frame = alive(task) ? qobject_cast<QMainWindow*>(frameOf(task)) : nullptr;
    return frame ? qobject_cast<QMenuBar*>(frame->menuWidget()) : nullptr;
}

// Enabled as the user sees it: the item and the popups it lies in.
bool shownEnabled(QAction* a, QMenu* in) {
    if (!a->isEnabled()) return false;
    // Climbs from the innermost popup outwards and stops at the first parent that is not a menu,
    // normally the bar.
    for (QMenu* m = in; m; m = qobject_cast<QMenu*>(m->parentWidget()))
        if (!m->menuAction()->isEnabled()) return false;
    return true;
}

}  // namespace

// Feeds the event in where the desktop's would arrive, at the top-level window, so that Qt itself
// finds the receiver and honours a mouse grab.
void xvt_test_pointer(WINDOW h, EVENT_TYPE type, PNT where, int button, bool shift, bool control) {
    XvtWindow* win = record(h);
    if (!alive(win) || !win->widget) return;
    QWidget* top = win->widget->window();
    QWindow* handle = top->windowHandle();
    // There is no window handle until the native window has been created; nothing can be delivered
    // before that.
    if (!handle) return;
    QPoint local = win->widget->mapTo(top, QPoint(where.h, where.v));
    QPoint global = top->mapToGlobal(local);
    Qt::MouseButton b = qtButton(button);
    QEvent::Type t = QEvent::MouseMove;
    switch (type) {
        case E_MOUSE_DOWN:
        case E_MOUSE_DBL:
            // Held buttons are updated before the event is sent: a press includes its own button,
            // a release no longer does.
            gPointer.held |= b;
            t = QEvent::MouseButtonPress;
            break;
        case E_MOUSE_UP:
            gPointer.held &= ~b;
            t = QEvent::MouseButtonRelease;
            break;
        default:
            // A move has no button of its own, but the held ones still go with it.
            b = Qt::NoButton;
            break;
    }
    // A press soon after a release at the same place is a double click, as the desktop makes it.
    gPointer.time += type == E_MOUSE_DBL ? 1 : QApplication::doubleClickInterval() + 1;
    qt_handleMouseEvent(handle, local, global, gPointer.held, b, t, qtModifiers(shift, control),
                        gPointer.time);
    QCoreApplication::processEvents();
}

bool xvt_test_drop_files(WINDOW h, const std::vector<std::string>& paths) {
    XvtWindow* w = record(h);
    // A window whose frame does not accept drops refuses the files, as it would refuse a user's.
    if (!alive(w) || !w->widget || !frameOf(w)->acceptDrops()) return false;
    QList<QUrl> urls;
    for (const std::string& p : paths)
        urls.push_back(QUrl::fromLocalFile(toQt(p.c_str())));
    return dropFiles(w, urls);
}

void xvt_test_wheel(WINDOW h, PNT where, int notches_v, int notches_h) {
    XvtWindow* win = record(h);
    if (!alive(win) || !win->widget) return;
    QPointF p(where.h, where.v);
    // Qt counts 120 units to a notch, so two notches are 240; positive vertical values turn the
    // wheel away from the user. The pixel delta stays empty, as with an ordinary wheel.
    QWheelEvent e(p, win->widget->mapToGlobal(p), QPoint(),
                  QPoint(notches_h * 120, notches_v * 120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(win->widget, &e);
}

bool xvt_test_scroll_win(WINDOW h, SCROLL_TYPE type, SCROLL_CONTROL what, int pos) {
    XvtWindow* win = record(h);
    // HVSCROLL names both bars, and the action needs a single one.
    if (!alive(win) || type == HVSCROLL) return false;
    QScrollBar* bar = type == HSCROLL ? win->hbar : win->vbar;
    if (!bar) return false;
    switch (what) {
        case SC_LINE_UP:
            bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
            return true;
        case SC_LINE_DOWN:
            bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            return true;
        case SC_PAGE_UP:
            bar->triggerAction(QAbstractSlider::SliderPageStepSub);
            return true;
        case SC_PAGE_DOWN:
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            return true;
        case SC_THUMB:
        case SC_THUMBTRACK:
            // Holding the slider down around the change makes Qt emit its pressed, moved and
            // released signals, as in a real drag. Both thumb actions play the whole drag.
            bar->setSliderDown(true);
            bar->setSliderPosition(pos);
            bar->setSliderDown(false);
            return true;
        default:
            return false;
    }
}

std::vector<std::string> xvt_test_menu_bar() {
    std::vector<std::string> row;
    if (QMenuBar* bar = taskMenuBar())
        for (QAction* a : bar->actions())
            if (!a->isSeparator()) row.push_back(fromQt(a->text()));
    return row;
}

XvtShownItem xvt_test_menu_item(long tag) {
    XvtShownItem shown;
    QMenuBar* bar = taskMenuBar();
    QMenu* in = nullptr;
    QAction* a = bar ? findAction(bar, tag, &in) : nullptr;
    // An unknown tag gives the default item, whose found member is not set here.
    if (!a) return shown;
    shown.found = true;
    shown.enabled = shownEnabled(a, in);
    shown.checked = a->isChecked();
    shown.text = fromQt(a->text());
    return shown;
}

namespace {

RCT screenRect(const QRect& r) {
    // The order is top, left, bottom, right, with the last two exclusive. A rectangle at (10, 20)
    // of 100 x 50 gives 20, 10, 70, 110; QRect's own bottom() and right() would be one less.
    return RCT{short(r.top()), short(r.left()), short(r.top() + r.height()),
               short(r.left() + r.width())};
}

}  // namespace

bool xvt_test_frame_rect(WINDOW h, RCT* screen) {
    XvtWindow* w = record(h);
    if (!alive(w) || !w->widget) return false;
    QWidget* frame = frameOf(w);
    // A top-level frame is measured with the desktop's decoration, while a frame inside another
    // window has only its own area, mapped to the screen.
    QRect r = frame->isWindow() ? frame->frameGeometry()
                                : QRect(frame->mapToGlobal(QPoint(0, 0)), frame->size());
    *screen = screenRect(r);
    return true;
}

bool xvt_test_menu_title_rect(long tag, RCT* screen) {
    QMenuBar* bar = taskMenuBar();
    QMenu* in = nullptr;
    QAction* a = bar ? findAction(bar, tag, &in) : nullptr;
    // Only titles in the bar itself qualify; an action found inside a popup has no geometry in the
    // bar.
    if (!a || in) return false;
    QRect r = bar->actionGeometry(a);
    *screen = screenRect(QRect(bar->mapToGlobal(r.topLeft()), r.size()));
    return true;
}

bool xvt_test_menu_corner_rect(RCT* screen) {
    QMenuBar* bar = taskMenuBar();
    QWidget* corner = bar ? bar->cornerWidget(Qt::TopRightCorner) : nullptr;
    if (!corner || !corner->isVisible()) return false;
    *screen = screenRect(QRect(corner->mapToGlobal(QPoint(0, 0)), corner->size()));
    return true;
}

WINDOW xvt_test_focus_window() {
    // The focus may be on an inner part of a composite widget, so the search climbs to the nearest
    // widget that has a window record.
    for (QWidget* f = QApplication::focusWidget(); f; f = f->parentWidget())
        for (XvtWindow* w : liveWindows())
            if (alive(w) && w->widget == f) return w->handle;
    return NULL_WIN;
}

// Chooses an item with mouse events on the menu itself, so Qt's own handling is included. True
// means that the item was enabled and the click was sent.
bool xvt_test_choose_menu(long tag, bool shift, bool control) {
    QMenuBar* bar = taskMenuBar();
    QMenu* in = nullptr;
    QAction* a = bar ? findAction(bar, tag, &in) : nullptr;
    if (!a || !shownEnabled(a, in)) return false;
    QWidget* host = in ? static_cast<QWidget*>(in) : bar;
    // The popup has to be open before its item's geometry is asked for and the events are sent.
    if (in) in->popup(QPoint(0, 0));
    QPoint at = (in ? in->actionGeometry(a) : bar->actionGeometry(a)).center();
    Qt::KeyboardModifiers m = qtModifiers(shift, control);
    QMouseEvent press(QEvent::MouseButtonPress, at, host->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, m);
    QCoreApplication::sendEvent(host, &press);
    // The release comes with no button held any more, unlike the press.
    QMouseEvent release(QEvent::MouseButtonRelease, at, host->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, m);
    QCoreApplication::sendEvent(host, &release);
    // Closes the popup in case the click left it open.
    if (in) in->hide();
    return true;
}

void xvt_test_set_task_handler(EVENT_HANDLER eh) {
    if (XvtWindow* task = record(TASK_WIN); alive(task)) task->eh = eh;
}

// Dispatches the command directly, without the menu: the tag need not belong to an item, and a
// disabled item does not stop it. Use xvt_test_choose_menu to include those checks.
long xvt_test_command(WINDOW win, long tag, bool shift, bool control) {
    EVENT e{};
    e.type = E_COMMAND;
    e.v.cmd.tag = tag;
    e.v.cmd.shift = shift;
    e.v.cmd.control = control;
    return xvt_win_dispatch_event(win, &e);
}

// Lets the timer event happen now, without waiting for the interval.
bool xvt_test_fire_timer(long id) {
    return sendTimer(id);
}
bool xvt_test_fire_window_timer(WINDOW win) {
    XvtWindow* w = record(win);
    for (const auto& [id, timer] : timers())
        if (w && timer.win == w) return sendTimer(id);
    return false;
}
long xvt_test_timer_interval(long id) {
    auto it = timers().find(id);
    // -1 marks an unknown timer.
    return it == timers().end() ? -1 : it->second.interval;
}
int xvt_test_timer_count() {
    return int(timers().size());
}

// Coordinates are drawing units, as for xvt_dwin_read_pixels. 0xFFFFFFFF cannot be a real result,
// because colours have a zero top byte.
COLOR xvt_test_get_pixel(WINDOW h, int x, int y) {
    XvtWindow* win = record(h);
    if (!drawable(win) || !QRect(QPoint(0, 0), win->size).contains(x, y)) return 0xFFFFFFFF;
    return COLOR(win->image.pixel(toDevice(win, QRect(x, y, 1, 1)).topLeft()) & 0x00FFFFFFu);
}

void xvt_test_get_image_size(WINDOW h, int* width, int* height) {
    XvtWindow* win = record(h);
    // Device pixels, so the numbers grow with the pixel ratio; a window that cannot be drawn to
    // gives 0 x 0.
    QSize s = drawable(win) ? win->image.size() : QSize(0, 0);
    if (width) *width = s.width();
    if (height) *height = s.height();
}

COLOR xvt_test_get_device_pixel(WINDOW h, int x, int y) {
    XvtWindow* win = record(h);
    // Coordinates here are device pixels, so at a ratio above 1 the single pixels within one
    // drawing unit can be told apart.
    if (!drawable(win) || !win->image.rect().contains(x, y)) return 0xFFFFFFFF;
    return COLOR(win->image.pixel(x, y) & 0x00FFFFFFu);
}

void xvt_test_set_pixel_ratio(double ratio) {
    setPixelRatio(ratio);
}

bool xvt_test_get_repaint_rect(WINDOW h, RCT* rct) {
    XvtWindow* win = record(h);
    // False when nothing is waiting to be shown; rct is then left as it was.
    if (!alive(win) || win->unshown.isEmpty()) return false;
    const QRect& r = win->unshown;
    if (rct)
        *rct = RCT{short(r.top()), short(r.left()), short(r.top() + r.height()),
                   short(r.left() + r.width())};
    return true;
}

bool xvt_test_has_cursor(WINDOW h, CURSOR cursor) {
    XvtWindow* win = record(h);
    if (!alive(win) || !win->widget) return false;
    const QCursor have = win->widget->cursor(), want = qcursor(cursor);
    if (have.shape() != want.shape()) return false;
    // Standard shapes are equal by shape alone. Cursors from resources all have the bitmap shape,
    // so they must also share the pixmap and the hot spot; this relies on qcursor returning its
    // cached cursor.
    return have.shape() != Qt::BitmapCursor ||
           (have.pixmap().cacheKey() == want.pixmap().cacheKey() &&
            have.hotSpot() == want.hotSpot());
}

void xvt_test_set_modifiers(bool shift, bool control, bool alt) {
    // Replaces the whole state, so keys not named are released. It reaches the layer only while
    // the scripted hooks are set.
    gKeyModifiers =
        (shift ? XVT_KEY_SHIFT : 0) | (control ? XVT_KEY_CONTROL : 0) | (alt ? XVT_KEY_ALT : 0);
}

void xvt_test_user(WINDOW h, long id, void* data) {
    EVENT e{};
    e.type = E_USER;
    e.v.user.id = id;
    e.v.user.ptr = data;
    xvt_win_dispatch_event(h, &e);
}

int xvt_test_beep_count() {
    return gBeeps;
}

void xvt_test_set_string(int id, const char* text) {
    // If another set has become current since, the old replacements are dropped and the overlay
    // starts again on that set.
    if (res_currentSet() != &gOverlay.set) {
        gOverlay = StringOverlay{};
        gOverlay.base = res_currentSet();
    }
    // A null text takes the replacement back, and the base set's string shows again.
    if (text)
        gOverlay.texts[id] = text;
    else
        gOverlay.texts.erase(id);
    rebuildOverlay();
}

// --- dialog layouts ---------------------------------------------------------------------------

namespace {

// One control as it is laid out, captured for the checks below. The widget belongs to the dialog.
struct Shown {
    int id;
    WIN_TYPE type;
    QWidget* widget;
    QRect rect;
};

std::string name(const Shown& c) {
    // Gives the id and the text, as in 5 "OK"; controls other than buttons, labels and group boxes
    // have empty quotes.
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(c.widget))
        text = b->text();
    else if (auto* l = qobject_cast<QLabel*>(c.widget))
        text = l->text();
    else if (auto* g = qobject_cast<QGroupBox*>(c.widget))
        text = g->title();
    return std::to_string(c.id) + " \"" + text.toStdString() + "\"";
}

bool container(const Shown& c) {
    // These types may enclose other controls without counting as an overlap.
    return c.type == WC_GROUPBOX || c.type == WC_FRAME;
}

// Why the control's text does not fit it, or empty.
std::string textFault(const Shown& c) {
    QStyle* style = c.widget->style();
    const QFontMetrics fm(c.widget->font());
    const int w = c.rect.width(), h = c.rect.height();
    // The ampersand marks the shortcut letter and takes no room on the screen.
    auto plain = [](QString s) { return s.remove(QLatin1Char('&')); };
    switch (c.type) {
        case WC_PUSHBUTTON: {
            const QString t = plain(static_cast<QAbstractButton*>(c.widget)->text());
            // A text of 60 px with a margin of 6 needs 72 px, so a button 70 px wide is reported.
            const int need =
                fm.horizontalAdvance(t) + 2 * style->pixelMetric(QStyle::PM_ButtonMargin);
            if (need > w)
                return "text needs " + std::to_string(need) + " px of " + std::to_string(w);
            if (fm.height() > h) return "too low for its text";
            return {};
        }
        case WC_CHECKBOX:
        case WC_RADIOBUTTON: {
            const QString t = plain(static_cast<QAbstractButton*>(c.widget)->text());
            const bool radio = c.type == WC_RADIOBUTTON;
            // The indicator alone counts when there is no text; the gap beside it is added only
            // together with a text.
            int need = style->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth
                                                : QStyle::PM_IndicatorWidth);
            if (!t.isEmpty())
                need += style->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing
                                                 : QStyle::PM_CheckBoxLabelSpacing) +
                        fm.horizontalAdvance(t);
            if (need > w)
                return "text needs " + std::to_string(need) + " px of " + std::to_string(w);
            if (fm.height() > h) return "too low for its text";
            return {};
        }
        case WC_TEXT: {
            const QString t = static_cast<QLabel*>(c.widget)->text();
            if (t.isEmpty()) return {};
            // Wraps at the label's width with plenty of height, so the height shows how many lines
            // are needed. The width exceeds w when a single word is too long to wrap.
            const QRect need = fm.boundingRect(QRect(0, 0, w, 10000), Qt::TextWordWrap, t);
            if (need.width() > w || need.height() > h)
                return "text needs " + std::to_string(need.width()) + " x " +
                       std::to_string(need.height()) + " px of " + std::to_string(w) + " x " +
                       std::to_string(h);
            return {};
        }
        case WC_GROUPBOX: {
            const QString t = static_cast<QGroupBox*>(c.widget)->title();
            // Two average characters are allowed for the frame line on both sides of the title.
            const int need = fm.horizontalAdvance(t) + 2 * fm.averageCharWidth();
            if (need > w)
                return "title needs " + std::to_string(need) + " px of " + std::to_string(w);
            return {};
        }
        case WC_EDIT:
        case WC_LISTBUTTON:
        case WC_LISTEDIT:
            if (c.widget->minimumSizeHint().height() > h) return "too low for a line of text";
            return {};
        default:
            return {};
    }
}

}  // namespace

std::vector<std::string> xvt_test_layout_faults(WINDOW dlg) {
    std::vector<std::string> faults;
    XvtWindow* d = record(dlg);
    if (!alive(d) || !d->widget) return {"no dialog"};
    const QRect inside(QPoint(0, 0), d->widget->size());
    std::vector<Shown> shown;
    // isHidden() does not depend on the dialog being on the screen, so a layout can be checked
    // before it is shown.
    for (XvtWindow* c : d->children)
        if (c->widget && !c->widget->isHidden())
            shown.push_back({c->id, c->type, c->widget, c->widget->geometry()});
    for (size_t a = 0; a < shown.size(); ++a) {
        const Shown& c = shown[a];
        if (!inside.contains(c.rect)) faults.push_back(name(c) + " leaves the dialog");
        if (const std::string fault = textFault(c); !fault.empty())
            faults.push_back(name(c) + ": " + fault);
        // Starting after a reports each pair once.
        for (size_t b = a + 1; b < shown.size(); ++b) {
            const Shown& o = shown[b];
            // Controls that merely touch do not intersect: one from x = 0 with width 10 ends at 9,
            // and its neighbour starts at 10.
            if (!c.rect.intersects(o.rect)) continue;
            // A group or frame holds what lies within it.
            if ((container(c) && c.rect.contains(o.rect)) ||
                (container(o) && o.rect.contains(c.rect)))
                continue;
            faults.push_back(name(c) + " and " + name(o) + " overlap");
        }
    }
    return faults;
}
