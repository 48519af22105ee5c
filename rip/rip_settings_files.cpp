// The colour settings files of the RIP and the spot function table.
#include "rip/rip_settings_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"

namespace {

// The filter ids are loaded from the plug-in's own strings through pf_loadString. The HOST_STR ids
// go to the host, either to fetch a text or inside a dialog record, so the two groups cannot be
// exchanged.
enum : int32_t {
    STR_CALIBRATION_FILTER = 7,
    STR_COLOUR_CORRECTION_FILTER = 8,
    STR_RASTER_FILTER = 9,
    STR_DEFAULT_SPOT = 30001,
    HOST_STR_OPEN = 2101,
    HOST_STR_SAVE_AS = 2102,
    HOST_STR_SAVE_FIRST = 2103,
    HOST_STR_SAVE = 2104,
    HOST_STR_DISCARD = 2105,
    HOST_STR_CANCEL = 2106,
    HOST_STR_NO_NAME = 2107,
    HOST_STR_ALL_FILES = 2216,
};

// Slots of the job context's menu ids.
enum : int {
    // Each value indexes job->menuIds; rip_settingsCommand compares the incoming command with the
    // id stored there.
    RIP_MENU_JOB_INFO = 2,
    RIP_MENU_COLOUR_CORRECTION = 3,
    RIP_MENU_CALIBRATION = 4,
    RIP_MENU_RASTER = 5
};

constexpr float kDefaultFrequency = 60.0f;
// Indexed by ink, 0 to 3, in the same order as the angle array of the raster record.
constexpr float kDefaultAngles[4] = {15.0f, 75.0f, 90.0f, 45.0f};
constexpr int16_t kMaxReduction = 7;
// Row 0 of the table is taken by "Default", so 25 rows leave room for 24 files.
constexpr size_t kSpotFiles = RIP_SPOT_ROWS - 1;
constexpr size_t kPathRoom = 256;

// The module's record: who prints the test page of the dialogs (tests put their own).
struct SettingsFilesModule {
    RipTestPrint testPrint = rip_printTestPage;  // the job pipeline's test page
};

// The record is built on the first call and lives until the program ends, so the reference that
// rip_testPrintHook hands out stays valid.
SettingsFilesModule& settingsModule() {
    static SettingsFilesModule m;
    return m;
}

// Any negative ink selects all four, 0 to 3 selects that one, and 4 or more calls nothing.
template <typename Each>
void eachInk(int32_t ink, Each each) {
    for (int32_t i = 0; i < 4; ++i)
        if (ink < 0 || ink == i) each(i);
}

// Reads one body version; decode takes it only when it was read whole.
template <typename Decode>
int32_t readVersion(const char* path, uint32_t magic, uint32_t version, size_t size,
                    Decode decode) {
    // The buffer has exactly the size of the version asked for and dies on return, so decode must
    // copy out what it needs and not keep the span.
    std::vector<uint8_t> body(size);
    const int32_t r = rip_readBlockFile(path, magic, version, body.data(), size);
    if (r == 0) decode(std::span<const uint8_t>(body));
    return r;
}

// The host's all-files entry after the plug-in's filter text.
std::string filterText(int32_t text) {
    // The two texts are joined without a separator, so the plug-in's text has to bring its own at
    // the end.
    char own[PF_STRING_ROOM] = {};
    pf_loadString(text, own);
    char all[PF_STRING_ROOM] = {};
    pf_host(SVC_WIN_RESOURCE_STRING, HOST_STR_ALL_FILES, intptr_t(all));
    // The host fills the array, so the last byte is forced to zero to make the string conversion
    // stop inside it.
    all[sizeof all - 1] = 0;
    return std::string(own) + all;
}

// The file dialog of one kind: open reads the chosen file through read (which replaces what it
// was given only on success); save gives the name the kind's extension and writes it.
template <typename Read, typename Write>
int32_t fileDialog(int32_t filter, char* name, size_t nameSize, int16_t open, Read read,
                   Write write) {
    const std::string filters = filterText(filter);
    // The extension is the first dot of the filter text and the three characters after it: a text
    // whose first dot is in "*.ZCA" gives ".ZCA". Without a dot it is empty, and saving then
    // strips the extension of the chosen name.
    const size_t dot = filters.find('.');
    const std::string ext = dot == std::string::npos ? "" : filters.substr(dot, 4);
    char path[kPathRoom] = {};
    // The buffer works both ways: it offers the current name to the dialog and holds the chosen
    // path afterwards.
    text_copy(path, sizeof path, name ? name : "");
    SvcFileRecord request{};
    request.header = {1, int32_t(sizeof request)};
    request.path = path;
    request.title = open ? HOST_STR_OPEN : HOST_STR_SAVE_AS;
    // The record only borrows the pointers to path and filters, so both must outlive the host
    // call.
    request.filter = filters.c_str();
    request.optionLabel = -1;
    if (open) {
        // Only the answer 2 counts as a choice; everything else is a cancel and leaves record and
        // name as they were.
        if (pf_host(SVC_DLG_OPEN_FILE, intptr_t(&request), 0) != 2) return RSF_E_OPEN_CANCELLED;
        path[sizeof path - 1] = 0;
        // The name follows only after a successful read, so name and record keep belonging
        // together.
        const int32_t r = read(path);
        if (r == 0) text_copy(name, nameSize, path);
        return r;
    }
    if (pf_host(SVC_DLG_SAVE_FILE, intptr_t(&request), 0) != 2) return RSF_E_SAVE_CANCELLED;
    path[sizeof path - 1] = 0;
    rip_replaceExtension(path, sizeof path, ext.c_str());
    // The name is stored before the write and therefore stays changed when the write returns an
    // error.
    text_copy(name, nameSize, path);
    return write(path);
}

}  // namespace

