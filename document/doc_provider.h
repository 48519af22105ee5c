// The object kinds that the document model owns itself: placed documents, point data and plug-in
// objects.
#pragma once

// Registers the document model's own kinds with what needs no user interface (its start-up step;
// docwin_installDocServices adds the dialogs after it).
void doc_registerOwnKinds();
