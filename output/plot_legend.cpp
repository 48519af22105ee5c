/*
 * Draws the legend around a plotted job: dimension chains for the page and sign frame and,
 * depending on the level, for the object positions, plus a table of the objects. Preparation
 * builds one text object that the labels share, so it must come before drawing. Drawing collects
 * sorted positions and passes them to the dimension code, which stacks close values outwards and
 * records how far a chain reaches, for the reference lines and the table's origin. The margin
 * calculation repeats the collecting and stacking without output, so that the job's extent can
 * reserve the room.
 */
#include "output/plot_legend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/message_bus.h"
#include "core/messages.h"
#include "core/transform.h"
#include "document/doc_calls.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/object_transform.h"
#include "document/objects.h"
#include "output/job_runner.h"
#include "output/output_geometry.h"
#include "output/output_report.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

// Owns the shared text object and holds the running state of the chain being drawn (last value,
// stack level, extent), so one chain has to be finished before another begins.
LegendModule gModule;

// Far below real positions, so the first value of a chain counts as standing apart from its
// predecessor, yet small enough that subtracting it does not overflow.
constexpr double CHAIN_START = -1.7976931348623158e307;
const double SIN45 = std::sin(0.7853981633975);  // the leader's angle
constexpr double ARROW_LENGTH = 3.5;
constexpr double ARROW_HALF_ANGLE = 0.1308996938925;  // 7.5 degrees
constexpr double SHORT_ARROW = 7.0;
constexpr double EXTENSION_TICK = 2.0;
constexpr double TABLE_COLUMN = 100.0;
constexpr double TABLE_HEADER = 12.0;
constexpr double TABLE_LINE = 3.75;

struct UnitFormat {
    double factor;
    const char* format;
};
// The document's unit number picks the row: a length of 254 prints as 254, 10.000 or 720.0.
constexpr UnitFormat UNIT_FORMATS[] = {
    {1.0, "%.0lf"}, {0.039370078, "%.3lf"}, {2.83464567, "%.1lf"}};

const UnitFormat& unitOf(const Document* doc) {
    const int32_t u = doc ? doc->unit : 0;
    // A null document or a unit number outside the table falls back to the first row.
    return UNIT_FORMATS[u >= 0 && u < 3 ? u : 0];
}

// Does not return 0, because callers divide by the result.
double scaleOf() {
    const PlotState* s = plot_state();
    return s && s->scale != 0 ? s->scale : 1.0;
}

bool printing() {
    return output_writers().isPrinting != 0;
}

// Sets the text, its place (mm) and rotation, and lays it out.
void layText(const std::string& text, double x, double y, double rotation) {
    // The text object must exist, and its buffer holds LEGEND_TEXT_CHARS bytes, the same limit as
    // passed here. Line count and rebuild follow the new text, since legend_drawDimension reads
    // the bounds right afterwards to learn the label's length.
    DocObject* t = gModule.text;
    text_copy(t->kindData.text.text, LEGEND_TEXT_CHARS, text.c_str());
    t->posX = x;
    t->posY = y;
    t->rotation = rotation;
    if (auto count = doc_textServices().updateTextLineCount) count(t);
    docsvc_kindCall<&ObjectKindServices::rebuild>(OBJ_KIND_TEXT, "rebuild", 0, t);
}

void drawText(Document* doc, const std::string& text, double x, double y, double rotation) {
    layText(text, x, y, rotation);
    docsvc_kindDo<&ObjectKindServices::draw>(OBJ_KIND_TEXT, "draw", doc, gModule.text, int16_t(0));
}

// The output slots in document millimetres.
void outMove(Document* doc, double x, double y) {
    ContourPoint p{PT_START, x, y};
    plot_outMoveTo(doc, &p);
}
void outLine(Document* doc, double x, double y) {
    ContourPoint p{PT_LINE, x, y};
    plot_outLineTo(doc, &p);
}

