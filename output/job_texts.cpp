/*
 * Replaces the @ codes in texts with the job's data, and plots the legend document as a
 * one-segment job inside the running one. Text objects go through expand, which reports each
 * replacement to shiftLayout before making it, so that the line and run records stay in step with
 * the characters; a plain string takes the same path without the layout part. The legend's codes
 * are filled first, then it is plotted with settings of its own. Those settings live in the plot
 * module, its plot state and the plotter settings that the job uses as well, so JobPlacement must
 * take its copy before neutralise overwrites them and restore it after the segment call.
 */
#include "output/job_texts.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "core/system.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/text_records.h"
#include "output/device.h"
#include "output/job_runner.h"
#include "output/output_services.h"
#include "output/plot_state.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "platform/text.h"

namespace {

// What a code stands for; data the source lacks give an empty replacement.
std::string replacementFor(char code, const Document* source, double scale) {
    // Codes work in either case. The cast is needed because toupper is undefined for negative
    // values, which a char above 127 can have.
    const char c = char(std::toupper(static_cast<unsigned char>(code)));
    if (c == 'M') return num_format("%.2f", scale);
    if (c == 'S') {
        char today[64] = {};
        sys_formatDate(today, sizeof today);
        return cp_ansiToOem(text_view(today));
    }
    // Scale and today's date are answered above this check, so M and S work even without a source
    // document.
    if (!source) return {};
    switch (c) {
        case 'B':
            return cp_ansiToOem(text_view(source->editor));
        case 'D':
            return cp_ansiToOem(text_view(source->date));
        case 'I':
            return cp_ansiToOem(source->remarks);
        case 'N':
            return cp_ansiToOem(text_view(source->file.name));
        default:
            // Digits are one-based: '1' takes infoTexts[0] and '8' takes infoTexts[7]. Any other
            // character gives an empty string, so an unknown code vanishes from the text with both
            // its characters.
            if (c >= '1' && c <= '8') return cp_ansiToOem(source->infoTexts[size_t(c - '1')]);
            return {};
    }
}

// Told of every replacement before it is made: at is where the code stands, removed the characters
// it takes, inserted the length of what replaces them.
struct Edit {
    // Counted in the text as the earlier replacements left it, not in the original one.
    size_t at;
    size_t removed;
    size_t inserted;
};

// Works from left to right on a copy and calls onEdit while that copy still holds the code. With a
// file name "A", "@N @@ @M" becomes "A @ @M": the doubled sign ends the search, so the @M behind
// it stays.
template <typename OnEdit>
std::string expand(std::string_view text, const Document* source, double scale, OnEdit onEdit) {
    std::string out(text);
    size_t at = out.find('@');
    while (at != std::string::npos) {
        // The size test comes first, so the character behind a final "@" is never read.
        if (at + 1 >= out.size() || out[at + 1] == '@') {
            // An "@" at the end goes; of "@@" one "@" stays, and what follows is left as it
            // stands.
            onEdit(out, Edit{at, 1, 0});
            out.erase(at, 1);
            break;
        }
        const std::string with = replacementFor(out[at + 1], source, scale);
        onEdit(out, Edit{at, 2, with.size()});
        out.replace(at, 2, with);
        // Data from the source are never read as codes.
        at = out.find('@', at + with.size());
    }
    return out;
}

// The laid-out lines and runs of a text follow a replacement: the line holding the code changes
// its character count, the runs starting behind it move.
void shiftLayout(TextPart& t, const std::string& before, const Edit& e) {
    // Both lengths are unsigned, so they are cast before subtracting; a code replaced by nothing
    // gives -2 instead of a huge number.
    const int32_t diff = int32_t(e.inserted) - int32_t(e.removed);
    if (diff == 0) return;
    if (t.lineRecords && t.lineRecordCount > 0) {
        int32_t line = 0;
        for (size_t i = 1; i < e.at && i < before.size(); ++i)
            if (before[i] == '\r') ++line;
        if (line < t.lineRecordCount) t.lineRecords[line].charCount += diff;
    }
    // In "Nr @N x" the code stands at 3. With "A12" put in, diff is 1: a run starting at 6 moves
    // to 7, while one starting at 3 stays, since it begins with the replacement itself.
    for (int32_t i = 0; t.runs && i < t.runCount; ++i)
        if (t.runs[i].firstChar > int32_t(e.at)) t.runs[i].firstChar += diff;
}

// The job's documents come before doc itself, so a legend's codes show the job's data and not the
// legend's own.
const Document* sourceOf(const PlotState* s, const Document* doc) {
    if (s && s->sourceDocument) return s->sourceDocument;
    if (s && s->jobDocument) return s->jobDocument;
    return doc;
}

}  // namespace

