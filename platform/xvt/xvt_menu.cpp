// Menu trees: building them from the resources, the trees of windows, the task window's menu bar
// that shows the tree of its active window, choosing items and their accelerators.

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xvt/xvt_internal.h"
#include "resources/res_set.h"

using namespace xvt;

namespace {

struct ShownItem {
    const MENU_ITEM* item;
    QPointer<QAction> action;
};

struct MenuState {
    XvtWindow* shown = nullptr;  // whose tree the menu bar shows
    const XvtMenuTree* shownTree = nullptr;
    std::vector<ShownItem> items;  // of the shown tree
    // Of the last input event: the keys held when an item is chosen.
    Qt::KeyboardModifiers modifiers;
    bool watching = false;
};
MenuState gMenu;

}  // namespace

struct XvtMenuTree {
    MENU_ITEM* items;
    explicit XvtMenuTree(MENU_ITEM* adopted) : items(adopted) {}
    ~XvtMenuTree() {
        // The menu bar's record of it goes with it; the bar itself is rebuilt when it is next
        // shown.
        if (gMenu.shownTree == this) {
            gMenu.shown = nullptr;
            gMenu.shownTree = nullptr;
            gMenu.items.clear();
        }
        xvt_res_free_menu_tree(items);
    }
    XvtMenuTree(const XvtMenuTree&) = delete;
    XvtMenuTree& operator=(const XvtMenuTree&) = delete;
};

namespace {

// --- trees -------------------------------------------------------------------------------------

char* dupText(const char* s) {
    if (!s) return nullptr;
    size_t n = std::strlen(s) + 1;
    auto* out = static_cast<char*>(xvt_mem_alloc(n));
    std::memcpy(out, s, n);
    return out;
}

MENU_ITEM* newItems(int count) {
    size_t size = sizeof(MENU_ITEM) * size_t(count + 1);
    auto* items = static_cast<MENU_ITEM*>(xvt_mem_alloc(size));
    std::memset(items, 0, size);
    return items;
}

MENU_ITEM* copyLevel(const MENU_ITEM* src) {
    int n = 0;
    while (src[n].tag != 0)
        ++n;
    MENU_ITEM* out = newItems(n);
    for (int i = 0; i < n; ++i) {
        out[i] = src[i];
        out[i].text = dupText(src[i].text);
        out[i].child = src[i].child ? copyLevel(src[i].child) : nullptr;
    }
    return out;
}

// Builds the items of one level from position i at the given depth; i moves past them.
MENU_ITEM* buildLevel(const ResMenu& m, int& i, int depth) {
    int count = 0;
    for (int k = i; k < m.itemCount && m.items[k].depth >= depth; ++k)
        if (m.items[k].depth == depth) ++count;
    MENU_ITEM* items = newItems(count);
    int n = 0;
    while (i < m.itemCount && m.items[i].depth >= depth) {
        const ResMenuItem& r = m.items[i++];
        MENU_ITEM& it = items[n++];
        it.tag = r.tag;
        it.separator = r.flags & RES_MENU_SEPARATOR;
        it.text = it.separator ? nullptr : dupText(r.text);
        it.mkey = r.mkey;
        it.mkey_mods = r.mkeyMods;
        it.enabled = !(r.flags & RES_MENU_DISABLED);
        it.checkable = r.flags & RES_MENU_CHECKABLE;
        it.checked = r.flags & RES_MENU_CHECKED;
        if (r.flags & RES_MENU_POPUP) it.child = buildLevel(m, i, depth + 1);
    }
    return items;
}

template <class F>
void forEachTagged(MENU_ITEM* items, long tag, F f) {
    for (MENU_ITEM* it = items; it && it->tag != 0; ++it) {
        if (it->tag == tag) f(*it);
        forEachTagged(it->child, tag, f);
    }
}

const MENU_ITEM* findItem(const MENU_ITEM* items, long tag) {
    for (const MENU_ITEM* it = items; it && it->tag != 0; ++it) {
        if (it->tag == tag) return it;
        if (const MENU_ITEM* found = findItem(it->child, tag)) return found;
    }
    return nullptr;
}

// The enabled item with the accelerator, inside enabled popups; 0 for none.
long acceleratorTag(const MENU_ITEM* items, int key, unsigned short mods) {
    for (const MENU_ITEM* it = items; it && it->tag != 0; ++it) {
        if (it->separator || !it->enabled) continue;
        if (!it->child && it->mkey == key && it->mkey_mods == mods) return it->tag;
        if (long tag = acceleratorTag(it->child, key, mods)) return tag;
    }
    return 0;
}

// --- the menu bar ------------------------------------------------------------------------------

// Whose tree a window's menu bar shows: its own, or for a document window without one, the task
// window's.
XvtWindow* menuOwner(XvtWindow* w) {
    if (!alive(w)) return nullptr;
    if (w->menu) return w;
    XvtWindow* task = record(TASK_WIN);
    if (w->type == W_DOC && w->parent == task && alive(task) && task->menu) return task;
    return nullptr;
}

void chooseItem(XvtWindow* owner, long tag, Qt::KeyboardModifiers mods) {
    if (!alive(owner) || windowMenuCommand(tag)) return;
    EVENT e{};
    e.type = E_COMMAND;
    e.v.cmd.tag = tag;
    e.v.cmd.shift = mods & Qt::ShiftModifier;
    e.v.cmd.control = mods & Qt::ControlModifier;
    dispatch(owner, &e);
}

// The toolkit marks an item's mnemonic with its first "~", the menus of the resources with "&" as
// the layer does. In a text of the toolkit's kind every "&" is a plain character.
QString menuText(const char* text) {
    const std::string_view t = text ? text : "";
    const size_t mark = t.find('~');
    if (mark == std::string_view::npos || mark + 1 == t.size()) return toQt(text);
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (i == mark)
            out += '&';
        else if (t[i] == '&')
            out += "&&";
        else
            out += t[i];
    }
    return toQt(out.c_str());
}

