// The plot legend: dimension chains giving the job's size, the sign frame's measures and the
// objects' positions, and a table of the objects, drawn in the outline font "PLOT" beside every
// copy of the job. Lengths are worked out in legend units (document millimetres / scale) and put
// back into millimetres just before output, so that texts, gaps and arrows keep their size on
// the media however the job is scaled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Document;
struct DocObject;

// Results of the legend functions.
enum : int32_t {
    LEGEND_OK = 0,
    LEGEND_E_NO_FONT = -1,     // the font "PLOT" is not there
    LEGEND_E_NO_OBJECTS = -1,  // position lists: the document has no objects
    LEGEND_E_NO_MEMORY = -2,
};

// Messages and texts.
enum : int {
    LEGEND_STR_NO_FONT = 2064,  // "Schrift \"PLOT\" nicht gefunden, Vermaßung wird nicht ..."
    LEGEND_STR_LENGTH = 2304,   // "Länge:"
    LEGEND_STR_HEIGHT = 2305,   // "Höhe:"
    LEGEND_STR_POINTS = 2136,   // "Punkte"
};

// Dimension flags (legend_drawDimension) and line flags (legend_drawDimensionLine).
enum : uint32_t {
    LEGEND_Y_LEFT = 0x1,      // chain of y positions left of the page (the objects')
    LEGEND_Y_RIGHT = 0x2,     // chain of y positions right of the page (the overall one)
    LEGEND_X_ABOVE = 0x4,     // chain of x positions above the page (the overall one)
    LEGEND_X_BELOW = 0x8,     // chain of x positions below the page (the objects')
    LEGEND_FIRST = 0x10,      // first value of a chain
    LEGEND_SHORT = 0x20,      // the arrows stand outside; set by legend_drawDimension
    LEGEND_CENTRED = 0x40,    // the text centred between 0 and the value
    LEGEND_LEADER = 0x80,     // the 45 degree leader of the sign frame's corner radius
    LEGEND_ARROW_1 = 0x100,   // arrow head at the line's first point
    LEGEND_ARROW_2 = 0x200,   // arrow head at its second point
    LEGEND_VERTICAL = 0x400,  // the line runs along y
    LEGEND_UNCONVERTED = 0x800,
};

// The font and text size of the legend.
constexpr char LEGEND_FONT[] = "PLOT";
constexpr double LEGEND_TEXT_SIZE = 2.5;
constexpr double LEGEND_TEXT_FACTOR = 0.75;
constexpr int32_t LEGEND_TEXT_CHARS = 250;
// A chain value closer than this to the one before stacks on the next level.
constexpr double LEGEND_STACK_GAP = 17.0;
constexpr double LEGEND_LEVEL_STEP = 6.0;
constexpr double LEGEND_SHORT_VALUE = 12.25;
// Objects per table column before another column starts.
constexpr int32_t LEGEND_TABLE_ROWS_MAX = 14;

// x and y positions (document millimetres), each ascending.
struct LegendPositions {
    std::vector<double> x, y;
};

// The legend module: the text object and the state of the chain being drawn, present between
// legend_prepare and legend_release.
struct LegendModule {
    DocObject* text = nullptr;  // a text object of its own, outside every document's list
    Document* textDocument = nullptr;
    int32_t lastValue = 0;  // of the chain, legend units truncated
    int32_t stackLevel = 0;
    double chainExtent = 0;  // the largest extension of the chain's lines, mm
};
LegendModule& legend_module();
// Frees what the module holds (tests, and the end of the program).
void legend_resetModule();

// Opens the font "PLOT" of the font directory and makes the text object. LEGEND_OK; else the
// plot state's legendLevel becomes 0 for the job (message 2064 when the font is missing).
int32_t legend_prepare(const char* fontDirectory, Document* doc);
int32_t legend_release(Document* doc);
// The legend of the current copy at the plot state's legendLevel.
void legend_draw(Document* doc);
// The margins (mm) the legend needs around the job at the level: marginAcrossEnd,
// marginAlongStart, marginAcrossStart, marginAlongEnd.
void legend_margins(double out[4], Document* doc, int32_t level);

// The page's width and height and the sign frame's measures; the positions of the objects the
// job outputs (their own origin through their transforms), without repeats.
int32_t legend_collectFramePositions(Document* doc, LegendPositions* out);
int32_t legend_collectObjectPositions(Document* doc, LegendPositions* out);
// How many levels the chain of the positions stacks to.
int32_t legend_stackDepth(Document* doc, const double* positions, int32_t count);
void legend_drawDimension(Document* doc, double value, uint32_t flags);
// The line from (x1, y1) to (x2, y2) in legend units with its arrows and extension line.
void legend_drawDimensionLine(Document* doc, double x1, double x2, double y1, double y2,
                              uint32_t flags);
// The table line of one object ("%-20s%-10s%8.0lf%8.0lf": name, detail, height, length).
std::string legend_tableText(Document* doc, DocObject* obj);
