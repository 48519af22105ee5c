// GrainSnip, the photo cut: its menu item and the command that turns a chosen bitmap file into
// stripes, dots or squares and imports them as a symbol or as point data.
#include <cstdio>
#include <cstring>
#include <string>

#include "exchange/bitmap_records.h"
#include "exchange/ui/import_command.h"
#include "platform/fsys.h"
#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "plugins/grainsnip/grain_lines.h"

extern const ResSet grainsnip_resources;

namespace {

constexpr int32_t PLUGIN_ID_PHOTO_CUT = 0x11000004;
constexpr int16_t kMenuChoice = 12;
constexpr const char* kSection = "GrainSnip";
constexpr intptr_t kOpenFlags = 0x1000;  // the open dialog with the extra choice
// The open service's answer when a file was picked; gs_run hands any other answer straight back.
constexpr int32_t kFileChosen = 2;

enum : int32_t { STR_OPEN_TITLE = 2, STR_MENU = 10, STR_PROGRESS = 12 };
// The host's strings.
enum : int32_t { HOST_IMPORT_LABEL = 2158, HOST_IMPORT_CHOICES = 2214, HOST_ALL_FILES = 2216 };

// Statuses of a conversion.
enum : int32_t {
    GS_E_NO_IMAGE = -1,
    GS_E_MEMORY = -2,
    // Shares its value with GS_E_MEMORY. gs_run only tests for zero, so the two need not be told
    // apart there.
    GS_E_CANCELLED = -2,  // the settings were not confirmed
    GS_E_PREPARE = -3,
    GS_E_PASS_CANCELLED = -4,
};

// Lives from gs_init to gs_exit, so the settings carry over from one run to the next. The
// document, unit factor, image path, image size and result path belong to a single run and are
// filled in by gs_run and the functions below it.
struct LineCutState {
    PfMenuItem item;
    Document* document;
    char openTitle[PF_STRING_ROOM];
    char importLabel[PF_STRING_ROOM];
    char importChoices[PF_STRING_ROOM];
    GrainSettings settings;
    double unitFactor;
    char imagePath[PF_PATH_ROOM];
    int32_t imageWidth, imageHeight;
    // Created by runPattern and destroyed by gs_run, also after a failed or cancelled conversion.
    Path* path;  // the result
    int16_t attached;
};

struct GrainSnipModule {
    LineCutState* state = nullptr;
};

// The one place that holds the plug-in's state; the pointer is null before gs_init succeeds and
// after gs_exit.
GrainSnipModule& mod() {
    static GrainSnipModule m;
    return m;
}

template <typename T>
intptr_t arg(T* p) {
    return reinterpret_cast<intptr_t>(p);
}

void hostString(int32_t id, char* buffer) {
    // Emptied first, so the text is a valid empty string if the service writes nothing.
    buffer[0] = 0;
    pf_host(SVC_WIN_RESOURCE_STRING, id, arg(buffer));
}

// The keys must match those of writeSettings. The state comes from pf_alloc without running
// constructors, so the defaults in GrainSettings do not apply here; gs_settingsSane supplies
// usable values instead.
void readSettings(GrainSettings* s) {
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, kSection);
    s->type = pf_settingsGetInt(&b, "Type");
    s->importType = pf_settingsGetInt(&b, "ImportType");
    s->brightness = pf_settingsGetInt(&b, "Brightness");
    s->contrast = pf_settingsGetInt(&b, "Contrast");
    s->lineDist = pf_settingsGetDouble(&b, "LineDist");
    s->reduction = pf_settingsGetInt(&b, "Reduction");
    s->stepCount = pf_settingsGetInt(&b, "StepCount");
    s->weeding = int16_t(pf_settingsGetInt(&b, "Weeding"));
    gs_settingsSane(s);
}

