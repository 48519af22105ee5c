// What the node editor provides to the document model (document/doc_node_edit_services.h).
#pragma once

// Installs the document model's node editor services (the node editor's start-up step).
void node_installDocServices();
