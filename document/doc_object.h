// The object record: one record for everything a sign is made of, with its kinds, its flag,
// display and restriction bits and its kind-specific parts. Objects live in their document's
// flat object list, back to front; groups and the selection link them a second time through
// chainPrev / chainNext.
//
// World coordinates are millimetres with y up; point pairs are stored y first.
#pragma once

#include <cstdint>

#include "core/colour_entry.h"
#include "core/contour.h"
#include "core/geometry.h"
#include "core/node_store.h"
#include "core/transform.h"
#include "core/view_coords.h"
#include "platform/fsys.h"

struct DocObject;
struct Document;
struct MessageListener;
// Records of later modules, held by pointer only.
struct ObjectScreenCache;  // screen-cache record of the object
struct PlugDataList;       // per-object plug-in data items
struct PartFileSlot;       // 268-byte part-file slot of a point-data object
struct TextLine;           // line record of a text (document/text_records.h)
struct TextRun;            // character-format record of a text (document/text_records.h)
struct TextEditState;      // the in-place text editor's state of the object
struct NodeEditState;      // the node editor's state of the object; starts with its flags word
// The flag of that word that doc_setModified sets while the object is point-edited.
constexpr uint32_t DOC_NODE_EDIT_CHANGED = 0x1;

// Object kinds.
// Result codes of the object functions.
enum : int {
    OBJ_ERR_NULL = -1,      // no object
    OBJ_ERR_NULL_OUT = -2,  // nowhere to put the answer
};

constexpr int32_t OBJ_KIND_FRAME = 0;
constexpr int32_t OBJ_KIND_TEXT = 1;
constexpr int32_t OBJ_KIND_SYMBOL = 2;
constexpr int32_t OBJ_KIND_POINTDATA = 3;
constexpr int32_t OBJ_KIND_BITMAP = 4;
constexpr int32_t OBJ_KIND_PLACED_DOC = 5;
constexpr int32_t OBJ_KIND_GROUP = 6;
constexpr int32_t OBJ_KIND_PLUGIN = 7;
constexpr int32_t OBJ_KIND_COUNT = 8;

// flags
constexpr uint32_t OBJ_F_GROUP_MEMBER = 0x1;
constexpr uint32_t OBJ_F_INTERNAL = 0x2;  // drawn only by the object that holds it
constexpr uint32_t OBJ_F_OUTLINE_ONLY = 0x4;
constexpr uint32_t OBJ_F_OUTPUT = 0x8;
constexpr uint32_t OBJ_F_HAS_BITMAP = 0x10;
constexpr uint32_t OBJ_F_HAS_PLACED_DOC = 0x20;
constexpr uint32_t OBJ_F_HAS_GROUP = 0x40;
constexpr uint32_t OBJ_F_DIALOG_EDITED = 0x80;
constexpr uint32_t OBJ_F_HOLDS_SHAPE_TEXT = 0x100;
constexpr uint32_t OBJ_F_SHAPE_TEXT = 0x200;
constexpr uint32_t OBJ_F_RECORD_OUTLINE = 0x400;
constexpr uint32_t OBJ_F_HOLDS_PATH_TEXT = 0x800;
constexpr uint32_t OBJ_F_PATH_TEXT = 0x1000;
constexpr uint32_t OBJ_F_DISTORTED_ARC = 0x2000;
constexpr uint32_t OBJ_F_TEXT_OPTION = 0x4000;
constexpr uint32_t OBJ_F_HIDDEN = 0x8000;

// displayFlags
constexpr uint32_t OBJ_D_IMAGE_HIDDEN = 0x1;
constexpr uint32_t OBJ_D_IMAGE_STATE = 0x2;
constexpr uint32_t OBJ_D_ALWAYS_CACHE = 0x8;
constexpr uint32_t OBJ_D_CHECK_DIRECTION = 0x10;
constexpr uint32_t OBJ_D_OUTPUT_PARENT = 0x80;

