// Frames of windows: the task window's main window with its menu bar around the area of document
// windows, the sub-windows of document windows, the scroll bars of windows and the wheel, the
// window menu's commands and the trapped pointer.

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QScreen>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>

#include "platform/xvt/xvt_widgets.h"

using namespace xvt;

namespace {

// Keeps the frame's title the client's, which is where the layer sets a window's title.
class TitleFollower : public QObject {
  public:
    TitleFollower(QWidget* client, QWidget* frame) : QObject(client), frame_(frame) {
        client->installEventFilter(this);
        frame->setWindowTitle(client->windowTitle());
    }

  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::WindowTitleChange && frame_)
            frame_->setWindowTitle(static_cast<QWidget*>(o)->windowTitle());
        return false;
    }

  private:
    QPointer<QWidget> frame_;
};

// The task window's client: the area of the document windows.
class Area : public QMdiArea {
  public:
    explicit Area(XvtWindow* owner) : owner_(owner) {
        setFrameShape(QFrame::NoFrame);
        connect(this, &QMdiArea::subWindowActivated, [](QMdiSubWindow* sub) {
            XvtWindow* doc = activeDocument();
            if (sub && doc) activationChanged(doc, true);
            showActiveMenu();
        });
    }
    void watch(QMdiSubWindow* sub) { sub->installEventFilter(this); }

  protected:
    // When the active document window goes or is hidden, the one active before it takes its
    // place.
    bool eventFilter(QObject* o, QEvent* e) override {
        bool r = QMdiArea::eventFilter(o, e);
        if (e->type() == QEvent::Hide && o == currentSubWindow() &&
            static_cast<QWidget*>(o)->isHidden()) {
            QList<QMdiSubWindow*> order = subWindowList(ActivationHistoryOrder);
            for (auto it = order.rbegin(); it != order.rend(); ++it)
                if (*it != o && !(*it)->isHidden()) {
                    setActiveSubWindow(*it);
                    return r;
                }
            showActiveMenu();
        }
        // Maximising hides and shows the window again: its menus come back with it.
        if ((e->type() == QEvent::Show || e->type() == QEvent::WindowStateChange) &&
            o == currentSubWindow())
            showActiveMenu();
        return r;
    }

    void resizeEvent(QResizeEvent* e) override {
        QMdiArea::resizeEvent(e);
        resized(owner_, size());
    }
    void keyPressEvent(QKeyEvent* e) override { keyEvent(owner_, e); }

  private:
    XvtWindow* owner_;
};

class Frame : public QMainWindow {
  public:
    explicit Frame(XvtWindow* owner) : owner_(owner) {}

  protected:
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        closeRequested(owner_);
    }
    void keyPressEvent(QKeyEvent* e) override { keyEvent(owner_, e); }
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (owner_->dropId && e->mimeData()->hasUrls()) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override {
        if (dropFiles(owner_, e->mimeData()->urls())) e->acceptProposedAction();
    }
    void changeEvent(QEvent* e) override {
        // The active document window keeps the focus when the frame becomes active again.
        if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
            XvtWindow* doc = activeDocument();
            activationChanged(doc ? doc : owner_, true);
        }
        QMainWindow::changeEvent(e);
    }

  private:
    XvtWindow* owner_;
};

// A window with scroll bars: its client and the bars beside it.
class Box : public QWidget {
  public:
    Box(XvtWindow* owner, QWidget* parent, Qt::WindowFlags wf)
        : QWidget(parent, wf), owner_(owner) {}

  protected:
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        closeRequested(owner_);
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::ActivationChange) activationChanged(owner_, isActiveWindow());
        QWidget::changeEvent(e);
    }

  private:
    XvtWindow* owner_;
};

Area* areaOf(XvtWindow* task) {
    return alive(task) ? dynamic_cast<Area*>(task->widget.data()) : nullptr;
}

QScrollBar* addScrollBar(XvtWindow* w, Qt::Orientation o, QWidget* box) {
    auto* bar = new QScrollBar(o, box);
    EVENT_TYPE type = o == Qt::Horizontal ? E_HSCROLL : E_VSCROLL;
    watchScrollBar(bar, [w, type](SCROLL_CONTROL what, int pos) {
        EVENT e{};
        e.type = type;
        e.v.scroll.what = what;
        e.v.scroll.pos = pos;
        dispatch(w, &e);
    });
    return bar;
}