// Lines in document millimetres: the flag makes the output geometry take them as such.
class DocumentCoords {
  public:
    // The begin and end calls carry a null object, as these lines belong to none. The destructor
    // clears the flag whatever it was before, so two of these must not be nested: the inner one
    // would end the mode for the outer. Labels are drawn outside such a scope.
    explicit DocumentCoords(Document* doc) : doc_(doc) {
        if (doc_->drawSlots.objectBegin) doc_->drawSlots.objectBegin(doc_, nullptr);
        if (!printing()) plot_state()->flags |= PLOT_F_DOCUMENT_COORDS;
    }
    ~DocumentCoords() {
        if (!printing()) plot_state()->flags &= ~PLOT_F_DOCUMENT_COORDS;
        if (doc_->drawSlots.objectEnd) doc_->drawSlots.objectEnd(doc_, nullptr);
    }

  private:
    Document* doc_;
};

void referenceLine(Document* doc, double x1, double y1, double x2, double y2) {
    DocumentCoords coords(doc);
    outMove(doc, x1, y1);
    outLine(doc, x2, y2);
}

// Outputs a closed triangle with its tip at (px, py). The sign of w chooses the side of the body:
// a positive w lays it towards larger coordinates, a negative one towards smaller.
void arrowHead(Document* doc, double px, double py, double w, double h, uint32_t flags) {
    double c[2][2];
    if (flags & LEGEND_LEADER) {
        const double s = SIN45;
        // These are the corners (w, -h) and (w, h) turned by 45 degrees; sine and cosine are equal
        // there, so one constant serves for both.
        c[0][0] = px + (w + h) * s, c[0][1] = py + (w - h) * s;
        c[1][0] = px + (w - h) * s, c[1][1] = py + (w + h) * s;
    } else if (flags & LEGEND_VERTICAL) {
        c[0][0] = px - h, c[0][1] = py + w;
        c[1][0] = px + h, c[1][1] = py + w;
    } else {
        c[0][0] = px + w, c[0][1] = py - h;
        c[1][0] = px + w, c[1][1] = py + h;
    }
    outMove(doc, px, py);
    outLine(doc, c[0][0], c[0][1]);
    outLine(doc, c[1][0], c[1][1]);
    outLine(doc, px, py);
}

bool isYChain(uint32_t flags) {
    return flags & (LEGEND_Y_LEFT | LEGEND_Y_RIGHT);
}

// With null the callers dimension the bare page. That is also the case when only a part is
// plotted, even if the document has a frame.
const DocObject* shownSignFrame(const Document* doc) {
    const PlotModule& m = plot_module();
    if (!doc || !doc->signFrameOn || !doc->signFrame || (m.plotPartOnly)) return nullptr;
    return doc->signFrame;
}

