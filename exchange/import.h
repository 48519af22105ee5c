// Vector import: the request that detection and conversion fill, the import types, and the
// import settings kept for the program's run.
#pragma once

#include <cstdint>

#include "platform/fsys.h"

struct Document;
struct ProgressBox;

enum : int32_t {
    IMP_TYPE_EPS = 2,
    IMP_TYPE_DXF = 3,
    IMP_TYPE_HPGL = 4,
    IMP_TYPE_SALI = 6,
    IMP_TYPE_SCANVEC = 7,
};

struct ImportRequest {
    int32_t type;         // in: 1; out: the import type
    FileSpec outputFile;  // a new temp file the conversion leaves empty
    const char* creatorName;
    // Called with the caller's progress box after its percent was set; 0 when the user cancels.
    int (*progress)(ProgressBox* box);
    int32_t creatorId;  // row of the EPS creator table, -1 when none
    int16_t oneObject;  // all colours into one object
    Document* document;
    FileSpec sourceFile;
    char objectText[256];
};

// The import-as choice (0 symbol, 1 point data; IMPTYPE) and the import directory (IMPDIR).
struct ImportSettings {
    int32_t importAs;
    DirRecord directory;
};
// The import module's settings, one for the program's run.
ImportSettings& imp_settings();

// Binds IMPTYPE and IMPDIR. 0.
int imp_bindSettings();
void imp_unbindSettings();

// The direction from point 1 to point 2 in degrees, in (-180, 180]; 90 or -90 (by the sign of
// the y distance) when the x distance is below 0.001.
double imp_segmentAngle(double x1, double y1, double x2, double y2);
