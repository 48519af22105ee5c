// What the shapes library provides to the document model: the perspective and sphere set-ups
// (document/doc_transform_services.h) and the drawing of frames.
#pragma once

// Installs the document model's transform services and registers the frame kind (the shapes
// library's start-up step; shape_installDocUiServices adds the dialogs after it).
void shape_installDocServices();