// Only exactly equal values merge, so objects that share a position get one dimension between
// them.
void sortUnique(std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

int32_t legend_objectPosition(Document* doc, DocObject* obj, uint32_t, void* user) {
    if (!plot_isOutputObject(obj)) return 0;
    auto* out = static_cast<LegendPositions*>(user);
    // An object's position is where its own zero point lands under its transforms, not a corner of
    // its bounds.
    double x = 0, y = 0;
    geo_transformPoint(doc, obj, &x, &y, 0);
    out->x.push_back(x);
    out->y.push_back(y);
    return 0;
}

// The state of the object table while its lines are drawn.
struct TableState {
    double originX, originY;  // mm
    // Height of the line written last; it runs downwards within a column.
    double y;
    // Columns begun so far, so the current one is column - 1.
    int32_t column;
    // At 0 the next object opens a new column with its header.
    int32_t lineInColumn;
    int32_t rows;
    Transform chain;  // the document's transform chain when the table began
};

std::string resourceText(int id) {
    char text[64] = {};
    res_getString(id, text, sizeof text);
    return cp_ansiToOem(text_view(text));
}

int32_t legend_tableLine(Document* doc, DocObject* obj, uint32_t, void* user) {
    if (!plot_isOutputObject(obj)) return 0;
    auto* t = static_cast<TableState*>(user);
    const double scale = scaleOf();
    // Table text is placed under the chain the table began with, while legend_tableText needs the
    // object's own chain to size it. The two are therefore swapped around each call, and the
    // object's chain is back in place when the visit goes on.
    const Transform own = doc->currentTransform;
    doc->currentTransform = t->chain;
    if (t->lineInColumn == 0) {
        t->y = t->originY - TABLE_HEADER * scale;
        const double x = t->originX + t->column * TABLE_COLUMN * scale;
        // The widths 38 and 8 put the headings over the two number columns of legend_tableText,
        // whose fields are 20 + 10 + 8 and then 8 wide.
        drawText(doc,
                 num_format("%38s%8s", resourceText(LEGEND_STR_HEIGHT).c_str(),
                            resourceText(LEGEND_STR_LENGTH).c_str()),
                 x, t->y, 0);
        ++t->column;
    }
    // At scale 1 with the origin at 0, the header stands at -12 and the lines follow at -15.75,
    // -19.5 and so on.
    t->y -= TABLE_LINE * scale;
    doc->currentTransform = own;
    const std::string line = legend_tableText(doc, obj);
    doc->currentTransform = t->chain;
    drawText(doc, line, t->originX + (t->column - 1) * TABLE_COLUMN * scale, t->y, 0);
    doc->currentTransform = own;
    if (++t->lineInColumn >= t->rows) t->lineInColumn = 0;
    return 0;
}

}  // namespace

LegendModule& legend_module() {
    return gModule;
}

void legend_resetModule() {
    if (gModule.text) {
        // Kind data and cache are released through the document the text was made for, so that
        // document must still exist at this point. The buffer and the record come from calloc in
        // legend_prepare and go back through free.
        if (gModule.textDocument) {
            obj_releaseKindData(gModule.textDocument, gModule.text, 0);
            if (auto drop = doc_cacheServices().freeObjectCache)
                drop(gModule.textDocument, gModule.text);
        }
        std::free(gModule.text->kindData.text.text);
        std::free(gModule.text);
    }
    gModule = LegendModule{};
}

int32_t legend_prepare(const char* fontDirectory, Document* doc) {
    PlotState* s = plot_state();
    // A second call without a release in between leaks nothing, as the former text object goes
    // first.
    legend_resetModule();
    int32_t result = LEGEND_OK;
    auto found = output_services().fontFound;
    if (!doc || !found || !found(LEGEND_FONT, fontDirectory)) {
        outrep_keep(LEGEND_STR_NO_FONT);
        result = LEGEND_E_NO_FONT;
    } else {
        auto* t = static_cast<DocObject*>(std::calloc(1, sizeof(DocObject)));
        char* buffer = static_cast<char*>(std::calloc(LEGEND_TEXT_CHARS, 1));
        if (!t || !buffer) {
            std::free(t);
            std::free(buffer);
            result = LEGEND_E_NO_MEMORY;
        } else {
            obj_setDefaults(doc, t, OBJ_KIND_TEXT);
            gModule.text = t;
            gModule.textDocument = doc;
            text_copy(t->name, sizeof t->name, LEGEND_FONT);
            text_copy(t->dirName, sizeof t->dirName, fontDirectory ? fontDirectory : "");
            // Output divides by the scale, so multiplying here keeps the plotted letters the same
            // size at every scale.
            t->height = LEGEND_TEXT_SIZE * scaleOf();
            t->widthFactor = LEGEND_TEXT_FACTOR;
            t->width = 0;
            t->kindData.text.charSpacing = 0;
            t->kindData.text.italicAngle = 0;
            t->slant = 0;
            t->kindData.text.text = buffer;
        }
    }
    // After a failure the job goes on without a legend: level 0 also makes plot_updateJobMargins
    // reserve no room for it.
    if (result != LEGEND_OK && s) s->legendLevel = 0;
    return result;
}

