// GrainSnip, the photo cut: its menu item and the command that turns a chosen bitmap file into
// stripes, dots or squares and imports them as a symbol or as point data.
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
constexpr int32_t kFileChosen = 2;

enum : int32_t { STR_OPEN_TITLE = 2, STR_MENU = 10, STR_PROGRESS = 12 };
// The host's strings.
enum : int32_t { HOST_IMPORT_LABEL = 2158, HOST_IMPORT_CHOICES = 2214, HOST_ALL_FILES = 2216 };

// Statuses of a conversion.
enum : int32_t {
    GS_E_NO_IMAGE = -1,
    GS_E_MEMORY = -2,
    GS_E_PREPARE = -3,
    GS_E_PASS_CANCELLED = -4,
};

struct LineCutState {
    PfMenuItem item;
    Document* document;
    char openTitle[PF_STRING_ROOM];
    char importLabel[PF_STRING_ROOM];
    char importChoices[PF_STRING_ROOM];
    GrainSettings settings;
    double unitFactor;
    char imagePath[PF_PATH_ROOM];
    Path* path;  // the result
    int16_t attached;
};

struct GrainSnipModule {
    LineCutState* state = nullptr;
};

GrainSnipModule& mod() {
    static GrainSnipModule m;
    return m;
}

template <typename T>
intptr_t arg(T* p) {
    return reinterpret_cast<intptr_t>(p);
}

void hostString(int32_t id, char* buffer) {
    buffer[0] = 0;
    pf_host(SVC_WIN_RESOURCE_STRING, id, arg(buffer));
}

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

int fetchGreyRow(void* context, int32_t row, uint8_t* grey) {
    auto* run = static_cast<ImageRun*>(context);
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
    run->shift = gs_greyShift(set.stepCount);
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
    pf_free(job.grey);
    pf_free(run->pixels);
    run->pixels = nullptr;
    return status;
}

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
    if (status == 0 && !run.record.image) status = GS_E_NO_IMAGE;
    if (status == 0 && run.paletteEntries > 0) {
        run.palette = static_cast<uint8_t*>(pf_alloc(3 * size_t(run.paletteEntries)));
        if (!run.palette) {
            status = GS_E_MEMORY;
        } else {
            SvcImageRecord r = run.record;
            r.extra = arg(run.palette);
            status = pf_host(SVC_IMG_PALETTE, arg(&r), 0);
        }
    }
    if (status == 0) status = runPattern(s, &run, progress);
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
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

int32_t importResult(LineCutState* s, int32_t choice, ProgressBox* progress) {
    FileSpec spec{};
    fsys_splitPath(s->imagePath, &spec);
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, kSection);
    pf_settingsSetString(&b, "LastDir", spec.dir.path);
    s->settings.importType = choice == 0 ? 0 : 1;
    text_copy(progress->subtext, sizeof progress->subtext, "Pass 2/2");
    progress->redraw = 1;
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
    s->unitFactor = pf_host(SVC_DOC_MEASURE, arg(s->document), arg(&unit)) == 0 && unit.factor > 0
                        ? unit.factor
                        : 1.0;

    // The filters' text through a buffer of the service's size; the whole filter grows as needed.
    std::string filter;
    {
        std::string buffer(BMP_FILTER_TEXT_SIZE, '\0');
        pf_host(SVC_IMG_FILTER_TEXT, arg(buffer.data()), 0);
        filter = buffer.c_str();
        char all[PF_STRING_ROOM];
        hostString(HOST_ALL_FILES, all);
        filter += all;
    }
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, kSection);
    pf_settingsGetString(&b, "LastDir", s->imagePath, sizeof s->imagePath);

    SvcFileRecord open{};
    open.header = {1, int32_t(sizeof open)};
    open.path = s->imagePath;
    open.title = arg(s->openTitle);
    open.filter = filter.c_str();
    open.optionLabel = arg(s->importLabel);
    open.optionItems = arg(s->importChoices);
    open.optionSelection = s->settings.importType;
    const int32_t chosen = pf_host(SVC_DLG_OPEN_FILE, arg(&open), kOpenFlags);
    if (chosen != kFileChosen) return chosen;

    char title[PF_STRING_ROOM];
    pf_loadString(STR_PROGRESS, title);
    ProgressBox progress;
    pf_progressOpen(&progress, title, 1, "Pass 1/2");
    int32_t result = chosen;
    if (convertImage(s, &progress) == 0) result = importResult(s, open.optionSelection, &progress);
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
    if (!s) return 1;
    mod().state = s;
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
    writeSettings(s->settings);
    pf_free(s);
    mod().state = nullptr;
    return 0;
}

int32_t gs_message(int32_t code, intptr_t data) {
    LineCutState* s = mod().state;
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

const PfPlugin pf_plugin = {gs_init, gs_exit, gs_message, gs_info, &grainsnip_resources};
