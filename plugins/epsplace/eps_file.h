// What the EPS object reads of its file (where the PostScript and the TIFF preview lie, and the
// bounding box) and the three ways it is drawn: the preview on screen, the preview on a printer
// that is drawn on, and the PostScript itself embedded in PostScript printing.
#pragma once

#include <cstdint>
#include <cstdio>

struct BusPlugObjDrawRecord;
struct DocObject;
struct Document;

constexpr int32_t PLUGIN_ID_EPS_OBJECT = 0x1100000e;

// The header of an EPS file: the box in millimetres, then the sections (a plain file is all
// PostScript).
struct EpsFileInfo {
    double top, left, bottom, right;
    int32_t psOffset, psLength;
    int32_t wmfOffset, wmfLength;
    int32_t tiffOffset, tiffLength;
};

// Points and millimetres, as the stored constants have them.
constexpr double EP_MM_PER_POINT = 0.3527777777791889;
constexpr double EP_POINTS_PER_MM = 2.83464566928;

// Answers.
enum : int32_t {
    EP_OK = 0,
    EP_E_OPEN = -10,       // the file cannot be opened (the object has no usable file)
    EP_E_NO_MEMORY = -20,  // also: a null buffer for the path
    EP_E_NOT_EPS = -30,    // also: the object has no data of the plug-in
    EP_E_NOT_TURNED = -22,
    EP_E_NO_PREVIEW = -99,
};

// One line with its CR or LF into buffer (size >= 2): the characters stored, 0 at the end of the
// file. A line longer than size - 1 characters is cut there and the byte after it is lost.
int32_t ep_readLine(std::FILE* file, char* buffer, int32_t size);
// The text after its leading spaces.
const char* ep_skipBlanks(const char* text);
// The file's sections and bounding box: 0, EP_E_OPEN, EP_E_NO_MEMORY or EP_E_NOT_EPS. A file
// without a usable box line gives a zero box.
int32_t ep_readBoundingBox(const char* path, EpsFileInfo* out);
// The object's file into buffer (256 bytes): 0; EP_E_OPEN without object, EP_E_NO_MEMORY without
// buffer, EP_E_NOT_EPS without the plug-in's data.
int32_t ep_getObjectPath(DocObject* object, char* buffer);

// The preview on screen: 0 drawn, EP_E_NO_PREVIEW without one, or the failing step's answer.
int32_t ep_drawPreview(const BusPlugObjDrawRecord* record);
// The preview printed band by band into the box (top, left, bottom, right in the output's
// millimetres).
int32_t ep_printPreview(const char* path, const double box[4]);
// The file's PostScript embedded, translated and scaled into the box; flags of the draw record
// (PLUGOBJ_DRAW_F_ROTATED turns it). Nothing is written for a file that cannot be read or a box
// without width or height.
int32_t ep_writePostScript(Document* document, const char* path, const double box[4],
                           int32_t flags);
