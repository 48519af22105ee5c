// The pieces the page set-up inserts (halftone dictionaries, labels, registration marks) and the
// jobs that print a PostScript file instead of a document: the test page and a file of the user.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"
#include "rip/rip_ps_setup.h"

namespace {

// Composes PostScript from the job context and sends it line by line with rip_psLine, or as whole
// files through the job's psWrite slot. rip_psTestPage defines text lines and then sends the test
// page or a given file; rip_psHalftoneDict writes the dictionary of one ink, with a spot function
// from text resources or a shipped file. rip_psLabels and rip_psMarks draw the job information and
// the registration marks, and rip_labelHeight gives the room that the labels take. rip_checkPsFile
// only looks at the start of a file and sends nothing.
enum : int32_t {
    STR_PAGE_NUMBER = 23,
    HOST_STR_NO_NAME = 2107,
};

// Bits of jobInfoFlags. Date and time show only together with the title or the page number,
// because they are printed on that line.
enum : int32_t {
    JOBINFO_TITLE = 0x1,
    JOBINFO_DATE_TIME = 0x2,
    JOBINFO_PAGE = 0x4,
    JOBINFO_TEXT = 0x8,
};

constexpr double kLabelLineMm = 4.0;
constexpr size_t kTransferBlock = 1024 * 1024;
constexpr size_t kCheckBuffer = 1024;
constexpr const char* kDefaultSpot = " /HalftoneType 1 /SpotFunction /defaultspot load ";

// Services differ in where the buffer goes: with a p1 of 0 it is the first argument, otherwise it
// follows p1. A non-zero host answer gives an empty text.
std::string hostText(int32_t code, intptr_t p1) {
    char buffer[256] = {};
    if (pf_host(code, p1 ? p1 : intptr_t(buffer), p1 ? intptr_t(buffer) : 0) != 0) return "";
    return std::string(text_view(buffer));
}

std::string dateText() {
    return hostText(SVC_SYS_DATE_TEXT, 0);
}
std::string timeText() {
    return hostText(SVC_SYS_TIME_TEXT, 0);
}

// A file shipped with the RIP below RIP_PATH or the program's TINTOREL; else where RIP_PATH has it.
std::string shippedFile(const std::string& relative) {
    char path[PF_PATH_ROOM] = {};
    if (rip_findShippedFile(relative.c_str(), path, sizeof path) == 0) return path;
    const JobContext* job = rip_job();
    // The file need not exist here; a missing one shows when rip_psSendFile fails to open it.
    return path_join(job ? job->ripPath : "", relative);
}

// The lines of a text: CR or CR LF end a line.
std::vector<std::string> textLines(std::string_view text) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

// A profile column of the test page: the name or "---", padded to 30 as the name stands.
std::string profileColumn(const std::string& name, bool on) {
    const std::string shown = on && !name.empty() ? name : "---";
    std::string out = rip_psEscape(shown);
    // Counts the name before escaping, since escape characters take no room in print: "---" gets
    // 27 blanks. The test keeps the unsigned difference from wrapping; a longer name is not cut.
    if (shown.size() < 30) out.append(30 - shown.size(), ' ');
    return out;
}

// Defines Bottom2 to Bottom7, the same names as sendDensityLines, so the page sent afterwards
// finds them whichever of the two ran.
void sendProfileLines(const CalibrationRecord& c) {
    auto on = [&](uint32_t bit) { return (c.flags & bit) != 0; };
    rip_psLine("/TextLine_Bottom2 {(              Bitmap                        Vector) 1}def");
    struct Row {
        const char* head;
        const std::string& bitmap;
        uint32_t bitmapOn;
        const std::string& vector;
        uint32_t vectorOn;
    };
    const Row rows[] = {
        {"/TextLine_Bottom3       {(RGB   : ICC   ", c.rgbIccBitmap, CAL_FLAG_RGB_ICC_BITMAP,
         c.rgbIccVector, CAL_FLAG_RGB_ICC_VECTOR},
        {"/TextLine_Bottom4       {(        LIN   ", c.rgbLinBitmap, CAL_FLAG_RGB_LIN_BITMAP,
         c.rgbLinVector, CAL_FLAG_RGB_LIN_VECTOR},
        {"/TextLine_Bottom5       {(CMYK  : ICC   ", c.cmykIccBitmap, CAL_FLAG_CMYK_ICC_BITMAP,
         c.cmykIccVector, CAL_FLAG_CMYK_ICC_VECTOR},
        {"/TextLine_Bottom6       {(        LIN   ", c.cmykLinBitmap, CAL_FLAG_CMYK_LIN_BITMAP,
         c.cmykLinVector, CAL_FLAG_CMYK_LIN_VECTOR},
    };
    for (const Row& r : rows)
        rip_psLine(std::string(r.head) + profileColumn(r.bitmap, on(r.bitmapOn)) +
                   profileColumn(r.vector, on(r.vectorOn)) + ") 0}def");
    rip_psLine("/TextLine_Bottom7       {(OUTPUT:       " + profileColumn(c.outputProfile, true) +
               ") 1}def");
}

void sendDensityLines(const CalibrationRecord& c) {
    rip_psLine(
        "/TextLine_Bottom2 {(              0  10  20  30  40  50  60  70  80  90 100) 1}def");
    static const char* const kInks[] = {"cyan   ", "magenta", "yellow ", "black  "};
    for (size_t ink = 0; ink < 4; ++ink) {
        // Inks 0 to 3 fill Bottom3 to Bottom6. Up to three digits a value takes four characters,
        // the width of a step in the heading, so the columns line up.
        std::string line = num_format("/TextLine_Bottom%zu {(%s:   ", ink + 3, kInks[ink]);
        for (int16_t v : c.density[ink])
            line += num_format(" %3d", int(v));
        rip_psLine(line + ") 0}def");
    }
    // Keeps the name defined that sendProfileLines uses for the output profile.
    rip_psLine("/TextLine_Bottom7 {( ) 0}def");
}

void sendRasterLines(const JobContext* job) {
    const RasterSettingsRecord& r = job->raster;
    // Another method only names itself; method 0 goes on to list the spot function, frequencies
    // and angles of the PostScript screen.
    if (r.methodIndex != 0) {
        rip_psLine("/TextLine_Bottom8 {(Raster        " +
                   rip_psEscape(job->rasterMethod.name ? job->rasterMethod.name : "") + ") 1}def");
        return;
    }
    // An index outside the table falls back to row 0, as in sendSpotFunction, so the page names
    // the row that the halftone uses.
    const int32_t row = r.spotIndex >= 0 && r.spotIndex < RIP_SPOT_ROWS ? r.spotIndex : 0;
    rip_psLine("/TextLine_Bottom8 {(Raster        PostScript - " +
               rip_psEscape(text_view(job->spotFunctions[row].name)) + ") 1}def");
    if (r.flags & RS_FLAG_ACCURATE_SCREENS)
        rip_psLine("/TextLine_Bottom9 {(Accurate Screens) 1}def");
    rip_psLine("/TextLine_Bottom10 {(                cyan  magenta   yellow    black) 1}def");
    rip_psLine(num_format("/TextLine_Bottom11 {(Frequency:  % 8.3f % 8.3f % 8.3f % 8.3f) 0}def",
                          double(r.frequency[0]), double(r.frequency[1]), double(r.frequency[2]),
                          double(r.frequency[3])));
    rip_psLine(num_format("/TextLine_Bottom12 {(Angle    :  % 8.3f % 8.3f % 8.3f % 8.3f) 0}def",
                          double(r.angle[0]), double(r.angle[1]), double(r.angle[2]),
                          double(r.angle[3])));
}

// Runs between the << and >> of rip_psHalftoneDict, so what it sends must leave pairs of key and
// value on the stack. Rows of kind 1 come from up to two text resources, the others from a file
// named after the row.
void sendSpotFunction(const JobContext* job) {
    const int32_t index = job->raster.spotIndex;
    const SpotFunctionRow& row =
        job->spotFunctions[index >= 0 && index < RIP_SPOT_ROWS ? index : 0];
    if (row.kind == 1) {
        for (int32_t id : {row.textId, row.secondTextId}) {
            if (id <= 0) continue;
            char text[PF_STRING_ROOM] = {};
            pf_loadString(id, text);
            rip_psLine(text);
        }
        return;
    }
    const std::string file = shippedFile("SPOT/" + std::string(text_view(row.name)) + ".PS");
    // A result below -1 brings in the default entries, so that the dictionary still gets a spot
    // function.
    if (rip_psSendFile(file.c_str()) < -1) rip_psLine(kDefaultSpot);
}

}  // namespace