// The layout is the magic and the version, four bytes each in little-endian order, then the body,
// so the file is size + 8 bytes long. The old file is replaced only by commit() after all three
// parts are out. A failed commit is reported as a body error.
int32_t rip_writeBlockFile(const char* path, uint32_t magic, uint32_t version, const void* buffer,
                           size_t size) {
    AtomicFile file;
    if (!path || !file.openUnique(path)) return RSF_E_CREATE;
    uint8_t word[4];
    bytes::putU32le(word, magic);
    if (!fd_writeAll(file.fd(), word, 4)) return RSF_E_WRITE_MAGIC;
    bytes::putU32le(word, version);
    if (!fd_writeAll(file.fd(), word, 4)) return RSF_E_WRITE_VERSION;
    if (!fd_writeAll(file.fd(), buffer, size) || !file.commit()) return RSF_E_WRITE_BODY;
    return 0;
}

int32_t rip_readTextLine(int fd, char* buffer, size_t size) {
    if (!buffer || size == 0) return RSF_E_NO_LINE_END;
    // The block read usually runs past the line, so the start is kept to seek back to the right
    // place. A descriptor that cannot seek gives -1 here and ends in the error return.
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    const ssize_t n = ::read(fd, buffer, size);
    if (n <= 0 || start < 0) return RSF_E_NO_LINE_END;
    const auto end = buffer + n;
    // With "ab", CR, LF, "cd" read from position 0, at is offset 2 and next becomes offset 4. The
    // zero replaces the CR, the position is set to 4 and the result is 2.
    char* at = std::find_if(buffer, end, [](char c) { return c == '\r' || c == '\n'; });
    if (at == end) return RSF_E_NO_LINE_END;
    char* next = at + 1;
    // The second character is looked at only when it lies within the bytes read.
    if (next < end && (*next == '\r' || *next == '\n')) ++next;
    *at = 0;
    ::lseek(fd, start + (next - buffer), SEEK_SET);
    // The terminator overwrote the line end itself, so the text needs no byte beyond the size
    // given; an empty line returns 0.
    return int32_t(at - buffer);
}

