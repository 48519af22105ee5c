// The font library keeps what it has to tell the user (font_reports()); the command layer shows
// it here once the event or command that made it has ended.
#pragma once

// Shows the font library's reports, oldest first, through core's showMessage service.
void fonts_tellUser();
