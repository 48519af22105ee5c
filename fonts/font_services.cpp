/*
 * Holds the program's one FontServices slot, constant-initialised so that it is usable before any
 * dynamic initialiser runs.
 */
#include "fonts/font_services.h"

#include "core/services_record.h"

namespace {
constinit ServicesSlot<FontServices, FONT_SERVICES_VERSION> gServices;
}  // namespace

int font_installServices(const FontServices* services) {
    return gServices.install(services, "FontServices");
}

const FontServices& font_services() {
    return gServices.get();
}
