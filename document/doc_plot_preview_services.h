// The plot preview's drawing of outlines (the output library's user interface fills it).
#pragma once

#include "document/doc_service_types.h"

constexpr int32_t DOC_PLOT_PREVIEW_SERVICES_VERSION = 1;

struct DocPlotPreviewServices {
    int32_t version = DOC_PLOT_PREVIEW_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(DocPlotPreviewServices));

    // The lines of the outline preview in world millimetres in the plot preview (those on the
    // screen are the outline record's). Without: nothing is drawn.
    void (*previewMoveTo)(Document* doc, WorldPoint p);
    void (*previewLineTo)(Document* doc, WorldPoint p);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record
// of another version or size, which changes nothing.
int doc_installPlotPreviewServices(const DocPlotPreviewServices* services);
// The installed record; every entry is null before the first install.
const DocPlotPreviewServices& doc_plotPreviewServices();
inline const DocPlotPreviewServices& docsvc_record(const DocPlotPreviewServices*) {
    return doc_plotPreviewServices();
}
