// The open, save and directory dialogs of the program: the toolkit's file dialogs with a panel of
// our own beside the file list (path line, preview pane, preview check box, option list and the
// preview's progress bar), German texts chosen by flags, and the file record of the toolkit in
// and out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fsys.h"
#include "platform/xvt/xvt.h"

struct BitmapHandle;

// Dialog flags (in and out).
enum : uint32_t {
    FDLG_PREVIEW_ALLOWED = 0x0001,  // the preview check box is shown
    FDLG_PREVIEW_ON = 0x0002,       // preview on; out: the check box when the dialog closed
    FDLG_IMPORT_TEXTS = 0x0200,     // OK "Öffnen", look-in "Suchen in:"
    FDLG_OK_TEXT = 0x0400,          // OK "OK"
    FDLG_EXPORT_TEXT = 0x0800,      // OK "Export"
    FDLG_OPEN_TEXTS = 0x1000,       // as FDLG_IMPORT_TEXTS
    FDLG_SAVE_TEXTS = 0x2000,       // "Speichern in:", "Speichern"; never a preview pane
    FDLG_DIRECTORY = 0x4000,        // directory choice
};

// What the dialogs keep for the run: the folder of the last file chosen.
struct FileDialogModule {
    DirRecord lastFolder{};  // empty until a file was chosen
};
FileDialogModule& fdlg_module();
void fdlg_resetModule();

// Results of the three dialogs.
enum : int {
    FDLG_FAILED = 0,
    FDLG_CANCELLED = 1,
    FDLG_CHOSEN = 2,
};

// The error code the failure note shows when the choice does not fit the file record.
constexpr unsigned long FDLG_ERR_CHOICE_TOO_LONG = 0x3003;

// A text argument: a string resource id below 32767, else a pointer to the text; -1 for none.
using FdlgText = intptr_t;
inline FdlgText fdlg_text(const char* text) {
    return reinterpret_cast<intptr_t>(text);
}
constexpr FdlgText FDLG_NO_TEXT = -1;

// The caller's picture of the selected file: a BitmapHandle the dialog draws and frees, null for
// the cross, or FDLG_PREVIEW_BY_THREAD to have the file loaded as an image by the preview worker.
using FdlgPreviewRoutine = BitmapHandle* (*)(const char* path, WINDOW dialog);
inline BitmapHandle* const FDLG_PREVIEW_BY_THREAD = reinterpret_cast<BitmapHandle*>(0x55555555);

struct FileDlgOptions {
    uint32_t flags;
    FdlgText label;  // of the option list; FDLG_NO_TEXT: none
    FdlgText items;  // the option list's pieces separated by '|'; FDLG_NO_TEXT: no list
    int32_t selection;
    FdlgPreviewRoutine routine;
};

// The filter list: a text as it stands, a resource text, or for FDLG_NO_TEXT "(*.<type>)" and
// "*.<type>" of the file's type ("(*.*)", "*.*" without one); each separator (the text's last
// character) becomes a NUL. Answers the bytes written (the list ends with an empty string), 0
// when it does not fit into size.
size_t fdlg_buildFilterList(FdlgText filter, char* dest, size_t size, const FileSpec* spec);
// The default extension from a filter list: the letters and digits among the three characters
// after the first '.' of its first string; empty when there are none.
void fdlg_defaultExtension(const char* list, char out[4]);

// Open: 2 with the file in spec (its type the name's extension, at most 5 characters), 1 when
// cancelled (spec unchanged), 0 when the dialog failed (after the note "Fehler %lx"). The filter
// index is 0-based; index, selection and flags come back on a choice.
int fdlg_openDialog(FileSpec* spec, FdlgText title, FdlgText filter, int32_t* filterIndex,
                    FdlgText optionLabel, FdlgText optionItems, int32_t* optionSelection,
                    uint32_t* flags, FdlgPreviewRoutine routine);
// Save: as open without a preview routine; a choice sets only the directory and the name. A name
// typed without an extension gets the chosen type's ("KAL" when the type names none). OK on a
// file that exists asks whether to replace it, no being the default; no keeps the dialog open.
int fdlg_saveDialog(FileSpec* spec, FdlgText title, FdlgText filter, int32_t* filterIndex,
                    FdlgText optionLabel, FdlgText optionItems, int32_t* optionSelection,
                    uint32_t* flags);
// A directory: 2 with the choice in dir and as text in path (no separator at its end, the root
// stays "/"), 1 when cancelled, 0 when it failed.
int fdlg_chooseDirectoryDialog(DirRecord* dir, FdlgText title, intptr_t ignored, char* path,
                               size_t pathSize);

// The panel's path line: the full path of the selection, cut to its folder when it names a file.
void fdlg_showPath(WINDOW panel);
// The panel's handler, shared by the dialogs.
long fdlg_fileDialogHook(WINDOW panel, EVENT* ep);
