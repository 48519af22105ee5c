// Blendor, the colour blend: a stepped fill from the object's colour towards an effect colour,
// kept with the object and painted into its shape on the screen and on the printer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/view_coords.h"
#include "platform/text.h"
#include "plugins/blendor/blend_core.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"

extern const ResSet blendor_resources;

namespace {

constexpr int16_t kMenuChoice = 3;  // the host's menu "&Manipulieren"
// The object's capability bit that keeps it out of the screen cache: its fill is drawn anew.
constexpr int32_t kNeverCached = 0x40000;
// Kinds of objects that take no blend.
enum : int32_t { KIND_BITMAP = 4, KIND_PLACED_DOC = 5, KIND_GROUP = 6, KIND_PLUGIN = 7 };
// Read in bl_init and written in bl_exit, so both must use the same name.
constexpr const char* kSection = "Blendor";

enum : int32_t { STR_MENU = 1, STR_BAR = 2, STR_LABELS = 20, DLG_MAIN = 1 };

// Dialog items.
enum : int32_t {
    ID_OK = 1,
    ID_CANCEL = 2,
    ID_STANDARD = 4,
    ID_PREVIEW_BUTTON = 5,
    ID_PICTURE = 6,
    ID_MODE = 7,
    ID_EFFECT_SWATCH = 8,
    ID_OBJECT_SWATCH = 9,
    ID_EFFECT_COLOUR = 10,
    ID_OBJECT_COLOUR = 11,
    // Field i has its edit at 12 + i and its label at 20 + i. Eight fields fill 12 to 19 exactly,
    // so a ninth edit would collide with the first label.
    ID_FIRST_EDIT = 12,
    ID_FIRST_LABEL = 20,
    ID_PREVIEW = 30,
};
// Must equal BLEND_PARAMS: a field's index is also its index in the record's parameters.
constexpr int32_t kFields = 8;

// The label string of each field per mode; 0: the field is hidden.
const int32_t kLabels[BLEND_MODES][kFields] = {
    {20, 21, 22, 23, 24},
    {20, 21, 22, 23, 25, 26},
    {20, 21, 25, 26, 24},
};
// dragEnd finds the angle and the centre by these labels, since their slots differ by mode. The
// label for the centre's y, 26, must follow 25 directly in its row.
constexpr int32_t kAngleLabel = 24, kCentreXLabel = 25;

struct BarEntry {
    ItemBar* bar;
    int32_t item;
    Document* doc;  // whose window the bar belongs to
};

// Lives from bl_init to bl_exit. The last mode and the two band counts come from the settings and
// go back there at the end.
struct BlendState {
    PfMenuItem item;
    int32_t lastMode;
    int32_t stepsNormal;
    int32_t stepsPrinter;
    char barText[32];
    DynArray* bars;  // of BarEntry
    // The button used last, which menuUpdate keeps in step with the menu. Null goes together with
    // item -1.
    ItemBar* currentBar;
    int32_t currentItem;
    // There is one slot, filled when an object's fill begins and read when it ends, so fills must
    // not nest.
    DRAW_CTOOLS saved;  // the surface's tools while an object is drawn
    int16_t postScript;
    // Set when the modules were attached, so that bl_exit detaches just what bl_init attached.
    int16_t attached;
};

// The blend dialog's record and working state.
struct BlendDialog {
    Document* doc;
    double objectWidth, objectHeight;  // of its untransformed box
    // Keeps the high byte the object came with; the comparisons and drawing mask it off.
    uint32_t objectColour;
    ColourEntry objectEntry;
    // Set once the user has picked a new object colour. Without it, OK leaves the object's colour
    // and entry alone.
    int16_t objectColourChosen;
    BlendData data;
    // Set while the program itself fills the controls or handles one of their events, so that the
    // events this raises are ignored.
    int16_t busy;
    int16_t dragging;
    // The ends of the rubber line as it now stands on the dialog. The same two points are needed
    // to erase it.
    PNT press, last;
};

// The dialog procedure has no other way to its record than this pointer, so one blend dialog can
// be open at a time.
struct BlendModule {
    BlendState* state = nullptr;
    BlendDialog* dialog = nullptr;
};

BlendModule& mod() {
    static BlendModule m;
    return m;
}

template <typename T>
intptr_t arg(T* p) {
    return reinterpret_cast<intptr_t>(p);
}

// ---- the blend item of an object ----

uint8_t* blendBytes(DocObject* obj) {
    // Points into the data kept with the object, so writing through it changes the object's blend.
    // Null means the object has none.
    return static_cast<uint8_t*>(pf_findObjectData(obj, PLUGIN_ID_COLOUR_BLEND));
}

// Reads the bits, adds one and writes them back, so that the object's other capabilities survive.
void setNeverCached(DocObject* obj) {
    int32_t caps = 0;
    pf_host(SVC_ATTR_GET_CAPS, arg(obj), arg(&caps));
    caps |= kNeverCached;
    pf_host(SVC_ATTR_SET_CAPS, arg(obj), arg(&caps));
}

void newBlend(BlendData* d) {
    *d = BlendData{};
    // The mode stays -1, which makes dialogCreate put in the mode used last. The entry gets its
    // inks from the default colour without the high byte.
    int32_t colour = int32_t(BLEND_DEFAULT_COLOUR & 0xFFFFFF);
    pf_host(SVC_COL_RGB_TO_ENTRY, arg(&d->entry), arg(&colour));
}

// ---- the renderers' targets ----

SvcGeometryRecord geometry(DocObject* obj) {
    SvcGeometryRecord g{};
    pf_host(SVC_ATTR_GEOMETRY, arg(obj), arg(&g));
    return g;
}

uint32_t colourValue(DocObject* obj) {
    uint32_t colour = 0;
    pf_host(SVC_ATTR_GET_RGB, arg(obj), arg(&colour));
    return colour;
}

// The entry as the object keeps it (code SVC_ATTR_GET_ENTRY), or with the inks of its colour
// value filled in for an unnamed one (SVC_ATTR_GET_COLOUR).
ColourEntry colourEntry(DocObject* obj, int32_t code = SVC_ATTR_GET_COLOUR) {
    ColourEntry entry{};
    pf_host(code, arg(obj), arg(&entry));
    return entry;
}

// Value and entry belong together, so they are set as a pair; changing one alone would let screen
// and print differ.
void setColour(DocObject* obj, uint32_t colour, const ColourEntry& entry) {
    pf_host(SVC_ATTR_SET_RGB, arg(obj), arg(&colour));
    pf_host(SVC_ATTR_SET_ENTRY, arg(obj), arg(&entry));
}

BlendTarget objectTarget(DocObject* obj, const SvcGeometryRecord& g, int32_t bands) {
    BlendTarget t{};
    // Edges come in the order top, left, bottom, right with y growing upwards, so the height is
    // top less bottom.
    t.width = g.raw[3] - g.raw[1];
    t.height = g.raw[0] - g.raw[2];
    t.rotation = g.rotation;
    t.boxCentre = {(g.box[1] + g.box[3]) / 2, (g.box[0] + g.box[2]) / 2};
    // Adds up eighths, which relies on the target having been zeroed above.
    for (int i = 0; i < 8; ++i) {
        t.handleMean.x += g.handles[2 * i] / 8;
        t.handleMean.y += g.handles[2 * i + 1] / 8;
    }
    t.objectColour = colourValue(obj) & 0xFFFFFF;
    t.objectEntry = colourEntry(obj);
    t.bands = bands;
    return t;
}

COLOR colourOf(uint32_t rgb) {
    return COLOR(rgb & 0xFFFFFF);
}

// Paints the bands onto the surface through the mapping to pixels, in the drawing mode.
template <typename Map>
void paintBands(WINDOW surface, const std::vector<BlendBand>& bands, DRAW_MODE mode, Map map,
                bool rings) {
    const PlugToolkit* tk = pf_toolkit();
    // No outlines: neighbouring bands share their edges, and in exclusive-or a line there would
    // flip pixels a second time.
    tk->setStdCpen(surface, TL_PEN_HOLLOW);
    tk->setDrawMode(surface, mode);
    std::vector<PNT> points;
    std::vector<int> counts;
    for (const BlendBand& b : bands) {
        const CBRUSH brush{PAT_SOLID, colourOf(b.rgb)};
        tk->setCbrush(surface, &brush);
        points.clear();
        counts.clear();
        for (const auto& figure : b.figures) {
            for (const BlendPoint& p : figure)
                points.push_back(map(p));
            counts.push_back(int(figure.size()));
        }
        // The two circles of a ring must go out in one call, so that the inner one is cut out of
        // the fill. The strips and triangles are drawn one at a time instead, so that they do not
        // cut into each other.
        if (rings) {
            tk->drawPolyPolygon(surface, points.data(), counts.data(), int(counts.size()));
            continue;
        }
        // The points of all figures lie in one run; at moves on by each figure's count.
        const PNT* at = points.data();
        for (int n : counts) {
            tk->drawPolygon(surface, at, n);
            at += n;
        }
    }
}

// Phase 4: the bands in exclusive-or onto the surface, clipped to the object within the view.
int32_t renderScreen(Document* doc, DocObject* obj, const BlendData& d, WINDOW surface) {
    BlendState* s = mod().state;
    const SvcGeometryRecord g = geometry(obj);
    std::vector<BlendBand> bands;
    const int32_t code =
        blend_render(d, objectTarget(obj, g, s->stepsNormal), BLEND_PHASE_SCREEN, &bands);
    // Nothing has been drawn or changed on the surface at this point, which drawPhase relies on
    // when it gets a code.
    if (code != 0) return code;
    SvcViewRecord v{};
    pf_host(SVC_DOC_VIEW, arg(doc), arg(&v));
    const Rect16 viewRect{v.top, v.left, v.bottom, v.right};
    const PlugToolkit* tk = pf_toolkit();
    RCT before{};
    const bool hadClip = tk->getClip(surface, &before);
    const Rect16 clip = coord_intersectRect(
        Rect16{g.windowTop, g.windowLeft, g.windowBottom, g.windowRight}, viewRect);
    if (clip.left != clip.right) {
        const RCT r{clip.top, clip.left, clip.bottom, clip.right};
        tk->setClip(surface, &r);
    }
    // The view maps millimetres with y upwards to window pixels with y downwards. Both passes must
    // see the same view and geometry, or the second would not cancel the first.
    const CoordView view{viewRect, v.originX, v.originY, v.pixelsPerMmX, v.pixelsPerMmY};
    paintBands(
        surface, bands, M_XOR,
        [&](BlendPoint p) {
            WorldPoint world{};
            world.x = p.x;
            world.y = p.y;
            const Point16 w = coord_worldToWindow(view, world);
            // A PNT holds the vertical value first.
            return PNT{w.v, w.h};
        },
        d.mode == BLEND_RADIAL);
    // Puts back the clip found on entry, or none. The drawing tools are left changed here;
    // drawPhase sees to them.
    tk->setClip(surface, hadClip ? &before : nullptr);
    return 0;
}

// Phase 8: each band an output object of its colour; the object's colour comes back after.
int32_t renderPrint(Document* doc, DocObject* obj, const BlendData& d) {
    BlendState* s = mod().state;
    std::vector<BlendBand> bands;
    const int32_t code = blend_render(d, objectTarget(obj, geometry(obj), s->stepsPrinter),
                                      BLEND_PHASE_PRINT, &bands);
    if (code != 0) return code;
    // Read before the loop, which overwrites both. The entry is fetched as the object keeps it,
    // without filled-in inks, so that putting it back changes nothing.
    const uint32_t colour = colourValue(obj);
    const ColourEntry entry = colourEntry(obj, SVC_ATTR_GET_ENTRY);
    SvcOutRecord r{};
    r.header = {1, int32_t(sizeof r)};
    r.document = doc;
    r.object = obj;
    for (const BlendBand& b : bands) {
        // Lends the band's colour to the object while the band goes out, keeping the high byte of
        // the object's own value.
        setColour(obj, (colour & 0xFF000000) | b.rgb, b.entry);
        // Printers take the colour of the object when its pen is chosen.
        pf_host(SVC_OUT_SELECT_PEN, arg(&r), -100);
        pf_host(SVC_OUT_OBJECT_BEGIN, arg(&r));
        for (const auto& figure : b.figures) {
            // The first point moves, the others draw. As a figure ends on its first point again,
            // no closing step is needed.
            bool first = true;
            for (const BlendPoint& p : figure) {
                r.x = p.x;
                r.y = p.y;
                pf_host(first ? SVC_OUT_MOVE_TO : SVC_OUT_LINE_TO, arg(&r));
                first = false;
            }
        }
        pf_host(SVC_OUT_OBJECT_END, arg(&r));
        // Put back after each band, not once at the end, and before the pen is chosen again, so
        // that the pen takes the object's own colour.
        setColour(obj, colour, entry);
        pf_host(SVC_OUT_SELECT_PEN, arg(&r), -100);
    }
    return 0;
}

void writeRaw(const char* text) {
    pf_host(SVC_OUT_WRITE_RAW, arg(text), 0);
}

// Bit of the drawing record's mode: the object's path only builds the clip of the bands.
constexpr int32_t kClipOpen = 0x4;
// Compared with the two low bits of the output mode.
constexpr int32_t kModePostScript = 2;

// Called at the start and at the end of an object's fill, on the screen and in print. On the
// screen both calls paint the bands; in print the start opens the clip and the end paints.
int32_t drawPhase(uint32_t code, BusDrawRecord* rec) {
    BlendState* s = mod().state;
    Document* doc = rec->header.document;
    DocObject* obj = rec->header.object;
    uint8_t* bytes = obj ? blendBytes(obj) : nullptr;
    // An object without a blend is left to the host.
    if (!bytes || !doc) return 0;
    BlendData d;
    blend_read(&d, bytes);
    const bool printing = code == MSG_DRAW_PRINT_OBJECT_BEGIN || code == MSG_DRAW_PRINT_OBJECT_END;
    const bool begin = code == MSG_DRAW_FILL_BEGIN || code == MSG_DRAW_PRINT_OBJECT_BEGIN;
    // Printers have no exclusive-or: there the object's outline becomes the clip of the bands,
    // which are painted once at the end.
    if (printing) {
        s->postScript = (rec->outputMode & 0x3) == kModePostScript;
        if (begin) {
            // An invalid blend leaves the clip flag unset, so the call at the end returns early as
            // well and the object prints without bands.
            if (blend_validate(d) != 0) return 0;
            if (s->postScript) {
                // gsave keeps the clip to return to. The three operators are then made empty, so
                // that the object's path is built up without being painted, and initclip and
                // newpath let it start from nothing.
                writeRaw("gsave");
                writeRaw("\r\n/*U {} def");
                writeRaw("/*u {} def");
                writeRaw("/*S {} def");
                writeRaw("initclip newpath\r\n");
            }
            rec->outputMode |= kClipOpen;
            return 0;
        }
        // Acts on the flag set at the start, so an end without its start does nothing and no
        // grestore goes out unpaired.
        if (!(rec->outputMode & kClipOpen)) return 0;
        if (s->postScript) {
            // Turns the collected path into the clip. The operators are defined anew here because
            // the later grestore brings back the clip but not definitions.
            writeRaw("eoclip");
            writeRaw("\r\n/*U /eofill ldef");
            writeRaw("/*u /newpath ldef");
            writeRaw("/*S {/eofill stroke} bind def\r\n");
        }
        const int32_t answer = renderPrint(doc, obj, d);
        if (s->postScript) writeRaw("grestore");
        rec->outputMode &= ~kClipOpen;
        // Validation codes are negative, so the host gets 0 for them.
        return std::max(answer, 0);
    }
    WINDOW surface = static_cast<WINDOW>(rec->surface);
    if (!surface) return 0;
    const PlugToolkit* tk = pf_toolkit();
    // Saved before the first pass changes pen, brush and mode.
    if (begin) tk->getDrawCtools(surface, &s->saved);
    // Exclusive-or twice gives back the old pixel, so bands that spill over the shape vanish. With
    // a white ground and band 0xFF8000, the first pass leaves 0x007FFF and the second 0xFFFFFF
    // again. Inside the shape the host's black lies between the passes, and 0 combined with
    // 0xFF8000 gives the band's colour.
    const int32_t answer = renderScreen(doc, obj, d, surface);
    if (answer != 0) {
        // At the start a failed rendering has not touched the tools; at the end they must go back
        // even so.
        if (!begin) tk->setDrawCtools(surface, &s->saved);
        return std::max(answer, 0);
    }
    if (begin) {
        // The host fills the shape in black between the two passes of the bands.
        const CBRUSH black{PAT_SOLID, COLOR_BLACK};
        tk->setCbrush(surface, &black);
        tk->setStdCpen(surface, TL_PEN_BLACK);
        tk->setDrawMode(surface, M_COPY);
        // Gives the host the same black as the brush. Another colour would mix with the bands in
        // the second pass.
        rec->value1 = intptr_t(COLOR_BLACK);
    } else {
        tk->setDrawCtools(surface, &s->saved);
    }
    return 0;
}

// ---- the dialog ----

int32_t fieldIndex(int32_t mode, int32_t label) {
    // Gives -1 when the mode has no such field, as the centre in the linear mode or the angle in
    // the radial one.
    for (int32_t i = 0; i < kFields; ++i)
        if (kLabels[mode][i] == label) return i;
    return -1;
}

// Shows the record in the controls. The edit named by keepEdit is not rewritten; -1 matches none.
// The mode must be in range, as it picks the row of labels.
void layout(WINDOW dlg, BlendDialog* d, int32_t keepEdit = -1) {
    const PlugToolkit* tk = pf_toolkit();
    if (WINDOW bar = tk->getCtl(dlg, ID_MODE)) tk->sbarSetPos(bar, d->data.mode);
    for (int32_t i = 0; i < kFields; ++i) {
        const int32_t label = kLabels[d->data.mode][i];
        WINDOW text = tk->getCtl(dlg, ID_FIRST_LABEL + i);
        // Starts out empty, so a hidden field's label is blanked rather than left with the text of
        // the previous mode.
        char buffer[PF_STRING_ROOM] = {};
        if (label) pf_loadString(label, buffer);
        if (text) tk->setTitle(text, buffer);
        pf_showItem(dlg, ID_FIRST_EDIT + i, label ? 1 : 0);
        if (label && ID_FIRST_EDIT + i != keepEdit)
            pf_setItemLong(dlg, ID_FIRST_EDIT + i, d->data.params[i]);
    }
}

// The fitted rectangle of the preview: the item's area less 2 pixels each side, in the
// object's proportions, centred.
struct Fitted {
    RCT item;
    double left, bottom, width, height;  // y up from the item's bottom edge
};

// Answers false when there is nothing to fit, such as a line without height, which would also
// divide by zero further on. An item of 104 by 104 leaves 100 by 100; an object of 200 by 100 gets
// scale 2, size 100 by 50, left 2 and bottom 2 + 25 = 27.
bool fitPreview(WINDOW dlg, const BlendDialog* d, Fitted* f) {
    const PlugToolkit* tk = pf_toolkit();
    WINDOW item = tk->getCtl(dlg, ID_PREVIEW);
    if (!item || !tk->getOuterRect(item, &f->item)) return false;
    const double aw = f->item.right - f->item.left - 4, ah = f->item.bottom - f->item.top - 4;
    const double w = d->objectWidth, h = d->objectHeight;
    if (aw <= 0 || ah <= 0 || w <= 0 || h <= 0) return false;
    // The larger ratio decides, so that both sides fit.
    const double scale = std::max(w / aw, h / ah);
    f->width = w / scale;
    f->height = h / scale;
    f->left = 2 + (aw - f->width) / 2;
    f->bottom = 2 + (ah - f->height) / 2;
    return true;
}

void preview(WINDOW dlg, BlendDialog* d) {
    // While a value is being typed the record may be invalid for a moment; the last picture then
    // stays.
    if (blend_validate(d->data) != 0) return;
    Fitted f{};
    if (!fitPreview(dlg, d, &f)) return;
    BlendTarget t{};
    t.width = f.width;
    t.height = f.height;
    // The rectangle is upright, so the middle of the box and the mean of the handles are the same
    // point. The rotation stays 0.
    t.boxCentre = {f.left + f.width / 2, f.bottom + f.height / 2};
    t.handleMean = t.boxCentre;
    t.fittedLeftBottom = {f.left, f.bottom};
    t.objectColour = d->objectColour & 0xFFFFFF;
    t.objectEntry = d->objectEntry;
    t.bands = mod().state ? mod().state->stepsNormal : 30;
    std::vector<BlendBand> bands;
    if (blend_render(d->data, t, BLEND_PHASE_PREVIEW, &bands) != 0) return;
    const PlugToolkit* tk = pf_toolkit();
    DRAW_CTOOLS saved;
    tk->getDrawCtools(dlg, &saved);
    RCT before{};
    const bool hadClip = tk->getClip(dlg, &before);
    // Bands reach beyond the fitted rectangle and would otherwise paint over the controls around
    // the item.
    tk->setClip(dlg, &f.item);
    const CBRUSH white{PAT_SOLID, COLOR_WHITE};
    tk->setCbrush(dlg, &white);
    tk->setStdCpen(dlg, TL_PEN_HOLLOW);
    tk->setDrawMode(dlg, M_COPY);
    // Clears the last picture first. The bands are then copied and not combined, so one pass is
    // enough.
    tk->drawRect(dlg, &f.item);
    paintBands(
        dlg, bands, M_COPY,
        [&](BlendPoint p) {
            // Flips y, which counts up from the item's bottom edge, into window pixels, which
            // count down.
            return PNT{short(f.item.bottom - int32_t(p.y)), short(f.item.left + int32_t(p.x))};
        },
        d->data.mode == BLEND_RADIAL);
    tk->setClip(dlg, hadClip ? &before : nullptr);
    tk->setDrawCtools(dlg, &saved);
}

void repaint(WINDOW dlg, BlendDialog* d) {
    pf_fillColourItem(dlg, ID_EFFECT_SWATCH, int32_t(d->data.colour & 0xFFFFFF));
    pf_fillColourItem(dlg, ID_OBJECT_SWATCH, int32_t(d->objectColour & 0xFFFFFF));
    // The pictures are numbered from 1, the modes from 0.
    pf_drawBitmapItem(dlg, ID_PICTURE, d->data.mode + 1);
    preview(dlg, d);
}

// Resets mode and parameters; the colours chosen so far remain.
void loadDefaults(WINDOW dlg, BlendDialog* d, int32_t mode) {
    std::fill(std::begin(d->data.params), std::end(d->data.params), 0);
    blend_defaults(&d->data, mode);
    layout(dlg, d);
    repaint(dlg, d);
}

void closeDialog(WINDOW dlg, int32_t answer) {
    pf_toolkit()->dialogEnd(dlg, answer);
}

void confirm(WINDOW dlg, BlendDialog* d) {
    const int32_t code = blend_validate(d->data);
    // Codes of parameters are turned back into their field: -1003 gives index 3 and thus edit 15.
    // The dialog stays open with that text selected.
    if (code <= BLEND_E_P0 && code >= BLEND_E_P0 - 7) {
        const PlugToolkit* tk = pf_toolkit();
        if (WINDOW edit = tk->getCtl(dlg, ID_FIRST_EDIT + (BLEND_E_P0 - code))) {
            tk->setFocus(edit);
            tk->setTextSel(edit, 0, -1);
        }
        pf_host(SVC_WIN_BEEP, 0);
        return;
    }
    if (code != 0) return;
    // Remembered on OK alone; a cancelled dialog does not change the mode the next new blend
    // starts with.
    if (BlendState* s = mod().state) s->lastMode = d->data.mode;
    closeDialog(dlg, 1);
}

// Edits the dialog's copy; the object is changed by blendCommand after OK. The effect colour is
// replaced whole, while the object's keeps its high byte.
void chooseColour(WINDOW dlg, BlendDialog* d, bool effect) {
    int32_t colour = int32_t((effect ? d->data.colour : d->objectColour) & 0xFFFFFF);
    ColourEntry* entry = effect ? &d->data.entry : &d->objectEntry;
    if (!pf_chooseColour(d->doc, &colour, entry)) return;
    if (effect)
        d->data.colour = uint32_t(colour);
    else
        d->objectColour = (d->objectColour & 0xFF000000) | (uint32_t(colour) & 0xFFFFFF);
    // Stays set once it is; a later choice of the effect colour adds 0.
    d->objectColourChosen |= effect ? 0 : 1;
    repaint(dlg, d);
}

void scrollMode(WINDOW dlg, BlendDialog* d, SCROLL_CONTROL what, int pos) {
    int32_t mode = d->data.mode;
    switch (what) {
        case SC_LINE_UP:
        case SC_PAGE_UP:
            --mode;
            break;
        case SC_LINE_DOWN:
        case SC_PAGE_DOWN:
            ++mode;
            break;
        case SC_THUMB:
        case SC_THUMBTRACK:
            mode = pos;
            break;
        default:
            break;
    }
    mode = std::clamp(mode, 0, BLEND_MODES - 1);
    // A step past either end is clamped back to the same mode. Loading the defaults then would
    // wipe out the values the user has typed.
    if (mode != d->data.mode) loadDefaults(dlg, d, mode);
}

void control(WINDOW dlg, BlendDialog* d, const EVENT* ep) {
    const int32_t id = ep->v.ctl.id;
    if (id >= ID_FIRST_EDIT && id < ID_FIRST_EDIT + kFields) {
        // Focus events bring no new text.
        if (ep->v.ctl.ci.v.edit.focus_change) return;
        // Stored even if out of range: the preview waits for a valid record and confirm points out
        // the field.
        d->data.params[id - ID_FIRST_EDIT] = pf_getItemLong(dlg, id);
        if (blend_validate(d->data) == 0) preview(dlg, d);
        return;
    }
    switch (id) {
        case ID_OK:
            confirm(dlg, d);
            return;
        case ID_CANCEL:
            closeDialog(dlg, 0);
            return;
        case ID_STANDARD:
            loadDefaults(dlg, d, d->data.mode);
            return;
        case ID_PREVIEW_BUTTON:
            repaint(dlg, d);
            return;
        case ID_EFFECT_COLOUR:
        case ID_OBJECT_COLOUR:
            chooseColour(dlg, d, id == ID_EFFECT_COLOUR);
            return;
        case ID_MODE:
            scrollMode(dlg, d, ep->v.ctl.ci.v.scroll.what, ep->v.ctl.ci.v.scroll.pos);
            return;
        default:
            return;
    }
}

// Left and top belong to the item, right and bottom do not.
bool insidePreview(WINDOW dlg, PNT p) {
    RCT r{};
    WINDOW item = pf_toolkit()->getCtl(dlg, ID_PREVIEW);
    return item && pf_toolkit()->getOuterRect(item, &r) && p.h >= r.left && p.h < r.right &&
           p.v >= r.top && p.v < r.bottom;
}

void rubberLine(WINDOW dlg, BlendDialog* d) {
    const PlugToolkit* tk = pf_toolkit();
    DRAW_CTOOLS saved;
    tk->getDrawCtools(dlg, &saved);
    tk->setStdCpen(dlg, TL_PEN_BLACK);
    // With a black pen this mode inverts the pixels, so drawing the same line again removes it.
    // Calls must therefore come in pairs with press and last unchanged between them.
    tk->setDrawMode(dlg, M_NOT_XOR);
    tk->drawSetPos(dlg, d->press);
    tk->drawLine(dlg, d->last);
    tk->setDrawCtools(dlg, &saved);
}

// The release of a drag in the preview: its direction sets the angle, the press the centre.
void dragEnd(WINDOW dlg, BlendDialog* d, PNT release) {
    const int32_t mode = d->data.mode;
    // A click without movement has no direction, so it keeps the angle and sets the centre alone.
    if (release.h != d->press.h || release.v != d->press.v) {
        const int32_t i = fieldIndex(mode, kAngleLabel);
        if (i >= 0)
            d->data.params[i] = blend_dragAngle(d->press.h, d->press.v, release.h, release.v);
    }
    const int32_t cx = fieldIndex(mode, kCentreXLabel);
    RCT r{};
    WINDOW item = pf_toolkit()->getCtl(dlg, ID_PREVIEW);
    if (cx >= 0 && item && pf_toolkit()->getOuterRect(item, &r)) {
        // The click is made relative to the item. The centre's y goes into the slot after x, as
        // the label table has it: slots 4 and 5 in the radial mode, 2 and 3 in the angular one.
        blend_clickCentre(d->press.h - r.left, d->press.v - r.top, r.right - r.left,
                          r.bottom - r.top, d->objectWidth, d->objectHeight, &d->data.params[cx],
                          &d->data.params[cx + 1]);
    }
    // The parameters were changed behind the edits, which must show them before the picture is
    // redrawn.
    layout(dlg, d);
    repaint(dlg, d);
}

void mouse(WINDOW dlg, BlendDialog* d, const EVENT* ep) {
    const PNT p = ep->v.mouse.where;
    switch (ep->type) {
        case E_MOUSE_DOWN:
            // Starts on button 0 inside the preview. Once started, a drag is followed wherever the
            // mouse goes.
            if (ep->v.mouse.button != 0 || !insidePreview(dlg, p)) return;
            d->dragging = 1;
            d->press = d->last = p;
            // Draws the line at length zero, so that the first move has one to erase.
            rubberLine(dlg, d);
            return;
        case E_MOUSE_MOVE:
            if (!d->dragging) return;
            // Erase, move the end, draw: changing last before the first call would leave the old
            // line standing.
            rubberLine(dlg, d);
            d->last = p;
            rubberLine(dlg, d);
            return;
        case E_MOUSE_UP:
            if (!d->dragging) return;
            // Erased before dragEnd repaints. The line may reach outside the preview, where the
            // repaint would not remove it.
            rubberLine(dlg, d);
            d->dragging = 0;
            dragEnd(dlg, d, p);
            return;
        default:
            return;
    }
}

void dialogCreate(WINDOW dlg) {
    const PlugToolkit* tk = pf_toolkit();
    // The record that blendCommand passed to pf_dialogBox.
    auto* d = reinterpret_cast<BlendDialog*>(tk->dialogInit(dlg));
    if (!d) {
        tk->dialogEnd(dlg, 0);
        return;
    }
    // Must be set here, since later events find the record through it.
    mod().dialog = d;
    // Applies to a new blend, whose mode is -1, and to a stored one of unknown mode. Both would
    // index outside the tables in layout.
    if (d->data.mode < 0 || d->data.mode >= BLEND_MODES) {
        std::fill(std::begin(d->data.params), std::end(d->data.params), 0);
        blend_defaults(&d->data, mod().state ? mod().state->lastMode : 0);
    }
    if (WINDOW bar = tk->getCtl(dlg, ID_MODE)) tk->sbarSetRange(bar, 0, BLEND_MODES - 1);
    // Filling the edits can raise control events, which would read fields not yet filled back into
    // the record.
    d->busy = 1;
    layout(dlg, d);
    d->busy = 0;
}

long bl_dialogProc(WINDOW dlg, EVENT* ep) {
    BlendDialog* d = mod().dialog;
    switch (ep->type) {
        case E_CREATE:
            dialogCreate(dlg);
            return 0;
        case E_UPDATE:
            if (d) repaint(dlg, d);
            return 0;
        case E_CONTROL:
            // An event raised while another is handled is dropped, so setting an edit from code
            // does not come back as input.
            if (!d || d->busy) return 0;
            d->busy = 1;
            control(dlg, d, ep);
            // The record is still there even if OK has just ended the dialog: blendCommand frees
            // it after pf_dialogBox has returned.
            d->busy = 0;
            return 0;
        case E_MOUSE_DOWN:
        case E_MOUSE_MOVE:
        case E_MOUSE_UP:
            if (d) mouse(dlg, d, ep);
            return 0;
        case E_CLOSE:
            closeDialog(dlg, 0);
            return 0;
        case E_DESTROY:
            // The record is freed soon after, so a late event must not find it.
            mod().dialog = nullptr;
            return 0;
        default:
            return 0;
    }
}

// ---- the command ----

int32_t blendCommand(Document* doc) {
    // The dialog works on a copy, and the object is not written to until the answer is 1.
    // Cancelling leaves object and document as they were.
    DocObject* obj = nullptr;
    pf_host(SVC_DOC_FIRST_SELECTED, arg(doc), arg(&obj));
    if (!obj) return 0;
    auto* d = static_cast<BlendDialog*>(pf_alloc(sizeof(BlendDialog)));
    if (!d) return 0;
    d->doc = doc;
    const SvcGeometryRecord g = geometry(obj);
    d->objectWidth = g.raw[3] - g.raw[1];
    d->objectHeight = g.raw[0] - g.raw[2];
    d->objectColour = colourValue(obj);
    d->objectEntry = colourEntry(obj);
    // Sets up a new blend first; the object's own record, if there is one, then replaces it.
    newBlend(&d->data);
    if (const uint8_t* bytes = blendBytes(obj)) blend_read(&d->data, bytes);
    void* window = nullptr;
    pf_host(SVC_DOC_WINDOW, arg(doc), arg(&window));
    const int32_t answer =
        pf_dialogBox(static_cast<WINDOW>(window), DLG_MAIN, bl_dialogProc, arg(d));
    if (answer == 1) {
        // Looked up again, as the dialog ran in between; an object without a blend gets its record
        // now. If there is no room for one, nothing is changed.
        uint8_t* bytes = blendBytes(obj);
        if (!bytes)
            bytes = static_cast<uint8_t*>(
                pf_addObjectData(obj, PLUGIN_ID_COLOUR_BLEND, BLEND_DATA_SIZE));
        if (bytes) {
            blend_write(d->data, bytes);
            if (d->objectColourChosen) setColour(obj, d->objectColour, d->objectEntry);
            setNeverCached(obj);
            // Comes after the record is written, so that the redraw this asks for finds the new
            // blend.
            SvcDocRecord modified{};
            modified.header = {1, int32_t(sizeof modified)};
            modified.document = doc;
            modified.value = 1;
            pf_host(SVC_DOC_SET_MODIFIED, arg(&modified));
            SvcObjectRecord r{};
            r.header = {1, int32_t(sizeof r)};
            r.document = doc;
            r.object = obj;
            pf_host(SVC_OBJ_INVALIDATE, arg(&r));
        }
    }
    pf_free(d);
    return 0;
}

// The selection must be exactly one object. The kind stays -1 if none is found, which counts as
// not blendable.
bool blendable(Document* doc) {
    int32_t selected = 0;
    pf_host(SVC_DOC_SELECTION_COUNT, arg(doc), arg(&selected));
    if (selected != 1) return false;
    DocObject* obj = nullptr;
    pf_host(SVC_DOC_FIRST_SELECTED, arg(doc), arg(&obj));
    int32_t kind = -1;
    if (obj) pf_host(SVC_ATTR_GET_KIND, arg(obj), arg(&kind));
    return kind >= 0 && kind != KIND_PLUGIN && kind != KIND_BITMAP && kind != KIND_GROUP &&
           kind != KIND_PLACED_DOC;
}

void menuUpdate(BlendState* s, intptr_t data) {
    auto* r = reinterpret_cast<const BusMenuRecord*>(data);
    if (!r || !r->header.document) return;
    int32_t mode = 0;
    pf_host(SVC_DOC_MODE, arg(r->header.document), arg(&mode));
    // In other modes of the document the item is left as it is.
    if (mode != 1) return;
    const int16_t enabled = blendable(r->header.document) ? 1 : 0;
    pf_menuUpdate(&s->item, data, enabled);
    // The button of the document's own bar follows the item, as does the one used last.
    auto setEnabled = [&](ItemBar* bar, int32_t item) {
        SvcBarRecord r{};
        r.header = {1, int32_t(sizeof r)};
        r.bar = bar;
        r.id = item;
        r.value.i32 = enabled;
        pf_host(SVC_BAR_SET_ENABLED, arg(&r));
    };
    // The current button is set whichever document it belongs to, and the loop leaves it out so
    // that it is not set twice.
    if (s->currentBar) setEnabled(s->currentBar, s->currentItem);
    const int32_t n = s->bars ? arr_query(s->bars, ARR_Q_COUNT) : 0;
    const auto* e = n > 0 ? static_cast<const BarEntry*>(arr_getData(s->bars)) : nullptr;
    for (int32_t i = 0; i < n; ++i)
        if (e[i].doc == r->header.document && e[i].bar != s->currentBar)
            setEnabled(e[i].bar, e[i].item);
}

int32_t runMenuCommand(const BusMenuRecord* r) {
    return blendCommand(r->header.document);
}

// ---- the bars of the document windows ----

BarEntry* barEntry(BlendState* s, const ItemBar* bar) {
    const int32_t n = s->bars ? arr_query(s->bars, ARR_Q_COUNT) : 0;
    auto* e = n > 0 ? static_cast<BarEntry*>(arr_getData(s->bars)) : nullptr;
    for (int32_t i = 0; i < n; ++i)
        if (e[i].bar == bar) return &e[i];
    return nullptr;
}

void addBarItem(BlendState* s, ItemBar* bar, Document* doc) {
    // A bar gets the button once, even if it is announced twice. Without the array the bars are
    // not served.
    if (!s->bars || barEntry(s, bar)) return;
    BarItem item{};
    item.kind = BAR_KIND_TEXT_BUTTON;
    text_copy(item.value.text, sizeof item.value.text, s->barText);
    SvcBarRecord r{};
    r.header = {1, int32_t(sizeof r)};
    r.bar = bar;
    // The service puts the new item's number here; if it is still negative, nothing was added and
    // nothing is recorded.
    r.id = -1;
    if (pf_host(SVC_BAR_ADD_ITEM, arg(&r), arg(&item)) != 0 || r.id < 0) return;
    const BarEntry entry{bar, r.id, doc};
    arr_append(s->bars, &entry);
}

void barEvent(BlendState* s, intptr_t data) {
    auto* r = reinterpret_cast<const BusBarRecord*>(data);
    if (!r) return;
    const BarEntry* e = barEntry(s, r->bar);
    // An event from a bar without our button means the last one used is no longer current.
    if (!e) {
        s->currentBar = nullptr;
        s->currentItem = -1;
        return;
    }
    if (e->item != r->itemId) return;
    // Noted before the command runs, since the dialog may bring menu updates that rely on it.
    s->currentBar = e->bar;
    s->currentItem = e->item;
    if (Document* doc = r->header.document) blendCommand(doc);
}

void barDestroyed(BlendState* s, intptr_t data) {
    auto* r = reinterpret_cast<const BusBarRecord*>(data);
    if (!r || !s->bars) return;
    const int32_t n = arr_query(s->bars, ARR_Q_COUNT);
    auto* e = n > 0 ? static_cast<BarEntry*>(arr_getData(s->bars)) : nullptr;
    for (int32_t i = 0; i < n; ++i)
        if (e[i].bar == r->bar) {
            // Otherwise menuUpdate would go on addressing a bar that is gone.
            if (s->currentBar == r->bar) {
                s->currentBar = nullptr;
                s->currentItem = -1;
            }
            arr_delete(s->bars, i, 1);
            // Ends the loop at once: the entries have moved up, n is out of date, and addBarItem
            // allows a bar one entry.
            break;
        }
    if (arr_query(s->bars, ARR_Q_COUNT) == 0) {
        s->currentBar = nullptr;
        s->currentItem = -1;
    }
}

// ---- the plug-in ----

int16_t bl_init(PlugHostService, PlugInitRecord* init) {
    init->id = PLUGIN_ID_COLOUR_BLEND;
    init->flags = 0;
    text_copy(init->name, sizeof init->name, "Blendor");
    init->version = 0x400;
    init->mask = int32_t(MSG_CLASS_JOB | MSG_CLASS_MENU | MSG_CLASS_BAR | MSG_CLASS_DOCUMENT |
                         MSG_CLASS_DRAW);
    init->priority = 100;
    auto* s = static_cast<BlendState*>(pf_alloc(sizeof(BlendState)));
    // Without the state nothing else can work, so this is the one failure reported to the host.
    if (!s) return 1;
    mod().state = s;
    ServiceSettingsBlock block;
    pf_settingsOpen(&block, kSection);
    // The settings can hold whatever number was written there, and the mode later picks table
    // rows.
    s->lastMode = std::clamp(pf_settingsGetInt(&block, "LAST_MODE"), 0, BLEND_MODES - 1);
    s->stepsNormal = blend_screenSteps(pf_settingsGetInt(&block, "STEPS_NORMAL"));
    s->stepsPrinter = blend_printerSteps(pf_settingsGetInt(&block, "STEPS_PRINTER"));
    char text[PF_STRING_ROOM] = {};
    pf_loadString(STR_BAR, text);
    // The bar shows the text without the access key's mark.
    size_t n = 0;
    // A mark takes no room, as n does not move for it. The copy stops one byte short of the
    // buffer's end.
    for (const char* c = text; *c && n + 1 < sizeof s->barText; ++c)
        if (*c != '~') s->barText[n++] = *c;
    s->currentItem = -1;
    // Failing to attach does not fail the start: the menu and the drawing still work, and the bar
    // functions find no array and return.
    s->attached = pf_attachModules() == 0;
    if (s->attached) s->bars = arr_create(5, int32_t(sizeof(BarEntry)));
    return 0;
}

int32_t bl_exit(intptr_t, intptr_t) {
    BlendState* s = mod().state;
    if (!s) return 0;
    ServiceSettingsBlock block;
    pf_settingsOpen(&block, kSection);
    // The counts go back as limited at the start, so a stored 3 is written as 30.
    pf_settingsSetInt(&block, "LAST_MODE", s->lastMode);
    pf_settingsSetInt(&block, "STEPS_NORMAL", s->stepsNormal);
    pf_settingsSetInt(&block, "STEPS_PRINTER", s->stepsPrinter);
    // The reverse of the order in bl_init: the array goes while the modules are still attached.
    if (s->bars) arr_destroy(s->bars);
    if (s->attached) pf_detachModules();
    pf_free(s);
    // Messages that come later find no state and are answered with 0.
    mod().state = nullptr;
    return 0;
}

int32_t bl_message(int32_t code, intptr_t data) {
    BlendState* s = mod().state;
    if (!s) return 0;
    auto* header = reinterpret_cast<BusRecordHeader*>(data);
    switch (uint32_t(code)) {
        case MSG_MENU_BUILD:
            pf_menuBuild(&s->item, kMenuChoice, STR_MENU);
            return 0;
        case MSG_MENU_UPDATE:
            menuUpdate(s, data);
            return 0;
        case MSG_MENU_COMMAND:
            // 1 tells the host that the command was this plug-in's; blendCommand itself answers 0
            // in every case.
            return pf_menuCommand(&s->item, data, runMenuCommand) > 0 ? 1 : 0;
        case MSG_DOC_BAR_CREATED:
            if (auto* r = reinterpret_cast<const BusBarRecord*>(data))
                addBarItem(s, r->bar, r->header.document);
            return 0;
        case MSG_BAR_ITEM_EVENT:
            barEvent(s, data);
            return 0;
        case MSG_BAR_DESTROY:
            barDestroyed(s, data);
            return 0;
        // Resetting an object's attributes takes its blend away too.
        case MSG_DRAW_ATTR_RESET:
            if (header && header->object)
                pf_removeObjectData(header->object, PLUGIN_ID_COLOUR_BLEND);
            return 0;
        // Sets the capability bit again for a loaded object that carries a blend.
        case MSG_DRAW_OBJECT_LOADED:
            if (header && header->object && blendBytes(header->object))
                setNeverCached(header->object);
            return 0;
        case MSG_DRAW_FILL_BEGIN:
        case MSG_DRAW_FILL_END:
        case MSG_DRAW_PRINT_OBJECT_BEGIN:
        case MSG_DRAW_PRINT_OBJECT_END:
            return header ? drawPhase(uint32_t(code), reinterpret_cast<BusDrawRecord*>(data)) : 0;
        default:
            return 0;
    }
}

int32_t bl_info(intptr_t, intptr_t) {
    return 0;
}

}  // namespace

// The framework enters through this table, and the functions must stand in the order of its
// members.
const PfPlugin pf_plugin = {bl_init, bl_exit, bl_message, bl_info, &blendor_resources};
