/*
 * Turns a plot's moves, lines and arcs into numbered G-code lines, framed by texts and driven by
 * values read from the job's files. One record in gModule carries values, texts and the line
 * counter; the window-open hook makes it, or laser_begin does, and the window-close hook frees it.
 * Order matters: thickness and lens must be in the record before the material files are read, and
 * those values before the type file, whose placeholders are filled as it loads. Point commands,
 * arcs and file texts all pass through sendNumbered, while the shared penIsDown state keeps beam
 * texts to real changes.
 */
#include "cmdlang/laser_writers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "cmdlang/default_writers.h"
#include "cmdlang/device_text.h"
#include "cmdlang/machine_tool.h"
#include "core/program_settings.h"
#include "core/services_record.h"
#include "output/device.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "platform/fsys.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

LaserModule gModule;

// Slots of the plotter settings' rint array that outlive a job: the thickness in tenths of a
// millimetre and the index of the lens.
constexpr int32_t RINT1 = 0, RINT2 = 1;
constexpr int32_t END_LINE_FEEDS = 500;
// A piece shorter than this chord, or rounder than this radius, goes out as a line (mm).
constexpr double MIN_ARC_CHORD = 1.0;
constexpr double MAX_ARC_RADIUS = 5000.0;

// The placeholder codes; index 0 removes the placeholder, index k stands for value k.
constexpr int PLACEHOLDER_CODES[LASER_VALUE_COUNT] = {0, 51, 52, 53, 54, 55, 56, 64, 66};
constexpr size_t PLACEHOLDER_LENGTH = 4;  // "R#" and two digits

// Indexes of the values the files give.
enum : int {
    VALUE_THICKNESS = 0,
    VALUE_TRAVEL_HEIGHT = 1,
    VALUE_WORKING_HEIGHT = 2,
    VALUE_PLUNGE_FEED = 3,
    VALUE_WORKING_FEED = 4,
    VALUE_FEED_TENTH = 7,
    VALUE_THIRD_VARIABLE = 8,
};

const DeviceRecord* device() {
    return dev_module().deviceRecord;
}

// Without a device record this is 0, so toUnits then turns every point into 0,0.
double resolution() {
    return device() ? device()->resolution : 0;
}

// x along, y across, in device units.
void toUnits(const double p[2], double& x, double& y) {
    x = p[1] * resolution();
    y = p[0] * resolution();
}

LaserJobRecord* allocRecord() {
    return cmdl_newRowRecord(gModule.record);
}

// The next line of the file without its end; false at the end of the file.
bool readLine(std::FILE* file, std::string& line) {
    line.clear();
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n')
        if (c != '\r') line += char(c);
    return c != EOF || !line.empty();
}

// Numbers separated by commas, from the start of the line, into out until one fails: as many as
// were read. The others keep their values.
int readNumbers(const std::string& line, double* out, int count) {
    const char* p = line.c_str();
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            // The comma must follow the number directly: a blank before it ends the reading there.
            if (*p != ',') return i;
            ++p;
        }
        char* end = nullptr;
        const double v = num_strtod(p, &end);
        if (end == p) return i;
        out[i] = v;
        p = end;
    }
    return count;
}

// The init file's directory and name; nothing when there is no init file or its directory
// cannot be named.
struct InitFile {
    std::string dir, name;
};
std::optional<InitFile> initFileOf(const FileSpec* file) {
    if (!file || !file->name[0]) return std::nullopt;
    char dir[PATH_MAX];
    if (!xvtk_fsys_convert_dir_to_str(&file->dir, dir, sizeof dir)) return std::nullopt;
    return InitFile{dir, std::string(text_view(file->name))};
}

std::FILE* openIn(const std::string& dir, const std::string& name, const char* mode) {
    const std::optional<std::string> path = path_findInDirectory(dir, name);
    return path ? std::fopen(path->c_str(), mode) : nullptr;
}

