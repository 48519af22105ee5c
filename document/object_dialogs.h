// What the object dialogs (dialog 143) of placed documents, plug-in objects and point data share:
// the position, size and width factor moved between object and dialog, the events of a dialog
// with a file, and the placement of a new object after its dialog; and the point-data property
// dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "document/doc_object.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/undo.h"

enum : int {
    RES_STR_NO_DOCUMENT_CHOSEN = 2048,
    RES_STR_POINT_COUNT = 2313,
    RES_STR_FILE_LABEL = 2315,
};

// Answers of the object dialog's handlers. The handlers show nothing: the dialog that asked tells
// the user by objdlg_answerMessage.
enum : int {
    OBJDLG_UNUSABLE = -1,  // the chosen file cannot be used (message 2002 with its name)
    OBJDLG_REFUSED = -2,   // OK without a file (message 2048)
    OBJDLG_OWN_FILE = -3,  // a document placed into itself (the kind has told the user)
};
// The string resource that tells the user of an answer, 0 for none; for OBJDLG_UNUSABLE its "%s"
// is the file's name (ObjectFileDialog::rejected).
int objdlg_answerMessage(int answer);

// The working state of an object dialog with a file: shared by the plug-in object's and the
// placed document's handlers.
struct ObjectFileDialog {
    Document* doc;
    DocObject* obj;
    FileSpec file;       // the working file
    FileSpec kept;       // for Cancel
    double keptSize[4];  // width, height, natural width, natural height
    bool chosen;
    bool pending;
    const char* filter;
    std::string rejected;  // the name of the last file that could not be used
};
// What differs between the kinds' file choices: the chooser (true when a file was chosen), and
// the measure of the chosen file, whose full path is given: 0 with its width and height,
// OBJDLG_UNUSABLE when it cannot be used, another negative answer when the chooser refuses it
// (the kind has told the user).
struct ObjectFileKind {
    bool (*choose)(ObjectFileDialog* d, FileSpec* spec);
    int (*measure)(ObjectFileDialog* d, const char* path, const FileSpec& spec, double* width,
                   double* height);
};
// The events of an object dialog with a file: open keeps what Cancel restores, Cancel restores
// it, OK is refused while no file is chosen (OBJDLG_REFUSED), and the file button chooses and
// measures a file (OBJDLG_UNUSABLE for one that cannot be used).
int objdlg_handleEvent(ObjectGeometryValues* values, int32_t event, const ObjectFileKind& kind);

// Position, size and width factor between an object and the dialog's values.
void objdlg_putValues(const DocObject* obj, ObjectGeometryValues* values);
void objdlg_takeValues(const ObjectGeometryValues& values, DocObject* obj);
// A new object of the kind, selected alone (beside the selection with Shift) and waiting for its
// placement while the dialog fills it in (true when confirmed). Cancelled, it is gone again and
// the answer is null.
DocObject* obj_newThroughDialog(Document* doc, int32_t kind,
                                const std::function<bool(Document*, DocObject*)>& dialog);
// After a confirmed dialog of a new object: its handles and bounds; at a position given in the
// dialog it is drawn with its handles and one undo step records it under the name and mask;
// without one the mouse places it (with capture, the placement drag begins at once) and its
// placement is recorded under the name. The tool becomes the arrow.
void obj_finishNewPlacement(Document* doc, DocObject* obj, UndoName name, int32_t mask,
                            bool capture);

// String 2313 ("%ld Punkte") with the count filled in.
std::string objdlg_pointCountText(long count);

// The property dialog of the point-data object at the selection head: 1 when confirmed.
int obj_editPointData(Document* doc);
// The same as a command: a confirmed dialog marks the document modified and the object for a
// rebuild.
int obj_editPointDataCmd(Document* doc);
