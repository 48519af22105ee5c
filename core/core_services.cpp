/*
 * Holds the process-wide record of services that higher layers install and core reads, and writes
 * a trace line for a missing one.
 */
#include "core/core_services.h"

#include "core/services_record.h"

namespace {
constinit ServicesSlot<CoreServices, CORE_SERVICES_VERSION> gServices;
}  // namespace

int core_installServices(const CoreServices* services) {
    return gServices.install(services, "CoreServices");
}

const CoreServices& core_services() {
    return gServices.get();
}

void core_traceMissingService(const char* entry) {
    dbg_trace("service not installed: %s", entry);
}
