/*
 * Keeps the installed services record in one slot, which ui_installServices fills and ui_services
 * exposes by reference.
 */
#include "core/ui/ui_services.h"

#include "core/services_record.h"

namespace {
constinit ServicesSlot<CoreUiServices, UI_SERVICES_VERSION> gServices;
}  // namespace

int ui_installServices(const CoreUiServices* services) {
    return gServices.install(services, "CoreUiServices");
}

const CoreUiServices& ui_services() {
    return gServices.get();
}
