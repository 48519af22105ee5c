// The RIP plug-in's start and stop, its settings and the job context that every part reads.
#include "rip/rip.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/dirs.h"
#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip_channel.h"
#include "rip/rip_densitometer.h"
#include "rip/rip_interpreter.h"
#include "rip/rip_log.h"
#include "rip/rip_progress.h"
#include "rip/rip_ps_setup.h"
#include "rip/rip_queue.h"
#include "rip/rip_spot_colours.h"

extern const ResSet tintorel_resources;

namespace {

constexpr uint32_t kMessageMask = 0xBCA40000u;
constexpr int32_t kPriority = 6000;
constexpr int32_t kRegistrationFlags = 2;

enum : int32_t {
    STR_TEST_PAGE = 20,
    STR_JOB_INFO = 21,
    STR_SEND_FILE = 28,
    STR_PRINT_FILE = 32,
    STR_MARKERS = 35,
};

// Default profiles linked into a new profile tree: name, where the system keeps it.
struct DefaultProfile {
    const char* name;
    const char* target;
};
constexpr DefaultProfile kDefaultProfiles[] = {
    {"RGB-Default.ICC", "/usr/share/color/icc/sRGB.icc"},
    {"Gray-Default.ICC", "/usr/share/color/icc/Gray.icc"},
    {"CMYK-Default.ICC", "/usr/share/color/icc/ghostscript/default_cmyk.icc"},
};
// Matched by position with the keys that rip_loadSettings writes, so both lists must keep the same
// order.
constexpr const char* kProfileFolders[] = {"InputProfiles", "OutputProfiles", "ProfileCache",
                                           "DefaultProfiles", "Linearisation"};

void loadItemText(RipBarItem* item, int32_t text) {
    char buffer[PF_STRING_ROOM] = {};
    pf_loadString(text, buffer);
    text_copy(item->text, sizeof item->text, buffer);
}

// The stored text goes straight into out, which must therefore have RIP_PATH_ROOM bytes; when that
// leaves it empty, the fallback is copied.
void getPath(ServiceSettingsBlock* b, const char* key, char* out, const std::string& fallback) {
    pf_settingsGetString(b, key, out, RIP_PATH_ROOM);
    if (!*out) text_copy(out, RIP_PATH_ROOM, fallback);
}

// The profile tree below PROFILE_PATH, made private, with the default profiles linked in where
// they are missing.
void makeProfileTree(const JobContext* job) {
    // Searching from position 1 skips the leading slash: /data/rip/PROFILES makes /data, then
    // /data/rip, then the root itself. For levels that exist mkdir fails, which is ignored.
    std::string root = job->profilePath;
    // Every missing level, so that a first start makes RIP_PATH too.
    for (size_t at = root.find('/', 1); at != std::string::npos; at = root.find('/', at + 1))
        ::mkdir(root.substr(0, at).c_str(), 0700);
    ::mkdir(root.c_str(), 0700);
    for (const char* folder : kProfileFolders)
        ::mkdir((root + "/" + folder).c_str(), 0700);
    for (const DefaultProfile& p : kDefaultProfiles) {
        std::string link = root + "/DefaultProfiles/" + p.name;
        struct stat st {};
        // lstat does not follow the link, so a file or even a dangling link of that name counts as
        // present and is left alone. The access test avoids links to profiles the system lacks.
        if (::lstat(link.c_str(), &st) != 0 && ::access(p.target, R_OK) == 0)
            (void)::symlink(p.target, link.c_str());
    }
}

int16_t startHandler(PlugHostService host, PlugInitRecord* record) {
    return int16_t(rip_start(host, record));
}

}  // namespace

// Created on the first call and kept until the program ends, while its job comes and goes with
// rip_start and rip_stop.
RipModule& rip_module() {
    static RipModule m;
    return m;
}

JobContext* rip_job() {
    return rip_module().job;
}

