/*
 * Looks a column button up in NODE_TOOLS, except the last, which asks the tablet state instead.
 */
#include "nodeedit/node_tools.h"

#include "nodeedit/tablet.h"

int32_t node_toolId(int32_t button) {
    if (button < 1 || button > NODE_TOOL_COUNT) return -1;
    if (button == NODE_TOOL_COUNT)
        return digi_module().tabletConfigured ? NODE_TOOL_TABLET_OFF : NODE_TOOL_NONE;
    return NODE_TOOLS[button - 1].id;
}