// Null text gives an empty string. There is no layout to follow here, so the edit callback does
// nothing.
std::string plot_expandJobText(const char* text, const Document* source, double scale) {
    if (!text) return {};
    return expand(text, source, scale, [](const std::string&, const Edit&) {});
}

// Changes the text objects in place. When memory runs out it stops at once, and the objects before
// that point keep their expanded texts. A null document counts as done.
int32_t plot_expandJobTexts(Document* doc) {
    if (!doc) return PLOT_TEXTS_DONE;
    const PlotState* s = plot_state();
    const Document* source = sourceOf(s, doc);
    const double scale = s ? s->scale : 1.0;
    for (DocObject* o = doc->firstObject; o; o = o->next) {
        if (o->kind != OBJ_KIND_TEXT) continue;
        TextPart& t = o->kindData.text;
        // Texts without a code are left out entirely, which also spares them the rebuild.
        if (!t.text || !std::strchr(t.text, '@')) continue;
        std::string result;
        try {
            result = expand(t.text, source, scale, [&](const std::string& before, const Edit& e) {
                shiftLayout(t, before, e);
            });
        } catch (const std::bad_alloc&) {
            return PLOT_TEXTS_NO_MEMORY;
        }
        // A result that is no longer than the old text goes into the existing buffer. A longer one
        // gets a new zeroed buffer, and the old one is freed only once that allocation has
        // succeeded; text must therefore come from the malloc family.
        if (result.size() > std::strlen(t.text)) {
            auto* grown = static_cast<char*>(std::calloc(result.size() + 2, 1));
            if (!grown) return PLOT_TEXTS_NO_MEMORY;
            std::free(t.text);
            t.text = grown;
        }
        std::memcpy(t.text, result.c_str(), result.size() + 1);
        // The line count service is optional. Where present it runs on the new text, before the
        // object is rebuilt.
        if (auto count = doc_textServices().updateTextLineCount) count(o);
        obj_rebuild(o);
    }
    return PLOT_TEXTS_DONE;
}

namespace {

// What the legend document changes of the job while it is plotted, and puts back.
struct JobPlacement {
    int16_t rotate, mirror, partOnly, weedFrame, bordersAlong, bordersAcross;
    int32_t segMarkOnZero;
    double originX, originY, xOffset, yOffset;
    int32_t copiesAlong, copiesAcross;
    double scale;
    int32_t legendLevel;
    int32_t options;
    double jobLength, jobWidth, naturalLength, naturalWidth, jobOriginX, jobOriginY;
    // Order: across end, along start, across start, along end. The constructor and restore must
    // agree on it.
    double margins[4];
    // Only the pointer is kept, not the rectangles, so the job's array has to stay alive until
    // restore.
    void* segmentRects;
    int32_t gridColumns, gridRows, columns, rows;
    double pieceLength, pieceWidth;