// Called from gs_exit, so changes made in the dialog reach the settings store when the plug-in
// ends, not when the dialog is confirmed.
void writeSettings(const GrainSettings& s) {
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, kSection);
    pf_settingsSetInt(&b, "Type", s.type);
    pf_settingsSetInt(&b, "ImportType", s.importType);
    pf_settingsSetInt(&b, "Brightness", s.brightness);
    pf_settingsSetInt(&b, "Contrast", s.contrast);
    pf_settingsSetDouble(&b, "LineDist", s.lineDist);
    pf_settingsSetInt(&b, "Reduction", s.reduction);
    pf_settingsSetInt(&b, "StepCount", s.stepCount);
    pf_settingsSetInt(&b, "Weeding", s.weeding);
}

// ---- the dialog ----

enum : int32_t { DLG_SETTINGS = 1 };
enum : int32_t {
    ID_OK = 1,
    ID_CANCEL = 2,
    ID_HEIGHT = 3,
    ID_WIDTH = 4,
    ID_STRIPE = 5,
    ID_PIXELS_HIGH = 6,
    ID_PIXELS_WIDE = 7,
    ID_FILE = 8,
    ID_PATTERN = 10,
    ID_REDUCTION = 11,
    ID_STRIPES = 12,
    ID_BRIGHTNESS = 13,
    ID_BRIGHTNESS_TEXT = 14,
    ID_CONTRAST = 15,
    ID_CONTRAST_TEXT = 16,
    ID_STEPS = 17,
    ID_WEEDING = 18,
    ID_DEFAULT = 19,
};
constexpr int32_t kReductions = 9;   // 1 : 1 to 1 : 256
constexpr int32_t kStepChoices = 7;  // 128 down to 2
// 128 >> 3 = 16, the step count that the default button sets.
constexpr int32_t kDefaultStepIndex = 3;
constexpr size_t kShortPathFrom = 26;

// Exists from E_CREATE to E_DESTROY. Edits stay in this copy until confirm writes them back, so
// cancelling needs no undo.
struct DialogLocal {
    GrainSettings set;  // the copy the dialog works on
    int32_t width, height;
    double unitFactor;
    double stripes;  // pixel rows / reduction, at least 1
    int16_t busy;    // updates of other items report back: those reports are not handled
};

// Returns the pointer by reference so that it can be set and cleared through the call. There is
// one slot, so only one settings dialog can be open at a time.
DialogLocal*& dialogLocal() {
    static DialogLocal* d = nullptr;
    return d;
}

// Position of the lowest set bit among bits first to last, or -1.
int32_t lowestBit(int32_t value, int32_t first, int32_t last) {
    // For 24 and bits 0 to 8 the answer is 3, so a value that is not a power of two is shown as
    // its lowest power, here 8.
    for (int32_t i = first; i <= last; ++i)
        if (value & (1 << i)) return i;
    return -1;
}

// The file as the dialog shows it: a long path with "/.../" in place of its directory.
std::string fileText(const char* path) {
    if (std::strlen(path) < kShortPathFrom) return path;
    FileSpec spec{};
    fsys_splitPath(path, &spec);
    return "/.../" + std::string(text_view(spec.name));
}

void showStripeHeight(WINDOW dlg, const DialogLocal* d) {
    // Paired stripes cover two rows, so line distance 3 shows as 6 times the unit factor.
    pf_setItemDouble(dlg, ID_STRIPE, gs_rowStep(d->set.type) * d->set.lineDist * d->unitFactor);
}

void showSize(WINDOW dlg, const DialogLocal* d) {
    const GrainSettings& s = d->set;
    // The division drops a partial row: 100 pixels at reduction 8 are 12 rows, or 36 mm at line
    // distance 3.
    pf_setItemDouble(dlg, ID_HEIGHT, (d->height / s.reduction) * s.lineDist * d->unitFactor);
    pf_setItemDouble(dlg, ID_WIDTH, (d->width / s.reduction) * s.lineDist * d->unitFactor);
}

void showStripes(WINDOW dlg, const DialogLocal* d) {
    // The count of drawn stripes rather than rows: 25 rows make 12 paired stripes by this
    // division.
    pf_setItemLong(dlg, ID_STRIPES, int32_t(d->stripes) / gs_rowStep(d->set.type));
}