// The window menu's list of the open document windows, made anew each time it opens.
void listDocumentWindows(QMenu* menu, XvtWindow* owner) {
    for (QAction* a : menu->actions())
        if (a->property("windowList").toBool()) {
            menu->removeAction(a);
            a->deleteLater();
        }
    const std::vector<XvtWindow*> docs = documentWindows();
    const XvtWindow* active = activeDocument();
    for (size_t i = 0; i < docs.size() && i < 9; ++i) {
        if (i == 0) menu->addSeparator()->setProperty("windowList", true);
        QString title = frameOf(docs[i])->windowTitle();
        title.replace('&', "&&");
        auto* a = new QAction(QString("&%1 %2").arg(i + 1).arg(title), menu);
        a->setProperty("windowList", true);
        a->setCheckable(true);
        a->setChecked(docs[i] == active);
        const long tag = M_WINDOW_FIRST_DOCUMENT + long(i);
        a->setData(QVariant::fromValue<qlonglong>(tag));
        QObject::connect(a, &QAction::triggered,
                         [owner, tag] { chooseItem(owner, tag, gMenu.modifiers); });
        menu->addAction(a);
    }
}

void addItems(QWidget* into, const MENU_ITEM* items, XvtWindow* owner) {
    for (const MENU_ITEM* it = items; it->tag != 0; ++it) {
        QAction* a;
        if (it->separator) {
            a = new QAction(into);
            a->setSeparator(true);
        } else if (it->child) {
            auto* m = new QMenu(menuText(it->text), into);
            addItems(m, it->child, owner);
            if (it->tag == M_WINDOW_MENU)
                QObject::connect(m, &QMenu::aboutToShow, [m, owner] {
                    if (alive(owner)) listDocumentWindows(m, owner);
                });
            a = m->menuAction();
        } else {
            a = new QAction(menuText(it->text), into);
            a->setCheckable(it->checkable);
            a->setChecked(it->checked);
            long tag = it->tag;
            QObject::connect(a, &QAction::triggered, [owner, tag, a] {
                // The marks are the program's to set.
                const MENU_ITEM* item =
                    alive(owner) && owner->menu ? findItem(owner->menu->items, tag) : nullptr;
                a->setChecked(item && item->checked);
                chooseItem(owner, tag, gMenu.modifiers);
            });
        }
        a->setData(QVariant::fromValue<qlonglong>(it->tag));
        a->setEnabled(it->enabled);
        into->addAction(a);
        gMenu.items.push_back(ShownItem{it, a});
    }
}

