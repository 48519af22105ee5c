// The tool table's two lists as the plot window's combos show them: the object sets (all
// objects, the selected objects) and the device's tools. Colours of the document and tool list
// files have no entries yet.
#pragma once

#include <cstdint>

struct ComboItem;

// Strings of the lists.
enum : int {
    TOOLTAB_STR_ALL_OBJECTS = 3000,
    TOOLTAB_STR_SELECTED_OBJECTS = 3001,
    TOOLTAB_STR_PEN = 3013,
    TOOLTAB_STR_KNIFE = 3014,
    TOOLTAB_STR_PEN_N = 3015,
    TOOLTAB_STR_AUTO_TOOL = 3021,
};

// Builds the object-set list of the plot window's document (mode 0). 1, 0 when memory is short.
int16_t tooltab_buildColourList(int32_t mode);
// Builds the tool list from the current device record. 1, 0 when memory is short.
int16_t tooltab_buildToolList();
void tooltab_freeColourList();
void tooltab_freeToolList();
// An entry's text cut to the 34 characters the lists show; the same with string resource id.
void tooltab_setEntryText(ComboItem& entry, const char* text);
void tooltab_setEntryString(ComboItem& entry, int id);
// The text with "%d" replaced by the number (nothing else of it is a format), at most size - 1
// characters.
void tooltab_fillNumber(const char* text, int32_t number, char* out, int32_t size);
// A text of the device definition: "#<id>" names a string resource, anything else stands as it
// is; at most size - 1 characters (size at most 128).
void tooltab_resolveText(const char* text, char* out, int32_t size);