// Must run again whenever the reduction changes. An image lower than the reduction would give 0
// rows, and control divides the typed height by this number, hence the minimum of 1.
void setStripes(DialogLocal* d) {
    d->stripes = double(d->height / d->set.reduction);
    if (d->stripes < 1.0) d->stripes = 1.0;
}

void showScroll(WINDOW dlg, int32_t id, int32_t min, int32_t max, int32_t pos) {
    const PlugToolkit* tk = pf_toolkit();
    if (WINDOW ctl = tk->getCtl(dlg, id)) {
        tk->sbarSetRange(ctl, min, max);
        tk->sbarSetPos(ctl, pos);
    }
}

void showTones(WINDOW dlg, const DialogLocal* d) {
    showScroll(dlg, ID_BRIGHTNESS, -5, 5, d->set.brightness);
    showScroll(dlg, ID_CONTRAST, -5, 5, d->set.contrast);
    pf_setItemInt(dlg, ID_BRIGHTNESS_TEXT, d->set.brightness);
    pf_setItemInt(dlg, ID_CONTRAST_TEXT, d->set.contrast);
}

// A missing list or an empty selection counts as the first entry, so the shifts made with the
// result never get a negative number.
int32_t selection(WINDOW dlg, int32_t id) {
    const PlugToolkit* tk = pf_toolkit();
    WINDOW ctl = tk->getCtl(dlg, id);
    const int32_t index = ctl ? tk->listGetSelIndex(ctl) : -1;
    return index < 0 ? 0 : index;
}

void select(WINDOW dlg, int32_t id, int32_t index) {
    const PlugToolkit* tk = pf_toolkit();
    if (WINDOW ctl = tk->getCtl(dlg, id)) tk->listSetSel(ctl, index, true);
}

// The list positions encode the values: entry i stands for 1 << i in the reduction list and for
// 128 >> i in the step list. Control and confirm decode them the same way, so entries must not be
// reordered on their own.
void fillChoices(WINDOW dlg, const DialogLocal* d) {
    const PlugToolkit* tk = pf_toolkit();
    char text[32];
    if (WINDOW ctl = tk->getCtl(dlg, ID_REDUCTION)) {
        tk->listClear(ctl);
        for (int32_t i = 0; i < kReductions; ++i) {
            std::snprintf(text, sizeof text, "1 : %i", 1 << i);
            tk->listAdd(ctl, -1, text);
        }
    }
    if (WINDOW ctl = tk->getCtl(dlg, ID_STEPS)) {
        tk->listClear(ctl);
        for (int32_t i = 0; i < kStepChoices; ++i) {
            std::snprintf(text, sizeof text, " %i", 128 >> i);
            tk->listAdd(ctl, -1, text);
        }
    }
    const int32_t reduction = lowestBit(d->set.reduction, 0, kReductions - 1);
    select(dlg, ID_REDUCTION, reduction < 0 ? 0 : reduction);
    // 16 has bit 4, which selects entry 7 - 4 = 3. A count without a bit from 1 to 7, such as 256,
    // selects the first entry, 128.
    const int32_t steps = lowestBit(d->set.stepCount, 1, kStepChoices);
    select(dlg, ID_STEPS, steps < 0 ? 0 : kStepChoices - steps);
}

// A scroll event applied to a value within min and max.
int32_t scrolled(const EVENT* ep, int32_t value, int32_t min, int32_t max) {
    // Line and page events both move by one step, thumb events take the reported position, and
    // each result is held within the limits. Other events leave the value as it is.
    switch (ep->v.ctl.ci.v.scroll.what) {
        case SC_LINE_UP:
        case SC_PAGE_UP:
            return value - 1 < min ? min : value - 1;
        case SC_LINE_DOWN:
        case SC_PAGE_DOWN:
            return value + 1 > max ? max : value + 1;
        case SC_THUMB:
        case SC_THUMBTRACK:
            return ep->v.ctl.ci.v.scroll.pos < min   ? min
                   : ep->v.ctl.ci.v.scroll.pos > max ? max
                                                     : ep->v.ctl.ci.v.scroll.pos;
        default:
            return value;
    }
}