// Lays the frame out now, down to the client, so that the client's place in it is known.
void settle(QWidget* frame, QWidget* client) {
    std::vector<QWidget*> chain;
    for (QWidget* p = client->parentWidget(); p; p = p->parentWidget()) {
        chain.push_back(p);
        if (p == frame) break;
    }
    std::reverse(chain.begin(), chain.end());
    for (QWidget* p : chain)
        if (QLayout* l = p->layout()) {
            l->invalidate();
            l->activate();
        }
}

// Minimised document windows in rows from the bottom left corner of the area, in the order the
// windows were made.
void arrangeIcons(QMdiArea* area) {
    int x = 0, y = area->height(), rowHeight = 0;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
        if (sub->isHidden() || !sub->isMinimized()) continue;
        QSize s = sub->size();
        if (x > 0 && x + s.width() > area->width()) {
            x = 0;
            y -= rowHeight;
            rowHeight = 0;
        }
        rowHeight = std::max(rowHeight, s.height());
        sub->move(x, y - s.height());
        x += s.width();
    }
}

// The document windows overlapping from the top left corner of the area, each a title bar lower
// and further right than the one before and as large as the area leaves it, the active one on top.
// (The toolkit's own cascade shrinks them to what their contents ask for.)
void cascade(QMdiArea* area) {
    std::vector<QMdiSubWindow*> subs;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder))
        if (!sub->isHidden() && !sub->isMinimized()) subs.push_back(sub);
    if (subs.empty()) return;
    QMdiSubWindow* active = area->activeSubWindow();
    std::stable_partition(subs.begin(), subs.end(),
                          [active](QMdiSubWindow* s) { return s != active; });
    const int step = std::max(
        8, subs.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, subs.front()));
    // The offsets start again at the corner before a window would get smaller than two thirds.
    const int room = area->height() / 3;
    const int perRound = std::max(1, room / step + 1);
    const int rounds = std::min(int(subs.size()), perRound);
    const QSize size(area->width() - step * (rounds - 1), area->height() - step * (rounds - 1));
    for (size_t i = 0; i < subs.size(); ++i) {
        QMdiSubWindow* sub = subs[i];
        if (sub->isMaximized()) sub->showNormal();
        const int k = int(i) % perRound;
        sub->setGeometry(QRect(QPoint(step * k, step * k), size));
        sub->raise();
    }
    area->setActiveSubWindow(subs.back());
}

QMargins marginsOf(const QWidget* w) {
    const QRect f = w->frameGeometry(), g = w->geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                    f.bottom() - g.bottom());
}

// What the window manager draws around a top-level window: its own once it is shown, before that
// what the main window got.
QMargins decorationOf(const QWidget* top) {
    if (top->isVisible() && top->frameGeometry() != top->geometry()) return marginsOf(top);
    XvtWindow* task = record(TASK_WIN);
    if (alive(task) && frameOf(task)->isVisible()) return marginsOf(frameOf(task));
    return {};
}

// Moves r into room as far as it fits, its top left corner first; shrink: makes it fit.
QRect clampInto(QRect r, const QRect& room, bool shrink) {
    if (shrink) r.setSize(r.size().boundedTo(room.size()));
    r.moveLeft(std::max(room.left(), std::min(r.left(), room.left() + room.width() - r.width())));
    r.moveTop(std::max(room.top(), std::min(r.top(), room.top() + room.height() - r.height())));
    return r;
}

// A top-level window's client rectangle moved and if need be shrunk so that the window with its
// decoration lies inside the available area of the screen it is on.
QRect fittedOnScreen(const QWidget* top, const QRect& client) {
    QScreen* screen = QGuiApplication::screenAt(client.center());
    if (!screen) screen = top->screen();
    if (!screen) return client;
    return clampInto(client, screen->availableGeometry().marginsRemoved(decorationOf(top)), true);
}

}  // namespace

namespace xvt {

XvtWindow* activeDocument() {
    Area* area = areaOf(record(TASK_WIN));
    QMdiSubWindow* sub = area ? area->currentSubWindow() : nullptr;
    if (!sub || sub->isHidden()) return nullptr;
    for (XvtWindow* w : liveWindows())
        if (w->frame == sub && alive(w)) return w;
    return nullptr;
}

void makeFrame(XvtWindow* task, const char* title) {
    auto* frame = new Frame(task);
    auto* area = new Area(task);
    frame->setCentralWidget(area);
    if (title) area->setWindowTitle(toQt(title));
    new TitleFollower(area, frame);
    frame->resize(800, 600);
    if (const QIcon icon = programIcon(); !icon.isNull()) {
        QApplication::setWindowIcon(icon);  // dialogs and boxes too
        frame->setWindowIcon(icon);
    }
    // A smaller screen (or a larger scale factor) gets a frame that fits it with room for what the
    // window manager draws around it.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableGeometry().size();
        if (frame->width() > room.width() || frame->height() > room.height())
            frame->resize(frame->size().boundedTo(room * 9 / 10));
        // In the middle of the screen, where its dialogs can be placed over it before the window
        // manager has shown it.
        QRect g = frame->geometry();
        g.moveCenter(screen->availableGeometry().center());
        frame->move(g.topLeft());
    }
    task->frame = frame;
    attachCanvas(task, area);
}

