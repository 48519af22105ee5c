// The page device set-up and the page end of every page the interpreter renders.
#include "rip/rip_ps_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"

namespace {

// Sends the interpreter the PostScript that starts and closes a page, line by line through
// rip_psLine. rip_psJobSetup first gets the colour settings text, which may also change the
// driver's colour model, then sends the output device, colour model, page size, scales and
// halftones. It leaves two results in the job context: the page width, and a temporary file for
// the page when it is to be placed several times. rip_psPageEnd relies on both and so has to run
// after the set-up: it replays the file at each copy position, adds the separation name and the
// marks, and sends showpage.
enum : int32_t {
    STR_SEPARATIONS = 16,
    REGISTRATION_MARKS_ITEM = 28,
};

constexpr const char* kColourLibrary = "libtonwerk.so";
// Used when the raster method has no device text of its own (deviceTextId below 1).
constexpr const char* kBuiltInDevice =
    "<</OutputDevice (%sgranularity=32;roll;bits=1;dpi=%d;width=1000;height=1000;totalsize=%ld)>>"
    "setpagedevice";

using CreateStorageFile = int (*)(const char* storage, const char* calibration,
                                  const char* colourCorrection, void* unused);

// Whole seconds: the division drops the rest, so two steps within the same second show no time
// between them.
uint32_t seconds() {
    return clock_tickCount() / 1000;
}

// An output device template of our own resources: %s takes the device options, %d the
// resolution and %ld the raster memory.
std::string fillTemplate(std::string_view format, const std::string& options, long dpi,
                         long memory) {
    std::string out;
    // A single pass over the template: inserted options are not scanned again, so a '%' in a
    // settings path stays as it is. With 600 dpi, "dpi=%d;" becomes "dpi=600;".
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        std::string_view rest = format.substr(i + 1);
        if (rest.starts_with("s")) {
            out += options;
            i += 1;
        } else if (rest.starts_with("ld")) {
            out += num_format("%ld", memory);
            i += 2;
        } else if (rest.starts_with("d")) {
            out += num_format("%ld", dpi);
            i += 1;
        } else if (rest.starts_with("%")) {
            out += '%';
            i += 1;
        } else {
            // An unknown directive keeps its '%'; the character behind it is copied by the next
            // turn of the loop.
            out += '%';
        }
    }
    return out;
}

// The pieces of a text between separators (an empty text has none).
std::vector<std::string> splitLines(std::string_view text, char separator) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const size_t at = text.find(separator);
        out.emplace_back(text.substr(0, at));
        // A separator at the end adds no empty piece, but two in a row do: "a;;b;" split at ';'
        // gives "a", "" and "b".
        text = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
    }
    return out;
}

// A temporary file to be written by name: its path, empty when none could be made.
std::string tempPath() {
    char path[PF_PATH_ROOM] = {};
    const int32_t fd = pf_createTempFile(path);
    // Only the descriptor is closed. The file stays, because the writers open it again by its
    // path, and deleting it is up to the caller.
    if (fd < 0) return "";
    ::close(fd);
    return path;
}

// The colour library builds the settings storage from the job's calibration and colour
// correction; the text that names it to the interpreter's output device, empty without it.
std::string colourSettingsText(JobContext* job, DriverRecord& d) {
    char dir[PF_PATH_ROOM] = {};
    if (pf_host(SVC_SYS_PROGRAM_DIR, intptr_t(dir), 0) != 0 || !*dir) return "";
    std::string error;
    void* lib = lib_open(path_join(dir, kColourLibrary), &error);
    if (!lib) return "";
    auto create =
        reinterpret_cast<CreateStorageFile>(lib_symbol(lib, "tn_CreateStorageFile", &error));
    std::string text;
    if (create) {
        // Either input file may be missing, in which case the library is handed an empty path. A
        // missing storage file skips the call and leaves the text empty.
        std::string calibration = tempPath();
        if (!calibration.empty()) rip_writeCalibration(&job->calibration, calibration.c_str());
        std::string correction = tempPath();
        if (!correction.empty())
            rip_writeColourCorrection(&job->colourCorrection, correction.c_str());
        const std::string storage = tempPath();
        if (!storage.empty()) {
            char empty[1] = {};
            create(storage.c_str(), calibration.c_str(), correction.c_str(), empty);
            // Written back into the driver record, so ColorMode below and the later
            // sendColourModel see 1 instead of 0.
            if (d.colourModel == 0) d.colourModel = 1;
            // The storage file is not deleted here, because the returned text directs the
            // interpreter to it. The two input files have served their purpose once create
            // returns.
            text = "IniName=KAL32.INI;SettingsFile=" + storage + ";";
            if (!(d.flags & DRV_FLAG_PLANES)) text += num_format("ColorMode=%u;", d.colourModel);
            std::replace(text.begin(), text.end(), '\\', '/');
        }
        if (!calibration.empty()) pf_deleteTempFile(calibration.c_str());
        if (!correction.empty()) pf_deleteTempFile(correction.c_str());
    }
    lib_close(lib);
    return text;
}

