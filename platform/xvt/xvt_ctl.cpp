// Controls and text edits.

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextOption>
#include <algorithm>

#include "platform/xvt/xvt_widgets.h"

using namespace xvt;

// Makes Qt widgets for the toolkit's control types and one-line text edits, and works them through
// handles. xvt_ctl_create pairs a record with a widget, whose signals reach the program through
// sendControl; later calls find the widget again by its handle. Text edits are listed in
// appModule().textEdits, and activeTx names the one that takes keys. Their key presses and mouse
// events go to the window's handler first, which hands them back through xvt_tx_process_event; the
// delivering mark keeps a key from going round in a circle. The delegates draw list items.
struct XvtTextEdit {
    WINDOW win = NULL_WIN;
    // Becomes null when Qt deletes the edit, for instance together with its parent widget. The
    // struct lives on until xvt_tx_destroy, so the functions below test this pointer as well as
    // the struct's own.
    QPointer<QLineEdit> edit;
    XvtFont font;
    // The rectangle as the program gave it, in the window's coordinates. The edit sits one pixel
    // inside it, but clicks are tested against this larger one.
    RCT view{};
};

namespace {

// A multi-line edit shows line ends as LF; the program hands them in and out as CR LF.
QString toLf(QString s) {
    return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
QString toCrLf(QString s) {
    return s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// The keys and presses of a text edit go to the handler of its window first; the edit sees a key
// only when the handler hands it on (xvt_tx_process_event).
class EditEvents : public QObject {
  public:
    EditEvents(WINDOW win, QLineEdit* edit) : QObject(edit), win_(win), edit_(edit) {}

  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        XvtWindow* w = record(win_);
        // While xvt_tx_process_event delivers a key to this edit, the filter steps aside. Without
        // that test the key would go to the window's handler again, which would hand it on again,
        // without end.
        if (o != edit_ || appModule().delivering == edit_ || !alive(w))
            return QObject::eventFilter(o, e);
        switch (e->type()) {
            case QEvent::KeyPress:
                keyEvent(w, static_cast<QKeyEvent*>(e));
                // True stops the event here, so the edit does not act on a key that the handler
                // may want to keep.
                return true;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseMove: {
                auto* me = static_cast<QMouseEvent*>(e);
                // The handler expects window coordinates. The edit is a direct child of the
                // window's widget, so adding its position is enough: x 5 in an edit placed at 11
                // becomes 16.
                QPointF at = me->position() + QPointF(edit_->pos());
                QMouseEvent moved(me->type(), at, me->globalPosition(), me->button(), me->buttons(),
                                  me->modifiers());
                EVENT_TYPE type = e->type() == QEvent::MouseButtonRelease ? E_MOUSE_UP
                                  : e->type() == QEvent::MouseMove        ? E_MOUSE_MOVE
                                                                          : E_MOUSE_DOWN;
                mouseEvent(w, &moved, type);
                return true;
            }
            default:
                return QObject::eventFilter(o, e);
        }
    }

  private:
    WINDOW win_;
    QLineEdit* edit_;
};

// Reports focus changes of an edit field to its dialog, and keeps track of the focus.
class FocusWatch : public QObject {
  public:
    // Serves two kinds of edit: a control passes its handle and no text edit, a text edit passes
    // itself and a null handle. The parent is the watched widget, so the filter is deleted with
    // it.
    FocusWatch(WINDOW ctl, TXEDIT tx, QObject* parent) : QObject(parent), ctl_(ctl), tx_(tx) {}

  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) {
            bool in = e->type() == QEvent::FocusIn;
            // On losing the focus, activeTx is cleared only if it still names this edit.
            // xvt_tx_set_active records the new edit before it moves the focus, so the old edit's
            // FocusOut comes later and must not wipe that record.
            if (tx_) {
                if (in)
                    appModule().activeTx = tx_;
                else if (appModule().activeTx == tx_)
                    appModule().activeTx = nullptr;
            }
            if (XvtWindow* c = record(ctl_); alive(c)) {
                if (in) setFocusWindow(c);
                // The record is looked up again by handle, not carried over the call to
                // setFocusWindow.
                sendControl(record(ctl_), [in](CONTROL_INFO& ci) {
                    ci.v.edit.focus_change = true;
                    ci.v.edit.active = in;
                });
            }
        }
        // The event is only watched: the widget still gets it and can show its cursor.
        return QObject::eventFilter(o, e);
    }

  private:
    WINDOW ctl_;
    TXEDIT tx_;
};

