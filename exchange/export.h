// Vector export: whole documents as EPS, DXF or HP-GL files, drawn through the ordinary outline
// pass into writers of their own; the directory and the file type chosen last (0 EPS, 1 DXF,
// 2 HP-GL), kept for the program's run and in the settings (EXPDIR, EXPTYPE); and the EPS
// template and object colour that PostScript printing shares.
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
struct ContourPoint;
struct Arc;
struct PortSettings;
struct ProgressBox;

// Results of an export.
enum : int {
    EXP_OK = 0,
    EXP_ERR_ARGUMENT = -1,  // no document, no path or a type out of range
    EXP_ERR_CREATE = -2,    // the file cannot be created
    EXP_ERR_WRITE = -3,     // writing failed: the older file of the name stays as it was
    EXP_CANCELLED = -4,     // the user cancelled: the older file stays as it was
    EXP_ERR_BUSY = -5,      // an export runs already
};

// Per type: the file extension, the progress window's type name (string resource), the drawing
// scale per millimetre at export scale 1, the first string of the header and of the trailer (0:
// none).
struct ExportTypeRow {
    const char* extension;
    int32_t nameId;
    double unitsPerMm;
    int32_t headerId;
    int32_t trailerId;
};
// The row of the type; null for a type out of range.
const ExportTypeRow* exp_typeRow(int32_t type);

// The curve step factor of the spline emitters while an export runs.
constexpr double EXP_CURVE_STEP_FACTOR = 0.48;

// How a caller follows an export: the progress box it owns and the step that shows a new percent
// on it (1 to go on, 0 when the user cancelled). Both may be null.
struct ExportProgress {
    ProgressBox* box;
    int (*step)(ProgressBox* box, int32_t percent);
};

// Writes the whole document as a file of the type at the export scale: written aside and renamed
// over the path only when complete, so that a failure or a cancel leaves an older file of that
// name as it was and no partial file. EXP_OK or an EXP_ result.
int exp_exportFile(Document* doc, const char* path, int32_t type, double scale,
                   const ExportProgress* progress);
// Draws a scratch copy of the document through the outline pass into the type's writers, header
// and trailer around it, all through the port-write slot (exp_writeLine). The output writers, the
// printing flag, the plot window's orientation switches and part-only switch, the curve step
// factor and the plot state's scale are changed for the call only. EXP_OK, EXP_ERR_WRITE,
// EXP_CANCELLED, or EXP_ERR_ARGUMENT.
int exp_writeDocument(Document* doc, int32_t type, double scale);
// The port-write slot of an export: the text (length 0: up to its NUL; else cut at length) as one
// line with CR LF into the export file. The length, or -1 once the export is aborted.
int32_t exp_writeLine(PortSettings* port, const void* text, int32_t length);
// Whether an export runs now.
bool exp_exportRunning();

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
// value (c = 1 - red / 256 and so on, less their common black); black without an object. While
// a PostScript print runs (never during an export) MSG_PS_OBJECT_COLOUR offers the percentages
// to the bus listeners, which may change them (an unnamed colour's in whole percent). The fill
// flag (1), or -1 once an export is aborted.
int32_t exp_psObjectColour(Document* doc, DocObject* obj, int32_t pen);
// The same, with the fractions cyan, magenta, yellow and black into cmyk.
void exp_psObjectCmyk(Document* doc, DocObject* obj, int32_t pen, double cmyk[4]);

// The EPS writers of the drawing slots: a path per object in its colour, filled while every
// subpath ends within 0.25 mm of its start, spline runs as Bezier curves.
void exp_epsMoveTo(Document* doc, const ContourPoint* p);
void exp_epsLineTo(Document* doc, const ContourPoint* p);
void exp_epsCurve(Document* doc, int32_t first, int32_t last, int32_t closed, int32_t endsLoop);
void exp_epsEndObject(Document* doc, DocObject* obj);

// The DXF writers: every connected run of lines and arcs one open POLYLINE of VERTEX entities
// on layer 0, an arc as the bulge of the vertex at its start.
void exp_dxfPen(Document* doc, DocObject* obj, int32_t pen);
void exp_dxfMoveTo(Document* doc, const ContourPoint* p);
void exp_dxfLineTo(Document* doc, const ContourPoint* p);
void exp_dxfArc(Document* doc, const Arc* arc);
void exp_dxfStartPolyline();
void exp_dxfEndPolyline();

// The HP-GL writers: "SP%i;" per object, "PU x,y;" and "PD x,y;" in plotter units.
void exp_hpglPen(Document* doc, DocObject* obj, int32_t pen);
void exp_hpglMoveTo(Document* doc, const ContourPoint* p);
void exp_hpglLineTo(Document* doc, const ContourPoint* p);