int32_t legend_release(Document*) {
    legend_resetModule();
    return LEGEND_OK;
}

// The lists come out ascending and in document units. They hold at least the page size, so neither
// is empty on success.
int32_t legend_collectFramePositions(Document* doc, LegendPositions* out) {
    if (!doc || !out) return LEGEND_E_NO_OBJECTS;
    try {
        out->x = {doc->pageWidth};
        out->y = {doc->pageHeight};
        if (const DocObject* f = shownSignFrame(doc)) {
            const FramePart& fp = f->kindData.frame;
            if (fp.frameShape == 1) {
                out->x.push_back(fp.frameParam1);
                out->y.push_back(fp.frameParam2);
            }
            double sum = 0;
            // Spacings add up to positions: a frameStyle of 4 with spacings 10, 20 and 30 gives
            // 10, 30 and 60. A style of 1 or less adds none, and at most three are read.
            for (int32_t i = 0; i < fp.frameStyle - 1 && i < 3; ++i) {
                sum += fp.frameSpacings[i];
                out->x.push_back(sum);
            }
        }
        // Equal values are kept here, unlike with the object positions, so they take a stack level
        // each.
        std::sort(out->x.begin(), out->x.end());
        std::sort(out->y.begin(), out->y.end());
    } catch (const std::bad_alloc&) {
        *out = {};
        return LEGEND_E_NO_MEMORY;
    }
    return LEGEND_OK;
}

int32_t legend_collectObjectPositions(Document* doc, LegendPositions* out) {
    if (!doc || !out || doc->objectCount <= 0) return LEGEND_E_NO_OBJECTS;
    try {
        out->x.clear();
        out->y.clear();
        // The visit adds at most one entry per object it passes, so reserving up front spares
        // growing the lists inside the callback.
        out->x.reserve(size_t(doc->objectCount));
        out->y.reserve(size_t(doc->objectCount));
        obj_visit(doc, nullptr, OBJ_VISIT_OUTPUT_ORDER, legend_objectPosition, out);
        sortUnique(out->x);
        sortUnique(out->y);
    } catch (const std::bad_alloc&) {
        *out = {};
        return LEGEND_E_NO_MEMORY;
    }
    return LEGEND_OK;
}

// Counts the levels that a chain needs. The positions must be ascending; an empty or null list
// still gives 1.
int32_t legend_stackDepth(Document*, const double* positions, int32_t count) {
    const double scale = scaleOf();
    double previous = CHAIN_START;
    int32_t level = 1, depth = 1;
    for (int32_t i = 0; positions && i < count; ++i) {
        const double c = positions[i] / scale;
        // Each value is compared with its direct predecessor only: three values, each within the
        // gap of the one before, give depth 3 even if the first and third lie further apart.
        level = c - previous > LEGEND_STACK_GAP ? 1 : level + 1;
        previous = c;
        depth = std::max(depth, level);
    }
    return depth;
}

