// What the shell's user interface provides to the document model: the object geometry and file
// dialogs, the screen cache, the screen drawing, the outline preview and cursors, the view, menus
// and commands, and the item bars of document windows.
#pragma once

// Installs those services (the start-up step of shell/ui).
void view_installDocServices();
