// The entry points the RIP plug-in and the interpreter's output device find by name. None lets an
// exception out; each answers 0 or a negative number.
#include "colourmgmt/storage_export.h"
#include "colourmgmt/tonwerk_app.h"

#define TONWERK_EXPORT extern "C" __attribute__((visibility("default")))

TONWERK_EXPORT int tn_CreateStorageFile(const char* storagePath, const char* calibrationPath,
                                        const char* colourCorrectionPath, void* /*unused*/) {
    try {
        return cm_exportSettingsStorage(storagePath, calibrationPath, colourCorrectionPath);
    } catch (...) {
        return TN_ERR_FAILED;
    }
}

TONWERK_EXPORT int InitTonwerk(const char* settingsFile, const char* iniFile) {
    try {
        return tonwerk_initJob(settingsFile, iniFile);
    } catch (...) {
        return TN_OK;
    }
}

TONWERK_EXPORT int CleanupTonwerk() {
    try {
        return tonwerk_cleanupJob();
    } catch (...) {
        return TN_OK;
    }
}

TONWERK_EXPORT int CheckProfiles(int kind) {
    try {
        return tonwerk_checkProfiles(kind);
    } catch (...) {
        return TN_ERR_FAILED;
    }
}

TONWERK_EXPORT int ProcessColorChanges(const void* source, void* destination, int channels,
                                       int count, int kind, int flags) {
    try {
        return tonwerk_processColorChanges(source, destination, channels, count, kind, flags);
    } catch (...) {
        return TN_ERR_FAILED;
    }
}
