// Job texts and the legend document: placeholders @x in the texts of a document replaced by data
// of the document being plotted, and the legend document plotted once per job at the device's
// origin, whatever placement the job itself has.
#pragma once

#include <cstdint>
#include <string>

struct Document;

// Results of plot_expandJobTexts.
enum : int32_t {
    PLOT_TEXTS_DONE = 0,
    PLOT_TEXTS_NO_MEMORY = -1,  // the texts stay as they were
};

// The text with its job text codes replaced by the data of source (its file name, editor, date,
// remarks and Text1..Text8) and the job's scale; the replacements are converted to the OEM code
// page. Inserted data are never scanned for codes again; "@@" gives one "@" and ends the expansion
// of that text.
std::string plot_expandJobText(const char* text, const Document* source, double scale);
// Replaces the job text codes in every text object of doc, with the data of the job's source
// document. The laid-out lines and runs of a text follow the changed lengths; a changed text is
// counted and rebuilt again.
int32_t plot_expandJobTexts(Document* doc);
// Plots the legend document (legendFile of the plot state) once, as segment (0, 0) of a grid of
// one segment covering the device window, with the job's placement options neutralised and
// restored afterwards. Nothing without a legend file or when it cannot be read. 0.
int32_t plot_plotLegendDocument();
