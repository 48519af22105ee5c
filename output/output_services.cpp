/*
 * Keeps the output side's service record in a single static slot, through which both installing
 * and reading go.
 */
#include "output/output_services.h"

#include "core/services_record.h"

namespace {
constinit ServicesSlot<OutputServices, OUTPUT_SERVICES_VERSION> gServices;
}  // namespace

int output_installServices(const OutputServices* services) {
    return gServices.install(services, "OutputServices");
}

const OutputServices& output_services() {
    return gServices.get();
}