// Sends its definitions ahead of the file, because PostScript runs in order and a name must be
// defined before it is used. The result is that of rip_psSendFile.
int32_t rip_psTestPage(const char* path, int32_t flags) {
    JobContext* job = rip_job();
    if (!job) return 0;
    // One number holds three parts, the lower two of four bits each: 291, or 0x123, prints as
    // 1.2.3.
    const uint32_t v = job->version;
    rip_psLine(num_format("/TextLine_Top1 {(KalRip Version %i.%i.%i) 0}def", int(v / 256),
                          int(v % 256 / 16), int(v % 16)));
    rip_psLine("/TextLine_Top2 {(Date: " + rip_psEscape(dateText()) +
               " Time: " + rip_psEscape(timeText()) + ") 0}def");
    std::string calibration = path_baseName(text_view(job->calibrationFile));
    // Without a calibration file the host's text is shown, and the literal only when the host
    // gives none.
    if (!*job->calibrationFile) {
        calibration = hostText(SVC_WIN_RESOURCE_STRING, HOST_STR_NO_NAME);
        if (calibration.empty()) calibration = "ohne Namen-";
    }
    rip_psLine("/TextLine_Bottom1 {(Calibration   " + rip_psEscape(calibration) + ") 1}def");
    if (job->calibration.flags & CAL_FLAG_COLOUR_MANAGEMENT)
        sendProfileLines(job->calibration);
    else
        sendDensityLines(job->calibration);
    sendRasterLines(job);
    // Has to precede the file, since it acts only on what runs after it.
    if (flags & PSSETUP_LOCK_SCREENS) rip_psLine("<< /LockScreens true >> setuserparams");
    const std::string file = path ? std::string(path) : shippedFile("LIB/TESTPAGE.PS");
    return rip_psSendFile(file.c_str());
}

