// The colour library's application record: what one job of the interpreter's output device needs
// (the settings that came with the job, the six conversion tables, the profile directories),
// made when the library is loaded and destroyed when it is unloaded. The settings objects stay
// from job to job; the tables live for one job.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "colourmgmt/calib_settings.h"
#include "colourmgmt/colour_settings.h"
#include "colourmgmt/conversion_table.h"
#include "colourmgmt/link_cache.h"

// Results of the job calls.
enum : int {
    TN_OK = 0,
    TN_ERR_FAILED = -1,      // the call could not complete (memory short)
    TN_ERR_NOT_READY = -10,  // no job set up, or one set up without settings
};

constexpr int TN_TABLES = 6;

struct TonwerkApp {
    // The job's device-link cache; null outside a job.
    std::unique_ptr<LinkCache> linkCache;
    // Index kind - 1; empty outside a job.
    std::array<std::unique_ptr<ConversionTable>, TN_TABLES> tables;
    CColorSettings colour;
    CCalibSettings calibration;
    std::unique_ptr<CRasterSettings> raster;
    CQualSettings quality;
    std::string settingsFile;
    std::string iniFile;
    std::string defaultProfileDir;
    std::string inputProfileDir;
    std::string outputProfileDir;
    std::string cacheDir;
    std::string linearisationDir;
    bool initialised = false;
    // The colour-matching kit the tables of the next job use.
    const ColourKit* kit = &kit_littleCms();
};

// Library load and unload.
void tonwerk_start();
void tonwerk_end();
// The record between load and unload, else null.
TonwerkApp* tonwerk_app();

// Reads (and then deletes) the job's settings storage and sets up the tables; a second call
// within a job does nothing. Always TN_OK.
int tonwerk_initJob(const char* settingsFile, const char* iniFile);
// Ends the job: the link cache is saved, and it and the tables go. TN_OK.
int tonwerk_cleanupJob();
// Readies the device link of table kind; TN_ERR_NOT_READY outside a job, TN_OK for another kind.
int tonwerk_checkProfiles(int kind);
// Converts count pixels through table kind (see ConversionTable::process); TN_OK for another
// kind, TN_ERR_NOT_READY outside a job or in one set up without a settings file.
int tonwerk_processColorChanges(const void* source, void* destination, int channels, int count,
                                int kind, int flags);
