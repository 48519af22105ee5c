// What the font manager asks of the layers above it: installed and read as core's services are
// (core/core_services.h).
#pragma once

#include <cstddef>
#include <cstdint>

struct DirRecord;
struct Document;
struct PathTextDialogRecord;
struct ShapeTextDialogRecord;

constexpr int32_t FONT_SERVICES_VERSION = 7;

struct FontServices {
    int32_t version;  // FONT_SERVICES_VERSION
    int32_t size;     // sizeof(FontServices)

    // The busy cursor while the directory lists are scanned: one end brings back the cursor
    // from before the first begin. Without: none shown.
    void (*beginWait)();
    void (*endWait)();
    // The please-wait box with string resource textId while a long list is scanned, and its
    // end. Without: no box.
    void* (*openWaitBox)(int textId);
    void (*closeWaitBox)(void* box);
    // The direction from the first point to the second in degrees, in (-180, 180]: how the
    // TrueType driver tells smooth curve joints from corners. Without: every joint a corner.
    double (*segmentAngle)(double x1, double y1, double x2, double y2);
    // The union of the loop boxes of the document's point-edited object in 1/1000 mm (the node
    // editor's extent), which scales a character written into a font. Without: no character is
    // written.
    int (*nodeGetExtent)(Document* doc, int32_t* minX, int32_t* maxX, int32_t* minY, int32_t* maxY);
    // A yes/no question; the text is shown as it is. 1 yes, 0 no. Without: answered no.
    int (*askYesNo)(int defaultYes, const char* text);
    // Moves a deleted font or symbol file to the desktop's trash: 0, or negative when it stays.
    // Without: nothing is deleted.
    int (*deleteToRecycleBin)(const char* path);
    // The dialogs of a text along a path (173) and of an object set into a shape (172) on their
    // records: non-zero when confirmed, the record then holding what was chosen. Without:
    // cancelled.
    int (*pathTextDialog)(Document* doc, PathTextDialogRecord* record);
    int (*shapeTextDialog)(Document* doc, ShapeTextDialogRecord* record);
    // The program's directory dialog, starting at dir and titled with string resource titleId:
    // 2 with the choice in dir and as text in path, 1 cancelled, 0 failed. Without: nothing is
    // chosen.
    int (*chooseDirectory)(DirRecord* dir, int titleId, char* path, size_t pathSize);
    // The name (64) and directory display name (32) under which a font is stored, asked with
    // the prompt shown as it is: non-zero when confirmed, both then holding the choice. Without:
    // cancelled.
    int (*askFontName)(char* name, char* dirName, const char* prompt);
};

// Installs a copy of the record; null takes every entry away. 0; -1 for a record of another
// version or size, which changes nothing.
int font_installServices(const FontServices* services);
// The installed record; every entry is null before the first install.
const FontServices& font_services();
