// The delete-files dialog (menu command 279): the system's own files, a file type per font and
// logo directory, one for the documents and one for the images. Fonts and logos are deleted
// through the font manager, documents and images go to the desktop's trash. OK ("&Löschen")
// deletes the selection and leaves the dialog open; only "&Beenden" closes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/xvt/xvt.h"

struct DynArray;

enum : int {
    FDLG_E_EMPTY_PATH = -10,
    FDLG_E_NOT_DELETED = -20,  // the trash did not take the file
};

enum : int32_t {
    DELETE_KIND_FONT = 1,
    DELETE_KIND_DOCUMENT = 2,
    DELETE_KIND_LOGO = 3,
    DELETE_KIND_IMAGE = 4,
};

// The panel's "Keine Warnung!" box: delete without asking.
enum : int { FDLG_ID_NO_WARNING = 1040 };

// One file type of the dialog.
struct DeleteFilesRow {
    char description[255];
    char pattern[255];  // "(*.FNT)|*.FNT|": what follows the description in the type list
    char directory[255];
    int32_t kind;
};

struct DeleteFilesState {
    int32_t fontRows = 0;
    int32_t logoRows = 0;
    int32_t imagePatterns = 0;
    int32_t fixedRows = 2;
    char documentDir[129] = "";
    char imageDir[129] = "";
    char confirmText[256] = "";
    char confirmCaption[64] = "";
    int32_t currentRow = 1;  // 1-based
    int16_t preview = 0;
    std::vector<DeleteFilesRow> rows;
    // From a type change to the next selection change; from a deletion to the next one.
    bool typeChanging = false;
    bool justDeleted = false;
    long timer = 0;  // polls the preview worker
};

// The module's record: the state of the one delete-files dialog.
struct DeleteFilesModule {
    DeleteFilesState* state = nullptr;
};
DeleteFilesModule& fdlg_deleteModule();

// Builds the state and its rows: one per font and logo directory (not the drivers' pseudo
// directories), documents (DOCDIR), images (BMPDIR); the row stored under "DelFiles"/"Type",
// 1 when it is 0 or beyond the rows (then stored as 1). 0; -10 without memory.
int fdlg_deleteFilesCmd();
// Runs the dialog on the state. 0.
int fdlg_deleteFilesDialogInit();
// Frees the state. 0.
int fdlg_freeDeleteState();

// The number of '(' in the text: the patterns of a filter text.
int fdlg_countFilterPatterns(const char* text);
// "Bitmaps (*.BMP;*.PCX;*.TIF)|*.BMP;*.PCX;*.TIF|" from the first n patterns in parentheses of the
// filters' text, each kept whole. False when it does not fit.
bool fdlg_buildAllFormatsFilter(char* dest, size_t size, const char* text, int n);
// "(*.FNT)|*.FNT|" from a driver's filter text "*.FNT,0x000F;...": the patterns holding a '.'.
// 0; -10 for a missing text or a result that does not fit.
int fdlg_driverFilterToPattern(char* dest, size_t size, const char* driverFilter);
// Appends a row of that kind for every entry of the directory list but the pseudo directories.
// The number of rows added.
int fdlg_addDirectoryRows(const DynArray* dirs, DeleteFilesState* state, const char* pattern,
                          int32_t kind);

// The panel's handler.
long fdlg_deleteHook(WINDOW panel, EVENT* ep);
// The names in the dialog's file name box: several in quotation marks, or one.
std::vector<std::string> fdlg_selectedNames(WINDOW panel);
int fdlg_countSelected(WINDOW panel);
// Asks (unless noWarning) and deletes the selection: 1 when deleted, 0 when the user declined.
int fdlg_confirmAndDelete(WINDOW panel, int noWarning, int count);
// Deletes what is selected and empties the file name box. 0.
int fdlg_deleteSelected(WINDOW panel);
// The file of that name in the directory to the trash. 0; -10 without a name.
int fdlg_recycleFile(WINDOW panel, const char* name, const char* directory);
// Moves one file to the trash. 0; FDLG_E_EMPTY_PATH; FDLG_E_NOT_DELETED.
int fdlg_deleteToRecycleBin(const char* path);