int32_t rip_iccColourSpace(const char* path, int32_t* kind) {
    // A null path becomes an invalid descriptor and takes the same error return as a file that
    // does not open.
    UniqueFd fd(path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1);
    if (!fd.valid()) return RSF_E_ICC_OPEN;
    char space[4];
    // An ICC header holds the colour space signature of its data in the four bytes from offset 16.
    if (::pread(fd.get(), space, 4, 16) != 4) return RSF_E_ICC_SHORT;
    static constexpr const char* kSpaces[] = {"RGB ", "CMYK", "GRAY", "Lab "};
    // Four characters are compared without regard to case, including the blank that pads "RGB "
    // and "Lab ". The result is the index plus one, so "CMYK" at index 1 gives 2. An unknown
    // signature stays 0 and is still a success.
    int32_t found = 0;
    for (size_t i = 0; i < std::size(kSpaces); ++i)
        if (::strncasecmp(space, kSpaces[i], 4) == 0) found = int32_t(i) + 1;
    if (kind) *kind = found;
    return 0;
}

// ---- calibration ----

int32_t rip_readCalibration(CalibrationRecord* record, const char* path) {
    auto decode = [&](std::span<const uint8_t> body) { blk_decodeCalibration(body, *record); };
    // The newest version is tried first and returns at once, so its colour management flag and
    // output profile survive; the lines further down are for older files.
    int32_t r = readVersion(path, BLOCK_MAGIC_CALIBRATION, 3, CALIBRATION_BODY_V3, decode);
    if (r == 0) return 0;
    // Older files know no colour management and no output profile.
    r = readVersion(path, BLOCK_MAGIC_CALIBRATION, 2, CALIBRATION_BODY_V2, decode);
    // Version 1 is tried only after version 2 has failed, and its code is then the one returned.
    if (r != 0) r = readVersion(path, BLOCK_MAGIC_CALIBRATION, 1, CALIBRATION_BODY_V1, decode);
    record->flags &= ~uint32_t(CAL_FLAG_COLOUR_MANAGEMENT);
    record->outputProfile.clear();
    return r;
}

// Writing uses the newest version whatever was read, so a version 1 file that is loaded and saved
// becomes version 3.
int32_t rip_writeCalibration(const CalibrationRecord* record, const char* path) {
    const std::vector<uint8_t> body = blk_encodeCalibration(*record);
    return rip_writeBlockFile(path, BLOCK_MAGIC_CALIBRATION, RSF_CALIBRATION_VERSION, body.data(),
                              body.size());
}

// Eleven points per ink run from 0 to 100 in steps of 10, for example step 3 holds 30, so each
// input maps to itself.
void rip_resetCalibrationCurves(CalibrationRecord* record, int32_t ink) {
    eachInk(ink, [&](int32_t i) {
        for (int16_t step = 0; step < 11; ++step)
            record->density[size_t(i)][size_t(step)] = int16_t(step * 10);
    });
}

void rip_resetCalibration(CalibrationRecord* record) {
    rip_resetCalibrationCurves(record, -1);
    // The flags are assigned as a whole, not merged, so earlier bits outside this value are lost.
    record->flags = CAL_FLAG_ALL_CHANNELS;
}

// ---- colour correction ----

int32_t rip_readColourCorrection(ColourCorrectionRecord* record, const char* path) {
    // There is one version only, so a failed read has no older layout to fall back on.
    return readVersion(
        path, BLOCK_MAGIC_COLOUR_CORRECTION, RSF_COLOUR_CORRECTION_VERSION, COLOUR_CORRECTION_BODY,
        [&](std::span<const uint8_t> body) { blk_decodeColourCorrection(body, *record); });
}

int32_t rip_writeColourCorrection(const ColourCorrectionRecord* record, const char* path) {
    const std::vector<uint8_t> body = blk_encodeColourCorrection(*record);
    return rip_writeBlockFile(path, BLOCK_MAGIC_COLOUR_CORRECTION, RSF_COLOUR_CORRECTION_VERSION,
                              body.data(), body.size());
}

