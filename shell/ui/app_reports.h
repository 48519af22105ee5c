// The libraries keep what they have to tell the user in their records; the program shows it
// once the event, command or start-up step that made it has ended.
#pragma once

#include "core/ui/core_reports.h"

// Shows what core, the document model, the font library, the node editor, the shape operations
// and the import kept, in that order.
void app_tellReports();

// Declared where the program handles an event or command (with app_state().eventDepth).
using AppReportsShown = ReportsShown<app_tellReports>;