void frameWindow(XvtWindow* w, QWidget* client, QWidget* parentWidget, Qt::WindowFlags wf) {
    w->widget = client;
    Area* area =
        w->type == W_DOC && w->parent && w->parent->type == W_TASK ? areaOf(w->parent) : nullptr;
    QWidget* outer = client;
    if (w->flags & (WSF_HSCROLL | WSF_VSCROLL)) {
        auto* box = new Box(w, area ? nullptr : parentWidget, area ? Qt::WindowFlags() : wf);
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        client->setParent(box);
        grid->addWidget(client, 0, 0);
        if (w->flags & WSF_VSCROLL)
            grid->addWidget(w->vbar = addScrollBar(w, Qt::Vertical, box), 0, 1);
        if (w->flags & WSF_HSCROLL)
            grid->addWidget(w->hbar = addScrollBar(w, Qt::Horizontal, box), 1, 0);
        new TitleFollower(client, box);
        outer = box;
    }
    if (area) {
        QMdiSubWindow* sub = area->addSubWindow(outer);
        area->watch(sub);
        // Closing asks the window's handler; the layer destroys the sub-window with the window.
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        new TitleFollower(outer, sub);
        outer = sub;
    }
    if (outer != client) w->frame = outer;
    if (const QIcon icon = programIcon(); !icon.isNull()) outer->setWindowIcon(icon);
}

void fitOnScreen(QWidget* top) {
    top->setGeometry(fittedOnScreen(top, top->geometry()));
}

void placeClient(XvtWindow* w, const RCT* rct, bool opening) {
    QWidget* frame = frameOf(w);
    QWidget* client = w->widget;
    auto* sub = qobject_cast<QMdiSubWindow*>(frame);
    if (!rct && sub) {
        // The area chooses the place of a new document window; two thirds of it as its size.
        QMdiArea* area = sub->mdiArea();
        settle(area->window(), area);
        sub->resize(area->width() * 2 / 3, area->height() * 2 / 3);
        settle(frame, client);
        return;
    }
    RCT r = rct ? *rct : RCT{0, 0, 100, 100};
    int width = std::max(1, r.right - r.left), height = std::max(1, r.bottom - r.top);
    if (frame == client) {
        QRect g(r.left, r.top, width, height);
        client->setGeometry(opening && client->isWindow() ? fittedOnScreen(client, g) : g);
        return;
    }
    settle(frame, client);
    QPoint at = client->mapTo(frame, QPoint(0, 0));
    QSize extra = frame->size() - client->size();
    QRect g(r.left - at.x(), r.top - at.y(), width + extra.width(), height + extra.height());
    // Every window opens wholly on the screen, a document window wholly in the area.
    if (opening && frame->isWindow())
        g = fittedOnScreen(frame, g);
    else if (opening && sub)  // keeping the size the program asked for, which may be its smallest
        g = clampInto(g, sub->mdiArea()->viewport()->rect(), false);
    frame->setGeometry(g);
    settle(frame, client);
}

void activateFrame(XvtWindow* w) {
    QWidget* frame = frameOf(w);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame))
        sub->mdiArea()->setActiveSubWindow(sub);
    else if (frame->isWindow())
        frame->activateWindow();
}

bool dropFiles(XvtWindow* w, const QList<QUrl>& urls) {
    if (!alive(w) || !w->dropId) return false;
    std::vector<std::string> names;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) names.push_back(fromQt(url.toLocalFile()));
    std::vector<const char*> pointers;
    for (const std::string& n : names)
        pointers.push_back(n.c_str());
    XVT_DROPPED_FILES files{int(pointers.size()), pointers.data()};
    EVENT e{};
    e.type = E_USER;
    e.v.user.id = w->dropId;
    e.v.user.ptr = &files;
    dispatch(w, &e);
    return true;
}

