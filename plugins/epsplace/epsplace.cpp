// The EPS object: an EPS file placed in the document as an object of its own, shown by its
// preview, printed by its preview or its PostScript, and never cut or plotted.
#include <cstring>
#include <string>

#include "core/messages.h"
#include "platform/text.h"
#include "plugins/epsplace/eps_file.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"

extern const ResSet epsplace_resources;

namespace {

constexpr const char* kSection = "EPS-Object";
constexpr int16_t kMenuChoice = 3;
constexpr int32_t kToolId = 94;
constexpr int32_t kKindPlugin = 7;
constexpr int32_t kNeverOutput = 0x8000;  // left out of every plotter and cutter job
constexpr int32_t kDataSize = 260;        // int32 0, then the file's path
constexpr int32_t kPathRoom = 256;
constexpr int32_t kSettingRoom = 128;

enum : int32_t {
    STR_MENU = 1,
    STR_PLACE = 2,
    STR_CHANGE = 3,
    STR_FILTER = 4,
    STR_NAME = 5,
};

// Answers of placing and changing.
enum : int32_t {
    EP_E_NOT_PLUGIN_KIND = -10,
    EP_E_OTHER_PLUGIN = -20,
    EP_E_NO_DATA = -30,
    EP_E_DATA_NOT_MADE = -40,
};

// One block of the host's heap, made by ep_init and freed by ep_exit.
struct PlacedEpsState {
    PfMenuItem item;
    char placeText[PF_STRING_ROOM];
    char changeText[PF_STRING_ROOM];
    char nameText[PF_STRING_ROOM];
    char filter[PF_STRING_ROOM];
    // Comes from the LASTPATH setting, is offered when a new object is placed, and goes back to
    // the settings in ep_exit.
    char lastPath[510];
};

struct EpsModule {
    PlacedEpsState* state = nullptr;
};

// state is null before ep_init succeeds and after ep_exit, so handlers test it before use.
EpsModule& mod() {
    static EpsModule m;
    return m;
}

template <typename T>
intptr_t arg(T* p) {
    return reinterpret_cast<intptr_t>(p);
}

// Null stands for an empty selection and for a failed call alike; ep_placeObject then takes the
// path for a new object.
DocObject* firstSelected(Document* doc) {
    DocObject* obj = nullptr;
    if (pf_host(SVC_DOC_FIRST_SELECTED, arg(doc), arg(&obj)) != 0) return nullptr;
    return obj;
}

// The -1 for a missing object or a failed call never equals kKindPlugin, so callers need no
// separate error test.
int32_t kindOf(DocObject* obj) {
    int32_t kind = -1;
    if (!obj || pf_host(SVC_ATTR_GET_KIND, arg(obj), arg(&kind)) != 0) return -1;
    return kind;
}

// Both callers ask for the kind first, so this is called only for plug-in objects. An id the host
// leaves unset stays 0, which is not this plug-in's.
int32_t ownerOf(DocObject* obj) {
    int32_t id = 0;
    pf_host(SVC_PLUGOBJ_GET_TYPE, arg(obj), arg(&id));
    return id;
}

// Reads the present flags first, so that adding one bit keeps the others.
void markNeverOutput(DocObject* obj) {
    int32_t caps = 0;
    pf_host(SVC_ATTR_GET_CAPS, arg(obj), arg(&caps));
    caps |= kNeverOutput;
    pf_host(SVC_ATTR_SET_CAPS, arg(obj), arg(&caps));
}

// The description: the object name text without its trailing full stops.
std::string description() {
    // A name text such as "EPS object..." becomes "EPS object". Length and text messages both come
    // through here, so they agree.
    std::string text = mod().state ? mod().state->nameText : "";
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

// A path stored on Windows (backslashes, a drive letter) becomes this system's.
void convertStoredPath(char* path) {
    // A path without a backslash is left alone, which makes a second conversion harmless to a path
    // already in this system's form.
    if (!std::strchr(path, '\\')) return;
    PathJoinRecord join{};
    join.header = {1, int32_t(sizeof join)};
    // The path is taken apart into the join record and rebuilt from it. If either step fails, the
    // stored path stays as it was.
    if (pf_host(SVC_SYS_SPLIT_PATH, arg(path), arg(&join.file)) != 0) return;
    if (pf_host(SVC_SYS_BUILD_PATH, arg(&join)) != 0) return;
    // A result of 256 characters or more is not stored, because a shortened path would name a
    // different file.
    if (std::strlen(join.path) < size_t(kPathRoom)) text_copy(path, kPathRoom, join.path);
}

// ---- placing and changing ----

int32_t ep_placeObject(Document* doc, DocObject* obj) {
    PlacedEpsState* s = mod().state;
    if (!s) return EP_E_NO_DATA;
    PlugObjectRequest request{};
    request.tag = 1;
    request.size = int32_t(sizeof request);
    request.document = doc;
    request.object = obj;
    request.plugId = PLUGIN_ID_EPS_OBJECT;
    request.label = s->nameText;
    request.filter = s->filter;
    if (obj) {
        // The kind is tested before the owner, and both before the data is touched. These negative
        // answers become a beep in placeFromSelection.
        if (kindOf(obj) != kKindPlugin) return EP_E_NOT_PLUGIN_KIND;
        if (ownerOf(obj) != PLUGIN_ID_EPS_OBJECT) return EP_E_OTHER_PLUGIN;
        auto* data = static_cast<char*>(pf_findObjectData(obj, PLUGIN_ID_EPS_OBJECT));
        if (!data) return EP_E_NO_DATA;
        // The dialog shows the object's file and writes a new one straight into its data.
        request.undoText = s->changeText;
        // The room given matches what follows the leading number: 4 + 256 makes the 260 bytes of
        // kDataSize.
        request.path = data + 4;
        request.pathSize = kPathRoom;
        pf_host(SVC_PLUGOBJ_EDIT, arg(&request));
        return EP_OK;
    }
    char chosen[kPathRoom];
    // The host works on a copy, so lastPath changes only once an object and its data exist.
    text_copy(chosen, sizeof chosen, s->lastPath);
    request.undoText = s->placeText;
    request.path = chosen;
    request.pathSize = int32_t(sizeof chosen);
    pf_host(SVC_PLUGOBJ_CREATE, arg(&request));
    // No object after the call counts as success, so a placing that made nothing causes no beep.
    if (!request.object) return EP_OK;
    auto* data =
        static_cast<char*>(pf_addObjectData(request.object, PLUGIN_ID_EPS_OBJECT, kDataSize));
    if (!data) return EP_E_DATA_NOT_MADE;
    text_copy(data + 4, kPathRoom, chosen);
    // The directory is kept only when the settings can hold it whole.
    if (const char* slash = std::strrchr(chosen, '/')) {
        // "/art/logo.eps" has its last slash at 4, so "/art" is kept without the slash. The limit
        // of 127 characters leaves room for the terminating 0 in the setting.
        const size_t length = size_t(slash - chosen);
        if (length < size_t(kSettingRoom))
            text_copy(s->lastPath, sizeof s->lastPath, std::string_view(chosen, length));
    }
    markNeverOutput(request.object);
    return EP_OK;
}

int32_t placeFromSelection(Document* doc) {
    const int32_t result = ep_placeObject(doc, firstSelected(doc));
    if (result < 0) pf_host(SVC_WIN_BEEP, 0);
    return result;
}

int32_t ep_placeCommand(const BusMenuRecord* record) {
    return placeFromSelection(record->header.document);
}

int32_t ep_toolSelected(const BusToolRecord* record) {
    // Selecting any other tool must not open the dialog, so it is answered with 0.
    if (!record || record->toolId != kToolId) return 0;
    return placeFromSelection(record->header.document);
}

// Enabled with nothing selected (a new object) or an EPS object selected first (a change).
void ep_updateMenu(intptr_t data) {
    PlacedEpsState* s = mod().state;
    auto* record = reinterpret_cast<const BusMenuRecord*>(data);
    if (!s || !record || !record->header.document) return;
    DocObject* first = firstSelected(record->header.document);
    // These are the same conditions under which ep_placeObject accepts the selection, so the two
    // have to change together. The owner is asked only after the kind has matched.
    const bool enabled =
        !first || (kindOf(first) == kKindPlugin && ownerOf(first) == PLUGIN_ID_EPS_OBJECT);
    pf_menuUpdate(&s->item, data, enabled ? 1 : 0);
}

// Fails for an object without data and for a file that cannot be opened or is not EPS. A file
// without a box line passes, since ep_readBoundingBox answers EP_OK for it.
int32_t ep_checkObject(DocObject* obj) {
    char path[kPathRoom];
    EpsFileInfo info;
    if (ep_getObjectPath(obj, path) != EP_OK || ep_readBoundingBox(path, &info) != EP_OK)
        return -10;
    return 0;
}

int32_t ep_markLoaded(DocObject* obj) {
    if (!obj) return 0;
    if (auto* data = static_cast<char*>(pf_findObjectData(obj, PLUGIN_ID_EPS_OBJECT))) {
        // Byte 259, the last of the data, is forced to 0 before convertStoredPath searches the
        // path as a string, since loaded data may lack a terminator.
        data[4 + kPathRoom - 1] = 0;
        convertStoredPath(data + 4);
    }
    // Set on every load, even when no data was found, so the mark does not depend on what the
    // document had stored.
    markNeverOutput(obj);
    return 0;
}

// ---- drawing ----

int32_t drawObject(const BusPlugObjDrawRecord* r) {
    // On screen the answer tells whether a preview was drawn, 0 for a file without one. The output
    // branches below answer 1 in every case.
    if (!(r->flags & PLUGOBJ_DRAW_F_OUTPUT)) return ep_drawPreview(r) == EP_OK ? 1 : 0;
    // Plotters and cutters get nothing; printers the preview or the PostScript.
    if (!(r->flags & PLUGOBJ_DRAW_F_PRINTER)) return 1;
    char path[kPathRoom];
    if (ep_getObjectPath(r->header.object, path) != EP_OK) return 1;
    if (r->flags & PLUGOBJ_DRAW_F_POSTSCRIPT)
        ep_writePostScript(r->header.document, path, r->box, r->flags);
    else
        ep_printPreview(path, r->box);
    return 1;
}

// Hands the host the file's own size in millimetres, in the order top, left, bottom, right. On
// failure the record's box is left untouched; a file without a usable box line gives zeros with
// EP_OK.
int32_t loadFile(BusPlugObjFileRecord* r) {
    EpsFileInfo info;
    const int32_t status = ep_readBoundingBox(r->fileName, &info);
    if (status != EP_OK) return status;
    r->box[0] = info.top;
    r->box[1] = info.left;
    r->box[2] = info.bottom;
    r->box[3] = info.right;
    return status;
}

// ---- the plug-in ----

int16_t ep_init(PlugHostService, PlugInitRecord* init) {
    init->id = PLUGIN_ID_EPS_OBJECT;
    init->flags = 0;
    text_copy(init->name, sizeof init->name, "EPS-Object");
    init->version = 0x400;
    init->mask = int32_t(MSG_CLASS_JOB | MSG_CLASS_MENU | MSG_CLASS_DRAW | MSG_CLASS_PLUGOBJ |
                         MSG_CLASS_TOOL);
    init->priority = 100;
    auto* s = static_cast<PlacedEpsState*>(pf_alloc(sizeof(PlacedEpsState)));
    // Answering 1 here leaves mod().state null, so ep_message and ep_exit do nothing afterwards.
    if (!s) return 1;
    mod().state = s;
    pf_loadString(STR_PLACE, s->placeText);
    pf_loadString(STR_CHANGE, s->changeText);
    pf_loadString(STR_FILTER, s->filter);
    pf_loadString(STR_NAME, s->nameText);
    ServiceSettingsBlock block;
    pf_settingsOpen(&block, kSection);
    pf_settingsGetString(&block, "LASTPATH", s->lastPath, sizeof s->lastPath);
    return 0;
}

int32_t ep_exit(intptr_t, intptr_t) {
    PlacedEpsState* s = mod().state;
    if (!s) return 0;
    ServiceSettingsBlock block;
    pf_settingsOpen(&block, kSection);
    // The path lives in the block itself, so it has to be saved before the block is freed.
    pf_settingsSetString(&block, "LASTPATH", s->lastPath);
    pf_free(s);
    // Cleared so that a message arriving after this is answered with 0 by ep_message instead of
    // using freed memory.
    mod().state = nullptr;
    return 0;
}

// Messages share one data parameter whose type depends on the code: a record, an object or a plain
// buffer. Each case casts it for its own message, so a new case must use the type that belongs to
// its code.
int32_t ep_message(int32_t code, intptr_t data) {
    PlacedEpsState* s = mod().state;
    if (!s) return 0;
    switch (uint32_t(code)) {
        case MSG_MENU_BUILD:
            pf_menuBuild(&s->item, kMenuChoice, STR_MENU);
            return 0;
        case MSG_MENU_UPDATE:
            ep_updateMenu(data);
            return 0;
        case MSG_MENU_COMMAND:
            pf_menuCommand(&s->item, data, ep_placeCommand);
            return 0;
        case MSG_TOOL_SELECTED:
            ep_toolSelected(reinterpret_cast<const BusToolRecord*>(data));
            return 0;
        case MSG_PLUGOBJ_DRAW:
            return drawObject(reinterpret_cast<const BusPlugObjDrawRecord*>(data));
        case MSG_PLUGOBJ_CHECK:
            return ep_checkObject(reinterpret_cast<DocObject*>(data));
        case MSG_PLUGOBJ_LOAD_FILE:
            return loadFile(reinterpret_cast<BusPlugObjFileRecord*>(data));
        case MSG_PLUGOBJ_STATUS:
            // The status line shows the host's own pictures only: it keeps its plug-in object
            // icon (the value stays 0).
            return 0;
        case MSG_PLUGOBJ_LOADED: {
            auto* r = reinterpret_cast<const BusObjectRecord*>(data);
            return r ? ep_markLoaded(r->object) : 0;
        }
        case MSG_PLUGOBJ_DESC_LENGTH:
            // The count leaves out the terminating 0, which the description message below writes
            // as well.
            if (data) *reinterpret_cast<int32_t*>(data) = int32_t(description().size());
            return 0;
        case MSG_PLUGOBJ_DESCRIPTION:
            if (data) std::strcpy(reinterpret_cast<char*>(data), description().c_str());
            return 0;
        case MSG_DRAW_EDIT_OBJECT: {
            auto* r = reinterpret_cast<const BusRecordHeader*>(data);
            // A record without an object places a new one. The 1 means that ep_placeObject
            // answered EP_OK, which includes a dialog that changed nothing.
            return r && ep_placeObject(r->document, r->object) == EP_OK ? 1 : 0;
        }
        default:
            return 0;
    }
}

int32_t ep_info(intptr_t, intptr_t) {
    return 0;
}

}  // namespace

// Filled by position, so the order of the handlers has to follow the fields of PfPlugin.
const PfPlugin pf_plugin = {ep_init, ep_exit, ep_message, ep_info, &epsplace_resources};