bool opens(const std::string& dir, const std::string& name) {
    std::FILE* f = openIn(dir, name, "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// The variables file: the second number of line 1 is value 1, of line 2 value 3 and of line 3
// value 8; line 3 is left out for base names whose characters 6 and 7 are "FR".
void readVariables(std::FILE* file, const std::string& base, LaserJobRecord& r) {
    const bool third = !(base.size() >= 7 && base[5] == 'F' && base[6] == 'R');
    static constexpr int targets[] = {VALUE_TRAVEL_HEIGHT, VALUE_PLUNGE_FEED, VALUE_THIRD_VARIABLE};
    std::string line;
    // The loop ends early when the file runs out of lines, and a line with fewer than two numbers
    // leaves its value as it was.
    for (int i = 0; i < (third ? 3 : 2) && readLine(file, line); ++i) {
        double numbers[2] = {};
        if (readNumbers(line, numbers, 2) == 2) r.values[targets[i]] = numbers[1];
    }
}

// The material table, in ascending thickness: the first line at least as thick as the material,
// else the last line, gives the working feed and the working height of the lens.
void readMaterial(std::FILE* file, LaserJobRecord& r) {
    // The columns are thickness, feed and one working height per lens. With rows for 1, 2 and 3
    // mm, a material of 2.5 mm stops at the 3 mm row. If that row is "3,1200,5,6,7" and the lens
    // index is 1, the feed becomes 1200, the height 6 and value 7 becomes 120.
    double line[2 + LASER_FOCAL_COUNT] = {};
    std::string text;
    while (r.values[VALUE_THICKNESS] > line[0] && readLine(file, text))
        readNumbers(text, line, 2 + LASER_FOCAL_COUNT);
    // The index comes from saved settings, so it is clamped before it picks a column of the row.
    const int focal = std::clamp(r.focalChoice, 0, LASER_FOCAL_COUNT - 1);
    r.values[VALUE_WORKING_FEED] = line[1];
    r.values[VALUE_WORKING_HEIGHT] = line[2 + focal];
    r.values[VALUE_FEED_TENTH] = line[1] * 0.1;
}

void readTypeFile(std::FILE* file, LaserJobRecord& r) {
    struct Section {
        const char* keyword;
        char* text;
    } sections[] = {{"$S", r.startText},
                    {"$E", r.endText},
                    {"$L M10", r.beamOffText},
                    {"$L M11", r.beamOnText}};
    // All texts are emptied before any section is read, so a section that yields nothing does not
    // keep the text of an earlier job.
    for (Section& s : sections)
        s.text[0] = 0;
    for (Section& s : sections) {
        cmdl_readParamSection(file, s.keyword, s.text, LASER_TEXT_SIZE);
        // The placeholders are filled right here, so a value changed after this load no longer
        // reaches the texts.
        laser_replacePlaceholders(s.text);
    }
}

// Numbers run 12, 14, 16 up to 9000; the next would be 9002, so the counter wraps to 10. With no
// record there is no counter to advance and each line carries 12. The text is copied into a new
// string before sending, so callers may pass the shared command buffer.
void sendNumbered(const char* text) {
    LaserJobRecord* r = laser_record();
    int32_t number = r ? r->lineCounter : LASER_LINE_FIRST;
    cmdl_sendText("N" + std::to_string(number) + text + "\r\n");
    if (!r) return;
    number += 2;
    r->lineCounter = number > LASER_LINE_LAST ? LASER_LINE_WRAP : number;
}

void arcPiece(Document* doc, const CmdlArcPiece& a) {
    const Arc& p = a.piece;
    const double end[2] = {p.endY, p.endX};
    if (std::hypot(p.endX - p.startX, p.endY - p.startY) < MIN_ARC_CHORD ||
        p.radius > MAX_ARC_RADIUS) {
        laser_drawTo(doc, end);
        return;
    }
    double x, y;
    toUnits(end, x, y);
    const double r = resolution();
    char* buffer = output_writerState().commandBuffer;
    num_snprintf(buffer, sizeof output_writerState().commandBuffer, "%sX%.3lfY%.3lfI%.3lfJ%.3lf",
                 a.clockwise ? "G02" : "G03", x, y, (a.centre[1] - p.startX) * r,
                 (a.centre[0] - p.startY) * r);
    sendNumbered(buffer);
}

// Sends a point command as a numbered line.
void sendPoint(const char* command, const double point[2]) {
    double x, y;
    toUnits(point, x, y);
    char* buffer = output_writerState().commandBuffer;
    num_snprintf(buffer, sizeof output_writerState().commandBuffer, "%sX%.3lfY%.3lf", command, x,
                 y);
    sendNumbered(buffer);
}

}  // namespace

LaserModule& laser_module() {
    return gModule;
}

void laser_resetModule() {
    cmdl_freeRowRecord(gModule.record);
}

LaserJobRecord* laser_record() {
    return cmdl_liveRowRecord(gModule.record);
}

int laser_checkTypeFile(const FileSpec* file) {
    const std::optional<InitFile> f = initFileOf(file);
    if (!f) return LASER_ERR_PATH;
    std::string upper = f->name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    // Upper-casing touches only ASCII letters and keeps the length, so this position is also valid
    // in the name as it was given.
    const size_t at = upper.find(".TYP");
    if (at == std::string::npos) return LASER_ERR_NOT_TYP;
    if (!opens(f->dir, f->name)) return LASER_ERR_NO_TYPE;
    std::string sibling = f->name;
    if (!opens(f->dir, sibling.replace(at, 4, ".MAT"))) return LASER_ERR_NO_MATERIAL;
    if (!opens(f->dir, sibling.replace(at, 4, ".VAR"))) return LASER_ERR_NO_VARIABLES;
    return LASER_OK;
}

int laser_loadJobFiles(Document*, int32_t parts) {
    LaserJobRecord* r = laser_record();
    const PlotState* s = plot_state();
    // A job without a record, a plot state or a switched-on init file has nothing to load, which
    // counts as success.
    if (!r || !s || !s->initFileOn) return LASER_OK;
    const std::optional<InitFile> f = initFileOf(&s->initFile);
    if (!f) return LASER_ERR_PATH;
    // A file set that does not pass the check is left unread and still answers LASER_OK, so the
    // record keeps what it had.
    if (laser_checkTypeFile(&s->initFile) != LASER_OK) return LASER_OK;
    const size_t dot = f->name.find('.');
    if (dot == std::string::npos) return LASER_ERR_NOT_TYP;
    const std::string base = f->name.substr(0, dot);
    // The material part goes first, so when both parts are asked for, the type file's placeholders
    // see the new values.
    if (parts & LASER_PART_MATERIAL) {
        std::FILE* file = openIn(f->dir, base + ".VAR", "rb");
        if (!file) return LASER_ERR_NO_TYPE;
        readVariables(file, base, *r);
        std::fclose(file);
        file = openIn(f->dir, base + ".MAT", "r");
        if (!file) return LASER_ERR_NO_TYPE;
        readMaterial(file, *r);
        std::fclose(file);
    }
    if (parts & LASER_PART_TYPE) {
        std::FILE* file = openIn(f->dir, base + ".TYP", "rb");
        if (!file) return LASER_ERR_NO_TYPE;
        readTypeFile(file, *r);
        std::fclose(file);
    }
    return LASER_OK;
}

void laser_replacePlaceholders(char* text) {
    if (!text) return;
    const LaserJobRecord* r = laser_record();
    // The length is bounded by the buffer size, so a text that fills the buffer without a
    // terminator is not read past its end.
    std::string t(text, strnlen(text, LASER_TEXT_SIZE - 1));
    auto digit = [&](size_t i) { return i < t.size() && t[i] >= '0' && t[i] <= '9'; };
    for (size_t at = t.find("R#"); at != std::string::npos; at = t.find("R#", at)) {
        // Only two digits make a placeholder; anything else stays as it stands.
        if (!digit(at + 2) || !digit(at + 3)) {
            at += 2;
            continue;
        }
        const int code = (t[at + 2] - '0') * 10 + (t[at + 3] - '0');
        const int* known =
            std::find(std::begin(PLACEHOLDER_CODES), std::end(PLACEHOLDER_CODES), code);
        if (known == std::end(PLACEHOLDER_CODES)) {
            at += PLACEHOLDER_LENGTH;
            continue;
        }
        // The position in the code table is also the index of the value: R#54 is at index 4, so
        // with a working feed of 1200 "FR#54" becomes "F1200". Without a record a known
        // placeholder is simply removed.
        const int index = int(known - PLACEHOLDER_CODES);
        const std::string value =
            index == 0 || !r ? std::string() : num_format("%.0lf", r->values[index]);
        t.replace(at, PLACEHOLDER_LENGTH, value);
        // Searching resumes behind the inserted digits, so a value is not scanned again.
        at += value.size();
    }
    text_copy(text, LASER_TEXT_SIZE, t);
}

void laser_writeLines(const char* text) {
    if (!text) return;
    const char* p = text;
    while (*p) {
        const char* cr = std::strchr(p, '\r');
        const std::string piece(p, cr ? size_t(cr - p) : std::strlen(p));
        // An empty piece, as between two line ends, is skipped and uses up no line number.
        if (!piece.empty()) sendNumbered(piece.c_str());
        if (!cr) break;
        p = cr + 1;
        if (*p == '\n') ++p;
    }
}

int16_t laser_begin(Document* doc) {
    // A job that no plot window prepared makes its record here.
    LaserJobRecord* r = laser_record();
    if (!r) r = allocRecord();
    // Read here rather than with the material files, because the dialog at job start comes between
    // them and the texts must show the final values.
    laser_loadJobFiles(doc, LASER_PART_TYPE);
    if (r) r->lineCounter = LASER_LINE_FIRST;
    cmdl_sendText("\r\n\r\n%\n\r\n");
    // This takes number 12, so the first line of the start text gets 14.
    sendNumbered("P1");
    if (r) laser_writeLines(r->startText);
    return 1;
}

int16_t laser_end(Document* doc) {
    // The return move comes before the end text, so that text follows the last motion of the job.
    cmdl_returnMove(doc);
    if (const LaserJobRecord* r = laser_record()) laser_writeLines(r->endText);
    cmdl_sendText("\r\n\r\nM99\r");
    std::string feeds;
    for (int i = 0; i < END_LINE_FEEDS; ++i)
        feeds += "\r\n";
    cmdl_sendText(feeds);
    // Sent directly, not through sendNumbered: the number 5 is fixed and the counter is not
    // involved.
    cmdl_sendText("N5M30\r\n");
    return 1;
}

void laser_toolUpDown(int16_t up) {
    WriterState& ws = output_writerState();
    // Returns when the tool is already in the wanted state. A run of connected lines thus sends
    // the beam-on text once, before the first of them, although laser_drawTo asks for it at every
    // point.
    if ((up != 0) == (ws.penIsDown == 0)) return;
    if (const LaserJobRecord* r = laser_record())
        laser_writeLines(up ? r->beamOffText : r->beamOnText);
    ws.penIsDown = up ? 0 : 1;
}

int16_t laser_jobHook(Document* doc, int32_t phase) {
    PlotterSettings& p = dev_module().plotterSettings;
    switch (phase) {
        case CMDL_HOOK_WINDOW_OPEN: {
            LaserJobRecord* r = allocRecord();
            if (!r) return 0;
            // Stored tenths become millimetres, so 25 gives 2.5. Both fields must be set before
            // the load below, which picks the table row by thickness and the column by lens.
            r->values[VALUE_THICKNESS] = p.rint[RINT1] * 0.1;
            r->focalChoice = p.rint[RINT2];
            laser_loadJobFiles(doc, LASER_PART_MATERIAL);
            return 1;
        }
        case CMDL_HOOK_WINDOW_CLOSE:
            if (LaserJobRecord* r = laser_record()) {
                // Checked as a double: a huge thickness must not reach the conversion.
                const double tenths = std::trunc(r->values[VALUE_THICKNESS] * 10);
                // A value outside the range, or one that is not a number, fails the comparisons
                // and is stored as 0.
                p.rint[RINT1] = tenths >= INT32_MIN && tenths <= INT32_MAX ? int32_t(tenths) : 0;
                p.rint[RINT2] = r->focalChoice;
                cfg_saveSettings();
            }
            // Freed only after the settings have been saved from it; from here laser_record no
            // longer has a record to give.
            laser_resetModule();
            return 1;
        case CMDL_HOOK_JOB_START: {
            auto dialog = output_services().jobDialog;
            if (!dialog) {
                core_traceMissingService("jobDialog");
                return 0;
            }
            // The dialog's answer decides whether the job goes on: 0 stops it, as does a missing
            // dialog service above.
            return dialog(LASER_DIALOG, doc) ? 1 : 0;
        }
        default:
            return 1;
    }
}

void laser_moveTo(Document*, const double point[2]) {
    // The tool is lifted first, so the beam-off lines stand before the G00 and the travel does not
    // cut.
    if (output_writers().toolUpDown) output_writers().toolUpDown(1);
    sendPoint("G00", point);
}

void laser_drawTo(Document*, const double point[2]) {
    if (output_writers().toolUpDown) output_writers().toolUpDown(0);
    sendPoint("G01", point);
}

void laser_arcTo(Document* doc, const Arc* arc) {
    // cmdl_runArc calls back with laser_moveTo for moves and arcPiece for each piece, which
    // chooses between G02 or G03 and a straight line.
    cmdl_runArc(doc, arc, laser_moveTo, arcPiece);
}
