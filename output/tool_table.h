// The tool table: the colours of the plot window's document (and those known only from a tool
// list file) with the tool each is cut or drawn with, and the device's tools with the default
// tool. The plot window's combos show both lists; tool list files (*.ZTL) keep the assignments.
#pragma once

#include <cstdint>

struct ComboItem;
struct DocObject;
struct Document;

// Strings of the lists.
enum : int {
    TOOLTAB_STR_ALL_OBJECTS = 3000,
    TOOLTAB_STR_SELECTED_OBJECTS = 3001,
    TOOLTAB_STR_PEN = 3013,
    TOOLTAB_STR_KNIFE = 3014,
    TOOLTAB_STR_PEN_N = 3015,
    TOOLTAB_STR_AUTO_TOOL = 3021,
    TOOLTAB_STR_OTHER_DEVICE = 2060,
    TOOLTAB_STR_NOT_SAVED = 2062,
    TOOLTAB_STR_OPEN_TITLE = 2101,
    TOOLTAB_STR_SAVE_TITLE = 2102,
    TOOLTAB_STR_OPEN_FILTER = 2223,
    TOOLTAB_STR_SAVE_FILTER = 2224,
};

// Rebuilds the colour list from the plot window's document and the tool list file: mode 0 keeps
// the file, 1 forgets it, 2 lets the user choose it first. A file made for another device is read
// only after the user agreed; a refused or unreadable file is forgotten. 1, 0 when memory is
// short.
int16_t tooltab_buildColourList(int32_t mode);
// Builds the tool list from the current device record. 1, 0 when memory is short.
int16_t tooltab_buildToolList();
// Marks every colour with a tool: '*' when it has this tool, '>' when another (-1: none is '*').
void tooltab_markAssignments(int32_t tool);
// Marks the tool entry of the default tool (0-based).
void tooltab_markDefault(int32_t tool);
// The object itself or the next one in that direction (1 forward, 2 backward) whose colour the
// list takes: inside the document's clip rectangle, coloured, and not a text set into a shape
// that is drawn through its shape.
DocObject* tooltab_nextListedObject(DocObject* obj, Document* doc, int32_t direction);
// Saves the table into a tool list file the user chooses (extension ZTL), which becomes the
// table's file. 0 saved, 1 cancelled, -1 when the file cannot be written.
int16_t tooltab_saveList();
// Writes the table as a tool list file at path. 0, or -1 when it cannot be written.
int16_t tooltab_writeList(const char* path);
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
