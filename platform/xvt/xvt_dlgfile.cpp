// File, directory and colour dialogs: Qt's own dialogs (never the desktop's), run as modal windows
// of the layer so that a driver can answer them.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <cstring>
#include <string>

#include "platform/text.h"
#include "platform/xvt/xvt_hooks.h"
#include "platform/xvt/xvt_internal.h"

using namespace xvt;

namespace {

// The dialog's parent: the top-level widget of the window that has the focus, else the task
// window's frame.
QWidget* dialogParent() {
    XvtWindow* focus = record(xvt_scr_get_focus_vobj());
    if (focus && focus->widget) return focus->widget->window();
    XvtWindow* task = record(TASK_WIN);
    // With neither window the parent is null, and the dialog opens as a top-level window of its
    // own.
    return alive(task) ? frameOf(task) : nullptr;
}

// The file dialog with the program's panel: OK and Cancel ask the panel first, and the panel
// hears of each new file the dialog points at.
class FileDialog : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;
    // Set by makePanel only when the caller gave a panel handler. tell checks it before each
    // event, so OK and Cancel also work without a panel.
    WINDOW panel = NULL_WIN;
    // The path the panel last heard of. One click in the list can both change the current file and
    // rewrite the name field, and pointedAt uses this to report it once.
    std::string lastPath;
    QStringList filters;  // as Qt takes them: "description (patterns)"
    QString defaultExt;

    // The file type chosen, counted from 0; -1 when the dialog has none.
    int typeIndex() const {
        // The dialog answers the type as it shows it: its description alone.
        const QString shown = selectedNameFilter();
        // The added " (" makes the whole description count: "Text" matches "Text (*.txt)" but not
        // "Textile (*.tex)". Of two equal descriptions the first wins.
        for (int i = 0; i < filters.size(); ++i)
            if (filters[i] == shown || filters[i].startsWith(shown + " (")) return i;
        return -1;
    }
    // A save dialog adds the chosen type's extension to a name typed without one, as the callers
    // write it: in capitals; a type without one leaves the caller's default.
    void followType() {
        if (acceptMode() != AcceptSave) return;
        QString ext = defaultExt;
        if (const int i = typeIndex(); i >= 0) {
            // Only the first pattern of the last bracket counts: "Dokumente (*.KAL) (*.kal *.txt)"
            // gives "*.kal *.txt)", then "*.kal", and the suffix becomes "KAL". A pattern such as
            // "*.*" fails the match and keeps defaultExt.
            const QString first = filters[i].section(" (", -1).chopped(1).section(' ', 0, 0);
            static const QRegularExpression kPlain("^\\*\\.([A-Za-z0-9]+)$");
            if (const auto m = kPlain.match(first); m.hasMatch()) ext = m.captured(1).toUpper();
        }
        if (ext == defaultSuffix()) return;
        setDefaultSuffix(ext);
        // The file the typed name picked in the list had the old extension.
        auto* e = findChild<QLineEdit*>("fileNameEdit");
        // A selected list entry takes precedence over the typed text in selectedFiles. Once it is
        // cleared, the typed name counts again and gets the new suffix. A name that contains a dot
        // already has its extension and is left alone.
        if (e && !e->text().isEmpty() && !e->text().contains('.'))
            for (auto* view : findChildren<QAbstractItemView*>())
                view->clearSelection();
    }
    // The file OK chooses.
    std::string answer() {
        // Brings the suffix in line with the type now shown before the files are read, so this
        // call can change the dialog's state. Repeating it with the same type changes nothing.
        followType();
        return fromQt(selectedFiles().value(0));
    }
    // The name as it stands in the field, without the default suffix that answer adds: "a" in
    // /data gives "/data/a". A name that starts with a slash is taken as absolute, and an empty
    // field gives an empty path.
    std::string path() const {
        QString name;
        if (auto* e = findChild<QLineEdit*>("fileNameEdit")) name = e->text();
        if (name.isEmpty()) return {};
        if (name.startsWith('/')) return fromQt(name);
        return fromQt(directory().absolutePath() + '/' + name);
    }
    // A non-zero answer of the panel.
    long tell(long id) {
        // 0 means no objection, so a dialog whose panel is absent or already destroyed behaves
        // like a plain one.
        if (!xvt_vobj_is_valid(panel)) return 0;
        EVENT e{};
        e.type = E_USER;
        e.v.user.id = id;
        return xvt_win_dispatch_event(panel, &e);
    }
    void pointedAt() {
        std::string now = path();
        if (now == lastPath) return;
        // Stored before the panel is told: its handler may set the name or directory and come back
        // here, and the nested call must compare with the new path.
        lastPath = now;
        tell(XVT_FDLG_SELECTION);
    }
    void accept() override {
        // Called for its effect, not its result: the suffix must be settled before the panel asks
        // for the answer and before Qt checks the file.
        answer();
        if (!tell(XVT_FDLG_ACCEPT)) QFileDialog::accept();
    }
    void reject() override {
        // Escape arrives here as well as the Cancel button, so the panel can keep the dialog open
        // in both cases.
        if (!tell(XVT_FDLG_CANCEL)) QFileDialog::reject();
    }
};

