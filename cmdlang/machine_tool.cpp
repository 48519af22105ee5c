/*
 * Keeps the running language's private record, fills its command texts and breaks arcs into the
 * pieces a language formats. The module owns the record while the plot state's dialectData points
 * at it; a lookup succeeds only while both agree, so detaching and freeing go together. Texts
 * start as the device's own and are then replaced section by section from the init file. An arc is
 * mirrored, rotated, offset, clipped and shifted into the device window in that order, and its
 * pieces go to the caller's callbacks.
 */
#include "cmdlang/machine_tool.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "core/services_record.h"
#include "output/device.h"
#include "output/output_geometry.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "platform/fsys.h"
#include "platform/numtext.h"
#include "platform/text.h"

namespace {

MachineToolModule gModule;

constexpr double PI = 3.14159265359;
constexpr double THREE_PI = 9.42477796077;
constexpr double HALF_PI = 1.5707963268;
constexpr double TWO_PI = 6.28318530718;
constexpr double DEGREES_PER_RADIAN = 57.2957795131;
constexpr size_t PARAM_LINE_MAX = 255;
constexpr int32_t FEED_TEXT_SIZE = 254;

// The next line of the file, without its end; CR and LF before it are skipped and a line longer
// than PARAM_LINE_MAX goes on as the next one. False at the end of the file.
bool readLine(std::FILE* file, std::string& line) {
    line.clear();
    int c;
    while ((c = std::fgetc(file)) == '\r' || c == '\n') {
    }
    while (c != EOF && c != '\r' && c != '\n') {
        line += char(c);
        if (line.size() == PARAM_LINE_MAX) return true;
        c = std::fgetc(file);
    }
    return !line.empty();
}

void copyDefault(char* dest, size_t size, const char* text) {
    text_copy(dest, size, text ? text : "");
}

}  // namespace

MachineToolModule& mtool_module() {
    return gModule;
}

void mtool_resetModule() {
    // Freeing first also detaches the record; assignment alone would destroy it and leave
    // dialectData pointing at freed memory.
    mtool_freeRowData();
    gModule = MachineToolModule{};
}

MachineRowData* mtool_allocRowData(int32_t language) {
    MachineRowData* r = cmdl_newRowRecord(gModule.rowData);
    if (r) r->language = language;
    return r;
}

MachineRowData* mtool_rowData(int32_t language) {
    MachineRowData* r = cmdl_liveRowRecord(gModule.rowData);
    return r && r->language == language ? r : nullptr;
}

void mtool_freeRowData() {
    cmdl_freeRowRecord(gModule.rowData);
}

void cmdl_attachRowData(void* record) {
    // Without a plot state nothing is attached, and mtool_rowData then reports no record although
    // the module owns one.
    if (PlotState* s = plot_state()) s->dialectData = record;
}

void cmdl_detachRowData(const void* record) {
    PlotState* s = plot_state();
    // Cleared only when it is this record, so letting go of one leaves another's attachment alone.
    if (s && record && s->dialectData == record) s->dialectData = nullptr;
}

bool cmdl_isRowData(const void* record) {
    const PlotState* s = plot_state();
    // The null test matters because an empty dialectData would otherwise equal a null record.
    return record && s && s->dialectData == record;
}

std::FILE* cmdl_openInitFile() {
    const PlotState* s = plot_state();
    if (!s || !s->initFileOn) return nullptr;
    char path[PATH_MAX];
    if (fsys_joinPath(&s->initFile, path, sizeof path) != 0) return nullptr;
    return std::fopen(path, "rb");
}

