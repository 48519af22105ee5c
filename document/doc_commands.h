// The document commands the menus call: creating, closing and saving documents, the recent
// documents, the registry of document windows and the clipboard. Until the documents with their
// windows and the clipboard exist, each answers that nothing was done.
#pragma once

#include <cstdint>

#include "platform/fsys.h"

struct Document;
struct XvtWinHandle;  // the toolkit's window handle (WINDOW)

// A new untitled document (no file, mode 0), or with mode bit 0x1 one opened from the file (the
// open dialog when spec is null); null when none was made.
Document* doc_create(const FileSpec* spec, uint32_t mode);
// Closes the document's window (with the save question): 1 when it was closed.
int16_t doc_close(Document* doc);
// Save (askName 0) or save as: 2 saved, 1 the name dialog was cancelled, 0 failed.
int32_t doc_save(Document* doc, int16_t askName, const FileSpec* spec, int32_t flags,
                 int32_t* mode);
// Opens the recent document of the command: non-zero when the command was one of them.
int16_t doc_openRecentFile(XvtWinHandle* window, int32_t command);
// The registered document windows in registry order; null at the end.
XvtWinHandle* doc_firstWindow();
XvtWinHandle* doc_nextWindow();

// Copies the selected objects to the clipboard: 1 when they were copied, 0 when not (reported).
int16_t clip_copySelection(Document* doc);
// 1 when the clipboard holds something the document can paste in its mode.
int16_t clip_canPaste(Document* doc);
// Pastes the clipboard's objects or text as new selected objects: 1 when something was pasted.
int16_t paste_object(Document* doc);