int32_t rip_psHalftoneDict(const char* inkName, int32_t ink) {
    JobContext* job = rip_job();
    // Tested before anything is sent, so a wrong ink leaves no open << behind. It also keeps the
    // index within the angles and frequencies.
    if (!job || ink < 0 || ink > 3) return 0;
    rip_psLine("/" + std::string(inkName) + " << ");
    const RasterMethod& m = job->rasterMethod;
    // A method with its own halftone text supplies the entries itself, so angle, frequency and
    // spot function are left out. With a text id of 0 or less its dictionary is sent empty.
    if (!(m.kind & RMETH_KIND_HALFTONE_TEXT)) {
        rip_psLine(num_format("/Angle %.3f", double(job->raster.angle[size_t(ink)])));
        rip_psLine(num_format("/Frequency %.3f", double(job->raster.frequency[size_t(ink)])));
        if (job->raster.flags & RS_FLAG_ACCURATE_SCREENS) rip_psLine("/AccurateScreens true");
        sendSpotFunction(job);
    } else if (m.halftoneTextId > 0) {
        char text[PF_STRING_ROOM] = {};
        pf_loadString(m.halftoneTextId, text);
        rip_psLine(text);
    }
    rip_psLine(" >> ");
    return 0;
}

// Splits with the same textLines as rip_psLabels, so the room reserved and the lines printed
// follow one rule.
int32_t rip_countTextLines(const char* text) {
    return int32_t(textLines(text ? text : "").size());
}

double rip_labelHeight() {
    const JobContext* job = rip_job();
    if (!job || !(job->flags & JOB_FLAG_JOB_INFO)) return 0.0;
    const int32_t f = job->jobInfoFlags;
    // Title, date and page number share one line and count once.
    int32_t lines = (f & (JOBINFO_TITLE | JOBINFO_PAGE)) ? 1 : 0;
    if (f & JOBINFO_TEXT) lines += rip_countTextLines(job->jobInfoText);
    // Two line heights are added as a margin: a title line and two text lines give (3 + 2) * 4 =
    // 20 mm. Without lines no room is taken.
    return lines ? (lines + 2) * kLabelLineMm : 0.0;
}