// restrictions: operations refused for the object.
constexpr uint32_t OBJ_NO_SPHERE = 0x1;
constexpr uint32_t OBJ_NO_COLOUR = 0x2;
constexpr uint32_t OBJ_NO_FLATTEN = 0x4;
constexpr uint32_t OBJ_NO_SHAPE_FIT = 0x8;
constexpr uint32_t OBJ_NO_CONTOUR = 0x10;
constexpr uint32_t OBJ_NO_ROTATE = 0x20;
constexpr uint32_t OBJ_NO_SLANT = 0x40;
constexpr uint32_t OBJ_NO_DISTORT = 0x80;
constexpr uint32_t OBJ_NO_PERSPECTIVE = 0x100;
constexpr uint32_t OBJ_NO_MIRROR = 0x200;
constexpr uint32_t OBJ_NO_SHADOW = 0x400;
constexpr uint32_t OBJ_NO_OVERLAP = 0x800;
constexpr uint32_t OBJ_NO_SLICE = 0x1000;
constexpr uint32_t OBJ_NO_PLOT_PREVIEW = 0x2000;
constexpr uint32_t OBJ_NO_FREE_RESIZE = 0x4000;
constexpr uint32_t OBJ_NO_PLOT = 0x8000;
constexpr uint32_t OBJ_NO_PRINT = 0x10000;
constexpr uint32_t OBJ_NO_PS_PRINT = 0x20000;
constexpr uint32_t OBJ_NEVER_CACHED = 0x40000;
constexpr uint32_t OBJ_NO_CACHE = 0x80000000u;
// The bits a group takes over from every member.
constexpr uint32_t OBJ_GROUP_INHERITED = OBJ_NO_SPHERE | OBJ_NO_FLATTEN | OBJ_NO_ROTATE |
                                         OBJ_NO_SLANT | OBJ_NO_DISTORT | OBJ_NO_PERSPECTIVE |
                                         OBJ_NO_MIRROR;

// sphere word: bits 0-7 used area in x (percent), bits 8-15 in y, this bit switches it on.
constexpr int32_t OBJ_SPHERE_ON = 0x10000;

// Kind-specific parts, fields in storage order.
struct FramePart {
    int32_t frameShape;  // 0..3, 3 the ellipse
    int32_t frameStyle;  // 1 new
    double frameSpacings[3];
    double frameParam1;
    double frameParam2;
};

struct TextPart {
    int32_t spacingMode;  // 0 absolute (a length), 1 relative
    double charSpacing;
    double italicAngle;  // degrees
    double arcRadius;
    double arcAngle;  // radians; an arc text when |arcAngle| > 0.001
    double arcCentreY, arcCentreX;
    double lineSpacing;
    // Results of the layout, relative to the character size: the first line's height above its
    // baseline (the radius offset of texts below an arc), the last line's depth below its
    // baseline (zero or negative), the smallest left extent of any glyph.
    double ascent;
    double descent;
    double leftBearing;
    TextEditState* editState;  // while edited in place; cleared on creation and copy
    // Owned by the object.
    double* lineWidths;  // one per line
    TextLine* lineRecords;
    int32_t lineCount;
    int32_t lineRecordCount;
    TextRun* runs;
    int32_t runCount;
    int32_t runCapacity;
    char* text;  // NUL-terminated
};

struct SymbolPart {
    char symbolFile[64];  // symbol library name
    double naturalWidth;
    double naturalHeight;
    uint8_t reserved[12];
    double extentBox[4];  // left, bottom, right, top in the symbol's own units
};

struct PointDataPart {
    uint8_t reserved[64];
    double naturalWidth;  // reference size of the part files
    double naturalHeight;
    // A text set along this object as a path: the choice in the low four bits and option 0x1000,
    // and its distance.
    int32_t pathTextFlags;
    double pathTextOffset;
    double extentBox[4];   // min x, min y, max x, max y of the file
    double nodeRefBox[4];  // node editor's reference box: min y, min x, max y, max x
    double nodeBoxExtra[2];
    PartFileSlot* currentPartSlot;  // partFiles + currentPart
    int32_t clearedWord;            // cleared on creation
    NodeStore nodeStore;            // the node editor's loop store while the object is point-edited
};

struct BitmapPart {
    DirRecord imageDir;
    int32_t imageParams[3];  // -1 new
};

struct PlacedDocPart {
    Document* placedDocument;  // the shared hidden document
    DirRecord placedDir;
    double placedWidth;  // reference extents
    double placedHeight;
};