// A button that leaves its drawing to its owner: it paints nothing, so what lies under it shows.
class OwnerDrawnButton : public QAbstractButton {
  public:
    explicit OwnerDrawnButton(QWidget* parent) : QAbstractButton(parent) {
        setAttribute(Qt::WA_NoSystemBackground);
        // A click on the button leaves the focus where it was.
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {}
};

// The widget's signals may come after the control is gone: they name it by its handle.
QWidget* makeWidget(WINDOW c, WIN_TYPE type, const QString& title, QWidget* parent, long flags) {
    auto send = [](WINDOW h, const std::function<void(CONTROL_INFO&)>& fill = {}) {
        sendControl(record(h), fill);
    };
    switch (type) {
        case WC_PUSHBUTTON: {
            if (flags & CTL_FLAG_OWNER_DRAWN) {
                auto* b = new OwnerDrawnButton(parent);
                b->setText(title);
                QObject::connect(b, &QAbstractButton::clicked, [=] { send(c); });
                return b;
            }
            auto* b = new QPushButton(title, parent);
            // In a dialog Qt makes push buttons auto-default, so that Enter could press whichever
            // has the focus. Switched off, the button flagged as default keeps that role.
            b->setAutoDefault(false);
            b->setDefault(flags & CTL_FLAG_DEFAULT);
            QObject::connect(b, &QPushButton::clicked, [=] { send(c); });
            return b;
        }
        case WC_CHECKBOX: {
            auto* b = new CheckBox(title, parent);
            QObject::connect(b, &QAbstractButton::clicked, [=] { send(c); });
            return b;
        }
        case WC_RADIOBUTTON: {
            auto* b = new RadioButton(title, parent);
            // Qt would otherwise uncheck the other radio buttons under the same parent, although a
            // dialog can hold several groups. The program sets a group itself with
            // xvt_ctl_check_radio_button.
            b->setAutoExclusive(false);
            QObject::connect(b, &QAbstractButton::clicked, [=] { send(c); });
            return b;
        }
        case WC_TEXT: {
            // A label's own text marks its mnemonic with "&" ("&&" is one); texts set later are
            // shown as they stand.
            QString shown;
            for (qsizetype i = 0; i < title.size(); ++i) {
                // Skips the mark and takes the character after it as it is: "&Save" shows "Save"
                // and "A&&B" shows "A&B". An "&" at the very end has nothing to mark and stays.
                if (title[i] == QLatin1Char('&') && i + 1 < title.size()) ++i;
                shown += title[i];
            }
            auto* l = new QLabel(shown, parent);
            l->setTextFormat(Qt::PlainText);  // texts may come from documents: never markup
            l->setWordWrap(true);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return l;
        }
        case WC_GROUPBOX:
        case WC_FRAME: {
            QWidget* f;
            if (type == WC_GROUPBOX) {
                f = new QGroupBox(title, parent);
            } else {
                auto* frame = new QFrame(parent);
                frame->setFrameStyle(QFrame::Box | QFrame::Plain);
                f = frame;
            }
            // The controls inside a frame are its siblings, not its children, so clicks must pass
            // through it to reach what lies there.
            f->setAttribute(Qt::WA_TransparentForMouseEvents);
            return f;
        }
        case WC_EDIT: {
            if (flags & CTL_FLAG_MULTIPLE) {
                auto* m = new QPlainTextEdit(toLf(title), parent);
                m->setReadOnly(flags & CTL_FLAG_READONLY);
                // Tab moves on to the next control instead of putting a tab character into the
                // text.
                m->setTabChangesFocus(true);
                // Only what the user types is a change; texts the program sets are quiet.
                QObject::connect(m, &QPlainTextEdit::textChanged, [=] { send(c); });
                m->installEventFilter(new FocusWatch(c, nullptr, m));
                return m;
            }
            auto* e = new QLineEdit(title, parent);
            e->setReadOnly(flags & CTL_FLAG_READONLY);
            if (flags & CTL_FLAG_PASSWORD) e->setEchoMode(QLineEdit::Password);
            // textEdited comes from the user's typing but not from setText, so xvt_vobj_set_title
            // needs no signal blocker for this widget, as it does for the multi-line edit.
            QObject::connect(e, &QLineEdit::textEdited, [=] { send(c); });
            e->installEventFilter(new FocusWatch(c, nullptr, e));
            return e;
        }
        case WC_LBOX: {
            auto* l = new QListWidget(parent);
            l->setSelectionMode(flags & CTL_FLAG_MULTIPLE ? QAbstractItemView::MultiSelection
                                                          : QAbstractItemView::SingleSelection);
            QObject::connect(l, &QListWidget::itemSelectionChanged, [=] { send(c); });
            // A double click is reported by a message of its own, marked with dbl_click, besides
            // the one that a change of selection sends.
            QObject::connect(l, &QListWidget::itemDoubleClicked, [=] {
                send(c, [](CONTROL_INFO& ci) { ci.v.lbox.dbl_click = true; });
            });
            return l;
        }
        case WC_LISTBUTTON:
        case WC_LISTEDIT: {
            auto* cb = new QComboBox(parent);
            cb->setEditable(type == WC_LISTEDIT);
            if (type == WC_LISTEDIT) cb->setEditText(title);
            // activated is sent when the user picks an item, even the current one again, and not
            // when the program changes the index.
            QObject::connect(cb, &QComboBox::activated, [=] { send(c); });
            return cb;
        }
        case WC_HSCROLL:
        case WC_VSCROLL: {
            auto* s = new QScrollBar(type == WC_HSCROLL ? Qt::Horizontal : Qt::Vertical, parent);
            watchScrollBar(s, [=](SCROLL_CONTROL what, int pos) {
                send(c, [what, pos](CONTROL_INFO& ci) {
                    ci.v.scroll.what = what;
                    ci.v.scroll.pos = pos;
                });
            });
            return s;
        }
        case WC_PROGRESS: {
            auto* p = new QProgressBar(parent);
            p->setRange(0, 100);
            p->setValue(0);
            return p;
        }
        case WC_ICON: {
            auto* l = new QLabel(parent);
            QStyle::StandardPixmap sp = QStyle::SP_MessageBoxInformation;
            // The title chooses the picture and is not shown; anything but the three names below
            // gives the information icon.
            if (title == "question")
                sp = QStyle::SP_MessageBoxQuestion;
            else if (title == "warning")
                sp = QStyle::SP_MessageBoxWarning;
            else if (title == "error")
                sp = QStyle::SP_MessageBoxCritical;
            l->setPixmap(QApplication::style()->standardIcon(sp).pixmap(32, 32));
            // Keeps the chosen name on the widget, since the label itself holds just a pixmap.
            l->setProperty("xvtIcon", title);
            return l;
        }
        default:
            return nullptr;
    }
}

// Finds the widget behind a handle as a T. Null when the record is dead, the widget is gone or it
// is of another class, so the calls below do nothing, or give their empty result, for a handle of
// the wrong kind.
template <class T>
T* as(WINDOW h) {
    XvtWindow* ctl = record(h);
    return alive(ctl) && ctl->widget ? dynamic_cast<T*>(ctl->widget.data()) : nullptr;
}

}  // namespace

