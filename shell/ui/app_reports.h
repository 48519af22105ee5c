// The libraries keep what they have to tell the user in their records; the program shows it
// here, once the event, command or start-up step that made it has ended.
#pragma once

// Shows what core, the document model and the font library kept, in that order.
void app_tellReports();

// Declared where an event or command is handled: the outermost one shows the reports on every
// way out, so that a box opened meanwhile (its events handled inside) shows nothing twice.
class AppReportsShown {
  public:
    AppReportsShown();
    ~AppReportsShown();
    AppReportsShown(const AppReportsShown&) = delete;
    AppReportsShown& operator=(const AppReportsShown&) = delete;
};
