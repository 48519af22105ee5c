/*
 * Passes id and buffer straight to the toolkit's string lookup and returns its result.
 */
#include "core/ui/ui_identity.h"

#include "platform/xvt/xvt.h"

const char* ui_resourceIdentityString(int id, char* buf, int size) {
    return xvt_res_get_str(id, buf, size);
}
