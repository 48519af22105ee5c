#include "document/doc_services.h"

#include "core/services_record.h"

namespace {
constinit ServicesSlot<DocumentServices, DOC_SERVICES_VERSION> gServices;
}  // namespace

int doc_installServices(const DocumentServices* services) {
    return gServices.install(services, "DocumentServices");
}

const DocumentServices& doc_services() {
    return gServices.get();
}