struct GroupPart {
    DocObject* firstMember;
    DocObject* lastMember;
    int32_t memberCount;
    double groupWidth;  // size of the members' box when the group was formed
    double groupHeight;
    Transform groupTransform;  // working record while the members are visited or drawn
};

struct PluginPart {
    int32_t plugId;
    MessageListener* owner;  // the owner plug-in's listener; null while it is not loaded
    double plugValue1;
    double plugValue2;
};

union ObjectKindData {
    FramePart frame;
    TextPart text;
    SymbolPart symbol;
    PointDataPart pointData;
    BitmapPart bitmap;
    PlacedDocPart placed;
    GroupPart group;
    PluginPart plugin;
};

// Allocated zero-filled and owned by its document. The pointers marked owned are freed by the
// object's deletion only.
struct DocObject {
    DocObject* prev;       // toward the back of the object list
    DocObject* next;       // toward the front
    DocObject* chainPrev;  // selection chain (top-level) or the parent group's member chain
    DocObject* chainNext;
    Document* document;
    int32_t kind;
    uint32_t flags;
    uint32_t displayFlags;
    uint32_t restrictions;  // never stored: from the kind's defaults
    int32_t id;             // unique positive id
    int32_t groupId;        // id of the parent group; 0 top-level
    int32_t attachedId;     // id of the partner object; 0 none
    DocObject* attached;
    char name[256];  // font, symbol, file or plug-in object name
    char dirName[32];
    uint32_t colour;  // 0x00RRGGBB, flag bits in the high byte
    ColourEntry colourEntry;
    double posY, posX;  // lower-left corner before rotation
    int32_t textRefH;
    int32_t textRefV;
    double height;
    double width;
    double widthFactor;  // 1.0 new
    double rotation;     // degrees, counter-clockwise
    double reserved1;    // copied with the record, read by nothing
    double reserved2;
    int32_t reservedWord;  // 6 on the sign frame
    double slant;          // degrees
    int16_t mirrorX, mirrorY;
    int32_t textAlign;  // 0 left, 1 centred, 2 right, 3 block
    double contourDistances[5];
    int16_t extraContours;  // 0 new
    int16_t keepOriginal;   // 1 new
    int16_t needsRebuild;   // 1 new
    int16_t cutCorners;     // 1 new
    int32_t cornerAngle;    // 30 new
    int16_t distortionOn;
    WorldPoint cornerOffsets[4];  // relative to the position: TL, TR, BR, BL
    int32_t shapeFitValue;
    int16_t perspectiveOn;
    double perspA, perspB;  // radians
    int32_t sphere;         // OBJ_SPHERE_ON | y percent << 8 | x percent; 0 none
    double sphereWidth, sphereHeight;
    char tempFile[256];  // owned temp file; empty when none
    Rect16 windowRect;
    Box bounds;     // after the transform
    Box rawBounds;  // before the transform
    WorldPoint handles[8];
    int32_t statPoints, statLoops;
    double statLength;
    ObjectScreenCache* screenCache;  // owned
    PlugDataList* plugData;          // owned
    int32_t currentPart;
    int32_t partFileCount;
    PartFileSlot* partFiles;  // owned
    int32_t legacyRecordCount;
    void* legacyRecords;  // owned 302-byte records of older files
    ObjectKindData kindData;
    NodeEditState* nodeEdit;  // owned
};

// The restrictions a new or read object of the kind starts with; OBJ_NO_CACHE is added when the
// document's view flags lack screen drawing through the cache (VIEW_F_SCREEN). 0 for an unknown
// kind.
uint32_t obj_kindRestrictions(int32_t kind, uint32_t viewFlags);
// The display flags a new object of the kind starts with.
uint32_t obj_kindDisplayFlags(int32_t kind);

// Clears the record and gives it the values a new object of the kind starts with: kind,
// restrictions and display flags, width factor 1.0, keepOriginal, needsRebuild and cutCorners 1,
// cornerAngle 30, frameStyle 1 for frames, imageParams -1 for bitmaps. Links, id and document
// are the creator's. 0, OBJ_ERR_NULL for null.
int obj_initRecord(DocObject* obj, int32_t kind, uint32_t viewFlags);
