#include "exchange/import.h"

#include <cmath>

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

double imp_segmentAngle(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1;
    if (std::fabs(dx) < 0.001) return dy >= 0 ? 90.0 : -90.0;
    double a = std::atan2(dy, dx) * 57.2957795131;
    if (a <= -180.0) a += 360.0;
    if (a > 180.0) a -= 360.0;
    return a;
}