int32_t rip_psLabels() {
    JobContext* job = rip_job();
    if (!job) return 0;
    const double f = kLabelLineMm * RPS_UNITS_PER_MM;
    const double height = rip_labelHeight() * RPS_UNITS_PER_MM;
    const int32_t on = job->jobInfoFlags;
    rip_psLine("gsave ");
    rip_psLine(num_format("/Courier-Bold findfont %.3f scalefont setfont", f));
    rip_psLine("0 0 0 setrgbcolor");
    rip_psLine("initclip");
    // For the 20 mm of three lines the baselines are at 12, 8 and 4 mm, so the last one stays one
    // line height above the origin.
    double y = height - 2 * f;
    // The show operator moves the current point on, so successive texts follow each other on the
    // line, parted by three blanks.
    auto show = [](const std::string& text) { rip_psLine("(" + rip_psEscape(text) + "   ) show"); };
    if (on & (JOBINFO_TITLE | JOBINFO_PAGE)) {
        rip_psLine(num_format("%.3f %.3f moveto", 0.0, y));
        if (on & JOBINFO_TITLE) {
            char title[160] = {};
            pf_host(SVC_DOC_TITLE, intptr_t(job->document), intptr_t(title));
            show(std::string(text_view(title)));
        }
        if (on & JOBINFO_DATE_TIME) {
            show(dateText());
            show(timeText());
        }
        if (on & JOBINFO_PAGE) {
            char format[PF_STRING_ROOM] = {};
            pf_loadString(STR_PAGE_NUMBER, format);
            std::string text = format;
            const size_t at = text.find("%d");
            // Replaced by hand instead of using the loaded text as a format, so other percent
            // signs stay as they are. On page 3 the "%d" becomes "3".
            if (at != std::string::npos) text.replace(at, 2, std::to_string(job->pageCounter));
            show(text);
        }
        y -= f;
    }
    if ((on & JOBINFO_TEXT) && *job->jobInfoText) {
        for (const std::string& line : textLines(text_view(job->jobInfoText))) {
            rip_psLine(num_format("%.3f %.3f moveto", 0.0, y));
            show(line);
            y -= f;
        }
    }
    rip_psLine("grestore");
    // Must follow the grestore, which would undo it. It lifts the origin above the label for the
    // rest of the page.
    rip_psLine(num_format("0 %.3f translate", height));
    return 0;
}

// Passes the file on in blocks of up to 1 MB. A null path gives RPS_E_OPEN; without a psWrite slot
// the file is read, nothing is sent and the result is 0.
int32_t rip_psSendFile(const char* path) {
    UniqueFd fd(path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1);
    if (fd.get() < 0) return RPS_E_OPEN;
    void* buffer = pf_alloc(kTransferBlock);
    if (!buffer) return RPS_E_MEMORY;
    int32_t result = 0;
    const JobContext* job = rip_job();
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, kTransferBlock);
        // Leaving here at 0 also keeps a length of 0 from psWrite, which would take the buffer as
        // a zero-ended text.
        if (n <= 0) break;
        if (job && job->ops.psWrite) {
            const int32_t r = job->ops.psWrite(buffer, int32_t(n));
            if (r < 0) {
                result = r;
                // Leaves the loop instead of the method, so that the buffer is freed below.
                break;
            }
        }
    }
    pf_free(buffer);
    return result;
}

