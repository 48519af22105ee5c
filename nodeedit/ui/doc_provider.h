// What point-edit mode provides to the document model (document/doc_node_edit_services.h): the
// extent and selection of the edited object, saving and ending the mode with its document, and
// the mode's part of a repaint.
#pragma once

// Adds the mode's entries to the node editor's record (the start-up step of nodeedit/ui, after
// node_installDocServices).
void node_installDocUiServices();