void legend_drawDimensionLine(Document* doc, double x1, double x2, double y1, double y2,
                              uint32_t flags) {
    if (!plot_module().started || !doc) return;
    const double scale = scaleOf();
    // The ends arrive in output millimetres; from here on everything is in document units.
    x1 *= scale, x2 *= scale, y1 *= scale, y2 *= scale;
    DocumentCoords coords(doc);
    outMove(doc, x1, y1);
    outLine(doc, x2, y2);

    // Both heads lie inside the line: the first points at (x1, y1), and the second, with w
    // negated, at (x2, y2).
    const double w = ARROW_LENGTH * scale, h = w * std::tan(ARROW_HALF_ANGLE);
    if (flags & LEGEND_ARROW_1) arrowHead(doc, x1, y1, w, h, flags);
    if (flags & LEGEND_ARROW_2) arrowHead(doc, x2, y2, -w, h, flags);

    // The extension line stands at the end that carries the value.
    const bool atFirst = flags & LEGEND_SHORT;
    // A short value is drawn as two lines, and only the second has its arrow at the first end,
    // where the value is. The first line therefore returns here without an extension, as leaders
    // do.
    const bool arrowThere = (flags & (atFirst ? LEGEND_ARROW_1 : LEGEND_ARROW_2)) != 0;
    if (!arrowThere || (flags & LEGEND_LEADER)) return;
    const double px = atFirst ? x1 : x2, py = atFirst ? y1 : y2;
    const double t = EXTENSION_TICK * scale;
    const bool long_ = !(flags & LEGEND_SHORT) || (flags & LEGEND_FIRST);
    // The extension runs across the chain: along x for a vertical line, else along y.
    const int across = (flags & LEGEND_VERTICAL) ? 0 : 1;
    const bool nearSide = flags & ((flags & LEGEND_VERTICAL) ? LEGEND_Y_LEFT : LEGEND_X_BELOW);
    // These edges are where legend_draw starts its reference lines on the far sides, so extensions
    // and reference lines begin level.
    const double farEdge = across == 0 ? doc->pageWidth + 8 * scale : doc->pageHeight + 6 * scale;
    double from[2] = {px, py}, to[2] = {px, py};
    const double at = across == 0 ? px : py;
    // For a line at -11 on the near side at scale 1, a long extension runs from -8 to -13. A short
    // value that is not the first gets only the tick from -9 to -13.
    from[across] = long_ ? (nearSide ? -8 * scale : farEdge) : (nearSide ? at + t : at - t);
    to[across] = nearSide ? at - t : at + t;
    outMove(doc, from[0], from[1]);
    outLine(doc, to[0], to[1]);
    // Kept as an absolute value in document units; for the near sides legend_draw negates it.
    gModule.chainExtent =
        std::max({gModule.chainExtent, std::fabs(from[across]), std::fabs(to[across])});
}