void dialogCreate(WINDOW dlg) {
    const PlugToolkit* tk = pf_toolkit();
    LineCutState* s = mod().state;
    auto* d = static_cast<DialogLocal*>(pf_alloc(sizeof(DialogLocal)));
    if (!d) {
        // Ends with 0, which settingsDialog takes as cancelled.
        tk->dialogEnd(dlg, 0);
        return;
    }
    dialogLocal() = d;
    // The init value is the address of the copy that settingsDialog passed in; confirm writes
    // through the same pointer.
    d->set = *reinterpret_cast<const GrainSettings*>(tk->dialogInit(dlg));
    d->width = s->imageWidth;
    d->height = s->imageHeight;
    d->unitFactor = s->unitFactor;
    // Needed before showStripes, which reads the row count.
    setStripes(d);
    // Filling the items makes them send reports. Without the flag, control would treat those as
    // the user's edits and recalculate the line distance.
    d->busy = 1;
    tk->setTitle(tk->getCtl(dlg, ID_FILE), fileText(s->imagePath).c_str());
    pf_setItemLong(dlg, ID_PIXELS_HIGH, d->height);
    pf_setItemLong(dlg, ID_PIXELS_WIDE, d->width);
    showTones(dlg, d);
    showStripes(dlg, d);
    showSize(dlg, d);
    showStripeHeight(dlg, d);
    if (WINDOW ctl = tk->getCtl(dlg, ID_WEEDING)) tk->setChecked(ctl, d->set.weeding != 0);
    fillChoices(dlg, d);
    showScroll(dlg, ID_PATTERN, 0, PATTERN_COUNT - 1, d->set.type);
    d->busy = 0;
}

// The step count and the weeding mark are read only here, since control does not follow changes to
// them. Entry 3 of the step list gives 1 << (7 - 3) = 16.
void confirm(WINDOW dlg, DialogLocal* d) {
    const PlugToolkit* tk = pf_toolkit();
    d->set.reduction = 1 << selection(dlg, ID_REDUCTION);
    d->set.stepCount = 1 << (kStepChoices - selection(dlg, ID_STEPS));
    WINDOW weeding = tk->getCtl(dlg, ID_WEEDING);
    d->set.weeding = int16_t(weeding && tk->isChecked(weeding) ? 1 : 0);
    // A line distance outside 0.1 to 100 mm keeps the dialog open and puts the cursor in the
    // stripe field with its text selected. The caller's copy is not touched in that case.
    if (d->set.lineDist < 0.1 || d->set.lineDist > 100) {
        if (WINDOW ctl = tk->getCtl(dlg, ID_STRIPE)) {
            tk->setFocus(ctl);
            tk->setTextSel(ctl, 0, -1);
        }
        return;
    }
    *reinterpret_cast<GrainSettings*>(tk->dialogInit(dlg)) = d->set;
    tk->dialogEnd(dlg, 1);
}

