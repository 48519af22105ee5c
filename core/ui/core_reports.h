// Core keeps what it has to tell the user (core/user_reports.h); the command layer shows it here
// once the event, command or start-up step that made it has ended.
#pragma once

// Shows core's reports, oldest first, through core's showMessage, showNote and reportFatalError
// services (a trace line for one not installed).
void core_tellUser();