void legend_drawDimension(Document* doc, double value, uint32_t flags) {
    const PlotModule& m = plot_module();
    if (!doc || !gModule.text) return;
    const PlotState& s = m.plotState;
    const double scale = scaleOf();
    LegendModule& g = gModule;

    const double v = value / scale;
    // A value close to the one before moves one level outwards, and a wider gap brings the chain
    // back to level 0. The order of calls matters, so values must come ascending.
    if (flags & LEGEND_FIRST) g.chainExtent = CHAIN_START;
    if ((flags & LEGEND_FIRST) || v - g.lastValue > LEGEND_STACK_GAP)
        g.stackLevel = 0;
    else
        ++g.stackLevel;
    // Only the whole millimetres are kept, so after 99.7 the next distance is measured from 99.
    g.lastValue = int32_t(std::trunc(v));

    const UnitFormat& unit = unitOf(doc);
    // The label shows the natural size, not the plotted one: at scale 10 a page 1000 wide is drawn
    // 100 long but labelled 1000.
    if (!(flags & LEGEND_UNCONVERTED)) value *= unit.factor;
    const std::string text = num_format(unit.format, std::fabs(value));
    // Laid out at zero and unrotated first, so that the width of the bounds is the length of the
    // label.
    layText(text, 0, 0, 0);
    const Box& box = g.text->rawBounds;
    const double L = (box.right - box.left) / scale;
    const bool yChain = isYChain(flags);
    double rotation = yChain ? 90 : 0;

    double textX, textY, x1, x2, y1, y2;
    uint32_t lineFlags;
    if (flags & LEGEND_LEADER) {
        const double sn = SIN45;
        // The 45-degree point of a corner arc with radius v lies this far in from both edges: for
        // 10 that is 2.93. A negative value stands for an arc centred on the corner itself, where
        // -10 gives 7.07.
        const double mm = v >= 0 ? v * (1 - sn) : std::fabs(v * sn);
        const double W = doc->pageWidth / scale - mm, H = doc->pageHeight / scale - mm;
        rotation = 45;
        textX = W + 6 * sn, textY = H + 8 * sn;
        x1 = W, y1 = H, x2 = W + 7 * sn, y2 = H + 7 * sn;
        lineFlags = flags | LEGEND_ARROW_1;
    } else {
        double a;
        if (v < LEGEND_SHORT_VALUE) {
            const double margin = yChain ? s.marginAcrossStart : s.marginAlongStart;
            // The label ends 3.5 before zero unless that would leave the start margin: with a
            // length of 20 and a margin of 17 it starts at -17 instead of -23.5. This reads the
            // job's margins, so they must be set before drawing.
            a = std::max(-L - 3.5, -margin);
            flags |= LEGEND_SHORT;
        } else if (flags & LEGEND_CENTRED) {
            a = (v - L) * 0.5;
        } else {
            a = v - LEGEND_SHORT_VALUE;
        }
        const int32_t k = g.stackLevel;
        double across, lineAt;
        if (!yChain) {
            across = (flags & LEGEND_X_BELOW) ? -(LEGEND_LEVEL_STEP * (k + 1) + 4)
                                              : doc->pageHeight / scale + LEGEND_LEVEL_STEP * k + 8;
            textX = a, textY = across;
            lineAt = across - 1;
        } else {
            across = (flags & LEGEND_Y_LEFT)
                         ? -(LEGEND_LEVEL_STEP * k + 11)
                         : doc->pageWidth / scale + LEGEND_LEVEL_STEP * (k + 1) + 3;
            textX = across, textY = a;
            lineAt = across + 1;
        }
        lineFlags = flags | LEGEND_ARROW_2 | (yChain ? uint32_t(LEGEND_VERTICAL) : 0u);
        double from, to;
        // There is no room for arrows between zero and a short value, so the lines stand outside:
        // this one runs from -7 to 0 and points at zero, the second one below points back at the
        // value. The first value of a chain gets the full line from zero, later ones only the last
        // stretch before their value.
        if (flags & LEGEND_SHORT) {
            from = -SHORT_ARROW, to = 0;
        } else if (flags & LEGEND_FIRST) {
            from = 0, to = v;
            lineFlags |= LEGEND_ARROW_1;
        } else {
            from = v - LEGEND_SHORT_VALUE, to = v;
        }
        if (yChain)
            x1 = x2 = lineAt, y1 = from, y2 = to;
        else
            y1 = y2 = lineAt, x1 = from, x2 = to;
    }
    drawText(doc, text, textX * scale, textY * scale, rotation);
    legend_drawDimensionLine(doc, x1, x2, y1, y2, lineFlags);
    if ((flags & LEGEND_SHORT) && !(flags & LEGEND_LEADER)) {
        // Runs from v to v + 7 with the arrow at its start; this is the call that draws the
        // extension.
        const uint32_t second = (lineFlags & ~LEGEND_ARROW_2) | LEGEND_ARROW_1;
        if (yChain)
            legend_drawDimensionLine(doc, x1, x2, v, v + SHORT_ARROW, second);
        else
            legend_drawDimensionLine(doc, v, v + SHORT_ARROW, y1, y2, second);
    }
}

