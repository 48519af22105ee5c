// The framework's helpers for dialog items, its wrappers of the host's services and the patterns
// that every plug-in shares (settings, its menu item, the progress of a long run). Each wrapper
// passes its arguments to the host service function that plugin_entry kept and answers the one
// value its caller needs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/colour_entry.h"
#include "core/ui/progress.h"
#include "shell/plugin_abi.h"

// The host's service function called with the arguments; SVC_UNSERVED while there is no host.
int32_t pf_host(int32_t code, intptr_t p1, intptr_t p2 = 0);

// Dialog items (window, item id). Texts are read up to 255 characters.
void pf_enableItem(WINDOW win, int32_t id, int16_t enable);
// 1 when the item was visible before, 0 when not or when there is no such item.
int32_t pf_showItem(WINDOW win, int32_t id, int16_t show);
// The item's text read as a decimal integer (its leading number; none: 0).
int32_t pf_getItemInt(WINDOW win, int32_t id);
void pf_setItemInt(WINDOW win, int32_t id, int32_t value);
int32_t pf_getItemLong(WINDOW win, int32_t id);
// 1 when the item was written, 0 when there is no such item.
int32_t pf_setItemLong(WINDOW win, int32_t id, int32_t value);
// The item's text with every ',' taken as '.', read as a decimal number (none: 0.0).
double pf_getItemDouble(WINDOW win, int32_t id);
// Writes the value with three decimals ("12.500", "-0.250"; "0." when nothing is left after
// rounding). 1, or 0 when there is no such item.
int32_t pf_setItemDouble(WINDOW win, int32_t id, double value);
// The text pf_setItemDouble writes, into out (16 bytes at least).
void pf_formatDouble(double value, char* out, size_t size);
// Paints picture bitmapId of the plug-in's resources (under its own id) centred in the item,
// on the dialog. 1, or 0 when the item or the picture is missing.
int32_t pf_drawBitmapItem(WINDOW win, int32_t id, int32_t bitmapId);
// Fills the item's area of the dialog with the colour 0x00RRGGBB. 1, or 0 without the item.
int32_t pf_fillColourItem(WINDOW win, int32_t id, int32_t colour);

// The host's colour choice for the document (or null): non-zero when the user confirmed, then
// the colour and the entry are the choice; else both stay as they were.
int16_t pf_chooseColour(Document* document, int32_t* colour, ColourEntry* entry);

// Memory of the host's heap: zeroed blocks, null when short. pf_realloc answers null on failure
// and leaves the block as it was.
void* pf_alloc(size_t size);
void* pf_realloc(void* block, size_t size);
void pf_free(void* block);

// A new zeroed data block of the plug-in on the object (null object, no slot or no memory: null).
// It does not look for an existing one: callers ask pf_findObjectData first.
void* pf_addObjectData(DocObject* object, int32_t pluginId, int32_t size);
// The plug-in's first data block of the object, or null.
void* pf_findObjectData(DocObject* object, int32_t pluginId);
// Frees the plug-in's data block of the object: 0 (also when it had none); PF_E_NO_DATA_LIST
// when the object has no data list.
constexpr int32_t PF_E_NO_DATA_LIST = -10;
int32_t pf_removeObjectData(DocObject* object, int32_t pluginId);

// A new temporary file: its open descriptor, its full path into path (256 bytes); -1 when no
// file could be made.
constexpr size_t PF_PATH_ROOM = 256;
int32_t pf_createTempFile(char* path);
void pf_deleteTempFile(const char* path);

// While the trace switch is on, writes the formatted line (cut to 253 characters) with CR LF to
// standard error. 1 always.
int32_t pf_debugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Settings of the plug-in's own section through one block reused key after key. A missing key
// reads as 0 or an empty text; texts are cut to the block's 127 characters.
void pf_settingsOpen(ServiceSettingsBlock* block, const char* section);
int32_t pf_settingsGetInt(ServiceSettingsBlock* block, const char* key);
void pf_settingsSetInt(ServiceSettingsBlock* block, const char* key, int32_t value);
int32_t pf_settingsGetLong(ServiceSettingsBlock* block, const char* key);
void pf_settingsSetLong(ServiceSettingsBlock* block, const char* key, int32_t value);
double pf_settingsGetDouble(ServiceSettingsBlock* block, const char* key);
void pf_settingsSetDouble(ServiceSettingsBlock* block, const char* key, double value);
void pf_settingsGetString(ServiceSettingsBlock* block, const char* key, char* out, size_t size);
void pf_settingsSetString(ServiceSettingsBlock* block, const char* key, const char* text);

// The file's full path as the host shows paths, shortened for display, into out (size bytes);
// the path itself when the host cannot shorten it.
void pf_displayPath(const char* path, char* out, size_t size);

// The menu item of a plug-in's command.
struct PfMenuItem {
    int16_t command;  // the id the host gave the item; 0 while there is none
};
// MSG_MENU_BUILD: adds the item with string textBaseId of the plug-in at the placement where
// (SVC_MENU_ADD_ITEM) and keeps its command id. The id, 0 when none was added.
int16_t pf_menuBuild(PfMenuItem* item, int16_t where, int32_t textBaseId);
// MSG_MENU_UPDATE with its record: for a document in plain mode (1) the item of its window gets
// the enabled state; in other modes nothing is sent.
void pf_menuUpdate(const PfMenuItem* item, intptr_t data, int16_t enabled);
// MSG_MENU_COMMAND with its record: runs the command when the record names the item's id; the
// command's answer, or 0 when the message is not the item's.
using PfMenuCommand = int32_t (*)(const BusMenuRecord* record);
int32_t pf_menuCommand(const PfMenuItem* item, intptr_t data, PfMenuCommand run);

// The host's progress window for a long run: pf_progressOpen zeroes the box and opens it with
// the title and the second line (and a Cancel button when cancellable); pf_progressSet shows the
// percent and answers 0 once the user cancelled, else 1; pf_progressClose closes it, after a
// failure too.
void pf_progressOpen(ProgressBox* box, const char* title, int16_t cancellable,
                     const char* subtext = nullptr);
int16_t pf_progressSet(ProgressBox* box, int32_t percent);
void pf_progressClose(ProgressBox* box);