int32_t rip_driverNameByIndex(int32_t index, char* out, size_t size) {
    DriverRecord* r = drv_handOut(index);
    text_copy(out, size, r && r->name ? r->name : "");
    return r ? RIP_OK : RIP_E_NO_DRIVER;
}

int32_t rip_selectDriver(const char* stored) {
    // Exact names are tried over the whole table first, since one name may be part of another:
    // with rows "Jet" and "Jet 2", a stored "Jet 2" would stop at row 0 in the second loop alone.
    // Null is treated as an empty text.
    std::string_view text = stored ? stored : "";
    int32_t rows = drv_countRows();
    for (int32_t i = 0; i < rows; ++i) {
        DriverRecord* r = drv_handOut(i);
        if (r && text == r->name) return i;
    }
    for (int32_t i = 0; i < rows; ++i) {
        DriverRecord* r = drv_handOut(i);
        if (r && text.find(r->name) != std::string_view::npos) return i;
    }
    return 0;
}

int32_t rip_findShippedFile(const char* relative, char* out, size_t size) {
    text_copy(out, size, "");
    JobContext* job = rip_job();
    // RIP_PATH is tried before the program directory; a candidate without a known base stays empty
    // and is skipped. Read access is tested, so an unreadable copy lets the next one through.
    std::string candidates[2];
    if (job) candidates[0] = std::string(job->ripPath) + "/" + relative;
    char programDir[256] = {};
    if (pf_module().host && pf_module().host(SVC_SYS_PROGRAM_DIR, intptr_t(programDir), 0) == 0 &&
        *programDir)
        candidates[1] = std::string(programDir) + "/TINTOREL/" + relative;
    for (const std::string& c : candidates) {
        if (!c.empty() && ::access(c.c_str(), R_OK) == 0) {
            text_copy(out, size, c);
            return 0;
        }
    }
    return -1;
}

// Needs the counts and driver rows that rip_start sets up first. RIP_PATH is read at the start
// because the defaults of PROFILE_PATH and RIP_LOG are built from it.
int32_t rip_loadSettings() {
    JobContext* job = rip_job();
    if (!job) return 0;
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, RIP_NAME);
    getPath(&b, "RIP_PATH", job->ripPath, dir_userData() + "/TINTOREL");
    getPath(&b, "PROFILE_PATH", job->profilePath, std::string(job->ripPath) + "/PROFILES");
    // Written back so that a default path is stored as well; rip_saveSettings leaves this key out.
    pf_settingsSetString(&b, "PROFILE_PATH", job->profilePath);
    {
        ServiceSettingsBlock s;
        pf_settingsOpen(&s, "Settings");
        const char* keys[] = {"InputProfiles", "OutputProfiles", "ProfileCache", "DefaultProfiles",
                              "Linearisation"};
        for (size_t i = 0; i < std::size(keys); ++i)
            pf_settingsSetString(
                &s, keys[i],
                (std::string(job->profilePath) + "/" + kProfileFolders[i] + "/").c_str());
    }
    getPath(&b, "RIP_LOG", job->logPath, std::string(job->ripPath) + "/TINTOREL.LOG");
    job->maxLog = pf_settingsGetInt(&b, "RIP_MAXLOG");
    // Values outside 2049 to 31999, 0 included, become 32000.
    if (job->maxLog < 2049 || job->maxLog > 31999) job->maxLog = 32000;
    getPath(&b, "RIP_ATMFONT", job->atmFontPath, "/usr/share/fonts/type1");
    getPath(&b, "RIP_TTFONT", job->ttFontPath, "/usr/share/fonts");
    job->memory = pf_settingsGetInt(&b, "RIP_MEMORY");
    if (job->memory == 0) job->memory = 8;
    int32_t total = pf_settingsGetInt(&b, "RIP_TOTALSIZE");
    if (total != 0) {
        job->totalSize = total * 1000000;
    } else {
        // Without an explicit size the memory value decides, in millions of bytes: 8 gives half,
        // 4000000, while 32 gives 32000000 - 5000000 = 27000000. Both rules meet at 10, with
        // 5000000.
        int32_t m = job->memory * 1000000;
        job->totalSize = m < 10000000 ? m / 2 : m - 5000000;
    }
    char device[128] = {};
    pf_settingsGetString(&b, "ACT_DEVICE", device, sizeof device);
    job->driverIndex = rip_selectDriver(device);
    job->driverRecord = drv_handOut(job->driverIndex);
    job->densitometerIndex = pf_settingsGetInt(&b, "ACT_DENSITOMETER");
    // A negative index, or one beyond the current table, falls back to the first densitometer.
    if (job->densitometerIndex < 0 || job->densitometerIndex >= job->densitometerCount)
        job->densitometerIndex = 0;
    rip_loadSettingsFiles(&b);
    job->jobInfoFlags = pf_settingsGetLong(&b, "JOBINFO_FLAGS");
    // A longer text stored by hand is cut to the field.
    pf_settingsGetString(&b, "JOBINFO_TEXT", job->jobInfoText, sizeof job->jobInfoText);
    // The host's registration marks, read without a dialog.
    rip_askMarkers(MARKER_F_READ | MARKER_F_NO_DIALOG);
    job->flags |= uint32_t(pf_settingsGetLong(&b, "PLUGIN_FLAGS"));
    return 0;
}