int cmdl_readParamSection(std::FILE* file, const char* keyword, char* dest, int32_t size) {
    if (!file || !keyword || !dest || size <= 0) return 0;
    std::rewind(file);
    const size_t keyLength = std::strlen(keyword);
    bool inside = false, copied = false;
    std::string line;
    while (readLine(file, line)) {
        if (line[0] == '$') {
            if (inside) break;
            // Only the start of the header is compared, so $INIT opens section I. The next $ line
            // ends the reading, so the first matching section wins.
            inside = line.compare(1, keyLength, keyword) == 0;
            continue;
        }
        if (!inside || line[0] == ';' || line[0] == '\'') continue;
        // dest is emptied at the first text line, not at the header, so a section without lines
        // keeps the default and still returns 1.
        if (!copied) dest[0] = 0;
        copied = true;
        line += "\r\n";
        const size_t used = std::strlen(dest);
        // Equality already counts as too long because the NUL needs a byte as well.
        if (used + line.size() >= size_t(size)) {
            text_copy(dest + used, size_t(size) - used, line);
            break;
        }
        std::memcpy(dest + used, line.c_str(), line.size() + 1);
    }
    return inside ? 1 : 0;
}

int cmdl_loadParamRecord(Document*) {
    MachineRowData* r = gModule.rowData.get();
    if (!r) return 1;
    ParamRecord& p = r->param;
    const DeviceRecord* d = dev_module().deviceRecord;
    // The device's values go in first, so a missing file or section leaves them standing.
    p.feed = d ? d->rint[0] : 0;
    copyDefault(p.beginText, sizeof p.beginText, d ? d->strInit : nullptr);
    copyDefault(p.endText, sizeof p.endText, d ? d->strEnd : nullptr);
    copyDefault(p.toolUpText, sizeof p.toolUpText, d ? d->strPenUp : nullptr);
    copyDefault(p.toolDownText, sizeof p.toolDownText, d ? d->strPenDown : nullptr);
    const PlotState* s = plot_state();
    if (!s || !s->initFileOn) return 0;
    std::FILE* file = cmdl_openInitFile();
    if (!file) return 1;
    char feed[FEED_TEXT_SIZE] = "";
    if (cmdl_readParamSection(file, "F", feed, sizeof feed)) {
        char* end = nullptr;
        const long value = num_strtol(feed, &end, 10);
        // The number ends at the CR that the section reader adds; a section that does not begin
        // with a number keeps the device's feed.
        if (end != feed) p.feed = int32_t(value);
    }
    cmdl_readParamSection(file, "I", p.beginText, sizeof p.beginText);
    cmdl_readParamSection(file, "E", p.endText, sizeof p.endText);
    cmdl_readParamSection(file, "U", p.toolUpText, sizeof p.toolUpText);
    cmdl_readParamSection(file, "D", p.toolDownText, sizeof p.toolDownText);
    std::fclose(file);
    return 0;
}

void cmdl_startParamRecord(Document* doc, int32_t language) {
    // A live record of this language stays as it is; only a new one is loaded.
    if (!mtool_rowData(language) && mtool_allocRowData(language)) cmdl_loadParamRecord(doc);
}

int cmdl_askSpeed(int32_t* value) {
    auto ask = output_services().askText;
    if (!ask) {
        core_traceMissingService("askText");
        return CMDL_ASK_CANCELLED;
    }
    char text[32];
    num_snprintf(text, sizeof text, "%d", int(*value));
    if (!ask(CMDL_STR_SPEED, text, sizeof text)) return CMDL_ASK_CANCELLED;
    char* end = nullptr;
    const long number = num_strtol(text, &end, 10);
    // Nothing was consumed. A typed 0 moves end forward and so counts as a number.
    if (end == text) return CMDL_ASK_NO_NUMBER;
    // A number beyond the settings' range stands at its end rather than wrapping round.
    *value = int32_t(std::clamp<long>(number, INT32_MIN, INT32_MAX));
    return CMDL_ASK_NUMBER;
}

void cmdl_stripZeroTails(char* text) {
    if (!text) return;
    char* out = text;
    for (const char* p = text; *p;) {
        if (*p != '.') {
            *out++ = *p++;
            continue;
        }
        const char* q = p + 1;
        bool zeros = true;
        for (; *q >= '0' && *q <= '9'; ++q)
            if (*q != '0') zeros = false;
        // Also true for a point without digits, so X5.Y1 becomes X5Y1. A tail with any other digit
        // stays whole: X1.050 is unchanged.
        if (zeros) {
            p = q;
            continue;
        }
        while (p < q)
            *out++ = *p++;
    }
    *out = 0;
}

