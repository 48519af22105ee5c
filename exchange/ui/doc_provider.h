// What the exchange library's user interface provides to the document model: preview pictures as
// images (document/doc_picture_services.h).
#pragma once

// Installs the document model's picture services (the start-up step of exchange/ui).
void bmp_installDocUiServices();
// Installs the colour-table files of the host services (document/doc_host_services.h): writing
// with the question, the open and save dialogs.
void col_installDocUiServices();