// Takes the handle of the dialog or of a window directly inside it, such as the panel; deeper
// children are not found. The dynamic_cast also turns away a plain QFileDialog, as the directory
// dialog uses.
FileDialog* fileDialogOf(WINDOW h) {
    XvtWindow* w = record(h);
    if (!alive(w)) return nullptr;
    if (auto* fd = dynamic_cast<FileDialog*>(w->widget.data())) return fd;
    if (w->parent && alive(w->parent)) return dynamic_cast<FileDialog*>(w->parent->widget.data());
    return nullptr;
}

// Makes the panel of dlg inside the dialog window d, in a column of its own right of the
// dialog's controls.
void makePanel(FileDialog* qd, XvtWindow* d, const XVT_FILE_DLG* dlg) {
    // The rectangle is top, left, bottom, right, so the height comes before the width: a panel 200
    // wide and 100 high is {0, 0, 100, 200}.
    RCT r{0, 0, dlg->panel_height, dlg->panel_width};
    // The panel must be a direct child of the dialog's window, since fileDialogOf climbs one level
    // only.
    qd->panel =
        xvt_win_create(W_PLAIN, &r, "", 0, d->handle, 0, EM_ALL, dlg->panel_eh, dlg->panel_data);
    XvtWindow* p = record(qd->panel);
    if (!alive(p)) return;
    QWidget* w = frameOf(p);
    w->setMinimumSize(dlg->panel_width, dlg->panel_height);
    // columnCount() is the first free column, and the panel spans every existing row, so Qt's own
    // controls keep their cells.
    if (auto* grid = qobject_cast<QGridLayout*>(qd->layout()))
        grid->addWidget(w, 0, grid->columnCount(), grid->rowCount(), 1, Qt::AlignTop);
    QObject::connect(qd, &QFileDialog::currentChanged, qd, [qd] { qd->pointedAt(); });
    // fileDialog connected followType to this signal earlier, and Qt calls slots in the order of
    // connection, so the panel hears of the new type with the suffix already changed.
    if (auto* types = qd->findChild<QComboBox*>("fileTypeCombo"))
        QObject::connect(types, &QComboBox::currentIndexChanged, qd,
                         [qd] { qd->tell(XVT_FDLG_TYPE_CHANGE); });
    if (auto* e = qd->findChild<QLineEdit*>("fileNameEdit"))
        QObject::connect(e, &QLineEdit::textChanged, qd, [qd] { qd->pointedAt(); });
}