void control(WINDOW dlg, DialogLocal* d, const EVENT* ep) {
    const PlugToolkit* tk = pf_toolkit();
    const int32_t id = ep->v.ctl.id;
    // Focus changes also arrive as edit events; leaving them out keeps a field that was merely
    // visited from recalculating the others.
    const bool edited = ep->v.ctl.ci.type == WC_EDIT && !ep->v.ctl.ci.v.edit.focus_change;
    GrainSettings& set = d->set;
    switch (id) {
        case ID_OK:
            confirm(dlg, d);
            return;
        case ID_CANCEL:
            tk->dialogEnd(dlg, 0);
            return;
        case ID_HEIGHT:
            if (edited) {
                // Fields show document units while the settings hold millimetres, so input is
                // divided by the unit factor and output multiplied by it.
                const double v = pf_getItemDouble(dlg, ID_HEIGHT) / d->unitFactor;
                if (v > 1 && v < 100000) {
                    // The height spread over the rows gives the line distance: 300 mm over 100
                    // rows is 3 mm. The other fields follow from it, and a value outside the range
                    // leaves them all unchanged.
                    set.lineDist = v / d->stripes;
                    pf_setItemDouble(dlg, ID_WIDTH,
                                     v * (double(d->width) / d->height) * d->unitFactor);
                    showStripeHeight(dlg, d);
                }
            }
            return;
        case ID_WIDTH:
            if (edited) {
                const double v = pf_getItemDouble(dlg, ID_WIDTH) / d->unitFactor;
                if (v > 1 && v < 100000) {
                    // Width is turned into height through the pixel ratio, so that both fields
                    // lead to the same line distance: 600 mm for 200 by 100 pixels is a height of
                    // 300 mm.
                    const double height = v * (double(d->height) / d->width);
                    set.lineDist = height / d->stripes;
                    pf_setItemDouble(dlg, ID_HEIGHT, height * d->unitFactor);
                    showStripeHeight(dlg, d);
                }
            }
            return;
        case ID_STRIPE:
            if (edited) {
                const double v = pf_getItemDouble(dlg, ID_STRIPE) / d->unitFactor;
                if (v > 0.01 && v < 100) {
                    // The field shows a whole stripe, which is two rows for the paired pattern, so
                    // 6 mm there means a line distance of 3 mm.
                    set.lineDist = v / gs_rowStep(set.type);
                    showSize(dlg, d);
                }
            }
            return;
        case ID_REDUCTION:
            // The line distance stays as it is, so the picture shrinks: 100 rows of 3 mm at
            // reduction 1 are 300 mm, at reduction 2 only 150 mm.
            set.reduction = 1 << selection(dlg, ID_REDUCTION);
            setStripes(d);
            showStripes(dlg, d);
            showSize(dlg, d);
            return;
        case ID_PATTERN: {
            // The pattern is chosen with a scroll bar whose positions are the pattern numbers. Its
            // change affects the stripe count and stripe height but not the overall size.
            const int32_t type = scrolled(ep, set.type, 0, PATTERN_COUNT - 1);
            if (type != set.type) {
                set.type = type;
                showScroll(dlg, ID_PATTERN, 0, PATTERN_COUNT - 1, type);
                showStripes(dlg, d);
                showStripeHeight(dlg, d);
            }
            return;
        }
        case ID_BRIGHTNESS:
            set.brightness = scrolled(ep, set.brightness, -5, 5);
            showTones(dlg, d);
            return;
        case ID_CONTRAST:
            set.contrast = scrolled(ep, set.contrast, -5, 5);
            showTones(dlg, d);
            return;
        case ID_DEFAULT:
            // Resets only the tones and the step count; the pattern, reduction, size and weeding
            // keep their values.
            set.brightness = set.contrast = 0;
            set.stepCount = 16;
            select(dlg, ID_STEPS, kDefaultStepIndex);
            showTones(dlg, d);
            return;
        default:
            return;
    }
}

long gs_dialogProc(WINDOW dlg, EVENT* ep) {
    DialogLocal* d = dialogLocal();
    switch (ep->type) {
        case E_CREATE:
            dialogCreate(dlg);
            return 0;
        case E_CONTROL:
            // Drops reports that come before the local data exists or while the code itself is
            // changing items.
            if (!d || d->busy) return 0;
            d->busy = 1;
            control(dlg, d, ep);
            // Control may have ended the dialog, and E_DESTROY frees the local data and clears the
            // slot. The flag is reset only if the slot still holds this same block, otherwise the
            // write would hit freed memory.
            if (dialogLocal() == d) d->busy = 0;
            return 0;
        case E_DESTROY:
            pf_free(d);
            dialogLocal() = nullptr;
            return 0;
        default:
            return 0;
    }
}