// These are the neutral values: nothing added to brightness or contrast, and a gamma of 1, which
// leaves a tone unchanged.
void rip_resetColourCorrectionInks(ColourCorrectionRecord* record, int32_t ink) {
    eachInk(ink, [&](int32_t i) {
        record->brightness[size_t(i)] = 0;
        record->contrast[size_t(i)] = 0;
        record->gamma[size_t(i)] = 1.0f;
    });
}

void rip_resetColourCorrection(ColourCorrectionRecord* record) {
    *record = {};
    // This has to follow the clearing of the record, which would wipe the ink values again.
    rip_resetColourCorrectionInks(record, -1);
    record->flags = CC_FLAG_UCR | CC_FLAG_BLACK_GENERATION | CC_FLAG_ALL_CHANNELS;
    record->underColourRemoval = 100;
    record->blackGeneration = 100;
}

// ---- raster settings ----

int32_t rip_readRasterSettings(RasterSettingsRecord* record, RasterMethod* method,
                               const char* path) {
    // Decoding goes into a copy, so the caller's record stays untouched when neither version can
    // be read.
    RasterSettingsRecord read = *record;
    auto decode = [&](std::span<const uint8_t> body) { blk_decodeRasterSettings(body, read); };
    int32_t r = readVersion(path, BLOCK_MAGIC_RASTER, 2, RASTER_SETTINGS_BODY_V2, decode);
    if (r != 0) r = readVersion(path, BLOCK_MAGIC_RASTER, 1, RASTER_SETTINGS_BODY_V1, decode);
    if (r != 0) return r;
    // The resolution choice divides by reduction + 1 and offers eight steps.
    if (read.resolutionReduction < 0 || read.resolutionReduction > kMaxReduction)
        read.resolutionReduction = 0;
    // Row numbers depend on which spot files are installed, so the row is looked up again by name.
    // The spot table must be built before this, else every name ends at row 0.
    read.spotIndex = int16_t(rip_findSpotRow(read.spotName.c_str()));
    *record = read;
    // The record has already been replaced here, so RSF_E_NO_METHOD comes back with a changed
    // record. Callers have to reset it, as the start-up does, or pass copies, as the file dialog
    // does.
    if (rmeth_fetch(record->methodIndex, method) != 0) return RSF_E_NO_METHOD;
    return 0;
}

int32_t rip_writeRasterSettings(const RasterSettingsRecord* record, const char* path) {
    const std::vector<uint8_t> body = blk_encodeRasterSettings(*record);
    return rip_writeBlockFile(path, BLOCK_MAGIC_RASTER, RSF_RASTER_VERSION, body.data(),
                              body.size());
}

void rip_resetRasterInks(RasterSettingsRecord* record, int32_t ink) {
    eachInk(ink, [&](int32_t i) {
        record->frequency[size_t(i)] = kDefaultFrequency;
        record->angle[size_t(i)] = kDefaultAngles[i];
    });
}

void rip_resetRasterSettings(RasterSettingsRecord* record, RasterMethod* method) {
    *record = {};
    // The method is optional; when given, it is filled from row 0 of the method table.
    if (method) rmeth_fetch(0, method);
    rip_resetRasterInks(record, -1);
    record->flags = RS_FLAG_INTERPOLATE | RS_FLAG_ALL_CHANNELS;
}

// ---- spot functions ----

