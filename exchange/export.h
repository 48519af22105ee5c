// Vector export: the directory and the file type chosen last (0 EPS, 1 DXF, 2 HP-GL), kept for
// the program's run and in the settings (EXPDIR, EXPTYPE).
#pragma once

#include <cstdint>

#include "platform/fsys.h"

enum : int32_t {
    EXP_TYPE_EPS = 0,
    EXP_TYPE_DXF = 1,
    EXP_TYPE_HPGL = 2,
};

struct ExportSettings {
    DirRecord directory;
    int32_t type;
};
// The export module's settings, one for the program's run.
ExportSettings& exp_settings();

// Binds EXPDIR and EXPTYPE. 0.
int exp_bindSettings();
void exp_unbindSettings();