// Creates the record first, because the widget's signals are bound to its handle, and then the
// widget. Returns NULL_WIN without a live parent, a rectangle or a known type. Flags and geometry
// are applied before the widget is shown.
WINDOW xvt_ctl_create(WIN_TYPE type, const RCT* rct, const char* title, WINDOW parent_win,
                      long flags, long app_data, int id) {
    XvtWindow* parent = record(parent_win);
    if (!alive(parent) || !parent->widget || !rct) return NULL_WIN;
    XvtWindow* c = newWindow(type, parent);
    c->id = id;
    c->data = app_data;
    c->flags = flags;
    QWidget* w = makeWidget(c->handle, type, toQt(title), parent->widget, flags);
    if (!w) {
        // The record already exists at this point and must not stay behind without a widget.
        xvt_vobj_destroy(c->handle);
        return NULL_WIN;
    }
    c->widget = w;
    int height = std::max(1, rct->bottom - rct->top);
    if (auto* cb = dynamic_cast<QComboBox*>(w)) {
        // A drop-down combo's rectangle includes its open list: the box shows closed, and the
        // list opens with as many lines as the rest holds.
        const int closed = cb->sizeHint().height();
        const int line = std::max(1, cb->fontMetrics().height());
        // With a rectangle 100 high, a closed box of 24 and lines of 16, the rest of 76 holds 4
        // whole lines. A rectangle no higher than the box still gives 1.
        cb->setMaxVisibleItems(std::max(1, (height - closed) / line));
        height = closed;
    }
    w->setGeometry(rct->left, rct->top, std::max(1, rct->right - rct->left), height);
    // Puts the frame behind its siblings, so that it does not paint over controls made before it.
    if (type == WC_GROUPBOX || type == WC_FRAME) w->lower();
    if (flags & CTL_FLAG_DISABLED) w->setEnabled(false);
    w->setVisible(!(flags & CTL_FLAG_INVISIBLE));
    return c->handle;
}

