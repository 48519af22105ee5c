// Plug-in objects (kind 7): objects whose content belongs to a plug-in. The host keeps their
// placement, box, colour and plug-in data and asks the owner, through its bus listener, to draw,
// edit, place and check them; plug-ins make and re-edit them through service group 18. The
// requests and records are those of core/messages.h.
#pragma once

#include <cstdint>

#include "core/messages.h"
#include "document/doc_object.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/undo.h"

// Results of the requests to the owner.
enum : int {
    PLUGOBJ_E_NO_OWNER = -10,  // the plug-in is not loaded
    PLUGOBJ_E_REFUSED = -20,   // the owner answered non-zero
};

// Results of obj_pluginObjectDialog.
enum : int {
    PLUGOBJ_DIALOG_CONFIRMED = 0,
    PLUGOBJ_DIALOG_CANCELLED = 1,
    PLUGOBJ_DIALOG_NO_OBJECT = -10,
};

// Answers of the object dialog's handlers.
enum : int {
    OBJDLG_UNUSABLE = -1,  // the chosen file cannot be used
    OBJDLG_REFUSED = -2,   // OK without a file
    OBJDLG_OWN_FILE = -3,  // a document placed into itself
};

enum : int {
    RES_STR_NO_DOCUMENT_CHOSEN = 2048,
    RES_STR_PLUGIN_MISSING = 2067,
    RES_STR_FILE_LABEL = 2315,
};

constexpr uint32_t PLUGOBJ_RESTRICTIONS = 0x5DFF;  // everything refused but mirroring

// The defaults of a new plug-in object beyond the common ones: restrictions, display flags, the
// plug-in values. 0.
int obj_setPluginDefaults(Document* doc, DocObject* obj);
// MSG_PLUGOBJ_DELETE before the object is freed; MSG_PLUGOBJ_LOADED after it was read; and
// MSG_PLUGOBJ_CHECK: whether it can be shown. 0, PLUGOBJ_E_NO_OWNER or PLUGOBJ_E_REFUSED.
int obj_deletePluginRequest(Document* doc, DocObject* obj);
int obj_pluginObjectLoaded(Document* doc, DocObject* obj);
int obj_checkPluginObject(Document* doc, DocObject* obj);
// The owner's edit: 1 when it edited the object. Without an owner the user is told that the
// object goes (message 2067) and the answer is 0.
int obj_editPluginObject(Document* doc, DocObject* obj);
// Draws the object through its owner; on screen an owner that did not draw gets the box drawn.
void obj_drawPluginObject(Document* doc, DocObject* obj);
// rawBounds by the owner, else from the position and size: non-zero when the owner placed it.
int obj_placePluginObject(DocObject* obj);

// Makes a new object for the plug-in through the object dialog and places it (at the dialog's
// position, or with the mouse when none was given); null when cancelled or failed.
DocObject* obj_createPluginObject(Document* doc, int32_t plugId, PlugObjectRequest* request);
// The object dialog on the object with the request's filter, path, undo text and label.
int obj_pluginObjectDialog(Document* doc, DocObject* obj, PlugObjectRequest* request);
// The dialog's event handler: the chosen file is offered to the owner.
int plugobj_dlg_cb(ObjectGeometryValues* values, int32_t event);

// The handler of service group 18 (SVC_PLUGOBJ_*); SVC_UNSERVED (-1) for another code or a null
// request record.
int32_t svc_pluginObjects_request(int32_t code, intptr_t p1, intptr_t p2);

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
// it, OK is refused while no file is chosen (message 2048), and the file button chooses and
// measures a file (message 2002 for one that cannot be used).
int objdlg_handleEvent(ObjectGeometryValues* values, int32_t event, const ObjectFileKind& kind);

// Position, size and width factor between an object and the dialog's values.
void objdlg_putValues(const DocObject* obj, ObjectGeometryValues* values);
void objdlg_takeValues(const ObjectGeometryValues& values, DocObject* obj);
// After a confirmed dialog of a new object: its handles and bounds; at a position given in the
// dialog it is drawn with its handles and one undo step records it under the name and mask;
// without one the mouse places it (with capture, the placement drag begins at once). The tool
// becomes the arrow.
void obj_finishNewPlacement(Document* doc, DocObject* obj, UndoName name, int32_t mask,
                            bool capture);
