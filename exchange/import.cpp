#include "exchange/import.h"

#include "core/program_settings.h"

namespace {

ImportSettings gSettings = {};

}  // namespace

ImportSettings& imp_settings() {
    return gSettings;
}

int imp_bindSettings() {
    cfg_bindInt("IMPTYPE", &gSettings.importAs);
    cfg_bindDirectory("IMPDIR", &gSettings.directory);
    return 0;
}

void imp_unbindSettings() {
    cfg_unbindRange(&gSettings, sizeof gSettings);
}