int32_t rip_askMarkers(int32_t mode) {
    JobContext* job = rip_job();
    if (!job) return 0;
    // The host reaches this local request through the pointer in r, so it is valid only during the
    // call. An answer of 0 or below leaves the job's markers as they were.
    MarkerRequest markers{};
    markers.flags = mode;
    SvcMarkerRecord r{};
    r.header = {1, int32_t(sizeof r)};
    r.markers = &markers;
    const int32_t answer = pf_host(SVC_DLG_MARKERS, intptr_t(&r), 0);
    if (answer > 0) {
        job->markerX = markers.x;
        job->markerY = markers.y;
        job->markerType = markers.form;
    }
    return answer;
}

int32_t rip_saveSettings() {
    JobContext* job = rip_job();
    if (!job) return 0;
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, RIP_NAME);
    // The driver is stored by name, so that the choice survives a changed row order in the table.
    pf_settingsSetString(
        &b, "ACT_DEVICE",
        job->driverRecord && job->driverRecord->name ? job->driverRecord->name : "");
    // Only the marker bit is stored; the other bits set during this run end with it.
    pf_settingsSetLong(&b, "PLUGIN_FLAGS", int32_t(job->flags & JOB_FLAG_MARKERS));
    pf_settingsSetInt(&b, "ACT_DENSITOMETER", job->densitometerIndex);
    pf_settingsSetString(&b, "RIP_LOG", job->logPath);
    pf_settingsSetInt(&b, "RIP_MAXLOG", job->maxLog);
    pf_settingsSetString(&b, "RIP_PATH", job->ripPath);
    pf_settingsSetString(&b, "RIP_ATMFONT", job->atmFontPath);
    pf_settingsSetString(&b, "RIP_TTFONT", job->ttFontPath);
    pf_settingsSetInt(&b, "RIP_MEMORY", job->memory);
    pf_settingsSetString(&b, "CALIB_FILE", job->calibrationFile);
    pf_settingsSetString(&b, "COLCOR_FILE", job->colourCorrectionFile);
    pf_settingsSetString(&b, "RASTER_FILE", job->rasterFile);
    pf_settingsSetLong(&b, "JOBINFO_FLAGS", job->jobInfoFlags);
    pf_settingsSetString(&b, "JOBINFO_TEXT", job->jobInfoText);
    return 0;
}