// Reads the text from whichever property the widget class uses for it, with the window title as
// the last resort. The buffer is emptied first, so a dead handle leaves an empty string and not
// old content.
char* xvt_vobj_get_title(WINDOW h, char* buf, int size) {
    if (!buf || size <= 0) return buf;
    buf[0] = 0;
    XvtWindow* win = record(h);
    if (!alive(win) || !win->widget) return buf;
    QWidget* w = win->widget;
    QString s;
    if (auto* b = dynamic_cast<QAbstractButton*>(w))
        s = b->text();
    else if (auto* l = dynamic_cast<QLabel*>(w))
        s = l->text();
    else if (auto* e = dynamic_cast<QLineEdit*>(w))
        s = e->text();
    else if (auto* m = dynamic_cast<QPlainTextEdit*>(w))
        s = toCrLf(m->toPlainText());
    else if (auto* g = dynamic_cast<QGroupBox*>(w))
        s = g->title();
    else if (auto* cb = dynamic_cast<QComboBox*>(w))
        s = cb->currentText();
    else
        s = w->windowTitle();
    copyOut(fromQt(s), buf, size);
    return buf;
}

// The counterpart of xvt_vobj_get_title, with the same choice by widget class; a null title counts
// as empty. For a combo box this sets the typed text, which has an effect only if the box is
// editable.
void xvt_vobj_set_title(WINDOW h, const char* title) {
    XvtWindow* win = record(h);
    if (!alive(win) || !win->widget) return;
    QWidget* w = win->widget;
    QString s = toQt(title ? title : "");
    if (auto* b = dynamic_cast<QAbstractButton*>(w))
        b->setText(s);
    else if (auto* l = dynamic_cast<QLabel*>(w))
        l->setText(s);
    else if (auto* e = dynamic_cast<QLineEdit*>(w))
        e->setText(s);
    else if (auto* m = dynamic_cast<QPlainTextEdit*>(w)) {
        // setPlainText emits textChanged, which would otherwise be reported to the program as the
        // user's typing.
        QSignalBlocker quiet(m);
        m->setPlainText(toLf(s));
    } else if (auto* g = dynamic_cast<QGroupBox*>(w))
        g->setTitle(s);
    else if (auto* cb = dynamic_cast<QComboBox*>(w))
        cb->setEditText(s);
    else
        w->setWindowTitle(s);
}

void xvt_ctl_set_checked(WINDOW ctl, bool checked) {
    if (auto* b = as<QAbstractButton>(ctl)) {
        // A plain push button is not checkable, and Qt ignores setChecked on such a button.
        // setChecked does not emit clicked, so the program gets no message for its own change.
        b->setCheckable(true);
        b->setChecked(checked);
    }
}

bool xvt_ctl_is_checked(WINDOW ctl) {
    auto* b = as<QAbstractButton>(ctl);
    return b && b->isChecked();
}

void xvt_ctl_check_radio_button(WINDOW checked, const WINDOW* group, int count) {
    // Goes through the whole group, so the one match is checked and the others are cleared. If
    // checked is not in the group, all of them end up cleared.
    for (int i = 0; group && i < count; ++i)
        xvt_ctl_set_checked(group[i], group[i] == checked);
}

void xvt_ctl_set_text_sel(WINDOW ctl, int first, int last) {
    if (auto* e = as<QLineEdit>(ctl)) {
        int len = int(e->text().size());
        first = std::clamp(first, 0, len);
        // A negative last means the end of the text: with 5 characters, first 2 and last -1 select
        // from 2 to 5. first has to be clamped before this, since it is the lower bound here and
        // std::clamp needs its bounds in order.
        last = last < 0 ? len : std::clamp(last, first, len);
        e->setSelection(first, last - first);
    } else if (auto* m = as<QPlainTextEdit>(ctl)) {
        QTextCursor cursor = m->textCursor();
        const int len = int(m->toPlainText().size());
        first = std::clamp(first, 0, len);
        last = last < 0 ? len : std::clamp(last, first, len);
        // The first call sets the anchor and the second moves the cursor away from it; the text
        // between them becomes the selection.
        cursor.setPosition(first);
        cursor.setPosition(last, QTextCursor::KeepAnchor);
        m->setTextCursor(cursor);
    }
}

