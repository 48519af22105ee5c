// What the exchange library provides to the document model: the colours of objects
// (document/doc_colour_services.h).
#pragma once

// Installs the document model's colour services (the exchange library's start-up step).
void col_installDocServices();