// Changes the items of the window's tree with the tag, and what the menu bar shows of them.
template <class F>
void changeItems(WINDOW h, long tag, F f) {
    XvtWindow* win = record(h);
    if (!alive(win) || !win->menu) return;
    forEachTagged(win->menu->items, tag, f);
    if (win != gMenu.shown) return;
    for (const ShownItem& s : gMenu.items) {
        if (s.item->tag != tag || !s.action) continue;
        s.action->setEnabled(s.item->enabled);
        if (s.action->isCheckable()) s.action->setChecked(s.item->checked);
        if (!s.item->separator) s.action->setText(menuText(s.item->text));
    }
}

// Records the keys held with each input event, and turns accelerators into commands before the
// window's widgets see the key.
class InputWatch : public QObject {
  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::KeyRelease:
                gMenu.modifiers = static_cast<QInputEvent*>(e)->modifiers();
                break;
            case QEvent::KeyPress:
                gMenu.modifiers = static_cast<QInputEvent*>(e)->modifiers();
                if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) leaveMenuBarAfter(o);
                return o->isWidgetType() &&
                       accelerator(static_cast<QWidget*>(o), static_cast<QKeyEvent*>(e));
            default:
                break;
        }
        return false;
    }

  private:
    // Escape in a popup of the menu bar closes it and, by the toolkit's habit, leaves the bar
    // holding the keyboard; one Escape gives the keys back to the window they came from.
    static void leaveMenuBarAfter(QObject* o) {
        auto* menu = qobject_cast<QMenu*>(o);
        auto* bar = menu ? qobject_cast<QMenuBar*>(menu->parentWidget()) : nullptr;
        if (!bar) return;
        QTimer::singleShot(0, bar, [bar] {
            if (QApplication::activePopupWidget() || !bar->activeAction()) return;
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(bar, &escape);
        });
    }

    static bool accelerator(QWidget* target, QKeyEvent* ke) {
        // The window of the widget, then the document or task window it lies in; dialogs have
        // no menu.
        XvtWindow* w = nullptr;
        for (QWidget* p = target; p && !w; p = p->parentWidget())
            for (XvtWindow* c : liveWindows())
                if ((c->widget == p || c->frame == p) && alive(c)) w = c;
        while (w && w->type != W_DOC && w->type != W_TASK) {
            if (w->type == W_MODAL || w->type == W_MODELESS) return false;
            w = w->parent;
        }
        // The task window's frame (its menu bar, its bars) shows the active document's menu.
        if (w && w->type == W_TASK)
            if (XvtWindow* doc = activeDocument()) w = doc;
        XvtWindow* owner = menuOwner(w);
        if (!owner) return false;
        int key = ke->key() >= Qt::Key_A && ke->key() <= Qt::Key_Z ? 'A' + (ke->key() - Qt::Key_A)
                                                                   : keyCode(ke);
        if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
        Qt::KeyboardModifiers m = ke->modifiers();
        unsigned short mods = (m & Qt::ShiftModifier ? MKEY_SHIFT : 0) |
                              (m & Qt::ControlModifier ? MKEY_CONTROL : 0) |
                              (m & Qt::AltModifier ? MKEY_ALT : 0);
        long tag = key ? acceleratorTag(owner->menu->items, key, mods) : 0;
        if (!tag) return false;
        chooseItem(owner, tag, m);
        return true;
    }
};