    // Copies the values as they are now, so it has to run before neutralise. A setting that
    // neutralise newly changes must be added here and in restore, or the job goes on with the
    // legend's value.
    explicit JobPlacement(const PlotModule& m) {
        const PlotState& s = m.plotState;
        const PlotterSettings& p = dev_module().plotterSettings;
        rotate = m.optRotate, mirror = m.optMirror, partOnly = m.plotPartOnly;
        weedFrame = m.optWeedFrame;
        bordersAlong = m.cutSegmentBordersAlong, bordersAcross = m.cutSegmentBordersAcross;
        segMarkOnZero = m.segmentMarkOnZero;
        originX = m.originX, originY = m.originY, xOffset = p.xOffset, yOffset = p.yOffset;
        copiesAlong = m.copiesAlong, copiesAcross = m.copiesAcross;
        scale = s.scale, legendLevel = s.legendLevel, options = p.options;
        jobLength = s.jobLength, jobWidth = s.jobWidth;
        naturalLength = s.naturalLength, naturalWidth = s.naturalWidth;
        jobOriginX = s.jobOriginX, jobOriginY = s.jobOriginY;
        margins[0] = s.marginAcrossEnd, margins[1] = s.marginAlongStart;
        margins[2] = s.marginAcrossStart, margins[3] = s.marginAlongEnd;
        segmentRects = s.segmentRects;
        gridColumns = m.gridColumns, gridRows = m.gridRows, columns = s.columns, rows = s.rows;
        pieceLength = s.pieceLength, pieceWidth = s.pieceWidth;
    }
    void restore(PlotModule& m) const {
        PlotState& s = m.plotState;
        PlotterSettings& p = dev_module().plotterSettings;
        m.optRotate = rotate, m.optMirror = mirror, m.plotPartOnly = partOnly;
        m.optWeedFrame = weedFrame;
        m.cutSegmentBordersAlong = bordersAlong, m.cutSegmentBordersAcross = bordersAcross;
        m.segmentMarkOnZero = segMarkOnZero;
        m.originX = originX, m.originY = originY, p.xOffset = xOffset, p.yOffset = yOffset;
        m.copiesAlong = copiesAlong, m.copiesAcross = copiesAcross;
        s.scale = scale, s.legendLevel = legendLevel, p.options = options;
        s.jobLength = jobLength, s.jobWidth = jobWidth;
        s.naturalLength = naturalLength, s.naturalWidth = naturalWidth;
        s.jobOriginX = jobOriginX, s.jobOriginY = jobOriginY;
        s.marginAcrossEnd = margins[0], s.marginAlongStart = margins[1];
        s.marginAcrossStart = margins[2], s.marginAlongEnd = margins[3];
        s.segmentRects = segmentRects;
        m.gridColumns = gridColumns, m.gridRows = gridRows, s.columns = columns, s.rows = rows;
        s.pieceLength = pieceLength, s.pieceWidth = pieceWidth;
    }
};

// The legend document at the device's origin, at its natural size, in one copy.
void neutralise(PlotModule& m, const Document& legend, Box* segment) {
    PlotState& s = m.plotState;
    PlotterSettings& p = dev_module().plotterSettings;
    m.optRotate = m.optMirror = m.plotPartOnly = m.optWeedFrame = 0;
    m.cutSegmentBordersAlong = m.cutSegmentBordersAcross = 0;
    m.segmentMarkOnZero = 0;
    m.originX = m.originY = 0;
    p.xOffset = p.yOffset = 0;
    m.copiesAlong = m.copiesAcross = 1;
    s.scale = 1.0;
    s.legendLevel = 0;
    p.options = 0;
    // The copy window and the job origin follow the legend document too, so that nothing of it
    // is clipped to the job's size or moved by the job's place in its document.
    s.jobLength = s.naturalLength = legend.pageWidth;
    s.jobWidth = s.naturalWidth = legend.pageHeight;
    s.jobOriginX = s.jobOriginY = 0;
    s.marginAcrossEnd = s.marginAlongStart = s.marginAcrossStart = s.marginAlongEnd = 0;
    *segment =
        Box{m.deviceWindow[0] - m.deviceWindow[2], 0, 0, m.deviceWindow[3] - m.deviceWindow[1]};
    // Points at the caller's own variable, so the job's pointer must be back in place before that
    // caller returns.
    s.segmentRects = segment;
    // A grid of one cell, matching the segment 0, 0 that the caller plots.
    m.gridColumns = m.gridRows = s.columns = s.rows = 1;
}

}  // namespace

// Returns 0 on every path: without a legend name, without the open service, when opening fails and
// after plotting. The result does not tell whether anything was drawn.
int32_t plot_plotLegendDocument() {
    PlotModule& m = plot_module();
    if (!m.plotState.legendFile.name[0]) return 0;
    const OutputServices& services = output_services();
    if (!services.openHiddenDocument) return 0;
    Document* legend = services.openHiddenDocument(&m.plotState.legendFile);
    if (!legend) return 0;
    Document* job = m.plotState.jobDocument;
    legend->window = job ? job->window : nullptr;
    legend->mode |= DOC_MODE_AUXILIARY | DOC_MODE_OUTPUT_COPY;
    // Has to come before neutralise, which sets the scale to 1. In a job at scale 0.5, @M gives
    // "0.50" here but would give "1.00" afterwards.
    plot_expandJobTexts(legend);

    const JobPlacement saved(m);
    Box segment{};
    neutralise(m, *legend, &segment);
    legend->viewFlags |= VIEW_F_SMOOTH_CURVES;
    if (job) {
        // The legend takes over the job's drawing slots, zoom and pixel ratios, so it is drawn on
        // the same terms as the job.
        legend->drawSlots = job->drawSlots;
        legend->zoom = job->zoom;
        legend->pixelsPerMmX = job->pixelsPerMmX;
        legend->pixelsPerMmY = job->pixelsPerMmY;
    }
    plot_plotSegment(legend, 0, 0);
    saved.restore(m);
    // The window belongs to the job and was only lent to the legend, so it is detached before the
    // legend is destroyed.
    legend->window = nullptr;
    if (services.destroyDocument) services.destroyDocument(legend);
    return 0;
}