// The settings of this run: 1 when confirmed (the state then holds them), 0 when cancelled.
int32_t settingsDialog(LineCutState* s) {
    // The dialog gets a copy, so the state's settings change only after a confirmed end with 1.
    GrainSettings copy = s->settings;
    void* window = nullptr;
    pf_host(SVC_DOC_WINDOW, arg(s->document), arg(&window));
    if (pf_dialogBox(static_cast<WINDOW>(window), DLG_SETTINGS, gs_dialogProc, arg(&copy)) != 1)
        return 0;
    s->settings = copy;
    return 1;
}

// ---- the conversion ----

// The loaded image and the buffers of its rows while the pattern runs.
struct ImageRun {
    SvcImageRecord record;
    BitmapInfo info;
    uint8_t* palette;
    int32_t paletteEntries;
    uint8_t* pixels;  // one row as the image stores it
    int32_t shift;
};

// Called by the pattern code for each row it needs. A nonzero answer from the service leaves the
// grey row untouched, so the pattern goes on with the previous levels.
int fetchGreyRow(void* context, int32_t row, uint8_t* grey) {
    auto* run = static_cast<ImageRun*>(context);
    // Works on a copy, so the row number and buffer do not end up in the record that is later used
    // for unlocking and freeing the image.
    SvcImageRecord r = run->record;
    r.value = row;
    r.extra = arg(run->pixels);
    const int32_t answer = pf_host(SVC_IMG_ROW, arg(&r), 0);
    if (answer != 0) return answer < 0 ? 0 : 1;
    gs_convertRow(run->pixels, run->info.width, run->info.bits, run->palette, run->paletteEntries,
                  run->shift, grey);
    return 1;
}

int progressStep(void* context, int32_t percent) {
    // Turns the answer round: a zero from pf_progressSet becomes the nonzero that the pass reads
    // as cancelled.
    return pf_progressSet(static_cast<ProgressBox*>(context), percent) ? 0 : 1;
}

// The pattern over the loaded image into a new result path.
int32_t runPattern(LineCutState* s, ImageRun* run, ProgressBox* progress) {
    const GrainSettings& set = s->settings;
    GrainJob job;
    job.type = set.type;
    job.lineDist = set.lineDist;
    job.reduction = set.reduction;
    job.stepCount = set.stepCount;
    job.width = run->info.width;
    job.height = run->info.height;
    job.thickness = gs_thickness(set.lineDist, set.brightness, set.contrast);
    job.fetch = fetchGreyRow;
    job.fetchContext = run;
    // Has to come from the same step count as the job, so that levels stay within the range the
    // thickness steps were divided for. It must be set before the pass starts fetching.
    run->shift = gs_greyShift(set.stepCount);
    // The extra room takes the levels that 1-bit and 4-bit rows unpack beyond the image width.
    job.grey = static_cast<uint8_t*>(pf_alloc(size_t(job.width) + GREY_ROW_SLACK));
    run->pixels = static_cast<uint8_t*>(pf_alloc(size_t(run->info.rowBytes) + GREY_ROW_SLACK));
    s->path = path_create(1);
    int32_t status = 0;
    if (!job.grey || !run->pixels || !s->path)
        status = GS_E_PREPARE;
    else if (!gs_patternPass(job, s->path, progressStep, progress))
        status = GS_E_PASS_CANCELLED;
    else if (set.weeding)
        gs_weed(job, s->path);
    // The row buffers are released whatever the status, while the path stays in the state for the
    // import or for gs_run to destroy.
    pf_free(job.grey);
    pf_free(run->pixels);
    run->pixels = nullptr;
    return status;
}

