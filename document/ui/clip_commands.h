// The clipboard commands: copy, cut and paste of objects ("KAL1" with its side file, or plain text
// that becomes a new text object), of the points being edited ("KAL2") and of the characters of a
// text edited in place (plain text). Each holds the desktop's clipboard open only for its own run
// and shows message 2008 when the clipboard cannot be reached or will not take a block.
#pragma once

#include "document/document.h"

// 1 when paste can work in the document's mode: point editing needs a "KAL2" block, text editing
// plain text, otherwise a "KAL1" block or plain text.
int clip_canPaste(Document* doc);
// Puts the selection's "KAL1" block on the clipboard and writes the side file. 1 when done.
int clip_copySelection(Document* doc);
// Copies the selection and, only when the copy worked, deletes it as one undo step "Ausschneiden".
// 1 when done.
int clip_cutSelection(Document* doc);
// Pastes a "KAL1" block as new selected objects, or plain text as a new text object through the
// text dialog; the next placement is recorded as "Einsetzen". 1 when objects were pasted.
int paste_object(Document* doc);
// The selected points of the edited object as a "KAL2" block and the side file. 1 when done.
int clip_copyNodeSelection(Document* doc);
// Adds the points of a "KAL2" block's side file to the edited object as new selected loops, as one
// undo step. 1 when points were added.
int clip_pasteNodeSelection(Document* doc);
// The text editor's selected characters as plain text. 1 when put.
int clip_copyEditText(Document* doc);
// Plain text inserted at the text editor's caret, without its trailing line ends. 1 when inserted.
int clip_pasteEditText(Document* doc);
