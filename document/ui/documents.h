// The life of documents: new, opened from a file, hidden and placed ones, their windows, the
// open and save dialogs, saving as binary (KAL) or text (KLX), the modified mark in the title,
// closing with the save question, closing all at exit, and which document is current.
#pragma once

#include <cstdint>
#include <vector>

#include "document/document.h"
#include "document/objects.h"
#include "platform/xvt/xvt.h"

// Modes of doc_create; the mode is also the document's first flags.
enum : int32_t {
    DOC_CREATE_NEW = 0,          // File > New: untitled, layout dialog, window
    DOC_CREATE_OPEN = 1,         // read a file (the open dialog first without a spec)
    DOC_CREATE_HIDDEN = 3,       // a scratch document read from a file, outside the list
    DOC_CREATE_PLACED = 7,       // a hidden document kept in the list
    DOC_CREATE_DROPPED = 0x801,  // a file dropped on the program
};

// doc_save's answers and forms.
enum : int {
    DOC_SAVE_DONE = 2,
    DOC_SAVE_NOT_DONE = 0,
};
enum : int32_t { DOC_FORMAT_BINARY = 0, DOC_FORMAT_TEXT = 1 };

// doc_openFileHook's answers.
enum : int { DOC_OPEN_DONE = 0, DOC_OPEN_FAILED = -1 };

// Strings and the menu bar (2001, 2002, 2101: document/objects.h; 2004: document/doc_file.h).
enum : int {
    RES_STR_NO_WINDOW = 2003,
    RES_STR_SAVE_TITLE = 2102,
    RES_STR_SAVE_FIRST = 2103,
    RES_STR_SAVE = 2104,
    RES_STR_DISCARD = 2105,
    RES_STR_UNTITLED = 2107,
    RES_STR_OPEN_FILTER = 2221,
    RES_STR_SAVE_FILTER = 2222,
    RES_MENU_DOCUMENT = 9001,
};

// Commands the documents answer to.
enum : int16_t {
    CMD_FILE_NEW = 257,
    CMD_FILE_OPEN = 258,
    CMD_FILE_SAVE_AS = 259,
    CMD_FILE_SAVE = 260,
    CMD_FILE_QUIT = 278,
};

// The settings of the documents (DOCDIR, SHOWPREVIEW, SAVEPREVIEW, CREATOR, UNIT, the labels of
// the information texts).
struct DocumentSettings {
    DirRecord docDir;
    int32_t showPreview;
    int32_t savePreview;
    char creator[21];
    int32_t unit;
    char infoLabels[8][20];  // DOC_INFOLABEL_1..8: labels of the information texts
};

struct DocumentsModule {
    Document* documentList;     // the most recently created linked document
    Document* currentDocument;  // or null
    int32_t documentWindowCount;
    int32_t untitledCounter;
    int32_t openFilterIndex;
    WINDOW focusing;  // the window doc_activateWindow is giving the focus
    // The files whose hidden documents are being opened for a placement, outermost first: one of
    // them placed again further in would open itself without end.
    std::vector<FileSpec> placedOpening;
    DocumentSettings settings;
    // The tooltips of the item bars' print and plot buttons, with the current device's name.
    char printTip[160];
    char plotTip[160];
};

DocumentsModule& doc_module();
// Forgets the module's state (tests); the settings bindings stay.
void doc_resetModule();
// Binds the settings to their keys (start-up, before the settings are loaded). 0.
int doc_bindSettings();
void doc_unbindSettings();

Document* doc_create(const FileSpec* spec, int32_t mode);
// True when a file was chosen; spec holds it then.
bool doc_openFileDialog(FileSpec* spec, int16_t useDocumentDir);
// The stored preview of the document file at path for the open dialog, or null.
void* doc_previewHook(const char* path, long ignored);
// Opens the document: DOC_OPEN_DONE or DOC_OPEN_FAILED.
int doc_openFileHook(FileSpec* spec);
// Destroys the document's window, whose destroy event destroys the document.
void doc_destroyWindow(Document* doc);
// Frees the document and everything it owns.
void doc_destroy(Document* doc);
void doc_activateWindow(WINDOW window);
// Saves the document: asking for a name when askName is set or it is untitled; into target
// (keeping the document's own file) when given. DOC_SAVE_DONE or DOC_SAVE_NOT_DONE.
int doc_save(Document* doc, int16_t askName, const FileSpec* target, int32_t writeFlags,
             int32_t format);
void doc_setClipToView(Document* doc);
// True when the window was closed.
bool doc_close(Document* doc);
// True when every document window closed.
bool doc_closeAll();
// The page layout dialog: true when it was confirmed.
bool doc_layoutDialog(Document* doc);