void raiseWindow(XvtWindow* w) {
    if (!qobject_cast<QMdiSubWindow*>(frameOf(w))) frameOf(w)->raise();
    activateFrame(w);
}

std::vector<XvtWindow*> documentWindows() {
    std::vector<XvtWindow*> docs;
    Area* area = areaOf(record(TASK_WIN));
    if (!area) return docs;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
        if (sub->isHidden()) continue;
        for (XvtWindow* w : liveWindows())
            if (w->frame == sub && alive(w)) docs.push_back(w);
    }
    return docs;
}

bool windowMenuCommand(long tag) {
    Area* area = areaOf(record(TASK_WIN));
    if (tag >= M_WINDOW_FIRST_DOCUMENT && tag < M_WINDOW_FIRST_DOCUMENT + 100) {
        std::vector<XvtWindow*> docs = documentWindows();
        const size_t i = size_t(tag - M_WINDOW_FIRST_DOCUMENT);
        if (i < docs.size()) {
            QWidget* frame = frameOf(docs[i]);
            if (frame->isMinimized()) frame->showNormal();
            activateFrame(docs[i]);
            if (docs[i]->widget) docs[i]->widget->setFocus(Qt::OtherFocusReason);
        }
        return true;
    }
    switch (tag) {
        case M_WINDOW_TILE:
            if (area) area->tileSubWindows();
            return true;
        case M_WINDOW_CASCADE:
            if (area) cascade(area);
            return true;
        case M_WINDOW_ARRANGE_ICONS:
            if (area) arrangeIcons(area);
            return true;
        default:
            return false;
    }
}

void wheelEvent(XvtWindow* w, QWheelEvent* e) {
    // A child window without scroll bars hands the wheel to the window it lies in.
    while (alive(w) && !w->hbar && !w->vbar && w->parent && w->parent->drawable &&
           w->parent->type != W_TASK && w->widget && !frameOf(w)->isWindow() &&
           !qobject_cast<QMdiSubWindow*>(frameOf(w)))
        w = w->parent;
    if (!alive(w) || (!w->hbar && !w->vbar)) {
        e->ignore();
        return;
    }
    // A notch is 120; finer wheels add up to one.
    w->wheelRest += e->angleDelta();
    QPoint notches = w->wheelRest / 120;
    w->wheelRest -= notches * 120;
    struct Axis {
        QScrollBar* bar;
        EVENT_TYPE type;
        int notches;
    };
    for (Axis a : {Axis{w->vbar, E_VSCROLL, notches.y()}, Axis{w->hbar, E_HSCROLL, notches.x()}}) {
        for (int i = 0; a.bar && i < std::abs(a.notches) && alive(w); ++i) {
            EVENT ev{};
            ev.type = a.type;
            ev.v.scroll.what = a.notches > 0 ? SC_LINE_UP : SC_LINE_DOWN;
            ev.v.scroll.pos = a.bar->value();
            dispatch(w, &ev);
        }
    }
    e->accept();
}

}  // namespace xvt

// --- scroll bars -------------------------------------------------------------------------------

void xvt::watchScrollBar(QScrollBar* bar, std::function<void(SCROLL_CONTROL, int)> send) {
    // The value changes only when the program sets it; while dragged the thumb runs ahead of it.
    bar->setTracking(false);
    auto settle = [bar] {
        QSignalBlocker quiet(bar);
        bar->setSliderPosition(bar->value());
    };
    QObject::connect(bar, &QAbstractSlider::actionTriggered, [bar, send, settle](int action) {
        SCROLL_CONTROL what = SC_NONE;
        switch (action) {
            case QAbstractSlider::SliderSingleStepSub:
                what = SC_LINE_UP;
                break;
            case QAbstractSlider::SliderSingleStepAdd:
                what = SC_LINE_DOWN;
                break;
            case QAbstractSlider::SliderPageStepSub:
                what = SC_PAGE_UP;
                break;
            case QAbstractSlider::SliderPageStepAdd:
                what = SC_PAGE_DOWN;
                break;
            case QAbstractSlider::SliderMove:
            case QAbstractSlider::SliderToMinimum:
            case QAbstractSlider::SliderToMaximum:
                if (bar->isSliderDown()) return;  // a drag: reported as it moves and ends
                what = SC_THUMB;
                break;
            default:
                return;
        }
        QPointer<QScrollBar> guard(bar);
        send(what, bar->sliderPosition());
        if (guard) settle();
    });
    QObject::connect(bar, &QAbstractSlider::sliderMoved,
                     [send](int pos) { send(SC_THUMBTRACK, pos); });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, [bar, send, settle] {
        QPointer<QScrollBar> guard(bar);
        send(SC_THUMB, bar->sliderPosition());
        if (guard) settle();
    });
}

