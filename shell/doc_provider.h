// What the plug-in host provides to the document model: the plug-ins' data of objects and the
// plug-ins that own objects (document/doc_plug_data_services.h).
#pragma once

// Installs the document model's plug-in data services (the plug-in host's start-up step).
void plug_installDocServices();