void sendDeviceLine(JobContext* job, DriverRecord& d, const std::string& settings) {
    std::string format = kBuiltInDevice;
    if (job->rasterMethod.deviceTextId >= 1) {
        char text[PF_STRING_ROOM] = {};
        pf_loadString(job->rasterMethod.deviceTextId, text);
        format = text;
    }
    std::string options = (d.flags & DRV_FLAG_PLANES) ? "filebandseparation;" : "filebandcolour;";
    if (!(d.flags & DRV_FLAG_NO_REVERSE)) options += "reverse;";
    options += settings;
    // Only the options are escaped, not the finished line: the template's own parentheses have to
    // go on delimiting the PostScript string.
    rip_psLine(fillTemplate(format, rip_psEscape(options), long(int32_t(d.dpi)), job->totalSize));
}

void sendColourModel(const DriverRecord& d) {
    // A driver with its own colourant order bypasses the table below. Its list is cut to 255
    // bytes, and a null list gives an empty order.
    if (d.flags & DRV_FLAG_COLORANT_ORDER) {
        std::string names = d.colourants ? d.colourants : "";
        names.resize(std::min<size_t>(names.size(), 255));
        rip_psLine("<</SeparationOrder [" + names + "] >>setpagedevice");
        return;
    }
    const char* line;
    switch (d.colourModel) {
        case 2:
            line = "<</ProcessColorModel /DeviceGray /SeparationOrder [/Gray]>>setpagedevice\r\n";
            break;
        // Models 4 and 16 list black three times, which makes six entries; model 8 repeats black,
        // cyan and magenta, which makes seven.
        case 4:
        case 16:
            line =
                "<</ProcessColorModel /DeviceCMYK /SeparationOrder [/Black /Cyan /Magenta /Yellow "
                "/Black /Black]>>setpagedevice\r\n";
            break;
        case 8:
            line =
                "<</ProcessColorModel /DeviceCMYK /SeparationOrder [/Black /Cyan /Magenta /Yellow "
                "/Black /Cyan /Magenta]>>setpagedevice\r\n";
            break;
        case 64:
        case 128:
            line =
                "<</ProcessColorModel /DeviceRGB /SeparationOrder [/Red /Green /Blue]>>"
                "setpagedevice\r\n";
            break;
        default:
            line =
                "<</ProcessColorModel /DeviceCMYK /SeparationOrder [/Black /Cyan /Magenta "
                "/Yellow]>>setpagedevice\r\n";
            break;
    }
    rip_psLine(line);
}

// The width in mm that the markers add to the page, 0 for a job without them. A MARKER_SIZE under
// 0.5 is replaced, so 0.3 gives 1.5 while 0.5 stands; 1.5 also applies when the host gives no
// information.
double markerSize(const JobContext* job) {
    if (!(job->flags & JOB_FLAG_MARKERS)) return 0.0;
    double size = 1.5;
    HostInfoRecord info{};
    info.header = {1, int32_t(sizeof info)};
    if (pf_host(SVC_SYS_HOST_INFO, intptr_t(&info), 0) == 0) {
        ServiceSettingsBlock b;
        pf_settingsOpen(&b, info.section);
        size = pf_settingsGetDouble(&b, "MARKER_SIZE");
        if (size < 0.5) size = 1.5;
    }
    return size;
}

void sendPageSize(JobContext* job, const DriverRecord& d, int32_t flags) {
    job->markerSize = markerSize(job);
    double w = 0.0, h = 0.0;
    pf_host(SVC_JOB_EXTENT, intptr_t(&w), intptr_t(&h));
    h += rip_labelHeight();
    // The labels ask for 120 mm, but for no more than the device has: a 90 mm job grows to 120 mm
    // on a 1000 mm device and to 100 mm on a 100 mm one.
    if ((job->flags & JOB_FLAG_JOB_INFO) && (flags & PSSETUP_DOCUMENT))
        w = std::max(w, std::min(120.0, d.widthMm));
    if (job->flags & JOB_FLAG_MARKERS) {
        w = std::max(w, std::min(job->markerX + 12.5, d.widthMm));
        // Added after the cap at the device width, so the markers come on top of the width
        // reserved above.
        w += job->markerSize;
    }
    if (d.flags & DRV_FLAG_PAGE_LIMIT) w = std::max(w, std::min(d.widthMm, d.pageLimitMm));
    // Kept in mm, before correction and reduction; rip_psPageEnd places the separation name by
    // this width.
    job->pageWidth = w;
    job->pageHeight = h;
    const double reduce = job->raster.resolutionReduction + 1.0;
    // Adding 1 before the cut to int keeps the page from losing a fraction of a point: 100 mm
    // without correction or reduction is 283.46 points and goes out as 284. With a reduction of 1
    // it is 141.73 points, sent as 142.
    rip_psLine(num_format("<</PageSize [%d %d] >>setpagedevice",
                          int(w * d.correctionX / reduce * RPS_POINTS_PER_MM + 1.0),
                          int(h * d.correctionY / reduce * RPS_POINTS_PER_MM + 1.0)));
}