void xvt_ctl_set_text_limit(WINDOW ctl, int limit) {
    // Zero or less lifts the limit back to 32767, the default of QLineEdit. Multi-line edits are
    // not limited here.
    if (auto* e = as<QLineEdit>(ctl)) e->setMaxLength(limit > 0 ? limit : 32767);
}

void xvt_ctl_set_font(WINDOW h, XVT_FNTID font) {
    XvtWindow* ctl = record(h);
    if (!alive(ctl) || !ctl->widget || !font) return;
    // The record keeps a copy of the font besides the one set on the widget, so the caller's font
    // need not outlive the call.
    ctl->font = *font;
    ctl->widget->setFont(qfont(*font));
}

// --- lists ------------------------------------------------------------------------------------

void xvt_list_add(WINDOW ctl, int index, const char* text) {
    QString s = toQt(text ? text : "");
    if (auto* l = as<QListWidget>(ctl)) {
        QSignalBlocker block(l);
        l->insertItem(index < 0 ? l->count() : index, s);
    } else if (auto* cb = as<QComboBox>(ctl)) {
        QSignalBlocker block(cb);
        // Qt makes the first item put into an empty combo box the current one and copies its text
        // into the edit field. The field is saved and written back, so that filling the list does
        // not overwrite what stands there.
        QString edit = cb->currentText();
        cb->insertItem(index < 0 ? cb->count() : index, s);
        if (cb->isEditable()) cb->setEditText(edit);
    }
}

void xvt_list_clear(WINDOW ctl) {
    if (auto* l = as<QListWidget>(ctl)) {
        // Clearing drops the selection, which would otherwise be reported as if the user had
        // changed it.
        QSignalBlocker block(l);
        l->clear();
    } else if (auto* cb = as<QComboBox>(ctl)) {
        QSignalBlocker block(cb);
        cb->clear();
    }
}

int xvt_list_count_all(WINDOW ctl) {
    if (auto* l = as<QListWidget>(ctl)) return l->count();
    if (auto* cb = as<QComboBox>(ctl)) return cb->count();
    return 0;
}

// Gives null for a bad index or a handle that is no list, and by then the buffer is already empty;
// a caller can tell an empty item from a missing one by the result.
char* xvt_list_get_elt(WINDOW ctl, int index, char* buf, int size) {
    if (!buf || size <= 0) return nullptr;
    buf[0] = 0;
    QString s;
    if (auto* l = as<QListWidget>(ctl)) {
        if (index < 0 || index >= l->count()) return nullptr;
        s = l->item(index)->text();
    } else if (auto* cb = as<QComboBox>(ctl)) {
        if (index < 0 || index >= cb->count()) return nullptr;
        s = cb->itemText(index);
    } else {
        return nullptr;
    }
    copyOut(fromQt(s), buf, size);
    return buf;
}

void xvt_list_set_sel(WINDOW ctl, int index, bool selected) {
    if (auto* l = as<QListWidget>(ctl)) {
        QSignalBlocker block(l);
        if (index < 0 || index >= l->count()) return;
        // In a single-selection list the current row moves along, so that the arrow keys go on
        // from the item the program chose. In a multiple selection the other items keep their
        // state.
        if (selected && l->selectionMode() == QAbstractItemView::SingleSelection)
            l->setCurrentRow(index);
        l->item(index)->setSelected(selected);
    } else if (auto* cb = as<QComboBox>(ctl)) {
        QSignalBlocker block(cb);
        if (selected && index >= 0 && index < cb->count())
            cb->setCurrentIndex(index);
        else if (!selected && cb->currentIndex() == index)
            cb->setCurrentIndex(-1);
    }
}

bool xvt_list_is_sel(WINDOW ctl, int index) {
    if (auto* l = as<QListWidget>(ctl))
        return index >= 0 && index < l->count() && l->item(index)->isSelected();
    // Without the test for a negative index, -1 would count as selected in a box where nothing is
    // chosen.
    if (auto* cb = as<QComboBox>(ctl)) return index >= 0 && cb->currentIndex() == index;
    return false;
}

int xvt_list_get_sel_index(WINDOW ctl) {
    if (auto* l = as<QListWidget>(ctl)) {
        // With several items selected this gives the topmost one. The selection is asked, not the
        // current row, which can be an item that is not selected.
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->isSelected()) return i;
        return -1;
    }
    if (auto* cb = as<QComboBox>(ctl)) return cb->currentIndex();
    return -1;
}

