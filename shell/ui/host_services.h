// The host's service groups that the user interface serves: dialogs, menus, item bars, windows,
// settings and system, documents, objects, the running job, undo, attributes, colour tables and
// images. Each handler gets (code, p1, p2) as the plug-in passed them and answers SVC_UNSERVED for
// a function it does not serve or a record it needs that is null. Records and codes are those of
// the plug-in interface (shell/plugin_abi.h).
#pragma once

#include <cstdint>

#include "shell/plugin_abi.h"

// Group 1, the dialogs; group 3, menu items; group 4, item-bar items; group 5, windows and
// resources; group 6, settings and system; group 7, document services (shell/ui/host_services.cpp).
int32_t svc_dlg_dispatch(int32_t code, intptr_t p1, intptr_t p2);
int32_t svc_menu_dispatch(int32_t code, intptr_t p1, intptr_t p2);
int32_t svc_bar_dispatch(int32_t code, intptr_t p1, intptr_t p2);
int32_t svc_win_dispatch(int32_t code, intptr_t p1, intptr_t p2);
int32_t svc_sys_dispatch(int32_t code, intptr_t p1, intptr_t p2);
int32_t svc_doc_dispatch(int32_t code, intptr_t p1, intptr_t p2);

// Group 8, objects; group 10, the running job; group 11, undo; group 13, the attributes of one
// object; group 14, colour tables; group 15, images (shell/ui/object_services.cpp). Group 10 skips
// a null pointer; the others answer SVC_UNSERVED for a null record.
int32_t svc_obj_dispatch(int32_t code, intptr_t p1, intptr_t p2);
int32_t svc_job_dispatch(int32_t code, intptr_t p1, intptr_t p2);
int32_t svc_undo_dispatch(int32_t code, intptr_t p1, intptr_t p2);
int32_t svc_attr_dispatch(int32_t code, intptr_t p1, intptr_t p2);
int32_t svc_colourTable_dispatch(int32_t code, intptr_t p1, intptr_t p2);
int32_t svc_image_dispatch(int32_t code, intptr_t p1, intptr_t p2);

// 0xF0E: the open dialog for image files through the import filters (shell/ui/host_services.cpp).
int32_t svc_imageOpenDialog(SvcImageRecord* r);

// An argument or record field of a plug-in as the pointer it is.
template <typename T>
T* svc_ptr(intptr_t value) {
    return reinterpret_cast<T*>(value);
}

// A TEXT argument of a record as text: a string resource of the host (1 to 32766), the plug-in's
// text (32767 on), or "" for none (0 or less). The resource goes into buffer.
const char* svc_text(intptr_t value, char* buffer, int size);