bool cmdl_runArc(Document* doc, const Arc* given, CmdlMoveWriter move, CmdlPieceWriter write,
                 bool toolCalls) {
    PlotModule& m = plot_module();
    if (!given) return false;
    // After a turn that handles events, the next ten arcs skip both that and the look at the abort
    // flag.
    if (m.pumpCountdown-- <= 0) {
        m.pumpCountdown = 10;
        if (auto process = output_services().processEvents) process();
        if (m.abortRequested) return false;
    }
    Arc arc = *given;
    const double length = m.plotState.jobLength;
    if (m.optMirror) {
        // Mirrors an angle and keeps it within a full turn: 30 degrees becomes 150, 200 becomes
        // 340. Mirroring also reverses the direction of travel.
        auto mirrorAngle = [](double a) { return a < PI ? PI - a : THREE_PI - a; };
        arc.startX = length - arc.startX;
        arc.centreX = length - arc.centreX;
        arc.endX = length - arc.endX;
        arc.clockwise = arc.clockwise ? 0 : 1;
        arc.startAngle = mirrorAngle(arc.startAngle);
        arc.endAngle = mirrorAngle(arc.endAngle);
    }
    if (m.optRotate) {
        // A clockwise quarter turn: with length 100, x 30, y 5 becomes x 5, y 70. The angles drop
        // by 90 degrees to match, so 30 becomes 300, while the direction stays.
        auto turn = [&](double& y, double& x) {
            const double oldY = y;
            y = length - x;
            x = oldY;
        };
        turn(arc.startY, arc.startX);
        turn(arc.centreY, arc.centreX);
        turn(arc.endY, arc.endX);
        for (double* a : {&arc.startAngle, &arc.endAngle}) {
            *a -= HALF_PI;
            if (*a < 0) *a += TWO_PI;
        }
    }
    for (double* x : {&arc.startX, &arc.centreX, &arc.endX})
        *x += m.copyOffsetAlong;
    for (double* y : {&arc.startY, &arc.centreY, &arc.endY})
        *y += m.copyOffsetAcross;

    Arc pieces[PLOT_ARC_PIECES_MAX];
    int16_t moveFirst = 0;
    const int32_t count = plot_clipArcToSegment(&arc, pieces, &moveFirst);
    auto toWindow = [&](double& y, double& x) {
        x = x - m.segRect.left + m.segOffsetAlong;
        y = y - m.segRect.bottom + m.segOffsetAcross;
    };
    CmdlArcPiece out{};
    out.centre[0] = arc.centreY;
    out.centre[1] = arc.centreX;
    toWindow(out.centre[0], out.centre[1]);
    out.clockwise = arc.clockwise;
    OutputWriters& w = output_writers();
    for (int32_t i = 0; i < count; ++i) {
        Arc& p = pieces[i];
        toWindow(p.startY, p.startX);
        // A later piece starts where the arc comes back into the segment, so the tool has to
        // travel there; the first does so only when the clip asks for it.
        if (i > 0 || moveFirst) {
            if (toolCalls && w.toolUpDown) w.toolUpDown(1);
            const double start[2] = {p.startY, p.startX};
            if (move) move(doc, start);
        }
        if (toolCalls && w.toolUpDown) w.toolUpDown(0);
        toWindow(p.endY, p.endX);
        double sweep = p.endAngle - p.startAngle;
        // Gives the sweep the sign of the direction: clockwise from 10 to 350 degrees is 340 at
        // first and becomes -20.
        if (arc.clockwise && sweep > 0) sweep -= TWO_PI;
        if (!arc.clockwise && sweep < 0) sweep += TWO_PI;
        // Copied once both ends are placed. The piece's own centre is not shifted, so a writer
        // takes out.centre.
        out.piece = p;
        out.sweepDegrees = sweep * DEGREES_PER_RADIAN;
        if (write) write(doc, out);
    }
    // The arc's full end in job coordinates, even when it lies outside or no piece was written, so
    // that the next line is clipped from the true position.
    const double end[2] = {arc.endY, arc.endX};
    m.lastOutPoint[0] = end[0];
    m.lastOutPoint[1] = end[1];
    m.lastOutcode = plot_pointOutcode(end);
    return true;
}
