// What the output library provides to the document model: the running job's part of drawing
// (document/doc_job_services.h).
#pragma once

// Installs the document model's job services (the output library's start-up step).
void plot_installDocServices();