// Runs one of Qt's dialogs as a modal window of the layer; true when it was accepted. take reads
// the answer off the dialog before it goes; prepare runs once its window exists.
bool runStandard(QDialog* qd, const std::function<void()>& take,
                 const std::function<void(XvtWindow*)>& prepare = {}) {
    XvtWindow* parent = record(TASK_WIN);
    if (!alive(parent)) parent = record(SCREEN_WIN);
    XvtWindow* d = newWindow(W_MODAL, parent);
    d->modal = true;
    d->widget = qd;
    qd->setModal(true);
    // Runs before the dialog is shown, so that a panel is part of the layout from the start.
    if (prepare) prepare(d);
    bool accepted = false;
    // The answer must be read before the window is destroyed. The lambda holds references to
    // locals of this function, so the connection must not outlive the call.
    auto done = QObject::connect(qd, &QDialog::finished, [&accepted, &take, d](int result) {
        accepted = result == QDialog::Accepted;
        if (accepted) take();
        xvt_vobj_destroy(d->handle);
    });
    // Keeps the record readable after xvt_vobj_destroy, as the loop and the check below still ask
    // whether d is alive.
    hold(d);
    // With a hook installed, the driver answers the dialog and exec is not called. Otherwise exec
    // is repeated until the window is gone, because hiding a dialog ends exec without the finished
    // signal.
    if (const XvtHooks* h = hooks(); h && h->standardDialog)
        h->standardDialog(d->handle);
    else
        while (alive(d))
            qd->exec();
    QObject::disconnect(done);
    // Reached with a live window when the hook returned without an answer; accepted is still
    // false, which callers report as cancelled.
    if (alive(d)) xvt_vobj_destroy(d->handle);
    release(d);
    return accepted;
}

// "Dokumente (*.KAL)|*.kal|Alle Dateien (*.*)|*.*|" as Qt's name filters: "description (patterns)".
QStringList nameFilters(const char* filter) {
    QStringList out;
    // Also keeps len - 1 below from wrapping round on an empty string.
    if (!filter || !*filter) return out;
    size_t len = std::strlen(filter);
    // The last character is the separator, whatever it is. "A|*.a;*.b|" is cut to "A|*.a;*.b" and
    // split into "A" and "*.a;*.b", which becomes "A (*.a *.b)". A description without patterns
    // after it is dropped.
    QStringList pieces = toQt(filter, int(len - 1)).split(toQt(filter + len - 1, 1));
    for (int i = 0; i + 1 < pieces.size(); i += 2) {
        QString patterns = pieces[i + 1].split(';', Qt::SkipEmptyParts).join(' ');
        out.push_back(pieces[i] + " (" + patterns + ")");
    }
    return out;
}

void setLabel(QFileDialog* qd, QFileDialog::DialogLabel which, const char* text) {
    if (text) qd->setLabelText(which, toQt(text));
}

