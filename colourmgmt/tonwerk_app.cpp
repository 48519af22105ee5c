/*
 * Keeps one application record from library load to unload and runs colour conversion jobs on it.
 * Starting a job makes fresh tables, reads the settings storage, the directories from the INI file
 * and the link cache, and then copies the outcome into the tables; each of these steps uses what
 * earlier ones left in the record. Checking and converting pick a table by its kind and pass the
 * call on. Ending the job saves the cache and drops the tables, while the settings objects stay
 * for the next one.
 */
#include "colourmgmt/tonwerk_app.h"

#include <unistd.h>

#include <algorithm>
#include <memory>

#include "colourmgmt/settings_storage.h"
#include "colourmgmt/start_dir.h"
#include "core/settings_file.h"

namespace {

std::unique_ptr<TonwerkApp> g_app;

constexpr const char* SETTINGS_SECTION = "Settings";

// What each table takes from the quality settings.
struct TableFields {
    // One-based; the table sits at index kind - 1, so setUpTables does not depend on the order of
    // the rows.
    int kind;
    // Pointers to members let one loop read a different settings field for each table.
    std::string CQualSettings::*profile;
    // Used from the default directory when the profile name in the settings is exactly "Default".
    const char* defaultFile;
    std::string CQualSettings::*linearisation;
    int32_t CQualSettings::*intent;
};

// In the order the tables are set up.
const TableFields kTableFields[TN_TABLES] = {
    {TABLE_RGB_1, &CQualSettings::rgbProfile1, "RGB-Default.ICC", &CQualSettings::rgbLinearisation1,
     &CQualSettings::rgbIntent1},
    {TABLE_CMYK_1, &CQualSettings::cmykProfile1, "CMYK-Default.ICC",
     &CQualSettings::cmykLinearisation1, &CQualSettings::cmykIntent1},
    {TABLE_GRAY_1, &CQualSettings::grayProfile1, "Gray-Default.ICC",
     &CQualSettings::grayLinearisation1, &CQualSettings::grayIntent1},
    {TABLE_RGB_2, &CQualSettings::rgbProfile2, "RGB-Default.ICC", &CQualSettings::rgbLinearisation2,
     &CQualSettings::rgbIntent2},
    {TABLE_CMYK_2, &CQualSettings::cmykProfile2, "CMYK-Default.ICC",
     &CQualSettings::cmykLinearisation2, &CQualSettings::cmykIntent2},
    {TABLE_GRAY_2, &CQualSettings::grayProfile2, "Gray-Default.ICC",
     &CQualSettings::grayLinearisation2, &CQualSettings::grayIntent2},
};

// The kit pointer is taken over here, so changing app.kit during a job leaves the current tables
// as they are.
void newTables(TonwerkApp& app) {
    for (auto& table : app.tables)
        table.reset();
    for (auto& table : app.tables) {
        table = std::make_unique<ConversionTable>();
        table->kit = app.kit;
    }
}

// The cache of the job, read when it has a directory; stale link files are cleaned up there.
void openLinkCache(TonwerkApp& app) {
    // Made even without a directory, so that setUpTables has a cache to attach; it then gets no
    // file name and nothing is loaded.
    app.linkCache = std::make_unique<LinkCache>();
    if (app.cacheDir.empty()) return;
    app.linkCache->cacheFile = app.cacheDir + "SPCache.DAT";
    app.linkCache->cacheDir = app.cacheDir;
    app.linkCache->load();
}

// Reached from both tonwerk_cleanupJob and tonwerk_end; after the reset a second call finds null
// and does nothing.
void closeLinkCache(TonwerkApp& app) {
    if (!app.linkCache) return;
    app.linkCache->save();
    app.linkCache.reset();
}

// Only a storage that opened is deleted, and only after it was read.
void readStorage(TonwerkApp& app) {
    std::unique_ptr<StorageHandle> root(
        cm_openStorage(nullptr, app.settingsFile.c_str(), CM_STGM_OPEN));
    if (!root) return;
    CSettings* objects[] = {&app.colour, &app.calibration, &app.quality, app.raster.get()};
    for (CSettings* object : objects) {
        SettingsStream* stream =
            cm_openStream(root.get(), object->streamName.c_str(), CM_STGM_OPEN);
        // An object whose stream is missing keeps the values it had, for instance those of the
        // previous job.
        if (!stream) continue;
        object->Load(*stream);
        cm_closeStream(root.get(), stream);
    }
    cm_releaseStorage(root.get());
    root.reset();
    ::unlink(app.settingsFile.c_str());
}

// A directory key made absolute; names are appended to it as they are, so it ends in "/".
std::string profileDir(IniFile* ini, const char* key, const std::string& iniFile) {
    char value[257] = "";
    // Without an INI file the value stays empty, and the resolver is still asked for a directory.
    if (ini) ini_getValue(ini, SETTINGS_SECTION, key, "", value, sizeof value);
    std::string dir = cm_resolveStartDir(value, SETTINGS_SECTION, iniFile.c_str());
    // Done before the check of the last character, so "icc\in\" becomes "icc/in/" and gets no
    // second slash. An empty result stays empty, which openLinkCache takes as no cache directory.
    std::replace(dir.begin(), dir.end(), '\\', '/');
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

void readDirectories(TonwerkApp& app) {
    // Read only: the library never writes the file.
    std::unique_ptr<IniFile> ini(ini_load(cm_iniPath(app.iniFile.c_str()).c_str()));
    app.defaultProfileDir = profileDir(ini.get(), "DefaultProfiles", app.iniFile);
    app.inputProfileDir = profileDir(ini.get(), "InputProfiles", app.iniFile);
    app.outputProfileDir = profileDir(ini.get(), "OutputProfiles", app.iniFile);
    app.linearisationDir = profileDir(ini.get(), "Linearisation", app.iniFile);
    app.cacheDir = profileDir(ini.get(), "ProfileCache", app.iniFile);
}

void setUpTables(TonwerkApp& app) {
    const CQualSettings& q = app.quality;
    // All six tables share this output profile; the flag chooses between the two names in the
    // settings.
    const std::string outputProfile =
        app.outputProfileDir +
        ((q.flags & QUAL_FLAG_OUTPUT_PROFILE) ? q.outputProfile : q.altOutputProfile);
    // Acts as a master switch: when it is off, both flags below are cleared on every table,
    // whatever the quality settings say.
    const bool profileMode = app.calibration.flags & CALIB_FLAG_PROFILES;
    for (int kind = 1; kind <= TN_TABLES; ++kind) {
        ConversionTable& t = *app.tables[size_t(kind - 1)];
        const bool managed = profileMode && (q.flags & qual_managedFlag(kind));
        const bool linearise = profileMode && (q.flags & qual_lineariseFlag(kind));
        t.flags = managed ? (t.flags | CT_FLAG_MANAGED) : (t.flags & ~CT_FLAG_MANAGED);
        t.flags = linearise ? (t.flags | CT_FLAG_OWN_LINEARISATION)
                            : (t.flags & ~CT_FLAG_OWN_LINEARISATION);
        // Dereferences the raster settings, which tonwerk_start made together with the record.
        t.bind(app.calibration, app.colour, *app.raster);
    }
    for (const TableFields& f : kTableFields) {
        ConversionTable& t = *app.tables[size_t(f.kind - 1)];
        const std::string& name = q.*f.profile;
        // The comparison is case-sensitive. "Default" for TABLE_CMYK_1 gives defaultProfileDir +
        // "CMYK-Default.ICC"; another name, such as "Scan.ICC", is appended to inputProfileDir.
        t.inputProfile =
            name == "Default" ? app.defaultProfileDir + f.defaultFile : app.inputProfileDir + name;
        t.outputProfile = outputProfile;
        t.linearisationFile = app.linearisationDir + q.*f.linearisation;
        t.intent = q.*f.intent;
        t.attachCache(app.linkCache.get());
        t.cacheDir = app.cacheDir;
    }
}

// Kinds 1 to 6 map to indexes 0 to 5. Other kinds give null, as does a slot emptied by
// tonwerk_cleanupJob.
ConversionTable* tableOf(TonwerkApp& app, int kind) {
    return kind >= 1 && kind <= TN_TABLES ? app.tables[size_t(kind - 1)].get() : nullptr;
}

}  // namespace

void tonwerk_start() {
    if (g_app) return;
    g_app = std::make_unique<TonwerkApp>();
    g_app->raster = std::make_unique<CRasterSettings>();
}

void tonwerk_end() {
    // Saves the cache of a job that was never cleaned up before the record goes.
    if (g_app) closeLinkCache(*g_app);
    g_app.reset();
}

TonwerkApp* tonwerk_app() {
    return g_app.get();
}

int tonwerk_initJob(const char* settingsFile, const char* iniFile) {
    TonwerkApp* app = g_app.get();
    // A repeated call changes nothing until tonwerk_cleanupJob clears the flag, even if it names
    // other files.
    if (!app || app->initialised) return TN_OK;
    app->initialised = true;
    newTables(*app);
    app->settingsFile = settingsFile ? settingsFile : "";
    app->iniFile = iniFile ? iniFile : "";
    // The job now counts as set up, but its tables have no settings: tonwerk_processColorChanges
    // refuses them by the empty file name, while tonwerk_checkProfiles still asks the table.
    if (app->settingsFile.empty()) return TN_OK;
    readStorage(*app);
    readDirectories(*app);
    openLinkCache(*app);
    setUpTables(*app);
    return TN_OK;
}

int tonwerk_cleanupJob() {
    TonwerkApp* app = g_app.get();
    if (!app) return TN_OK;
    if (app->initialised) closeLinkCache(*app);
    app->initialised = false;
    for (auto& table : app->tables)
        table.reset();
    return TN_OK;
}

int tonwerk_checkProfiles(int kind) {
    TonwerkApp* app = g_app.get();
    if (!app || !app->initialised) return TN_ERR_NOT_READY;
    ConversionTable* table = tableOf(*app, kind);
    // Positive results are flattened to TN_OK and negative ones pass: 3 becomes 0, -1 stays -1.
    return table ? std::min(table->check(), 0) : TN_OK;
}

int tonwerk_processColorChanges(const void* source, void* destination, int channels, int count,
                                int kind, int flags) {
    TonwerkApp* app = g_app.get();
    if (!app || !app->initialised || app->settingsFile.empty()) return TN_ERR_NOT_READY;
    ConversionTable* table = tableOf(*app, kind);
    if (!table) return TN_OK;
    const int result = table->process(source, destination, channels, count, kind, uint32_t(flags));
    return std::min(result, 0);
}
