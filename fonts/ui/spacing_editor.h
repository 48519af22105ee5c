// The spacing (kerning) editor: a document-like window in which the kerning table of one of the
// program's own fonts is edited pair by pair. A grid of the codes 32 to 255 chooses the left and
// right character, five fields (height, left and right character, spacing, memory) with three
// scroll bars and eight buttons edit them, and a preview shows the pair drawn from the font's
// outlines at the current spacing. Edits stay in the editor's copy of the tables until it saves,
// which writes only the kerning table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ui/ui_fields.h"
#include "document/document.h"
#include "fonts/kern_edit.h"
#include "platform/xvt/xvt.h"

enum : int {
    RES_STR_KERN_SAVE = 2104,        // "Sichern"
    RES_STR_KERN_RESET_PAIR = 2183,  // "Paar zurück"
    RES_STR_KERN_RESET_TABLE = 2184,
    RES_STR_KERN_DONE = 2185,
    RES_STR_KERN_ASK_RESET = 2186,
    RES_STR_KERN_ASK_SAVE = 2187,  // "... Schrift '%s' speichern ?"
    RES_STR_KERN_TITLE = 2188,     // "Spatiotabelle ändern..."
    RES_STR_KERN_SAVE_FAILED = 2189,
    RES_STR_KERN_LOAD = 2190,  // "Tabelle laden..."
    RES_STR_KERN_ASK_LOAD = 2191,
    RES_STR_KERN_LABEL_FIRST = 2192,  // labels of fields 0 .. 4
    RES_STR_KERN_DISCARD = 2105,      // "Verwerfen"
    RES_STR_KERN_CANCEL = 2106,       // "Abbrechen"
};

// Controls of the editor's window.
enum : int {
    KERN_BTN_RESET_PAIR = 0,
    KERN_BTN_RESET_TABLE = 1,
    KERN_BTN_LOAD = 2,
    KERN_BTN_SAVE = 3,
    KERN_BTN_DONE = 4,
    KERN_BTN_SWAP = 5,
    KERN_BTN_TO_MEMORY = 6,
    KERN_BTN_FROM_MEMORY = 7,
    KERN_SCROLL_LEFT = 10,
    KERN_SCROLL_RIGHT = 11,
    KERN_SCROLL_VALUE = 12,
};

// Fields: 0 height, 1 left character, 2 right character, 3 spacing, 4 memory; 5 .. 9 their labels.
enum : int32_t {
    KERN_FIELD_HEIGHT = 0,
    KERN_FIELD_LEFT = 1,
    KERN_FIELD_RIGHT = 2,
    KERN_FIELD_SPACING = 3,
    KERN_FIELD_MEMORY = 4,
};

constexpr int32_t KERN_MIN_WIDTH = 540;
constexpr int32_t KERN_MIN_HEIGHT = 380;

struct KernEditor {
    // What the menus and the value fields read of a document window: its window, the mode
    // (DOC_MODE_SPACING_EDITOR) and the unit (millimetres). The window's data points here.
    Document doc;
    ValueField fields[10];
    int32_t currentField;
    WINDOW buttons[8];
    WINDOW scrollBars[3];
    RCT gridRect;
    RCT previewRect;
    KernState kern;
    double previewScale;  // pixels per design unit
    double leftEdge;      // design units at the left border of the preview's range
    int32_t originX;
    int32_t baselineY;
    XVT_FNTID gridFont;
    WINDOW pictures[2];
    RCT pictureBoxes[2];  // relative to the glyph origin, y upwards: top = lowest, bottom = highest
    RCT dragHandle;
    RCT dragFeedback;
    int32_t rightGlyphX;
    int16_t dragging;
    int32_t dragStartX, lastX;
    double mmPerPixel;
    std::string labels[5];
    int16_t moving;  // the window is being moved to its smallest size
};

// The module's record: the open editors and the pair the next one starts with.
struct SpacingEditorModule {
    std::vector<KernEditor*> editors;
    uint8_t lastCharacters[2] = {'K', 'e'};
    int32_t eventDepth = 0;  // editor events being handled now: the outermost tells the reports
};
SpacingEditorModule& kern_module();
// Closes every editor without asking and forgets the last pair (tests).
void kern_resetModule();

// Menu command 530: the editor on the font (name 256, directory 76 characters, in and out);
// without a name the font chooser asks for one and for what to do. -1 cancelled; 1 a table was
// computed and no window opened; 0 otherwise.
int kern_openEditor(char* fontName, char* dirName);
// The editor of a window, or null.
KernEditor* kern_editorOf(WINDOW win);
long kern_win_cb(WINDOW win, EVENT* ep);

void kern_layout(KernEditor* e);
void kern_computeScale(KernEditor* e);
void kern_buildPicture(KernEditor* e, int which);
void kern_drawGrid(KernEditor* e);
void kern_markPair(KernEditor* e, int16_t redraw);
void kern_drawPair(KernEditor* e, int16_t onlyRight);
void kern_draw(KernEditor* e);
void kern_resize(KernEditor* e);
// 1 when the window went, 0 when the user kept it.
int kern_close(KernEditor* e);

int kern_textEvent(KernEditor* e, EVENT* ep);
void kern_commitField(KernEditor* e, int16_t refresh);
void kern_stepValue(KernEditor* e, int32_t code);
void kern_stepCharacter(KernEditor* e, int side, int32_t code);
void kern_clickGrid(KernEditor* e, PNT point);
void kern_beginDrag(KernEditor* e, PNT point);
void kern_drag(KernEditor* e, PNT point);
void kern_endDrag(KernEditor* e);
void kern_setCharacter(KernEditor* e, uint8_t code, int side);
void kern_swapPair(KernEditor* e);
void kern_memory(KernEditor* e, int16_t toMemory);
void kern_resetFromFile(KernEditor* e, int16_t wholeTable);
void kern_loadTable(KernEditor* e);
// With ask the user confirms first. 1 saved; 0 not (a failure is shown, the changes kept).
int kern_save(KernEditor* e, int16_t ask);
int kern_hasGlyph(const KernEditor* e, uint8_t code);
