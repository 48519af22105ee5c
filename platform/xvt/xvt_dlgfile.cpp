// File, directory and colour dialogs: Qt's own dialogs (never the desktop's), run as modal windows
// of the layer so that a driver can answer them.

#include <QColorDialog>
#include <QFileDialog>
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
    return alive(task) ? frameOf(task) : nullptr;
}

// Runs one of Qt's dialogs as a modal window of the layer; true when it was accepted. take reads
// the answer off the dialog before it goes.
bool runStandard(QDialog* qd, const std::function<void()>& take) {
    XvtWindow* parent = record(TASK_WIN);
    if (!alive(parent)) parent = record(SCREEN_WIN);
    XvtWindow* d = newWindow(W_MODAL, parent);
    d->modal = true;
    d->widget = qd;
    qd->setModal(true);
    bool accepted = false;
    auto done = QObject::connect(qd, &QDialog::finished, [&accepted, &take, d](int result) {
        accepted = result == QDialog::Accepted;
        if (accepted) take();
        xvt_vobj_destroy(d->handle);
    });
    hold(d);
    if (const XvtHooks* h = hooks(); h && h->standardDialog)
        h->standardDialog(d->handle);
    else
        while (alive(d))
            qd->exec();
    QObject::disconnect(done);
    if (alive(d)) xvt_vobj_destroy(d->handle);
    release(d);
    return accepted;
}

// "Dokumente (*.KAL)|*.kal|Alle Dateien (*.*)|*.*|" as Qt's name filters: "description (patterns)".
QStringList nameFilters(const char* filter) {
    QStringList out;
    if (!filter || !*filter) return out;
    size_t len = std::strlen(filter);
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
    auto* qd = new QFileDialog(dialogParent());
    qd->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite |
                   QFileDialog::HideNameFilterDetails);
    qd->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    qd->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    char dir[SZ_PATH + 1];
    if (xvt_fsys_convert_dir_to_str(&fs->dir, dir, sizeof dir) && dir[0])
        qd->setDirectory(toQt(dir));
    if (fs->name[0]) qd->selectFile(toQt(fs->name));
    QStringList filters = nameFilters(dlg ? dlg->filter : nullptr);
    if (!filters.isEmpty()) {
        qd->setNameFilters(filters);
        if (dlg && dlg->filter_index >= 0 && dlg->filter_index < filters.size())
            qd->selectNameFilter(filters[dlg->filter_index]);
    }
    if (dlg) {
        if (dlg->title) qd->setWindowTitle(toQt(dlg->title));
        if (dlg->default_ext) qd->setDefaultSuffix(toQt(dlg->default_ext));
        setLabel(qd, QFileDialog::Accept, dlg->ok_text);
        setLabel(qd, QFileDialog::Reject, dlg->cancel_text);
        setLabel(qd, QFileDialog::FileName, dlg->name_label);
        setLabel(qd, QFileDialog::FileType, dlg->type_label);
        setLabel(qd, QFileDialog::LookIn, dlg->look_in_label);
    }
    std::string chosen;
    int index = -1;
    bool ok = runStandard(qd, [&] {
        chosen = fromQt(qd->selectedFiles().value(0));
        // The dialog answers the type as it shows it: its description alone.
        QString shown = qd->selectedNameFilter();
        for (int i = 0; i < filters.size() && index < 0; ++i)
            if (filters[i] == shown || filters[i].startsWith(shown + " (")) index = i;
    });
    if (!ok) return FL_CANCEL;
    FILE_SPEC got;
    if (chosen.empty() || fsys_splitPath(chosen.c_str(), &got) != 0) return FL_BAD;
    fs->dir = got.dir;
    text_copy(fs->name, sizeof fs->name, got.name);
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
    QColor chosen;
    if (!runStandard(qd, [&] { chosen = qd->currentColor(); })) return false;
    *colour = COLOR(chosen.rgb() & 0x00FFFFFFu);
    return true;
}