// Stops repainting while many items change. This is a switch and not a count: one xvt_list_resume
// ends any number of suspends.
void xvt_list_suspend(WINDOW h) {
    if (XvtWindow* ctl = record(h); alive(ctl) && ctl->widget)
        ctl->widget->setUpdatesEnabled(false);
}

void xvt_list_resume(WINDOW h) {
    if (XvtWindow* ctl = record(h); alive(ctl) && ctl->widget) ctl->widget->setUpdatesEnabled(true);
}

// --- progress bars ------------------------------------------------------------------------------

void xvt_pbar_set_range(WINDOW ctl, int min, int max) {
    if (auto* p = as<QProgressBar>(ctl)) p->setRange(min, max);
}

void xvt_pbar_set_pos(WINDOW ctl, int pos) {
    // QProgressBar ignores a value outside its range, so the bar would stay where it was. Clamped,
    // a position of 120 in the range 0 to 100 shows a full bar.
    if (auto* p = as<QProgressBar>(ctl)) p->setValue(std::clamp(pos, p->minimum(), p->maximum()));
}

int xvt_pbar_get_pos(WINDOW ctl) {
    auto* p = as<QProgressBar>(ctl);
    return p ? p->value() : 0;
}

// --- text edits -------------------------------------------------------------------------------

TXEDIT xvt_tx_create(WINDOW h, const RCT* rct, XVT_FNTID font, int limit) {
    XvtWindow* win = record(h);
    if (!alive(win) || !win->widget || !rct) return nullptr;
    auto* tx = new XvtTextEdit;
    tx->win = h;
    tx->view = *rct;
    if (font) tx->font = *font;
    auto* e = new QLineEdit(win->widget);
    e->setFrame(false);
    e->setFont(qfont(tx->font));
    if (limit > 0) e->setMaxLength(limit);
    // Inside the view rectangle, whose frame the owner draws.
    e->setGeometry(rct->left + 1, rct->top + 1, std::max(1, rct->right - rct->left - 2),
                   std::max(1, rct->bottom - rct->top - 2));
    e->installEventFilter(new FocusWatch(nullptr, tx, e));
    // Qt calls the filter installed last first, so EditEvents sees an event before FocusWatch; it
    // lets focus events through.
    e->installEventFilter(new EditEvents(h, e));
    e->show();
    tx->edit = e;
    appModule().textEdits.push_back(tx);
    return tx;
}

void xvt_tx_destroy(TXEDIT tx) {
    if (!tx) return;
    // The active mark and the list entry go before the struct is deleted, so that neither can lead
    // to freed memory.
    if (appModule().activeTx == tx) appModule().activeTx = nullptr;
    appModule().textEdits.erase(
        std::remove(appModule().textEdits.begin(), appModule().textEdits.end(), tx),
        appModule().textEdits.end());
    if (tx->edit) {
        tx->edit->hide();
        // The call may come from a handler that runs inside one of this edit's own events, so Qt
        // deletes the widget later. Until then it is hidden.
        tx->edit->deleteLater();
    }
    delete tx;
}

void xvt_tx_set_text(TXEDIT tx, const char* text) {
    if (tx && tx->edit) tx->edit->setText(toQt(text ? text : ""));
}

char* xvt_tx_get_first_line(TXEDIT tx, char* buf, int size) {
    if (!buf || size <= 0) return buf;
    buf[0] = 0;
    // Section 0 up to the first LF; a text without one is returned whole.
    if (tx && tx->edit) copyOut(fromQt(tx->edit->text().section('\n', 0, 0)), buf, size);
    return buf;
}

RCT* xvt_tx_get_view(TXEDIT tx, RCT* rct) {
    // Without a text edit the caller gets an empty rectangle instead of an untouched one.
    if (rct) *rct = tx ? tx->view : RCT{0, 0, 0, 0};
    return rct;
}

WINDOW xvt_tx_get_win(TXEDIT tx) {
    return tx && alive(record(tx->win)) ? tx->win : NULL_WIN;
}
XVT_FNTID xvt_tx_get_font(TXEDIT tx) {
    // Points into the text edit, so it holds until xvt_tx_destroy.
    return tx ? &tx->font : nullptr;
}

// Gives the selection as start and end, the end not included: "ell" in "hello" gives 1 and 4.
// Without a selection both are the cursor's position, and without an edit both are 0.
void xvt_tx_get_sel(TXEDIT tx, int* first, int* last) {
    int f = 0, l = 0;
    if (tx && tx->edit && tx->edit->hasSelectedText()) {
        f = tx->edit->selectionStart();
        l = f + int(tx->edit->selectedText().size());
    } else if (tx && tx->edit) {
        f = l = tx->edit->cursorPosition();
    }
    if (first) *first = f;
    if (last) *last = l;
}

