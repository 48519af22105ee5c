#include "exchange/export.h"

#include "core/program_settings.h"

namespace {

ExportSettings gSettings = {};

}  // namespace

ExportSettings& exp_settings() {
    return gSettings;
}

int exp_bindSettings() {
    cfg_bindDirectory("EXPDIR", &gSettings.directory);
    cfg_bindInt("EXPTYPE", &gSettings.type);
    return 0;
}

void exp_unbindSettings() {
    cfg_unbindRange(&gSettings, sizeof gSettings);
}
