#include "exchange/export.h"

#include "core/program_settings.h"

ExportSettings exportSettings = {};

int exp_bindSettings() {
    cfg_bindDirectory("EXPDIR", &exportSettings.directory);
    cfg_bindInt("EXPTYPE", &exportSettings.type);
    return 0;
}

void exp_unbindSettings() {
    cfg_unbindRange(&exportSettings, sizeof exportSettings);
}