void xvt_tx_set_sel(TXEDIT tx, int first, int last) {
    if (!tx || !tx->edit) return;
    int len = int(tx->edit->text().size());
    first = std::clamp(first, 0, len);
    // Unlike in xvt_ctl_set_text_sel, a negative last does not mean the end: it is raised to
    // first, which gives an empty selection.
    last = std::clamp(last, first, len);
    tx->edit->setSelection(first, last - first);
}

TXEDIT xvt_tx_get_active() {
    return appModule().activeTx;
}

void xvt_tx_set_active(TXEDIT tx) {
    // Recorded at once, since Qt's focus event can come later, for instance when the window is not
    // active yet. A null argument clears the record but leaves Qt's focus alone.
    appModule().activeTx = tx;
    if (tx && tx->edit) tx->edit->setFocus(Qt::OtherFocusReason);
}

// Called by a window's handler to hand an event on to its text edits. Keys go to the active edit
// and mouse presses to the edit under the pointer. False means that no edit took the event and the
// handler may use it itself.
bool xvt_tx_process_event(WINDOW win, EVENT* ep) {
    if (!ep || !alive(record(win))) return false;
    if (ep->type == E_CHAR) {
        TXEDIT tx = appModule().activeTx;
        if (!tx || tx->win != win || !tx->edit) return false;
        std::unique_ptr<QKeyEvent> key =
            qtKeyEvent(ep->v.chr.ch, ep->v.chr.shift, ep->v.chr.control);
        QPointer<QLineEdit> edit = tx->edit;
        // Marks the edit so that EditEvents lets this key through. The mark must be cleared right
        // after the delivery, or later keys would bypass the handler.
        appModule().delivering = edit;
        QCoreApplication::sendEvent(edit, key.get());
        appModule().delivering = nullptr;
        // The key counts as used even if the edit did nothing with it, as a read-only one may.
        return true;
    }
    if (ep->type != E_MOUSE_DOWN) return false;
    PNT p = ep->v.mouse.where;
    for (TXEDIT tx : appModule().textEdits) {
        // The left and top edges belong to the view, the right and bottom ones do not: with left
        // 10 and right 110, a click at 10 hits and one at 110 misses.
        const RCT& r = tx->view;
        if (tx->win != win || !tx->edit || !tx->edit->isVisible() || p.h < r.left ||
            p.h >= r.right || p.v < r.top || p.v >= r.bottom)
            continue;
        xvt_tx_set_active(tx);
        // Turns the window position into one inside the edit, the reverse of what EditEvents does:
        // x 30 with the edit at 11 becomes 19.
        tx->edit->setCursorPosition(tx->edit->cursorPositionAt(QPoint(p.h, p.v) - tx->edit->pos()));
        return true;
    }
    return false;
}

void xvt_tx_move(TXEDIT tx, const RCT* rct) {
    if (!tx || !rct) return;
    // The edit gets the same one-pixel inset as in xvt_tx_create: left 10 and right 110 give x 11
    // and width 98. Both places have to change together.
    tx->view = *rct;
    if (tx->edit)
        tx->edit->setGeometry(rct->left + 1, rct->top + 1, std::max(1, rct->right - rct->left - 2),
                              std::max(1, rct->bottom - rct->top - 2));
}

void xvt_tx_set_colors(TXEDIT tx, COLOR fore, COLOR back) {
    if (!tx || !tx->edit) return;
    // Starts from the edit's present palette, so that colours other than text and background stay
    // as they are.
    QPalette pal = tx->edit->palette();
    pal.setColor(QPalette::Text, qcolor(fore));
    pal.setColor(QPalette::Base, qcolor(back));
    tx->edit->setPalette(pal);
}

void xvt_tx_set_readonly(TXEDIT tx, bool readonly) {
    if (tx && tx->edit) tx->edit->setReadOnly(readonly);
}

bool xvt_tx_is_readonly(TXEDIT tx) {
    return tx && tx->edit && tx->edit->isReadOnly();
}

// --- owner-drawn lists ------------------------------------------------------------------------