// Leaves -1 and an empty name behind, so a second call finds nothing to do.
void dropCopyFile(JobContext* job) {
    if (job->copyFile < 0) return;
    ::close(job->copyFile);
    job->copyFile = -1;
    pf_deleteTempFile(job->copyFileName);
    job->copyFileName[0] = 0;
}

// The shared zero record for a job without a driver, so that nothing below reads through null.
DriverRecord& driverOf(JobContext* job) {
    static DriverRecord none{};
    return job->driverRecord ? *job->driverRecord : none;
}

}  // namespace

int32_t rip_psLine(std::string_view line) {
    JobContext* job = rip_job();
    if (!job || !job->ops.psWrite) return 0;
    // A string_view need not end in a zero, but the writer gets a bare pointer; hence the copy.
    const std::string text(line);
    return job->ops.psWrite(text.c_str(), 0);
}

std::string rip_psEscape(std::string_view text) {
    std::string out;
    for (char ch : text) {
        // Where char is signed, bytes above 127 would be negative and miss the range test's
        // meaning.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '(' || c == ')') {
            out += '\\';
            out += ch;
        } else if (c < 32 || c > 126) {
            // Three digits in each case, so that a digit following in the text is not read as part
            // of the escape: byte 228 becomes \344.
            out += num_format("\\%03o", unsigned(c));
        } else {
            out += ch;
        }
    }
    return out;
}

std::string rip_psName(std::string_view name) {
    const bool regular = !name.empty() && std::all_of(name.begin(), name.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        // The range test comes first and keeps out the zero byte, which strchr would match at the
        // end of its list.
        return c > 32 && c < 127 && !std::strchr("()<>[]{}/%", ch);
    });
    if (regular) return "/" + std::string(name);
    // cvn turns the string into a name, which allows blanks and delimiters: "Spot 1" goes out as
    // "(Spot 1) cvn".
    return "(" + rip_psEscape(name) + ") cvn";
}

int32_t rip_psJobSetup(Document*, int32_t flags) {
    JobContext* job = rip_job();
    if (!job) return 0;
    job->composeStart = seconds();
    job->copyFile = -1;
    DriverRecord& d = driverOf(job);

    const std::string settings = colourSettingsText(job, d);
    sendDeviceLine(job, d, settings);
    sendColourModel(d);
    // The driver's own lines follow the device and colour model but precede the page size and the
    // scales.
    if (d.psJobSetup) d.psJobSetup();
    if (!(flags & PSSETUP_NO_PAGE_SIZE)) sendPageSize(job, d, flags);
    // From here on a user unit is 72/300 = 0.24 points, the unit in which rip_psPageEnd gives the
    // copy steps.
    if (!(flags & PSSETUP_NO_DEVICE_SCALE)) rip_psLine("72 300 div dup scale");
    const int32_t n = job->raster.resolutionReduction;
    // Scales multiply, so this one acts on top of the device scale: a reduction of 1 gives
    // 0.50000, of 2 gives 0.33333.
    if (n > 0) rip_psLine(num_format("%.5f dup scale", 1.0 / (n + 1)));
    rip_psLine(num_format("%.5f %.5f  scale", d.correctionX, d.correctionY));
    if ((flags & PSSETUP_DOCUMENT) && (job->flags & JOB_FLAG_JOB_INFO)) rip_psLabels();
    if (job->colourCorrection.flags & CC_FLAG_BLACK_OVERPRINT)
        rip_psLine("<< /BlackOverprint true >> setuserparams");
    if (!(job->rasterMethod.kind & RMETH_KIND_DEVICE_SCREENS)) {
        rip_psLine("<< /HalftoneType 5 ");
        rip_psHalftoneDict("Cyan", 0);
        rip_psHalftoneDict("Magenta", 1);
        rip_psHalftoneDict("Yellow", 2);
        rip_psHalftoneDict("Black", 3);
        // Colourants without an entry of their own use Default, which is built from the same ink
        // index as black.
        rip_psHalftoneDict("Default", 3);
        rip_psLine(">> sethalftone");
    }
    rip_psLine("<< /LockScreens true >> setuserparams");
    // A single placement needs no file. If none can be made, the name is emptied and the negative
    // descriptor makes the page end skip the replay.
    if (job->copyColumns * job->copyRows > 1) {
        char path[PF_PATH_ROOM] = {};
        job->copyFile = pf_createTempFile(path);
        text_copy(job->copyFileName, sizeof job->copyFileName, job->copyFile >= 0 ? path : "");
    }
    return 0;
}