void watchInput() {
    if (gMenu.watching) return;
    ensureApp();
    qApp->installEventFilter(new InputWatch);
    gMenu.watching = true;
}

void adoptTree(XvtWindow* w, MENU_ITEM* tree) {
    w->menu = tree ? std::make_shared<XvtMenuTree>(tree) : nullptr;
    if (tree) watchInput();
    showActiveMenu();
}

}  // namespace

namespace xvt {

void setResourceMenu(XvtWindow* w, int rid) {
    if (MENU_ITEM* tree = xvt_res_get_menu(rid)) adoptTree(w, tree);
}

void showActiveMenu() {
    XvtWindow* task = record(TASK_WIN);
    auto* frame = alive(task) ? dynamic_cast<QMainWindow*>(frameOf(task)) : nullptr;
    if (!frame) return;
    XvtWindow* doc = activeDocument();
    XvtWindow* owner = menuOwner(doc ? doc : task);
    const XvtMenuTree* tree = owner ? owner->menu.get() : nullptr;
    if (owner == gMenu.shown && tree == gMenu.shownTree) return;
    gMenu.shown = owner;
    gMenu.shownTree = tree;
    gMenu.items.clear();
    auto* bar = qobject_cast<QMenuBar*>(frame->menuWidget());
    if (!tree) {
        frame->setMenuBar(nullptr);
        return;
    }
    // The bar itself stays, so that the frame keeps its layout (a new bar resizes the area of the
    // document windows, which arranges them again and activates one of them). Its old items may
    // be the ones being chosen: they go once that is over.
    if (!bar) {
        bar = new QMenuBar;
        frame->setMenuBar(bar);
    }
    const QList<QAction*> old = bar->actions();
    bar->clear();
    for (QAction* a : old) {
        if (a->menu() && a->menu()->parent() == bar)
            a->menu()->deleteLater();
        else if (a->parent() == bar)
            a->deleteLater();
    }
    addItems(bar, tree->items, owner);
}

}  // namespace xvt

void* xvt_mem_alloc(size_t size) {
    return std::malloc(size ? size : 1);
}

void xvt_mem_free(void* p) {
    std::free(p);
}

void xvt_res_free_menu_tree(MENU_ITEM* tree) {
    if (!tree) return;
    for (MENU_ITEM* it = tree; it->tag != 0; ++it) {
        xvt_mem_free(it->text);
        xvt_res_free_menu_tree(it->child);
    }
    xvt_mem_free(tree);
}

MENU_ITEM* xvt_res_get_menu(int id) {
    const ResMenu* m = res_findMenu(id);
    if (!m) return nullptr;
    int i = 0;
    return buildLevel(*m, i, 0);
}

MENU_ITEM* xvt_menu_get_tree(WINDOW h) {
    XvtWindow* win = record(h);
    return alive(win) && win->menu ? copyLevel(win->menu->items) : nullptr;
}

void xvt_menu_set_tree(WINDOW h, const MENU_ITEM* tree) {
    if (XvtWindow* win = record(h); alive(win)) adoptTree(win, tree ? copyLevel(tree) : nullptr);
}

void xvt_menu_set_item_enabled(WINDOW win, long tag, bool enabled) {
    changeItems(win, tag, [enabled](MENU_ITEM& item) { item.enabled = enabled; });
}

void xvt_menu_set_item_checked(WINDOW win, long tag, bool checked) {
    changeItems(win, tag, [checked](MENU_ITEM& item) { item.checked = checked; });
}

void xvt_menu_set_item_title(WINDOW win, long tag, const char* title) {
    changeItems(win, tag, [title](MENU_ITEM& item) {
        if (item.separator) return;
        xvt_mem_free(item.text);
        item.text = dupText(title ? title : "");
    });
}

bool xvt_menu_is_open() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
}