int32_t rip_buildSpotTable() {
    JobContext* job = rip_job();
    // A count other than 0 marks the table as built. Since the count becomes 1 before the folder
    // is searched, a missing folder is not searched for again.
    if (!job || job->spotFunctionCount != 0) return 0;
    SpotFunctionRow& first = job->spotFunctions[0];
    // The built-in row comes first because rip_findSpotRow answers 0 for unknown names, which
    // makes "Default" the fallback.
    first = {1, 0, "Default", STR_DEFAULT_SPOT, -1};
    job->spotFunctionCount = 1;
    char dir[kPathRoom] = {};
    if (rip_findShippedFile("SPOT", dir, sizeof dir) != 0) return 0;
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir)) {
        while (const dirent* e = ::readdir(d))
            if (::fnmatch("*.ps", e->d_name, FNM_CASEFOLD) == 0) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    // A directory is read in no fixed order, so sorting makes the rows repeatable. It must come
    // before the cut: of 30 files the first 24 by name stay, which gives 25 rows with "Default".
    // The order is by byte value, so capitals come before small letters.
    std::sort(names.begin(), names.end());
    if (names.size() > kSpotFiles) names.resize(kSpotFiles);
    for (const std::string& n : names) {
        SpotFunctionRow& row = job->spotFunctions[job->spotFunctionCount++];
        row = {};
        // The name ends at the first dot, so "ROUND.PS" is listed as "ROUND".
        text_copy(row.name, sizeof row.name, n.substr(0, n.find('.')));
    }
    return 0;
}

int32_t rip_findSpotRow(const char* name) {
    const JobContext* job = rip_job();
    if (!job || !name) return 0;
    // The comparison is exact, including case, and the first match wins. A result of 0 does not
    // tell a missing name from row 0 itself.
    for (int32_t i = 0; i < job->spotFunctionCount; ++i)
        if (std::strcmp(job->spotFunctions[i].name, name) == 0) return i;
    return 0;
}

// ---- start-up ----

void rip_loadSettingsFiles(ServiceSettingsBlock* section) {
    // The job context must exist before this is called.
    JobContext* job = rip_job();
    pf_settingsGetString(section, "CALIB_FILE", job->calibrationFile, sizeof job->calibrationFile);
    // All three files follow this pattern: when the file cannot be read, the record gets its
    // defaults and the name is emptied, so that the job does not name a file whose values it does
    // not hold.
    if (rip_readCalibration(&job->calibration, job->calibrationFile) != 0) {
        rip_resetCalibration(&job->calibration);
        job->calibrationFile[0] = 0;
    }
    pf_settingsGetString(section, "COLCOR_FILE", job->colourCorrectionFile,
                         sizeof job->colourCorrectionFile);
    if (rip_readColourCorrection(&job->colourCorrection, job->colourCorrectionFile) != 0) {
        rip_resetColourCorrection(&job->colourCorrection);
        job->colourCorrectionFile[0] = 0;
    }
    // The table must stand before the raster file is read, because that read turns the stored spot
    // name into a row.
    rip_buildSpotTable();
    pf_settingsGetString(section, "RASTER_FILE", job->rasterFile, sizeof job->rasterFile);
    if (rip_readRasterSettings(&job->raster, &job->rasterMethod, job->rasterFile) != 0) {
        // This also replaces a record that was read but names a method outside the table.
        rip_resetRasterSettings(&job->raster, &job->rasterMethod);
        job->rasterFile[0] = 0;
    }
}

// ---- file dialogs and the save question ----

void rip_replaceExtension(char* path, size_t size, const char* ext) {
    std::string p = path;
    const size_t slash = p.rfind('/');
    const size_t dot = p.rfind('.');
    // A dot counts only behind the last slash: "/jobs.old/page" becomes "/jobs.old/page.ZCA",
    // while "/jobs/page.one.txt" becomes "/jobs/page.one.ZCA".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.resize(dot);
    text_copy(path, size, p + ext);
}