// Each step runs only while the status is 0: probe, load, palette, settings dialog, pattern. The
// release at the end is shared, so a new step should set the status rather than return early.
int32_t convertImage(LineCutState* s, ProgressBox* progress) {
    ImageRun run{};
    run.info.header = 1;
    run.info.size = int32_t(sizeof run.info);
    run.record.header = {1, int32_t(sizeof run.record)};
    run.record.info = &run.info;
    run.record.path = s->imagePath;
    int32_t status = pf_host(SVC_IMG_PROBE, arg(&run.record), 0);
    if (status == 0) {
        run.paletteEntries = run.info.colours;
        run.record.value = BMPREQ_LOCKED;
        status = pf_host(SVC_IMG_LOAD, arg(&run.record), 0);
    }
    // An answer of 0 without an image also counts as a failure, since the later steps read rows
    // from it.
    if (status == 0 && !run.record.image) status = GS_E_NO_IMAGE;
    if (status == 0 && run.paletteEntries > 0) {
        // Three bytes per entry, the red, green and blue that gs_convertRow looks up.
        run.palette = static_cast<uint8_t*>(pf_alloc(3 * size_t(run.paletteEntries)));
        if (!run.palette) {
            status = GS_E_MEMORY;
        } else {
            SvcImageRecord r = run.record;
            r.extra = arg(run.palette);
            status = pf_host(SVC_IMG_PALETTE, arg(&r), 0);
        }
    }
    if (status == 0) {
        // The size must be stored before the dialog opens, because dialogCreate reads it from the
        // state.
        s->imageWidth = run.info.width;
        s->imageHeight = run.info.height;
        if (!settingsDialog(s)) status = GS_E_CANCELLED;
    }
    if (status == 0) status = runPattern(s, &run, progress);
    // Tested by the image itself and not by the status, so an image loaded before a failure or a
    // cancel is released too, unlocked first and then freed.
    if (run.record.image) {
        pf_host(SVC_IMG_UNLOCK, arg(&run.record), 0);
        pf_host(SVC_IMG_FREE, arg(&run.record), 0);
    }
    pf_free(run.palette);
    return status;
}

// The file's name without directory and extension.
std::string baseName(const char* path) {
    FileSpec spec{};
    fsys_splitPath(path, &spec);
    std::string name(text_view(spec.name));
    // Only the last extension goes, so "photo.v2.bmp" becomes "photo.v2", and a name that starts
    // with its only dot, such as ".bmp", stays whole.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// Runs after a successful conversion only, so the folder and the import type are not remembered
// for a cancelled or failed one.
int32_t importResult(LineCutState* s, int32_t choice, ProgressBox* progress) {
    FileSpec spec{};
    fsys_splitPath(s->imagePath, &spec);
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, kSection);
    pf_settingsSetString(&b, "LastDir", spec.dir.path);
    s->settings.importType = choice == 0 ? 0 : 1;
    text_copy(progress->subtext, sizeof progress->subtext, "Pass 2/2");
    progress->redraw = 1;
    // The record keeps a pointer into this string, so it has to live until the host call returns.
    const std::string name = baseName(s->imagePath);
    SvcImportRecord r{};
    r.header = {1, int32_t(sizeof r)};
    r.document = s->document;
    r.second = arg(s->path);
    r.path = name.c_str();
    r.flags = choice == 0 ? 1 : 0;
    r.fifth = IMP_UNDO_CODE;  // the import command's undo step
    return pf_host(SVC_OBJ_IMPORT_FILE, arg(&r), 0);
}

