/*
 * Hands the plot preview's move and line functions to the document model through its preview
 * services record.
 */
#include "output/ui/doc_provider.h"

#include "document/doc_plot_preview_services.h"
#include "output/ui/plot_preview.h"

void plot_installDocUiServices() {
    DocPlotPreviewServices preview{};
    preview.previewMoveTo = plot_previewMoveTo;
    preview.previewLineTo = plot_previewLineTo;
    doc_installPlotPreviewServices(&preview);
}
