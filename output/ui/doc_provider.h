// What the output library's user interface provides to the document model: the plot preview's
// outline drawing (document/doc_plot_preview_services.h).
#pragma once

// Installs the document model's plot preview services (the start-up step of output/ui).
void plot_installDocUiServices();
