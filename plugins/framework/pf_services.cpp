/*
 * Turns the plug-in's simple calls into toolkit calls on dialog items and into numbered service
 * calls to the host. Item helpers look the control up first and give up quietly when it is
 * missing; the service wrappers pack pointers or a sized record into two integers and send them
 * through pf_host. Item texts pass through one scratch buffer in pf_module(), so a text must be
 * used before the next read. Settings and progress work on a block the caller owns, which has to
 * be opened first.
 */
#include "plugins/framework/pf_services.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "platform/numtext.h"
#include "platform/text.h"
#include "plugins/framework/plugin_framework.h"

namespace {

// Item texts are read with this limit.
constexpr int kItemTextRoom = 256;
// The debug line: the text, CR LF and the end mark.
constexpr size_t kDebugLine = 256;

template <typename T>
intptr_t arg(T* p) {
    return reinterpret_cast<intptr_t>(p);
}

int32_t call(int32_t code, intptr_t p1, intptr_t p2) {
    return pf_host(code, p1, p2);
}

// A non-null result also proves that pf_toolkit() is not null, which is why callers use the table
// afterwards without testing it.
WINDOW item(WINDOW win, int32_t id) {
    const PlugToolkit* tk = pf_toolkit();
    return tk && win ? tk->getCtl(win, id) : NULL_WIN;
}

// The item's text in the framework's scratch buffer; null without the item.
const char* itemText(WINDOW win, int32_t id) {
    WINDOW ctl = item(win, id);
    if (!ctl) return nullptr;
    // Shared by the item reads, so the next itemText call overwrites it. Emptied first so that no
    // earlier text shows through if getTitle writes nothing.
    char* text = pf_module().text;
    text[0] = 0;
    pf_toolkit()->getTitle(ctl, text, kItemTextRoom);
    return text;
}

int32_t setItemText(WINDOW win, int32_t id, const char* text) {
    WINDOW ctl = item(win, id);
    if (!ctl) return 0;
    pf_toolkit()->setTitle(ctl, text);
    return 1;
}

// Out-of-range numbers stick at the int32_t limits instead of wrapping: where long has 64 bits,
// "3000000000" gives 2147483647. Null, meaning no item, gives 0.
int32_t leadingInt(const char* text) {
    if (!text) return 0;
    long v = num_strtol(text, nullptr, 10);
    return int32_t(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

PlugDataList* dataList(DocObject* object) {
    PlugDataList* list = nullptr;
    if (call(SVC_ATTR_GET_PLUGDATA, arg(object), arg(&list)) != 0) return nullptr;
    return list;
}

// Wiping the value keeps the previous key's data from being read or sent under this key; setters
// therefore call this before they store their value.
void useKey(ServiceSettingsBlock* block, const char* key) {
    std::memset(block->key, 0, sizeof block->key);
    text_copy(block->key, sizeof block->key, key ? key : "");
    std::memset(&block->value, 0, sizeof block->value);
}

}  // namespace

void pf_enableItem(WINDOW win, int32_t id, int16_t enable) {
    if (WINDOW ctl = item(win, id)) pf_toolkit()->setEnabled(ctl, enable != 0);
}

int32_t pf_showItem(WINDOW win, int32_t id, int16_t show) {
    WINDOW ctl = item(win, id);
    if (!ctl) return 0;
    bool was = pf_toolkit()->isVisible(ctl);
    pf_toolkit()->setVisible(ctl, show != 0);
    return was ? 1 : 0;
}

int32_t pf_getItemInt(WINDOW win, int32_t id) {
    return leadingInt(itemText(win, id));
}

void pf_setItemInt(WINDOW win, int32_t id, int32_t value) {
    pf_setItemLong(win, id, value);
}

int32_t pf_getItemLong(WINDOW win, int32_t id) {
    return pf_getItemInt(win, id);
}

int32_t pf_setItemLong(WINDOW win, int32_t id, int32_t value) {
    char text[16];
    num_snprintf(text, sizeof text, "%d", int(value));
    return setItemText(win, id, text);
}

double pf_getItemDouble(WINDOW win, int32_t id) {
    const char* text = itemText(win, id);
    if (!text) return 0.0;
    char* t = pf_module().text;
    // Works in place on the scratch buffer that itemText just filled: "12,5" becomes "12.5" and
    // reads as 12.5.
    std::replace(t, t + std::strlen(t), ',', '.');
    return num_strtod(t, nullptr);
}

// The sign is added after the rounding test, so a tiny negative value loses it: -0.0004 gives
// "0.000" and is written as "0.", while -0.25 gives "0.250" and then "-0.250".
void pf_formatDouble(double value, char* out, size_t size) {
    char digits[64];
    num_snprintf(digits, sizeof digits, "%.3f", std::fabs(value));
    // Nothing but zeros after rounding: no digits at all.
    if (std::strspn(digits, "0.") == std::strlen(digits)) {
        text_copy(out, size, "0.");
        return;
    }
    num_snprintf(out, size, "%s%s", value < 0 ? "-" : "", digits);
}

int32_t pf_setItemDouble(WINDOW win, int32_t id, double value) {
    char text[64];
    pf_formatDouble(value, text, sizeof text);
    return setItemText(win, id, text);
}

int32_t pf_drawBitmapItem(WINDOW win, int32_t id, int32_t bitmapId) {
    WINDOW ctl = item(win, id);
    if (!ctl) return 0;
    const PlugToolkit* tk = pf_toolkit();
    WINDOW pict = tk->pictCreate(pf_plugin.resources, bitmapId);
    if (!pict) return 0;
    RCT area{}, size{};
    tk->getOuterRect(ctl, &area);
    tk->getClientRect(pict, &size);
    const short w = short(size.right - size.left), h = short(size.bottom - size.top);
    // Half of the spare room goes on either side: an item from 10 to 110 and a picture 40 wide
    // give 10 + (100 - 40) / 2 = 40. A picture wider than the item sticks out on both sides.
    const short left = short(area.left + (area.right - area.left - w) / 2);
    const short top = short(area.top + (area.bottom - area.top - h) / 2);
    const RCT place{top, left, short(top + h), short(left + w)};
    DRAW_CTOOLS saved{};
    tk->getDrawCtools(win, &saved);
    tk->setForeColor(win, COLOR_BLACK);
    tk->drawPict(win, pict, &place, nullptr, ROP_COPY);
    tk->setDrawCtools(win, &saved);
    tk->destroy(pict);
    return 1;
}

int32_t pf_fillColourItem(WINDOW win, int32_t id, int32_t colour) {
    WINDOW ctl = item(win, id);
    if (!ctl) return 0;
    const PlugToolkit* tk = pf_toolkit();
    RCT area{};
    tk->getOuterRect(ctl, &area);
    DRAW_CTOOLS saved{};
    tk->getDrawCtools(win, &saved);
    DRAW_CTOOLS fill = saved;
    fill.mode = M_COPY;
    // The mask drops the top byte: 0xFF336699 paints as 0x336699.
    fill.brush = CBRUSH{PAT_SOLID, COLOR(uint32_t(colour) & 0x00FFFFFFu)};
    fill.pen = CPEN{0, PAT_HOLLOW, L_SOLID, COLOR_BLACK};
    tk->setDrawCtools(win, &fill);
    tk->drawRect(win, &area);
    tk->setDrawCtools(win, &saved);
    return 1;
}

// The host edits a copy in the record; the caller's values are overwritten just on a non-zero
// answer, so a cancelled choice can't leave them half changed.
int16_t pf_chooseColour(Document* document, int32_t* colour, ColourEntry* entry) {
    if (!colour || !entry) return 0;
    SvcColourRecord r{};
    r.header = {1, int32_t(sizeof r)};
    r.document = document;
    r.colour = *colour;
    r.entry = *entry;
    auto answer = int16_t(call(SVC_DLG_COLOUR, arg(&r), 0));
    if (answer) {
        *colour = r.colour;
        *entry = r.entry;
    }
    return answer;
}

void* pf_alloc(size_t size) {
    void* block = nullptr;
    if (call(SVC_MEM_ALLOC, arg(&block), intptr_t(size)) != 0) return nullptr;
    return block;
}

// The old address goes in and the new one comes back through the same variable. After a null
// answer the old block is still the caller's, so keep its pointer until the call has succeeded.
void* pf_realloc(void* block, size_t size) {
    void* moved = block;
    if (call(SVC_MEM_REALLOC, arg(&moved), intptr_t(size)) != 0) return nullptr;
    return moved;
}

void pf_free(void* block) {
    if (block) call(SVC_MEM_FREE, arg(block), 0);
}

void* pf_addObjectData(DocObject* object, int32_t pluginId, int32_t size) {
    if (!object) return nullptr;
    PlugDataList* list = dataList(object);
    // The host gets the address of the list pointer, so it can supply a list where there was none
    // or replace the present one.
    int32_t slot = call(SVC_DATA_ALLOC_SLOT, arg(&list), pluginId);
    if (slot < 0 || !list) return nullptr;
    // Stored back on the object before the block is made, because list may now differ from the one
    // read above.
    call(SVC_ATTR_SET_PLUGDATA, arg(object), arg(&list));
    PlugDataItem* entry = &list->items[slot];
    if (call(SVC_DATA_ALLOC_BLOCK, arg(entry), size) != 0) return nullptr;
    return entry->data;
}

void* pf_findObjectData(DocObject* object, int32_t pluginId) {
    if (!object) return nullptr;
    PlugDataList* list = dataList(object);
    if (!list) return nullptr;
    int32_t slot = call(SVC_DATA_FIND_SLOT, arg(list), pluginId);
    return slot < 0 ? nullptr : list->items[slot].data;
}

// One call frees at most one slot, so an object given several blocks for the same id needs several
// calls. The list itself stays on the object.
int32_t pf_removeObjectData(DocObject* object, int32_t pluginId) {
    PlugDataList* list = object ? dataList(object) : nullptr;
    if (!list) return PF_E_NO_DATA_LIST;
    int32_t slot = call(SVC_DATA_FIND_SLOT, arg(list), pluginId);
    if (slot >= 0) call(SVC_DATA_FREE_SLOT, arg(list), slot);
    return 0;
}

int32_t pf_createTempFile(char* path) {
    if (!path) return -1;
    int32_t fd = -1;
    if (call(SVC_FILE_TEMP, arg(path), arg(&fd)) != 0) return -1;
    return fd;
}

void pf_deleteTempFile(const char* path) {
    if (path) call(SVC_FILE_DELETE, arg(path), 0);
}

int32_t pf_debugPrint(const char* format, ...) {
    if (!pf_module().debug || !format) return 1;
    char line[kDebugLine];
    va_list ap;
    va_start(ap, format);
    // Two bytes are held back for CR LF: at most 253 characters plus the end mark fit in 254, so
    // the line end lands at 253 and 254 at the latest, within the 256 bytes.
    num_vsnprintf(line, sizeof line - 2, format, ap);
    va_end(ap);
    size_t n = std::strlen(line);
    line[n] = '\r';
    line[n + 1] = '\n';
    ssize_t written = ::write(STDERR_FILENO, line, n + 2);
    (void)written;  // a trace line that cannot be written is lost
    return 1;
}

// Call this before any get or set: section stays in the block from here on, while useKey replaces
// key and value alone.
void pf_settingsOpen(ServiceSettingsBlock* block, const char* section) {
    std::memset(block, 0, sizeof *block);
    block->header = {1, int32_t(sizeof *block)};
    text_copy(block->section, sizeof block->section, section ? section : "");
}

int32_t pf_settingsGetInt(ServiceSettingsBlock* block, const char* key) {
    useKey(block, key);
    return call(SVC_SETTINGS_GET_INT, arg(block), 0) == 0 ? block->value.i32 : 0;
}

void pf_settingsSetInt(ServiceSettingsBlock* block, const char* key, int32_t value) {
    useKey(block, key);
    block->value.i32 = value;
    call(SVC_SETTINGS_SET_INT, arg(block), 0);
}

int32_t pf_settingsGetLong(ServiceSettingsBlock* block, const char* key) {
    useKey(block, key);
    return call(SVC_SETTINGS_GET_LONG, arg(block), 0) == 0 ? block->value.i32 : 0;
}

void pf_settingsSetLong(ServiceSettingsBlock* block, const char* key, int32_t value) {
    useKey(block, key);
    block->value.i32 = value;
    call(SVC_SETTINGS_SET_LONG, arg(block), 0);
}

double pf_settingsGetDouble(ServiceSettingsBlock* block, const char* key) {
    useKey(block, key);
    return call(SVC_SETTINGS_GET_DOUBLE, arg(block), 0) == 0 ? block->value.d : 0.0;
}

void pf_settingsSetDouble(ServiceSettingsBlock* block, const char* key, double value) {
    useKey(block, key);
    block->value.d = value;
    call(SVC_SETTINGS_SET_DOUBLE, arg(block), 0);
}

// out is written in either case, empty when the call fails. The view is bounded by the field's
// size, so a text filling the field without an end mark isn't read past it.
void pf_settingsGetString(ServiceSettingsBlock* block, const char* key, char* out, size_t size) {
    useKey(block, key);
    std::string_view text;
    if (call(SVC_SETTINGS_GET_STRING, arg(block), 0) == 0)
        text = text_view(block->value.text, sizeof block->value.text);
    text_copy(out, size, text);
}

void pf_settingsSetString(ServiceSettingsBlock* block, const char* key, const char* text) {
    useKey(block, key);
    text_copy(block->value.text, sizeof block->value.text, text ? text : "");
    call(SVC_SETTINGS_SET_STRING, arg(block), 0);
}

int16_t pf_menuBuild(PfMenuItem* item, int16_t where, int32_t textBaseId) {
    if (!item) return 0;
    MenuItemRequest r{};
    r.header = {1, int32_t(sizeof r)};
    r.where = where;
    char text[PF_STRING_ROOM];
    pf_loadString(textBaseId, text);
    text_copy(r.text, sizeof r.text, text);
    r.enabled = 1;
    // where carries the placement to the host and the new command id back; clearing it on failure
    // gives command 0, which pf_menuUpdate and pf_menuCommand take as no item.
    if (call(SVC_MENU_ADD_ITEM, 0, arg(&r)) != 0) r.where = 0;
    item->command = r.where;
    return item->command;
}

void pf_menuUpdate(const PfMenuItem* item, intptr_t data, int16_t enabled) {
    auto* record = reinterpret_cast<const BusMenuRecord*>(data);
    if (!item || !item->command || !record || !record->header.document) return;
    Document* doc = record->header.document;
    int32_t mode = 0;
    if (call(SVC_DOC_MODE, arg(doc), arg(&mode)) != 0 || mode != 1) return;
    void* window = nullptr;
    if (call(SVC_DOC_WINDOW, arg(doc), arg(&window)) != 0) return;
    MenuItemRequest r{};
    r.header = {1, int32_t(sizeof r)};
    r.where = item->command;
    r.enabled = enabled ? 1 : 0;
    call(SVC_MENU_SET_STATE, arg(window), arg(&r));
}

int32_t pf_menuCommand(const PfMenuItem* item, intptr_t data, PfMenuCommand run) {
    auto* record = reinterpret_cast<const BusMenuRecord*>(data);
    // Testing for command 0 first keeps an item that was not added from matching a record whose
    // command is 0.
    if (!item || !item->command || !record || record->command != item->command || !run) return 0;
    return run(record);
}

void pf_displayPath(const char* path, char* out, size_t size) {
    // Copied first so that a failure in either service below leaves the plain path in out; a null
    // path leaves it empty.
    text_copy(out, size, path ? path : "");
    if (!path) return;
    PathJoinRecord join{};
    join.header = {1, int32_t(sizeof join)};
    join.shorten = 1;
    if (call(SVC_SYS_SPLIT_PATH, arg(path), arg(&join.file)) != 0) return;
    if (call(SVC_SYS_BUILD_PATH, arg(&join), 0) == 0) text_copy(out, size, join.path);
}

void pf_progressOpen(ProgressBox* box, const char* title, int16_t cancellable,
                     const char* subtext) {
    std::memset(box, 0, sizeof *box);
    text_copy(box->title, sizeof box->title, title ? title : "");
    text_copy(box->subtext, sizeof box->subtext, subtext ? subtext : "");
    call(SVC_PROGRESS_OPEN, arg(box), cancellable ? 1 : 0);
}

int16_t pf_progressSet(ProgressBox* box, int32_t percent) {
    box->percent = percent;
    call(SVC_PROGRESS_SET, arg(box), 0);
    // cancel is read after the call, so a cancel noted during it stops the run at this step.
    return box->cancel ? 0 : 1;
}

void pf_progressClose(ProgressBox* box) {
    call(SVC_PROGRESS_CLOSE, arg(box), 0);
}

int32_t pf_host(int32_t code, intptr_t p1, intptr_t p2) {
    PlugHostService host = pf_module().host;
    return host ? host(code, p1, p2) : SVC_UNSERVED;
}
