// The program above its user interface: connects the spine's start-up and shutdown lists
// (shell/ui/app.h) to the start-up services (shell/startup.h) and the plug-in host
// (shell/plug_host.h), so that the user interface never calls back into the shell.
#pragma once

// Fills the spine's program steps; the program's entry and the tests that run the lists call it
// before the lists run.
void app_connectProgram();