// Answers 0 when the first four bytes match or when the first line, ending within 1024 bytes,
// holds the header text.
int32_t rip_checkPsFile(const char* path) {
    UniqueFd fd(path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1);
    if (fd.get() < 0) return RPS_E_CHECK_OPEN;
    auto* buffer = static_cast<char*>(pf_alloc(kCheckBuffer));
    if (!buffer) return RPS_E_CHECK_MEMORY;
    int32_t result = RPS_E_NOT_POSTSCRIPT;
    const ssize_t head = ::read(fd.get(), buffer, 30);
    if (head >= 4 && std::memcmp(buffer, "\xC5\xD0\xD3\xC6", 4) == 0) {
        result = 0;
    } else if (::lseek(fd.get(), 0, SEEK_SET) == 0) {
        size_t got = 0;
        // A read may return fewer bytes than asked for, so it is repeated until the buffer is full
        // or the file ends.
        while (got < kCheckBuffer) {
            const ssize_t n = ::read(fd.get(), buffer + got, kCheckBuffer - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        const std::string_view bytes(buffer, got);
        const size_t end = bytes.find_first_of("\r\n");
        // A full buffer without a line end is no header comment.
        if (end != std::string_view::npos || got < kCheckBuffer) {
            // In a short file without a line end, end is npos and substr takes all of it. The text
            // may stand anywhere in the line; an empty file or an empty first line does not pass.
            if (bytes.substr(0, end).find("%!PS-Adobe") != std::string_view::npos) result = 0;
        }
    }
    pf_free(buffer);
    return result;
}

int32_t rip_psMarks() {
    JobContext* job = rip_job();
    if (!job || !(job->flags & JOB_FLAG_MARKERS)) return 0;
    static const DriverRecord kNone{};
    const DriverRecord& d = job->driverRecord ? *job->driverRecord : kNone;
    // The reduction counts from 0: 0 keeps the size of the clip rectangle, 1 halves it.
    const double reduce = job->raster.resolutionReduction + 1.0;
    const double wp = d.correctionX / reduce * job->pageWidth * RPS_POINTS_PER_MM + 1.0;
    const double hp = d.correctionY / reduce * job->pageHeight * RPS_POINTS_PER_MM + 1.0;
    rip_psLine("gsave initmatrix");
    rip_psLine("newpath");
    rip_psLine(num_format("%.2f %.2f moveto", 0.0, 0.0));
    rip_psLine(num_format("%.2f %.2f lineto", 0.0, hp));
    rip_psLine(num_format("%.2f %.2f lineto", wp, hp));
    rip_psLine(num_format("%.2f %.2f lineto", wp, 0.0));
    rip_psLine("closepath");
    // clip can only narrow the clip in force, so the earlier one is dropped first; the page
    // rectangle stays the current path.
    rip_psLine("initclip");
    rip_psLine("clip");
    // The marks take the ink of the chosen separation, with the same mode numbers as
    // rip_filterColour, so that they show on it. The other modes use black.
    switch (job->separationMode) {
        case 2:
            rip_psLine("/MarkerColor {1 0 0 0 setcmykcolor} def\r\n");
            break;
        case 3:
            rip_psLine("/MarkerColor {0 1 0 0 setcmykcolor} def\r\n");
            break;
        case 4:
            rip_psLine("/MarkerColor {0 0 1 0 setcmykcolor} def\r\n");
            break;
        default:
            rip_psLine("/MarkerColor {0 0 0 1 setcmykcolor} def\r\n");
            break;
    }
    if (job->markerType == 0) {
        rip_psLine("/mm {72 mul 25.4 div} def");
        rip_psLine(
            num_format("/m_s {%.3f} def /m_-s {%.3f} def", job->markerSize, -job->markerSize));
        // Draws a filled square with a side of m_s mm, starting from the given position as a
        // corner. moveto takes that position from the stack.
        rip_psLine(
            "/Marker { MarkerColor newpath moveto 0 mm m_s mm rlineto m_s mm 0 mm rlineto 0 mm "
            "m_-s mm rlineto");
        rip_psLine("m_-s mm 0 mm rlineto closepath fill} def");
    } else {
        // Crosses are 3 mm wide whatever the marker size.
        rip_psLine("0 setlinewidth 0 setlinejoin 2 setmiterlimit [] 0 setdash");
        rip_psLine("/mm {72 mul 25.4 div} def");
        rip_psLine(num_format("/m_s {%.3f} def /m_-s {%.3f} def", 1.5, -1.5));
        // The position is the centre: 1.5 mm to one side, a line of 3 mm, then back by 1.5 mm on
        // both axes and the second line of 3 mm.
        rip_psLine(
            "/Marker {newpath moveto m_-s mm 0 rmoveto m_s mm 2 mul 0 rlineto m_-s mm m_-s mm "
            "rmoveto 0 m_s mm 2 mul rlineto");
        rip_psLine("closepath MarkerColor stroke} def");
    }
    // Moves the origin to the top edge and turns the y axis round, so that the rows of marks count
    // downwards.
    rip_psLine(
        num_format("0 %d translate %.5f %.5f scale", int(hp), d.correctionX, -d.correctionY));
    // Without a positive distance the row of marks would never end: one row then.
    for (double y = 0.0; y <= job->pageHeight; y += job->markerY) {
        // Each row has two marks, markerX apart. With a pageHeight of 1000 and a markerY of 400
        // the rows are at 0, 400 and 800, six marks in all.
        rip_psLine(num_format("%.3f mm %.3f mm Marker", 10.0, y));
        rip_psLine(num_format("%.3f mm %.3f mm Marker", job->markerX + 10.0, y));
        if (job->markerY <= 0.0) break;
    }
    rip_psLine("grestore");
    return 0;
}