int32_t gs_run(const BusMenuRecord* record) {
    LineCutState* s = mod().state;
    s->document = record->header.document;
    SvcUnitRecord unit{};
    unit.header = {1, int32_t(sizeof unit)};
    // Without a usable factor from the document, lengths are shown in plain millimetres. The
    // factor is used as a divisor in the dialog, so it must not be 0.
    s->unitFactor = pf_host(SVC_DOC_MEASURE, arg(s->document), arg(&unit)) == 0 && unit.factor > 0
                        ? unit.factor
                        : 1.0;

    // The filters' text through a buffer of the service's size; the whole filter grows as needed.
    std::string filter;
    {
        std::string buffer(BMP_FILTER_TEXT_SIZE, '\0');
        pf_host(SVC_IMG_FILTER_TEXT, arg(buffer.data()), 0);
        // Copying through c_str() drops the zero padding behind the text; otherwise the entry for
        // all files would land after the padding.
        filter = buffer.c_str();
        char all[PF_STRING_ROOM];
        hostString(HOST_ALL_FILES, all);
        filter += all;
    }
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, kSection);
    // The same buffer first offers the last folder to the open dialog and afterwards serves as the
    // path of the file to convert.
    pf_settingsGetString(&b, "LastDir", s->imagePath, sizeof s->imagePath);

    SvcFileRecord open{};
    open.header = {1, int32_t(sizeof open)};
    open.path = s->imagePath;
    open.title = arg(s->openTitle);
    open.filter = filter.c_str();
    open.optionLabel = arg(s->importLabel);
    open.optionItems = arg(s->importChoices);
    // Goes in as the remembered import type and is read again after the conversion as the user's
    // choice.
    open.optionSelection = s->settings.importType;
    const int32_t chosen = pf_host(SVC_DLG_OPEN_FILE, arg(&open), kOpenFlags);
    if (chosen != kFileChosen) return chosen;

    char title[PF_STRING_ROOM];
    pf_loadString(STR_PROGRESS, title);
    ProgressBox progress;
    pf_progressOpen(&progress, title, 1, "Pass 1/2");
    // A conversion that fails or is cancelled still returns the open dialog's answer; only an
    // import replaces it with its own result.
    int32_t result = chosen;
    if (convertImage(s, &progress) == 0) result = importResult(s, open.optionSelection, &progress);
    // Comes after the import, which reads the path. Clearing the pointer keeps a later run that
    // fails before runPattern from destroying the same path again.
    if (s->path) path_destroy(s->path);
    s->path = nullptr;
    pf_progressClose(&progress);
    return result;
}

// ---- the plug-in ----

int16_t gs_init(PlugHostService, PlugInitRecord* init) {
    init->id = PLUGIN_ID_PHOTO_CUT;
    init->flags = 0;
    text_copy(init->name, sizeof init->name, "GrainSnip");
    init->version = 0x400;
    init->mask = int32_t(MSG_CLASS_MENU | MSG_CLASS_VECTOR_IMPORT);
    init->priority = 100;
    auto* s = static_cast<LineCutState*>(pf_alloc(sizeof(LineCutState)));
    // The module's state stays null here, so gs_message and gs_exit do nothing later on.
    if (!s) return 1;
    mod().state = s;
    // Remembered so that gs_exit detaches only what was attached.
    s->attached = pf_attachModules() == 0;
    readSettings(&s->settings);
    pf_loadString(STR_OPEN_TITLE, s->openTitle);
    hostString(HOST_IMPORT_CHOICES, s->importChoices);
    hostString(HOST_IMPORT_LABEL, s->importLabel);
    return 0;
}

int32_t gs_exit(intptr_t, intptr_t) {
    LineCutState* s = mod().state;
    if (!s) return 0;
    if (s->attached) pf_detachModules();
    // The settings live inside the state, so they must be written before it is freed.
    writeSettings(s->settings);
    pf_free(s);
    mod().state = nullptr;
    return 0;
}

int32_t gs_message(int32_t code, intptr_t data) {
    LineCutState* s = mod().state;
    // Messages without a state are ignored, as the menu item and the strings are kept in it.
    if (!s) return 0;
    switch (uint32_t(code)) {
        case MSG_MENU_BUILD:
            pf_menuBuild(&s->item, kMenuChoice, STR_MENU);
            break;
        case MSG_MENU_UPDATE:
            pf_menuUpdate(&s->item, data, 1);
            break;
        case MSG_MENU_COMMAND:
            pf_menuCommand(&s->item, data, gs_run);
            break;
        default:
            break;
    }
    return 0;
}

int32_t gs_info(intptr_t, intptr_t) {
    return 0;
}

}  // namespace

// The plug-in's entry points and resources, gathered in one table for the framework.
const PfPlugin pf_plugin = {gs_init, gs_exit, gs_message, gs_info, &grainsnip_resources};