int32_t rip_askSaveChanges(const char* fileName) {
    FileSpec spec{};
    // The question shows only the file's name without its folder; a null or empty name, or a path
    // the host cannot split, falls back to the "no name" text.
    const bool named = fileName && *fileName &&
                       pf_host(SVC_SYS_SPLIT_PATH, intptr_t(fileName), intptr_t(&spec)) == 0;
    SvcButtonsRecord r{};
    r.header = {1, int32_t(sizeof r)};
    r.first = HOST_STR_SAVE;
    r.second = HOST_STR_DISCARD;
    r.third = HOST_STR_CANCEL;
    r.message = HOST_STR_SAVE_FIRST;
    // The one integer field carries either a pointer to the text or a string id. The pointer leads
    // into spec, which must live until the host has answered.
    r.insert = named ? intptr_t(spec.name) : intptr_t(HOST_STR_NO_NAME);
    const int32_t answer = pf_host(SVC_DLG_ASK_BUTTONS, intptr_t(&r), 0);
    // Any answer outside 0 to 2 counts as cancel, so a failed dialog never leads to discarding
    // changes.
    return answer >= 0 && answer <= 2 ? answer : 2;
}

int32_t rip_calibrationFileDialog(CalibrationRecord* record, char* name, size_t nameSize,
                                  int16_t open) {
    return fileDialog(
        STR_CALIBRATION_FILTER, name, nameSize, open,
        [&](const char* path) {
            // The read works on a copy, so a file that fails leaves the record being edited as it
            // was.
            CalibrationRecord copy = *record;
            const int32_t r = rip_readCalibration(&copy, path);
            if (r == 0) *record = copy;
            return r;
        },
        [&](const char* path) { return rip_writeCalibration(record, path); });
}

int32_t rip_colourCorrectionFileDialog(ColourCorrectionRecord* record, char* name, size_t nameSize,
                                       int16_t open) {
    return fileDialog(
        STR_COLOUR_CORRECTION_FILTER, name, nameSize, open,
        [&](const char* path) {
            ColourCorrectionRecord copy = *record;
            const int32_t r = rip_readColourCorrection(&copy, path);
            if (r == 0) *record = copy;
            return r;
        },
        [&](const char* path) { return rip_writeColourCorrection(record, path); });
}

int32_t rip_rasterFileDialog(RasterSettingsRecord* record, RasterMethod* method, char* name,
                             size_t nameSize, int16_t open) {
    return fileDialog(
        STR_RASTER_FILTER, name, nameSize, open,
        [&](const char* path) {
            RasterSettingsRecord copy = *record;
            // Record and method are copied together and taken over together, so the method always
            // matches the record's method index, even after RSF_E_NO_METHOD.
            RasterMethod methodCopy = *method;
            const int32_t r = rip_readRasterSettings(&copy, &methodCopy, path);
            if (r == 0) {
                *record = copy;
                *method = methodCopy;
            }
            return r;
        },
        [&](const char* path) { return rip_writeRasterSettings(record, path); });
}

bool rip_settingsCommand(int16_t command, WINDOW window) {
    JobContext* job = rip_job();
    // Command 0 is refused first, since it would match a menu slot that holds 0.
    if (!job || command == 0) return false;
    if (command == job->menuIds[RIP_MENU_JOB_INFO])
        rip_jobInfoCommand(window, &job->jobInfoFlags, job->jobInfoText, sizeof job->jobInfoText);
    else if (command == job->menuIds[RIP_MENU_COLOUR_CORRECTION])
        rip_colourCorrectionCommand(window, &job->colourCorrection, job->colourCorrectionFile,
                                    sizeof job->colourCorrectionFile);
    else if (command == job->menuIds[RIP_MENU_CALIBRATION])
        rip_calibrationCommand(window, &job->calibration, job->calibrationFile,
                               sizeof job->calibrationFile);
    else if (command == job->menuIds[RIP_MENU_RASTER])
        rip_rasterCommand(window, &job->raster, &job->rasterMethod, job->rasterFile,
                          sizeof job->rasterFile);
    else
        return false;
    // True means that the command was recognised; the dialog's own result, such as a cancel, is
    // not passed on.
    return true;
}

// The reference leads to the stored function pointer itself, so assigning to it changes the test
// print for later callers.
RipTestPrint& rip_testPrintHook() {
    return settingsModule().testPrint;
}
