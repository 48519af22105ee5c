// What the shapes library's user interface provides to the document model: contours, the sphere
// effect and the frame dialog (document/doc_shape_services.h).
#pragma once

// Installs the document model's shape services and adds the dialog to the frame kind (the
// start-up step of shapes/ui, after shape_installDocServices).
void shape_installDocUiServices();
