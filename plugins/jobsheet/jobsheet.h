// The job sheet: the document's objects with their sizes at a scale, their materials (colour
// names) and, for texts, the letters to weed and apply, printed, shown in a list or saved as an
// information file (*.ZIF) that the shop's other programs read.
#pragma once

#include <cstdint>
#include <string>

#include "core/array.h"
#include "core/colour_entry.h"

struct Document;

constexpr int32_t PLUGIN_ID_DOC_INFO = 0x1100000f;

// FLAGS: the kinds and the info texts to list.
enum : int32_t {
    INFO_ALL = 0x001,
    INFO_TEXTS_BLOCK = 0x002,
    INFO_KIND_TEXT = 0x004,
    INFO_KIND_SYMBOL = 0x008,
    INFO_KIND_BITMAP = 0x010,
    INFO_KIND_POINTDATA = 0x020,
    INFO_KIND_PLUGIN = 0x040,
    INFO_KIND_FRAME = 0x080,
    INFO_KIND_PLACED_DOC = 0x100,
};
// What a missing or zero FLAGS stands for.
constexpr int32_t INFO_FLAGS_DEFAULT = 1002;

// Object kinds as the host's attribute service names them.
enum : int32_t {
    JS_KIND_FRAME = 0,
    JS_KIND_TEXT = 1,
    JS_KIND_SYMBOL = 2,
    JS_KIND_POINTDATA = 3,
    JS_KIND_BITMAP = 4,
    JS_KIND_PLACED_DOC = 5,
    JS_KIND_GROUP = 6,
    JS_KIND_PLUGIN = 7,
};

// Answers of the command and the outputs.
enum : int32_t {
    JS_OK = 0,
    JS_E_EMPTY_DOCUMENT = -1,
    JS_E_NO_MEMORY = -2,
    JS_E_NO_FILE_CHOSEN = -2,
    JS_E_NO_STATE = -10,
    JS_E_EMPTY_LIST = -10,
    JS_E_NO_DOCUMENT = -12,
    JS_E_CANNOT_WRITE = -20,
};

constexpr int32_t JS_DESCRIPTION_CHARS = 49;

// One listed object.
struct InfoObjectRow {
    int32_t reserved;
    int32_t id;
    int32_t kind;
    int32_t sortClass;  // the kind; -1 for texts, so that they come first
    char shortName[256];
    ColourEntry colour;  // its name is the material
    double height, width;
    double boxHeight, boxWidth;
    int32_t characters;  // texts: without line breaks; other kinds 1; 0 without a description
    int32_t nonBlank;
    char description[JS_DESCRIPTION_CHARS + 1];
};

struct InfoPluginState {
    Document* document;  // of the last menu update
    char hostVersion[32];
    char hostProduct[254];
    char title[256];  // the document's file name without its extension
    const char* const* infoTexts;
    double pageHeight, pageWidth;
    double scale;  // the divisor: 1 : scale
    double unitFactor;
    int32_t pageCounter;
    int32_t flags;
    int32_t output;  // 0 printer, 1 screen, 2 file
    int32_t copies;
    int16_t command;
    DynArray* list;  // of InfoObjectRow, sorted
    int32_t attached;
    int32_t inDialog;  // the dialog's re-entry guard
};

// The host's service function with pointer arguments; SVC_UNSERVED without a host.
int32_t js_host(int32_t code, const void* p1, const void* p2);

// The counts of a text's letters: removes 0xAE, 0xAF and LF, turns each CR into a blank that is
// not counted; the text is changed in place.
void js_countText(std::string& text, int32_t* characters, int32_t* nonBlank);
// Cuts the description to its stored length and converts it to the dialogs' code page.
void js_storeDescription(InfoObjectRow* row, const std::string& oemText);
int js_compareRows(const void* a, const void* b);
int32_t js_isListed(int32_t flags, const InfoObjectRow* row);
// The information file's text, lines ended by CR LF.
std::string js_infoFileText(const InfoPluginState* state);
// The file written aside and renamed: 0, JS_E_EMPTY_LIST or JS_E_CANNOT_WRITE.
int32_t js_saveInfoFile(const InfoPluginState* state, const char* path);
