#include "exchange/import.h"

#include "core/program_settings.h"

ImportSettings importSettings = {};

int imp_bindSettings() {
    cfg_bindInt("IMPTYPE", &importSettings.importAs);
    cfg_bindDirectory("IMPDIR", &importSettings.directory);
    return 0;
}

void imp_unbindSettings() {
    cfg_unbindRange(&importSettings, sizeof importSettings);
}
