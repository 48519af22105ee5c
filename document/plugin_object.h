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
#include "document/object_dialogs.h"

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

enum : int { RES_STR_PLUGIN_MISSING = 2067 };

constexpr uint32_t PLUGOBJ_RESTRICTIONS = 0x5DFF;  // everything refused but mirroring

// The defaults of a new plug-in object beyond the common ones: restrictions, display flags, the
// plug-in values. 0.
int obj_setPluginDefaults(Document* doc, DocObject* obj);
// MSG_PLUGOBJ_DELETE before the object is freed; MSG_PLUGOBJ_LOADED after it was read; and
// MSG_PLUGOBJ_CHECK: whether it can be shown. 0, PLUGOBJ_E_NO_OWNER or PLUGOBJ_E_REFUSED.
int obj_deletePluginRequest(Document* doc, DocObject* obj);
int obj_pluginObjectLoaded(Document* doc, DocObject* obj);
int obj_checkPluginObject(Document* doc, DocObject* obj);
// The owner's edit: 1 when it edited the object, else 0; PLUGOBJ_E_NO_OWNER without an owner,
// for the command to tell the user that the object goes (message 2067 with the object's name).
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