// Must be called with the object's own transform chain current, as the sizes are taken through it.
std::string legend_tableText(Document* doc, DocObject* obj) {
    if (!doc || !obj) return {};
    std::string name, detail;
    double height = obj->rawBounds.top - obj->rawBounds.bottom;
    double length = obj->rawBounds.right - obj->rawBounds.left;
    switch (obj->kind) {
        case OBJ_KIND_FRAME:
            name = num_format("%c%d", obj->kindData.frame.frameShape == 3 ? 'E' : 'R',
                              obj->kindData.frame.frameStyle);
            break;
        case OBJ_KIND_TEXT: {
            const char* text = obj->kindData.text.text ? obj->kindData.text.text : "";
            // Line breaks become blanks, because the table gives each object a single line.
            name.assign(text, std::min<size_t>(std::strlen(text), 20));
            std::replace(name.begin(), name.end(), '\r', ' ');
            std::replace(name.begin(), name.end(), '\n', ' ');
            detail = std::string(text_view(obj->name));
            // For text the height field is listed, not the height of the bounds, which would grow
            // with the number of lines.
            height = obj->height;
            break;
        }
        case OBJ_KIND_POINTDATA:
            name = resourceText(LEGEND_STR_POINTS);
            break;
        case OBJ_KIND_PLACED_DOC:
            name = std::string(text_view(obj->name));
            height = obj->kindData.placed.placedHeight;
            length = obj->kindData.placed.placedWidth;
            break;
        default:
            name = std::string(text_view(obj->name));
            break;
    }
    if (name.size() > 20) name.resize(20);
    // Only the scales of the transforms act on the sizes.
    geo_transformPoint(doc, obj, &length, &height, XFP_NO_PLACEMENT | XFP_NO_MATRIX);
    const double f = unitOf(doc).factor;
    return num_format("%-20s%-10s%8.0lf%8.0lf", name.c_str(), detail.c_str(), std::fabs(height * f),
                      std::fabs(length * f));
}

void legend_draw(Document* doc) {
    PlotModule& m = plot_module();
    // Without the text object, as after a failed legend_prepare, nothing is drawn and no message
    // is sent.
    if (!doc || !gModule.text) return;
    PlotState& s = m.plotState;
    const double scale = scaleOf();
    BusJobRecord rec{BusRecordHeader{BUSREC_JOB, 20, doc, nullptr}, 0};
    message_send(MSG_JOB_LEGEND, reinterpret_cast<intptr_t>(&rec), 0);
    s.flags |= PLOT_F_LEGEND;
    // Fill and clip are changed for the legend only and put back at the end, so a return added in
    // between would leave the rest of the job with the wrong settings.
    const int16_t savedFill = m.optFill;
    m.optFill = 0;
    const Box* savedClip = m.clipRect;
    m.clipRect = &m.segRect;
    if (doc->drawSlots.penSelect)
        doc->drawSlots.penSelect(doc, nullptr, m.plotWindowData.currentTool);

    LegendPositions frame;
    if (legend_collectFramePositions(doc, &frame) == LEGEND_OK) {
        // The first value of each chain carries extra flag bits on top of those that choose the
        // side.
        for (size_t i = 0; i < frame.x.size(); ++i)
            legend_drawDimension(doc, frame.x[i], i == 0 ? 0x54 : 0x4);
        // Has to be read before the y chain is drawn, because that chain writes the same field.
        const double xExtent = gModule.chainExtent;
        for (size_t i = 0; i < frame.y.size(); ++i)
            legend_drawDimension(doc, frame.y[i], i == 0 ? 0x52 : 0x2);
        const double yExtent = gModule.chainExtent;
        // The zero lines of the two chains, drawn as far out as the longest extension.
        referenceLine(doc, 0, doc->pageHeight + 6 * scale, 0, xExtent);
        referenceLine(doc, doc->pageWidth + 8 * scale, 0, yExtent, 0);
        const DocObject* f = shownSignFrame(doc);
        if (f && f->kindData.frame.frameShape == 2)
            legend_drawDimension(doc, f->kindData.frame.frameParam1, 0x880);
    }

    const int32_t level = s.legendLevel;
    double originX = 0, originY = 0;
    if (level == 2 || level == 4) {
        LegendPositions objects;
        if (legend_collectObjectPositions(doc, &objects) == LEGEND_OK) {
            for (size_t i = 0; i < objects.x.size(); ++i)
                legend_drawDimension(doc, objects.x[i], i == 0 ? 0x58 : 0x8);
            const double xExtent = gModule.chainExtent;
            referenceLine(doc, 0, -8 * scale, 0, -xExtent);
            for (size_t i = 0; i < objects.y.size(); ++i)
                legend_drawDimension(doc, objects.y[i], i == 0 ? 0x51 : 0x1);
            const double yExtent = gModule.chainExtent;
            referenceLine(doc, -8 * scale, 0, -yExtent, 0);
            // Moves the table beyond both object chains; at level 3, without those chains, it
            // starts at zero.
            originX = -yExtent, originY = -xExtent;
        }
    }
    if ((level == 3 || level == 4) && doc->objectCount > 0) {
        TableState table{};
        const int32_t n = doc->objectCount;
        // Both divisions round up and share the objects evenly: with room for 20 rows, 45 objects
        // make 3 columns of 15. The test for a positive count also keeps columns from being 0 in
        // the second division.
        const int32_t columns = (n + LEGEND_TABLE_ROWS_MAX - 1) / LEGEND_TABLE_ROWS_MAX;
        table.rows = (n + columns - 1) / columns;
        table.originX = originX, table.originY = originY;
        table.chain = doc->currentTransform;
        obj_visit(doc, nullptr, OBJ_VISIT_OUTPUT_ORDER, legend_tableLine, &table);
    }

    m.clipRect = savedClip;
    m.optFill = savedFill;
    s.flags &= ~PLOT_F_LEGEND;
    message_send(MSG_JOB_LEGEND_DONE, reinterpret_cast<intptr_t>(&rec), 0);
}