FL_STATUS fileDialog(FILE_SPEC* fs, XVT_FILE_DLG* dlg, bool save) {
    if (!fs) return FL_BAD;
    ensureApp();
    auto* qd = new FileDialog(dialogParent());
    // Qt's own dialog is required, as the code finds its name field, type list and buttons by
    // their object names. Qt does not ask before an existing file is chosen for saving; that is
    // left to the caller.
    qd->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite |
                   QFileDialog::HideNameFilterDetails);
    qd->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    qd->setFileMode(save                       ? QFileDialog::AnyFile
                    : dlg && dlg->multi_select ? QFileDialog::ExistingFiles
                                               : QFileDialog::ExistingFile);
    char dir[SZ_PATH + 1];
    if (xvt_fsys_convert_dir_to_str(&fs->dir, dir, sizeof dir) && dir[0])
        qd->setDirectory(toQt(dir));
    // After the directory, because a bare name is looked up in the directory the dialog shows.
    if (fs->name[0]) qd->selectFile(toQt(fs->name));
    const QStringList filters = nameFilters(dlg ? dlg->filter : nullptr);
    qd->filters = filters;
    if (!filters.isEmpty()) {
        qd->setNameFilters(filters);
        // An index outside the list leaves Qt's initial choice, the first type.
        if (dlg && dlg->filter_index >= 0 && dlg->filter_index < filters.size())
            qd->selectNameFilter(filters[dlg->filter_index]);
    }
    if (dlg) {
        if (dlg->title) qd->setWindowTitle(toQt(dlg->title));
        if (dlg->default_ext) qd->defaultExt = toQt(dlg->default_ext);
        // Needs the accept mode, filters and defaultExt set above. It gives the initial type its
        // suffix, as the signal connected below reports only later changes.
        qd->followType();
        if (auto* types = qd->findChild<QComboBox*>("fileTypeCombo"))
            QObject::connect(types, &QComboBox::currentIndexChanged, qd,
                             [qd] { qd->followType(); });
        setLabel(qd, QFileDialog::Accept, dlg->ok_text);
        setLabel(qd, QFileDialog::Reject, dlg->cancel_text);
        setLabel(qd, QFileDialog::FileName, dlg->name_label);
        setLabel(qd, QFileDialog::FileType, dlg->type_label);
        setLabel(qd, QFileDialog::LookIn, dlg->look_in_label);
    }
    std::string chosen;
    int index = -1;
    bool ok = runStandard(
        qd,
        [&] {
            // Runs while the dialog still exists; after runStandard only these copies are used.
            chosen = qd->answer();
            index = qd->typeIndex();
        },
        [&](XvtWindow* d) {
            if (dlg && dlg->panel_eh) makePanel(qd, d, dlg);
        });
    if (!ok) return FL_CANCEL;
    // Split into a local first, so that a cancelled or unusable choice leaves the caller's fs as
    // it was.
    FILE_SPEC got;
    if (chosen.empty() || fsys_splitPath(chosen.c_str(), &got) != 0) return FL_BAD;
    fs->dir = got.dir;
    text_copy(fs->name, sizeof fs->name, got.name);
    // Hands the chosen type back, so a caller that reuses dlg opens the next dialog with it.
    if (dlg && index >= 0) dlg->filter_index = index;
    return FL_OK;
}

}  // namespace

FL_STATUS xvt_dm_post_file_open(FILE_SPEC* fs, XVT_FILE_DLG* dlg) {
    return fileDialog(fs, dlg, false);
}

FL_STATUS xvt_dm_post_file_save(FILE_SPEC* fs, XVT_FILE_DLG* dlg) {
    return fileDialog(fs, dlg, true);
}

void xvt_fdlg_get_path(WINDOW panel, char* buf, int size) {
    FileDialog* fd = fileDialogOf(panel);
    copyOut(fd ? fd->path() : std::string(), buf, size);
}

void xvt_fdlg_get_answer(WINDOW panel, char* buf, int size) {
    FileDialog* fd = fileDialogOf(panel);
    // Unlike xvt_fdlg_get_path this gives the file OK would choose, suffix included, and may
    // update the dialog's suffix and list selection on the way.
    copyOut(fd ? fd->answer() : std::string(), buf, size);
}

void xvt_fdlg_get_name(WINDOW panel, char* buf, int size) {
    FileDialog* fd = fileDialogOf(panel);
    auto* e = fd ? fd->findChild<QLineEdit*>("fileNameEdit") : nullptr;
    copyOut(e ? fromQt(e->text()) : std::string(), buf, size);
}

void xvt_fdlg_get_directory(WINDOW panel, char* buf, int size) {
    FileDialog* fd = fileDialogOf(panel);
    copyOut(fd ? fromQt(fd->directory().absolutePath()) : std::string(), buf, size);
}

int xvt_fdlg_get_filter(WINDOW panel) {
    FileDialog* fd = fileDialogOf(panel);
    auto* types = fd ? fd->findChild<QComboBox*>("fileTypeCombo") : nullptr;
    // Counts from 0 in the order of the filter string, like filter_index; -1 without a dialog or
    // type list.
    return types ? types->currentIndex() : -1;
}

