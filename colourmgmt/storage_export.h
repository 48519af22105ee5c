// The RIP's calibration and colour-correction files translated into the settings objects and
// written as the settings storage that the interpreter's output device reads.
#pragma once

// Results of cm_exportSettingsStorage.
enum : int {
    EXPORT_OK = 0,
    EXPORT_ERR_CREATE = -10,  // the storage file cannot be made or written
};

// Writes the storage at storagePath (replacing any file there) from the calibration file and the
// colour-correction file. An input file that cannot be read leaves the objects it would fill at
// their defaults; the storage is written all the same.
int cm_exportSettingsStorage(const char* storagePath, const char* calibrationPath,
                             const char* colourCorrectionPath);
