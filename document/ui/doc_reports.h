// The document model shows nothing itself: its results name what the user is told, and the
// commands tell it here, through core's showMessage service.
#pragma once

// Why a document file was not read or saved (a DOCFILE_* result); nothing for success or a
// refusal the user chose.
void doc_tellFileResult(int result);
// Why an undo or redo did not complete (an UNDO_* result); nothing for success.
void doc_tellUndoResult(int result);
// That fonts or symbols of a document just read are missing (before the user chooses others).
void doc_tellResourcesMissing();
