// What core asks of the layers above it. The record is filled and installed once, at program
// start-up (app_installServices, shell/startup.h), and read through core_services(). Each entry
// says what core does while it is not installed; that case also leaves a trace line.
#pragma once

#include <cstdint>
#include <string>

struct FileSpec;
struct ProgressBox;
struct Transform;

constexpr int32_t CORE_SERVICES_VERSION = 2;

struct CoreServices {
    int32_t version;  // CORE_SERVICES_VERSION
    int32_t size;     // sizeof(CoreServices)

    // Shows a text to the user (the message box): how the command layer tells what the libraries
    // kept for the user (core/user_reports.h). Without: the text goes to the trace only.
    void (*showMessage)(const char* text);
    // Reports an internal error by its number and a value. Without: a trace line.
    void (*reportFatalError)(int32_t code, int32_t value);
    // Copies identity text `id` into buf (at most size - 1 characters and a NUL) and answers buf,
    // or null when the text is missing. Without: the program's own built-in texts.
    const char* (*identityString)(int id, char* buf, int size);
    // The path of a symbol library from its plain name and the display name of its directory:
    // 0, or non-zero when it cannot be resolved. Without: no library is found.
    int (*resolveLibraryPath)(const char* name, const char* dirName, std::string* pathOut);
    // One step of a long contour-file operation on its progress box (a changed percent redraws
    // it, else only pending events run): 1 to go on, 0 when the user cancelled. Without: the
    // operation runs to its end.
    int (*progressStep)(ProgressBox* box, int32_t percent);
    // The special mappings of transform records with XF_PERSPECTIVE and XF_SPHERE. Without: the
    // points stay where they are.
    void (*perspectiveMap)(double x, double y, double* outX, double* outY, const Transform* t);
    void (*sphereMap)(double x, double y, double* outX, double* outY, const Transform* t);
    // The running output job's output scale and plotting step (spline output). Without: 1.0.
    double (*outputScale)();
    double (*plotStep)();
    // The recent lists of the settings: the documents (four, MRU_DOC_i) and the colour tables (ten,
    // MRU_CTAB_i). set(items, count) takes the entries read (cleared where a key is missing);
    // get(out, count) fills the table to be written, which is written when get answers 0 (the
    // documents) or 0 or more (the colour tables); entries without a file name are not written.
    // Without: the list is neither read nor written.
    int (*setRecentFiles)(const FileSpec* items, int count);
    int (*getRecentFiles)(FileSpec* out, int count);
    int (*setRecentTables)(const FileSpec* items, int count);
    int (*getRecentTables)(FileSpec* out, int count);
    // The current device: load(id) selects the device (id -1: the stored AKT_PLOTTER_ID) and reads
    // its section; save() writes AKT_PLOTTER_ID, AKT_PLOTTER_NAME and the device's section.
    // Without: no device is loaded or saved.
    void (*loadDevice)(int32_t deviceId);
    void (*saveDevice)();
    // Shows a text in a note box (the node loop store's lock notes). Without: a trace line only.
    void (*showNote)(const char* text);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT
// (core/services_record.h) for a record of another version or size, which changes nothing.
int core_installServices(const CoreServices* services);
// The installed record; every entry is null before the first install.
const CoreServices& core_services();