namespace {

QScrollBar* barOf(WINDOW h, SCROLL_TYPE type) {
    XvtWindow* win = record(h);
    if (!alive(win)) return nullptr;
    switch (type) {
        case HSCROLL:
            return win->hbar;
        case VSCROLL:
            return win->vbar;
        case HVSCROLL:
            return qobject_cast<QScrollBar*>(win->widget.data());
    }
    return nullptr;
}

}  // namespace

void xvt_sbar_set_range(WINDOW win, SCROLL_TYPE type, int min, int max) {
    if (QScrollBar* s = barOf(win, type)) {
        QSignalBlocker block(s);
        s->setRange(min, max);
    }
}

void xvt_sbar_get_range(WINDOW win, SCROLL_TYPE type, int* min, int* max) {
    QScrollBar* s = barOf(win, type);
    if (min) *min = s ? s->minimum() : 0;
    if (max) *max = s ? s->maximum() : 0;
}

void xvt_sbar_set_pos(WINDOW win, SCROLL_TYPE type, int pos) {
    if (QScrollBar* s = barOf(win, type)) {
        QSignalBlocker block(s);
        s->setValue(pos);
    }
}

int xvt_sbar_get_pos(WINDOW win, SCROLL_TYPE type) {
    QScrollBar* s = barOf(win, type);
    return s ? s->value() : 0;
}

void xvt_sbar_set_proportion(WINDOW win, SCROLL_TYPE type, int proportion) {
    if (QScrollBar* s = barOf(win, type)) s->setPageStep(std::max(0, proportion));
}

int xvt_sbar_get_proportion(WINDOW win, SCROLL_TYPE type) {
    QScrollBar* s = barOf(win, type);
    return s ? s->pageStep() : 0;
}

void xvt_sbar_set_range(WINDOW ctl, int min, int max) {
    xvt_sbar_set_range(ctl, HVSCROLL, min, max);
}

void xvt_sbar_set_pos(WINDOW ctl, int pos) {
    xvt_sbar_set_pos(ctl, HVSCROLL, pos);
}

int xvt_sbar_get_pos(WINDOW ctl) {
    return xvt_sbar_get_pos(ctl, HVSCROLL);
}

// --- mouse capture -----------------------------------------------------------------------------

void xvt_win_trap_pointer(WINDOW h) {
    if (XvtWindow* win = record(h); alive(win) && win->widget) win->widget->grabMouse();
}

void xvt_win_release_pointer() {
    if (QWidget* g = QWidget::mouseGrabber()) g->releaseMouse();
}

void xvt_win_accept_files(WINDOW h, long user_id) {
    XvtWindow* w = record(h);
    if (!alive(w) || !w->widget) return;
    w->dropId = user_id;
    frameOf(w)->setAcceptDrops(user_id != 0);
}

bool xvt_vobj_get_placement(WINDOW h, RCT* normal, int* show) {
    XvtWindow* w = record(h);
    if (!alive(w) || !w->widget) return false;
    QWidget* frame = frameOf(w);
    if (!frame->isWindow()) return false;
    QRect g = frame->normalGeometry();
    if (!g.isValid()) g = frame->geometry();
    if (normal)
        *normal = RCT{short(g.top()), short(g.left()), short(g.top() + g.height()),
                      short(g.left() + g.width())};
    if (show)
        *show = frame->isMinimized()   ? XVT_SHOW_MINIMIZED
                : frame->isMaximized() ? XVT_SHOW_MAXIMIZED
                                       : XVT_SHOW_NORMAL;
    return true;
}

bool xvt_vobj_set_placement(WINDOW h, const RCT* normal, int show) {
    XvtWindow* w = record(h);
    if (!alive(w) || !w->widget || !normal) return false;
    QWidget* frame = frameOf(w);
    if (!frame->isWindow()) return false;
    frame->setWindowState(Qt::WindowNoState);
    frame->setGeometry(fittedOnScreen(frame, qrect(*normal)));
    if (show == XVT_SHOW_MINIMIZED) frame->setWindowState(Qt::WindowMinimized);
    if (show == XVT_SHOW_MAXIMIZED) frame->setWindowState(Qt::WindowMaximized);
    return true;
}