int32_t rip_psPageEnd(Document*, int32_t) {
    JobContext* job = rip_job();
    if (!job) return 0;
    if (job->ripAborted) {
        // The collected page is not run; its file does not outlive the page.
        dropCopyFile(job);
        return RPS_E_ABORTED;
    }
    DriverRecord& d = driverOf(job);
    if (job->copyFile >= 0) {
        ::close(job->copyFile);
        job->copyFile = -1;
        const std::string name = rip_psEscape(path_baseName(job->copyFileName));
        for (int32_t r = 0; r < job->copyRows; ++r) {
            for (int32_t c = 0; c < job->copyColumns; ++c) {
                rip_psLine("gsave ");
                // gsave and grestore undo each translate, so the offsets count from the same
                // origin and do not add up. With a 50 mm step, column 1 moves by 50 * 11.811 =
                // 590.551 units.
                rip_psLine(num_format("%.3f %.3f translate ", c * job->copyStepX * RPS_UNITS_PER_MM,
                                      r * job->copyStepY * RPS_UNITS_PER_MM));
                rip_psLine("(%temp%/" + name + ") run ");
                rip_psLine("grestore ");
            }
        }
        pf_deleteTempFile(job->copyFileName);
        job->copyFileName[0] = 0;
    }

    const int32_t mode = job->separationMode;
    SvcBarRecord bar{};
    bar.header = {1, int32_t(sizeof bar)};
    bar.bar = const_cast<ItemBar*>(job->optionBar);
    bar.id = REGISTRATION_MARKS_ITEM;
    if (mode >= 1 && mode <= 4 && job->optionBar &&
        pf_host(SVC_BAR_GET_PRESSED, intptr_t(&bar), 0) == 0 && bar.value.i16) {
        // Mode 1 is black, followed by cyan, magenta and yellow, hence mode - 1 here. The list of
        // names is indexed by mode itself, so its first entry is passed over.
        static const char* const kColours[] = {"0 0 0 1 setcmykcolor", "1 0 0 0 setcmykcolor",
                                               "0 1 0 0 setcmykcolor", "0 0 1 0 setcmykcolor"};
        // initmatrix drops the scales of the job set-up, so that the mm procedure can convert
        // straight to points.
        rip_psLine("gsave initmatrix");
        rip_psLine("/mm {72 mul 25.4 div} def");
        rip_psLine("/Courier-Bold findfont 3 mm scalefont setfont");
        rip_psLine(kColours[mode - 1]);
        char list[PF_STRING_ROOM] = {};
        pf_loadString(STR_SEPARATIONS, list);
        const std::vector<std::string> names = splitLines(list, '\n');
        // A list that is too short leaves the name out. The text starts 70 mm before the right
        // edge, but not left of 30 mm: a 200 mm page gives 130, an 80 mm page 30.
        if (size_t(mode) < names.size())
            rip_psLine(
                num_format("%.3f mm %.3f mm moveto ", std::max(job->pageWidth - 70.0, 30.0), 1.0) +
                "(" + rip_psEscape(names[size_t(mode)]) + ") show");
        rip_psLine("grestore");
    }
    // One reading serves both, so RIP time starts exactly where composing ends and includes the
    // marks and the driver's page lines, which have to precede showpage.
    job->composeEnd = job->ripStart = seconds();
    rip_psMarks();
    if (d.psPageSetup) d.psPageSetup();
    rip_psLine("showpage");
    job->ripEnd = seconds();
    return 0;
}

void rip_psInstall() {
    RipComposition& c = rip_jobModule().composition;
    c.psJobSetup = rip_psJobSetup;
    c.psPageEnd = rip_psPageEnd;
    c.psTestPage = rip_psTestPage;
    // rip_checkPsFile answers 0 for a PostScript file, while the record expects true.
    c.checkPsFile = [](const char* path) { return rip_checkPsFile(path) == 0; };
}