int32_t rip_start(PlugHostService, PlugInitRecord* record) {
    RipModule& m = rip_module();
    // A second start without a stop keeps the existing job. The block comes from the host's
    // allocator, so the context is constructed in place.
    if (!m.job)
        if (void* block = pf_alloc(sizeof(JobContext))) m.job = new (block) JobContext{};
    JobContext* job = m.job;
    if (!job) return 0;
    job->resolutionX = job->resolutionY = RIP_DEFAULT_RESOLUTION;
    // The counts come first: the create loops run by them, and rip_loadSettings checks the
    // densitometer index against one.
    job->driverCount = drv_countRows();
    job->rasterMethodCount = rmeth_countRows();
    job->densitometerCount = dens_countRows();
    loadItemText(&job->testPageItem, STR_TEST_PAGE);
    loadItemText(&job->printFileItem, STR_PRINT_FILE);
    loadItemText(&job->jobInfoItem, STR_JOB_INFO);
    loadItemText(&job->markersItem, STR_MARKERS);
    loadItemText(&job->sendFileItem, STR_SEND_FILE);
    if (record) {
        record->id = PLUGIN_ID_COLOUR_RIP;
        record->flags = kRegistrationFlags;
        text_copy(record->name, sizeof record->name, RIP_NAME);
        record->version = RIP_VERSION;
        record->mask = int32_t(kMessageMask);
        record->priority = kPriority;
    }
    interp_create();
    chan_create();
    joblog_create();
    rip_psInstall();
    rip_newSpotTable();
    for (int32_t i = 0; i < job->driverCount; ++i)
        drv_table[i](DRV_CREATE);
    for (int32_t i = 0; i < job->rasterMethodCount; ++i)
        rmeth_table[i](RMETH_CREATE);
    dens_createBlock();
    for (int32_t i = 0; i < job->densitometerCount; ++i)
        dens_table[i](DENS_CREATE);
    // Only now are there created rows to choose a driver from; the channel settings need its name,
    // and makeProfileTree needs the profile path loaded here.
    rip_loadSettings();
    if (job->driverRecord) chan_loadSettings(job->driverRecord->name);
    makeProfileTree(job);
    // The contours of cut jobs belong to the host's registries.
    m.modulesAttached = pf_attachModules() == 0;
    job->version = RIP_VERSION;
    job->queueTimer = -1;
    // 0 is a valid descriptor, so -1 stands for no open file.
    job->queueFile = -1;
    job->copyFile = -1;
    text_copy(job->caption, sizeof job->caption, rip_deviceName(job->driverRecord));
    return 0;
}

int32_t rip_stop(intptr_t, intptr_t) {
    RipModule& m = rip_module();
    if (!m.job) return 0;
    // Saved while the job and the driver records still exist. The job itself goes last, because
    // the loops below read their counts from it and driver code reaches it through rip_job().
    rip_saveSettings();
    if (m.job->driverRecord) chan_saveSettings(m.job->driverRecord->name);
    for (int32_t i = 0; i < m.job->driverCount; ++i)
        drv_table[i](DRV_DESTROY);
    for (int32_t i = 0; i < m.job->rasterMethodCount; ++i)
        rmeth_table[i](RMETH_DESTROY);
    for (int32_t i = 0; i < m.job->densitometerCount; ++i)
        dens_table[i](DENS_DESTROY);
    dens_freeBlock();
    rip_progressClose();
    spool_free();
    interp_free();
    chan_free();
    joblog_free();
    rip_freeSpotTable();
    m.documentBars.clear();
    if (m.modulesAttached) pf_detachModules();
    m.modulesAttached = false;
    // The context was built by placement new in host memory, so its destructor is called by hand
    // and pf_free takes the block; delete would not fit. The null then makes rip_job() report no
    // job and a second stop return at once.
    m.job->~JobContext();
    pf_free(m.job);
    m.job = nullptr;
    return 0;
}

int32_t rip_configure(intptr_t, intptr_t) {
    return 0;
}

// The host's entry points into the plug-in; startHandler stands in for rip_start only to narrow
// its status to 16 bits.
const PfPlugin pf_plugin = {startHandler, rip_stop, rip_handleEvent, rip_configure,
                            &tintorel_resources};