// Results are in output millimetres, in the order across end, along start, across start, along end
// that plot_updateJobMargins unpacks. A null document or a level of 0 or less gives zeros.
void legend_margins(double out[4], Document* doc, int32_t level) {
    out[0] = out[1] = out[2] = out[3] = 0;
    const PlotModule& m = plot_module();
    if (!doc || level <= 0) return;
    double& acrossEnd = out[0];
    double& alongStart = out[1];
    double& acrossStart = out[2];
    double& alongEnd = out[3];
    LegendPositions frame;
    if (legend_collectFramePositions(doc, &frame) == LEGEND_OK) {
        // The frame's y chain stands right of the page and its x chain above it; with two levels
        // each they need 2 * 6 + 11 = 23 and 2 * 6 + 6.5 = 18.5.
        alongEnd += legend_stackDepth(doc, frame.y.data(), int32_t(frame.y.size())) * 6 + 11;
        acrossEnd += legend_stackDepth(doc, frame.x.data(), int32_t(frame.x.size())) * 6 + 6.5;
    }
    if (level == 2 || level == 4) {
        LegendPositions objects;
        if (legend_collectObjectPositions(doc, &objects) == LEGEND_OK) {
            // The object chains take the opposite sides, left and below.
            alongStart +=
                legend_stackDepth(doc, objects.y.data(), int32_t(objects.y.size())) * 6 + 11;
            acrossStart +=
                (legend_stackDepth(doc, objects.x.data(), int32_t(objects.x.size())) + 1) * 6 + 4;
        }
    }
    if ((level == 3 || level == 4) && doc->objectCount > 0) {
        const int32_t n = doc->objectCount;
        const int32_t columns = (n + LEGEND_TABLE_ROWS_MAX - 1) / LEGEND_TABLE_ROWS_MAX;
        const int32_t rows = (n + columns - 1) / columns;
        // The table hangs below the object chains, so its height is added: 25 rows need 26 * 3.75
        // + 12 = 109.5.
        acrossStart += (rows + 1) * TABLE_LINE + TABLE_HEADER;
        // What the table sticks out past the right edge of the page: 3 columns on a page 200 wide
        // with 17 at the start give 300 - 200 - 17 = 83. It shares that side with the frame's y
        // chain, so the larger one counts.
        const double w = columns * TABLE_COLUMN - doc->pageWidth / scaleOf() - alongStart;
        if (w > alongEnd) alongEnd = w;
    }
    if (m.optRotate) {
        // A rotated job passes each margin on to the next side. The copies are needed because the
        // four names refer straight into out, and the first assignment would overwrite a value
        // still to be read.
        const double a = acrossEnd, b = alongStart, c = acrossStart, d = alongEnd;
        acrossEnd = b, alongStart = c, acrossStart = d, alongEnd = a;
    }
}
