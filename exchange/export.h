// Vector export: the directory and the file type chosen last (0 EPS, 1 DXF, 2 HP-GL), kept for
// the program's run and in the settings (EXPDIR, EXPTYPE).
#pragma once

#include <cstdint>

#include "platform/fsys.h"

enum : int32_t {
    EXP_TYPE_EPS = 0,
    EXP_TYPE_DXF = 1,
    EXP_TYPE_HPGL = 2,
};

struct ExportSettings {
    DirRecord directory;
    int32_t type;
};
// The export module's settings, one for the program's run.
ExportSettings& exp_settings();

// Binds EXPDIR and EXPTYPE. 0.
int exp_bindSettings();
void exp_unbindSettings();

struct Document;
struct DocObject;

// A line sink of the template writer: takes one line of text; a negative answer stops the
// template.
using ExpLineSink = int32_t (*)(const char* text);

// Writes the string resources from firstId upward as lines through the sink until a string is
// missing or carries the end marker 99. Markers after "@": 1 the document's file name, 2 the
// local time, 3 the bounding box "0 0 w h" of the page at the drawing scale (points per mm for
// PostScript). 1, or 0 when the sink refused a line.
int exp_writeTemplate(Document* doc, int32_t firstId, double scale, ExpLineSink sink);

// The colour fractions (0 .. 1) of the object last given to exp_psObjectColour.
struct ExpColourFractions {
    double cyan, magenta, yellow, black;
};
const ExpColourFractions& exp_colourFractions();
// The PostScript colour of an object: the percentages of its named colour, or of its colour
// value (c = 1 - red / 256 and so on, less their common black); black without an object.
// The fill flag, 1.
int32_t exp_psObjectColour(Document* doc, DocObject* obj, int32_t pen);
// The same, with the fractions cyan, magenta, yellow and black into cmyk.
void exp_psObjectCmyk(Document* doc, DocObject* obj, int32_t pen, double cmyk[4]);