void xvt_fdlg_set_directory(WINDOW panel, const char* dir) {
    if (FileDialog* fd = fileDialogOf(panel); fd && dir && *dir) fd->setDirectory(toQt(dir));
}

void xvt_fdlg_set_name(WINDOW panel, const char* text) {
    FileDialog* fd = fileDialogOf(panel);
    // A null text empties the field. A changed text fires textChanged, so the panel can receive
    // XVT_FDLG_SELECTION before this call returns.
    if (auto* e = fd ? fd->findChild<QLineEdit*>("fileNameEdit") : nullptr)
        e->setText(toQt(text ? text : ""));
}

void xvt_fdlg_set_ok_enabled(WINDOW panel, bool enabled) {
    FileDialog* fd = fileDialogOf(panel);
    auto* box = fd ? fd->findChild<QDialogButtonBox*>("buttonBox") : nullptr;
    // Found by role, since the button's label and kind differ between opening and saving.
    for (QAbstractButton* b : box ? box->buttons() : QList<QAbstractButton*>())
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) b->setEnabled(enabled);
}

void xvt_fdlg_set_look_in_enabled(WINDOW panel, bool enabled) {
    FileDialog* fd = fileDialogOf(panel);
    if (auto* look = fd ? fd->findChild<QComboBox*>("lookInCombo") : nullptr)
        look->setEnabled(enabled);
}

void xvt_fdlg_accept(WINDOW panel) {
    // Takes the same way as a click on OK: the panel is asked with XVT_FDLG_ACCEPT first and can
    // refuse.
    if (FileDialog* fd = fileDialogOf(panel)) fd->accept();
}

void xvt_fdlg_cancel(WINDOW panel) {
    if (FileDialog* fd = fileDialogOf(panel)) fd->reject();
}

WINDOW xvt_fdlg_get_panel(WINDOW dlg) {
    FileDialog* fd = fileDialogOf(dlg);
    return fd && xvt_vobj_is_valid(fd->panel) ? fd->panel : NULL_WIN;
}

FL_STATUS xvt_dm_post_dir_sel(DIRECTORY* dir, const char* title) {
    if (!dir) return FL_BAD;
    ensureApp();
    auto* qd = new QFileDialog(dialogParent());
    qd->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
    qd->setFileMode(QFileDialog::Directory);
    if (title) qd->setWindowTitle(toQt(title));
    char start[SZ_PATH + 1];
    if (xvt_fsys_convert_dir_to_str(dir, start, sizeof start) && start[0])
        qd->setDirectory(toQt(start));
    std::string chosen;
    if (!runStandard(qd, [&] { chosen = fromQt(qd->selectedFiles().value(0)); })) return FL_CANCEL;
    // "/data/" becomes "/data", while the root "/" keeps its only slash.
    while (chosen.size() > 1 && chosen.back() == '/')
        chosen.pop_back();
    DIRECTORY got;
    if (chosen.empty() || !xvt_fsys_convert_str_to_dir(chosen.c_str(), &got)) return FL_BAD;
    *dir = got;
    return FL_OK;
}

bool xvt_dm_post_color_sel(COLOR* colour) {
    if (!colour) return false;
    ensureApp();
    // Custom colours are made afresh for every dialog.
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, Qt::white);
    auto* qd = new QColorDialog(qcolor(*colour), dialogParent());
    qd->setOption(QColorDialog::DontUseNativeDialog);
    // Qt's rgb() carries alpha in the top byte, which is masked off for COLOR: 0xFF336699 becomes
    // 0x336699. A cancelled dialog leaves the caller's colour untouched.
    QColor chosen;
    if (!runStandard(qd, [&] { chosen = qd->currentColor(); })) return false;
    *colour = COLOR(chosen.rgb() & 0x00FFFFFFu);
    return true;
}
