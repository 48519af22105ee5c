// The host's service groups beyond the plug-in data slots: each handler gets (code, p1, p2) as the
// plug-in passed them and answers SVC_UNSERVED for a function it does not serve or a record it
// needs that is null. Records and codes are those of shell/plugin_abi.h. The groups that run
// dialogs, menus, bars and windows are the user interface's (shell/ui/host_services.h).
#pragma once

#include <cstdint>

#include "shell/plugin_abi.h"
#include "shell/ui/host_services.h"

// Group 2: the output pipeline of the running job. Outside the plot module the services change
// and report nothing.
int32_t svc_out_dispatch(int32_t code, intptr_t p1, intptr_t p2);
// Group 9: memory, the host's container modules, temporary files, plug-in lookup.
int32_t svc_mem_dispatch(int32_t code, intptr_t p1, intptr_t p2);
// Group 12: read-only document queries.
int32_t svc_docQuery_dispatch(int32_t code, intptr_t p1, intptr_t p2);