namespace {

// Asks the program to draw each item into a picture of the item's size and shows that picture.
class OwnerDrawDelegate : public QStyledItemDelegate {
  public:
    // Keeps the drawer and its data as bare pointers and does not free the data, which has to stay
    // valid as long as the list can paint.
    OwnerDrawDelegate(WINDOW ctl, int height, XVT_ITEM_DRAWER draw, void* data, QObject* parent)
        : QStyledItemDelegate(parent), ctl_(ctl), height_(height), draw_(draw), data_(data) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QRect r = option.rect;
        WINDOW pict = xvt_pict_create(r.width(), r.height());
        XvtWindow* p = record(pict);
        if (!p) return;
        // The two bits are independent: a selected item that has the focus gets both.
        int state = (option.state & QStyle::State_Selected ? XVT_ODS_SELECTED : 0) |
                    (option.state & QStyle::State_HasFocus ? XVT_ODS_FOCUS : 0);
        // The order is top, left, bottom, right: an item 120 wide and 16 high gives {0, 0, 16,
        // 120}.
        RCT rct{0, 0, short(r.height()), short(r.width())};
        draw_(ctl_, index.row(), state, pict, &rct, data_);
        // The drawer is the program's code and could destroy the picture, so it is tested before
        // its image is read.
        if (alive(p)) painter->drawImage(r, p->image);
        xvt_vobj_destroy(pict);
    }
    // The width is the one the text would need; the height is fixed by the owner for every item.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        return QSize(s.width(), height_);
    }

  private:
    WINDOW ctl_;
    int height_;
    XVT_ITEM_DRAWER draw_;
    void* data_;
};

// Items whose tabs go on to the list's tab stops.
class TabStopDelegate : public QStyledItemDelegate {
  public:
    TabStopDelegate(QList<qreal> stops, QObject* parent)
        : QStyledItemDelegate(parent), stops_(std::move(stops)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QWidget* w = o.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        // The text's room as the style gives it to the whole text; the text is drawn here.
        const QString text = o.text;
        // Measured while the option still holds the text, since the style's answer can depend on
        // it. The right edge is pushed out and cut at the item's edge: in an item from 0 to 199, a
        // text room from 4 to 60 becomes 4 to 199, which leaves space for the tabs.
        const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &o, w)
                            .adjusted(0, 0, o.rect.right() + 1, 0)
                            .intersected(o.rect);
        // With the text taken out, the style draws the rest of the item, such as background and
        // selection, and does not draw the text a second time.
        o.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, w);
        QTextOption layout(Qt::AlignLeft | Qt::AlignVCenter);
        layout.setWrapMode(QTextOption::NoWrap);
        layout.setTabArray(stops_);
        // The painter is shared with the items that follow, so font and pen are put back
        // afterwards.
        painter->save();
        painter->setFont(o.font);
        painter->setPen(o.palette.color(o.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                         : QPalette::Text));
        painter->drawText(QRectF(r), text, layout);
        painter->restore();
    }

  private:
    QList<qreal> stops_;
};

}  // namespace

bool xvt_list_set_tabs(WINDOW ctl, const int* stops, int count) {
    auto* l = as<QListWidget>(ctl);
    if (!l || (count > 0 && !stops)) return false;
    // Tab stops come in dialog units and are turned into pixels with the font of the list's
    // window, as xvt_dlg_create_def does for the controls' places.
    const DialogUnits units(l->window()->font());
    QList<qreal> pixels;
    for (int i = 0; i < count; ++i)
        pixels.append(units.x(stops[i]));
    // setItemDelegate does not take ownership, so the list is made the delegate's parent and
    // deletes it in the end. A delegate set for owner drawing is replaced by this one.
    l->setItemDelegate(new TabStopDelegate(pixels, l));
    return true;
}

bool xvt_list_set_owner_draw(WINDOW ctl, int item_height, XVT_ITEM_DRAWER draw, void* data) {
    if (!draw) return false;
    if (auto* l = as<QListWidget>(ctl)) {
        l->setItemDelegate(new OwnerDrawDelegate(ctl, item_height, draw, data, l));
        return true;
    }
    if (auto* cb = as<QComboBox>(ctl)) {
        cb->setItemDelegate(new OwnerDrawDelegate(ctl, item_height, draw, data, cb));
        return true;
    }
    return false;
}

bool xvt_list_show_dropdown(WINDOW ctl) {
    auto* cb = as<QComboBox>(ctl);
    if (!cb) return false;
    cb->setFocus(Qt::MouseFocusReason);
    cb->showPopup();
    return true;
}

bool xvt::keyHandedOn() {
    // True only while xvt_tx_process_event is sending a key to its edit. Code that runs within
    // that delivery can tell that the window's handler has already seen the key.
    return appModule().delivering != nullptr;
}
