// What the exchange library's user interface provides to the document model: preview pictures as
// images (document/doc_picture_services.h).
#pragma once

// Installs the document model's picture services (the start-up step of exchange/ui).
void bmp_installDocUiServices();
