// Program start-up: the one place where the services that the lower libraries ask of the layers
// above them are installed. The start-up list runs it first; tests that need the program's real
// services run it too.
#pragma once

// Fills and installs the services records of core, of the user-interface helpers, of the font
// manager and of the output side from their providers, and runs the start-up step of each library
// that provides the document model's services (each installs its own records and object kinds).
void app_installServices();
// Fills the menu command table (core/ui/ui_commands.h) with every library's commands;
// app_installServices does so.
void app_registerCommands();
