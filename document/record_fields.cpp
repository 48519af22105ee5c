/*
 * Describes the stored fields of objects, colour entries, text runs, text lines and the document
 * as constant tables, each row pairing a file tag with a function that returns the value's address
 * in a given record. The tables hold no record data: code that reads or writes takes a row, calls
 * its slot function on its own record and moves the value itself. A row can also name a kind, a
 * condition for writing, or a hook that sets dependent members after reading. Row order is part of
 * the format. Object fields are looked up by tag and kind through an index built on first use.
 */
#include "document/record_fields.h"

#include <array>
#include <memory>

#include "document/doc_services.h"
#include "document/document.h"
#include "document/text_records.h"

namespace {

using Obj = RecordField<DocObject>;

// Short names for the kind column of the object table. A row with one of these belongs to that
// kind's part of the record; a row without one has RECORD_COMMON and applies to every kind.
constexpr int32_t FRAME = OBJ_KIND_FRAME;
constexpr int32_t TEXT = OBJ_KIND_TEXT;
constexpr int32_t SYMBOL = OBJ_KIND_SYMBOL;
constexpr int32_t POINTS = OBJ_KIND_POINTDATA;
constexpr int32_t BITMAP = OBJ_KIND_BITMAP;
constexpr int32_t PLACED = OBJ_KIND_PLACED_DOC;
constexpr int32_t GROUP = OBJ_KIND_GROUP;
constexpr int32_t PLUGIN = OBJ_KIND_PLUGIN;

// The slot points into the object itself, so writing through it changes the object, and it must
// not outlive the object. The capacity is the size of the member array, which a reader has to
// respect when it stores a longer text.
TextSlot nameSlot(DocObject& o) {
    return {o.name, sizeof o.name};
}

// Serves the text and symbol rows only. Bitmaps and placed documents have directory rows of their
// own (0x8404 and 0x6403) without a slot, because the reader and the writer handle those
// themselves.
TextSlot dirSlot(DocObject& o) {
    return {o.dirName, sizeof o.dirName};
}

// Name and directory are read for every kind; the kinds that use them write them.
Obj nameField(int32_t kind) {
    // Each call makes a row with the same tag that differs only in its kind, so that every kind
    // has the name at its own place in the file order. As the row is read for any kind,
    // recfield_objectField returns the first of them, the text row, even when asked for a plug-in
    // object. The slot is the same in all of them, but the kind of the returned row says nothing
    // about the record being read.
    return {.tag = 0xD402,
            .at = [](DocObject& o) -> FieldSlot { return nameSlot(o); },
            .kind = kind,
            .readForAnyKind = true};
}

Obj dirField(int32_t kind) {
    // Follows the same pattern as the name row: a symbol's directory is also found through the
    // text row, which comes first. Both rows must therefore keep the same slot.
    return {.tag = 0xD43B,
            .at = [](DocObject& o) -> FieldSlot { return dirSlot(o); },
            .kind = kind,
            .readForAnyKind = true};
}

// Runs right after the RGB value was read, so that an object whose file has no colour entry still
// gets one derived from its colour. The place of the entry, 0xD423, comes later in the table,
// which lets a stored entry replace the derived one.
void colourFromRgb(DocObject& o) {
    // The converter is an optional service. Without it the colour entry keeps whatever it held
    // before.
    if (auto conv = doc_colourServices().rgbToCmyk) conv(&o.colour, &o.colourEntry);
}

// The extent box of a symbol or a contour object starts at the natural size.
void symbolWidthExtent(DocObject& o) {
    // Element 2 is the width and element 3 the height. The symbol's own extent rows come later and
    // win when the file has them: a natural width of 120 sets the extent to 120, and a following
    // 0xB205 with 90 leaves 90. The 0xB201 row must therefore stay ahead of 0xB205, or the hook
    // would overwrite the stored extent.
    o.kindData.symbol.extentBox[2] = o.kindData.symbol.naturalWidth;
}
void symbolHeightExtent(DocObject& o) {
    // Needs the same order as the width: 0xB202 has to come before 0xB206.
    o.kindData.symbol.extentBox[3] = o.kindData.symbol.naturalHeight;
}
void pointsWidthExtent(DocObject& o) {
    // Contour objects have no extent rows in the table, so here the natural size is the only
    // source of the extent. Elements 0 and 1 are not touched by these hooks.
    o.kindData.pointData.extentBox[2] = o.kindData.pointData.naturalWidth;
}
void pointsHeightExtent(DocObject& o) {
    o.kindData.pointData.extentBox[3] = o.kindData.pointData.naturalHeight;
}

// In file order. A field without a slot is the reader's and writer's own, at its place.
const std::array kObjectFields = {
    Obj{.tag = 0xD12C, .at = [](DocObject& o) -> FieldSlot { return &o.id; }},
    Obj{.tag = 0xD12D, .at = [](DocObject& o) -> FieldSlot { return &o.groupId; }},
    Obj{.tag = 0xD12E, .at = [](DocObject& o) -> FieldSlot { return &o.attachedId; }},
    Obj{.tag = 0xD12F, .at = nullptr},  // the flags
    Obj{.tag = 0xD63A,
        .at = [](DocObject& o) -> FieldSlot { return &o.displayFlags; },
        .after = [](DocObject& o) {
            // The bit is added on top of the stored value, so a bitmap gets it even when the file
            // was written without it. This relies on the object's kind being set already, which
            // holds because the kind opens the record.
            if (o.kind == OBJ_KIND_BITMAP) o.displayFlags |= OBJ_D_ALWAYS_CACHE;
        }},
    Obj{.tag = 0xD503, .at = nullptr},  // the position
    Obj{.tag = 0xD204, .at = [](DocObject& o) -> FieldSlot { return &o.width; }},
    Obj{.tag = 0xD205, .at = [](DocObject& o) -> FieldSlot { return &o.height; }},
    Obj{.tag = 0xD206,
        .at = [](DocObject& o) -> FieldSlot { return &o.widthFactor; },
        .rule = FieldRule::FACTOR},
    Obj{.tag = 0xD107,
        .at = [](DocObject& o) -> FieldSlot { return &o.textAlign; },
        .rule = FieldRule::SHIFTED},
    Obj{.tag = 0xD208, .at = [](DocObject& o) -> FieldSlot { return &o.rotation; }},
    Obj{.tag = 0xD20A, .at = [](DocObject& o) -> FieldSlot { return &o.slant; }},
    Obj{.tag = 0xD30B, .at = [](DocObject& o) -> FieldSlot { return &o.mirrorX; }},
    Obj{.tag = 0xD30C, .at = [](DocObject& o) -> FieldSlot { return &o.mirrorY; }},
    Obj{.tag = 0xD30D, .at = [](DocObject& o) -> FieldSlot { return &o.keepOriginal; }},
    Obj{.tag = 0xD30E, .at = [](DocObject& o) -> FieldSlot { return &o.extraContours; }},
    Obj{.tag = 0xD20F,
        .at = [](DocObject& o) -> FieldSlot { return o.contourDistances; },
        .count = 5},
    Obj{.tag = 0xD311, .at = [](DocObject& o) -> FieldSlot { return &o.cutCorners; }},
    Obj{.tag = 0xD112, .at = [](DocObject& o) -> FieldSlot { return &o.cornerAngle; }},
    Obj{.tag = 0xD313,
        .at = [](DocObject& o) -> FieldSlot { return &o.distortionOn; },
        .when = [](const DocObject& o) { return o.distortionOn != 0; }},
    Obj{.tag = 0xD514,
        .at = [](DocObject& o) -> FieldSlot { return o.cornerOffsets; },
        .count = 4,
        .when = [](const DocObject& o) { return o.distortionOn != 0; }},
    Obj{.tag = 0xD315,
        .at = [](DocObject& o) -> FieldSlot { return &o.perspectiveOn; },
        .when = [](const DocObject& o) { return o.perspectiveOn != 0; }},
    Obj{.tag = 0xD216,
        .at = [](DocObject& o) -> FieldSlot { return &o.perspA; },
        .when = [](const DocObject& o) { return o.perspectiveOn != 0; }},
    Obj{.tag = 0xD217,
        .at = [](DocObject& o) -> FieldSlot { return &o.perspB; },
        .when = [](const DocObject& o) { return o.perspectiveOn != 0; }},
    Obj{.tag = 0xD610,
        .at = [](DocObject& o) -> FieldSlot { return &o.colour; },
        .docTag = 0xE60C,
        .after = colourFromRgb},
    Obj{.tag = 0xD423, .at = nullptr},  // the colour entry, when it has a name
    Obj{.tag = 0xD130,
        .at = [](DocObject& o) -> FieldSlot { return &o.shapeFitValue; },
        .when = [](const DocObject& o) { return (o.flags & OBJ_F_HOLDS_SHAPE_TEXT) != 0; }},
    Obj{.tag = 0xD631,
        .at = [](DocObject& o) -> FieldSlot { return &o.sphere; },
        .when = [](const DocObject& o) { return o.sphere != 0; }},
    Obj{.tag = 0xD232,
        .at = [](DocObject& o) -> FieldSlot { return &o.sphereWidth; },
        .when = [](const DocObject& o) { return o.sphere != 0; }},
    Obj{.tag = 0xD233,
        .at = [](DocObject& o) -> FieldSlot { return &o.sphereHeight; },
        .when = [](const DocObject& o) { return o.sphere != 0; }},

    // Frame; the sign frame of the document block carries the same fields.
    Obj{.tag = 0xA101,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.frame.frameShape; },
        .kind = FRAME,
        .docTag = 0xE106,
        .rule = FieldRule::SHIFTED},
    Obj{.tag = 0xA102,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.frame.frameStyle; },
        .kind = FRAME,
        .docTag = 0xE107},
    Obj{.tag = 0xA203,
        .at = [](DocObject& o) -> FieldSlot { return o.kindData.frame.frameSpacings; },
        .count = 3,
        .kind = FRAME,
        .docTag = 0xE208},
    Obj{.tag = 0xA204,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.frame.frameParam1; },
        .kind = FRAME,
        .docTag = 0xE209},
    Obj{.tag = 0xA205,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.frame.frameParam2; },
        .kind = FRAME,
        .docTag = 0xE20A},

    // Text; the text itself follows the directory, the runs and lines the descent.
    nameField(TEXT),
    dirField(TEXT),
    Obj{.tag = 0xC401, .at = nullptr, .kind = TEXT},  // the text, when there is one
    Obj{.tag = 0xC102,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.text.spacingMode; },
        .kind = TEXT,
        .rule = FieldRule::SHIFTED},
    Obj{.tag = 0xC203,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.text.charSpacing; },
        .kind = TEXT},
    Obj{.tag = 0xC208,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.text.italicAngle; },
        .kind = TEXT},
    Obj{.tag = 0xC204,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.text.lineSpacing; },
        .kind = TEXT},
    Obj{.tag = 0xC206,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.text.arcRadius; },
        .kind = TEXT},
    Obj{.tag = 0xC207,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.text.arcAngle; },
        .kind = TEXT},
    Obj{.tag = 0xD12A,
        .at = [](DocObject& o) -> FieldSlot { return &o.textRefH; },
        .kind = TEXT,
        .readForAnyKind = true},
    Obj{.tag = 0xD12B,
        .at = [](DocObject& o) -> FieldSlot { return &o.textRefV; },
        .kind = TEXT,
        .readForAnyKind = true},
    Obj{.tag = 0xC21F,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.text.ascent; },
        .kind = TEXT},
    Obj{.tag = 0xC220,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.text.descent; },
        .kind = TEXT},
    Obj{.tag = 0xC109, .at = nullptr, .kind = TEXT},  // the runs and the lines

    // Symbol.
    nameField(SYMBOL),
    dirField(SYMBOL),
    Obj{.tag = 0xB201,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.symbol.naturalWidth; },
        .kind = SYMBOL,
        .after = symbolWidthExtent},
    Obj{.tag = 0xB202,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.symbol.naturalHeight; },
        .kind = SYMBOL,
        .after = symbolHeightExtent},
    Obj{.tag = 0xB203,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.symbol.extentBox[0]; },
        .kind = SYMBOL},
    Obj{.tag = 0xB204,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.symbol.extentBox[1]; },
        .kind = SYMBOL},
    Obj{.tag = 0xB205,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.symbol.extentBox[2]; },
        .kind = SYMBOL},
    Obj{.tag = 0xB206,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.symbol.extentBox[3]; },
        .kind = SYMBOL},
    Obj{.tag = 0xB407,
        .at = [](DocObject& o) -> FieldSlot {
            // This row is found for symbols only. A lookup of 0xB407 with another kind gives null,
            // so the text cannot be written into the data of an object of a different kind.
            return TextSlot{o.kindData.symbol.symbolFile, sizeof o.kindData.symbol.symbolFile};
        },
        .kind = SYMBOL},

    // Contour object; its embedded contour files follow the natural size.
    Obj{.tag = 0x9201,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.pointData.naturalWidth; },
        .kind = POINTS,
        .after = pointsWidthExtent},
    Obj{.tag = 0x9202,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.pointData.naturalHeight; },
        .kind = POINTS,
        .after = pointsHeightExtent},
    Obj{.tag = 0xD119, .at = nullptr, .kind = POINTS},  // the embedded contour files
    Obj{.tag = 0x9116,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.pointData.pathTextFlags; },
        .kind = POINTS,
        .when = [](const DocObject& o) { return (o.flags & OBJ_F_HOLDS_PATH_TEXT) != 0; }},
    Obj{.tag = 0x9217,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.pointData.pathTextOffset; },
        .kind = POINTS,
        .when = [](const DocObject& o) { return (o.flags & OBJ_F_HOLDS_PATH_TEXT) != 0; }},

    // Bitmap; the image directory follows the name.
    nameField(BITMAP),
    Obj{.tag = 0x8404, .at = nullptr, .kind = BITMAP},  // the image directory
    Obj{.tag = 0x8101,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.bitmap.imageParams[0]; },
        .kind = BITMAP},
    Obj{.tag = 0x8102,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.bitmap.imageParams[1]; },
        .kind = BITMAP},
    Obj{.tag = 0x8103,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.bitmap.imageParams[2]; },
        .kind = BITMAP},

    // Placed document; its directory follows the name.
    nameField(PLACED),
    Obj{.tag = 0x6403, .at = nullptr, .kind = PLACED},  // the document's directory
    Obj{.tag = 0x6201,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.placed.placedWidth; },
        .kind = PLACED},
    Obj{.tag = 0x6202,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.placed.placedHeight; },
        .kind = PLACED},

    // Group.
    Obj{.tag = 0x7201,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.group.groupWidth; },
        .kind = GROUP},
    Obj{.tag = 0x7202,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.group.groupHeight; },
        .kind = GROUP},

    // Plug-in object; the reader looks up the owner of the id.
    nameField(PLUGIN),
    Obj{.tag = 0x5201,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.plugin.plugValue1; },
        .kind = PLUGIN},
    Obj{.tag = 0x5202,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.plugin.plugValue2; },
        .kind = PLUGIN},
    Obj{.tag = 0x5603,
        .at = [](DocObject& o) -> FieldSlot { return &o.kindData.plugin.plugId; },
        .kind = PLUGIN,
        .after = [](DocObject& o) {
            // The owner is a run-time value with no row of its own; the file keeps just the id. It
            // is looked up once the id has been stored, since the search uses the new id. When the
            // service is not installed, the owner member stays as it was.
            if (auto find = doc_plugDataServices().findPluginOwner)
                o.kindData.plugin.owner = find(o.kindData.plugin.plugId);
        }},
};

using Colour = RecordField<ColourEntry>;

// The same entry is stored in two places under different tags: in an object record under tag, in
// the document block under docTag. Cyan, for example, is 0xD124 in an object and 0xE10F in the
// document, and recfield_find matches the second form when its docTag argument is true. A new row
// needs both tags to be stored in both places. The first tag, 0xD423, is also the slotless row of
// the object table that marks where the entry belongs.
const std::array kColourEntryFields = {
    Colour{.tag = 0xD423,
           .at = [](ColourEntry& c) -> FieldSlot {
               // The capacity is that of the entry's own name array, so it follows the member if
               // its size is changed.
               return TextSlot{c.name, sizeof c.name};
           },
           .docTag = 0xE40E},
    Colour{
        .tag = 0xD124, .at = [](ColourEntry& c) -> FieldSlot { return &c.cyan; }, .docTag = 0xE10F},
    Colour{.tag = 0xD125,
           .at = [](ColourEntry& c) -> FieldSlot { return &c.magenta; },
           .docTag = 0xE110},
    Colour{.tag = 0xD126,
           .at = [](ColourEntry& c) -> FieldSlot { return &c.yellow; },
           .docTag = 0xE111},
    Colour{.tag = 0xD127,
           .at = [](ColourEntry& c) -> FieldSlot { return &c.black; },
           .docTag = 0xE112},
    Colour{.tag = 0xD13C,
           .at = [](ColourEntry& c) -> FieldSlot { return &c.extra1; },
           .docTag = 0xE125},
    Colour{.tag = 0xD13D,
           .at = [](ColourEntry& c) -> FieldSlot { return &c.extra2; },
           .docTag = 0xE126},
    Colour{.tag = 0xD43E,
           .at = [](ColourEntry& c) -> FieldSlot {
               return TextSlot{c.entryText, sizeof c.entryText};
           },
           .docTag = 0xE427},
};

using Run = RecordField<TextRun>;

// A run starts at its font name: the reader moves on to the next run there.
const std::array kRunFields = {
    Run{.tag = 0xC40A,
        .at = [](TextRun& r) -> FieldSlot {
            // This must stay the first row, because the font name is what separates one run from
            // the next. A field written ahead of it would be taken as part of the previous run.
            return TextSlot{r.fontName, sizeof r.fontName};
        }},
    Run{.tag = 0xC20B, .at = [](TextRun& r) -> FieldSlot { return &r.sizeFactor; }},
    Run{.tag = 0xC20C, .at = [](TextRun& r) -> FieldSlot { return &r.widthFactor; }},
    Run{.tag = 0xC20D, .at = [](TextRun& r) -> FieldSlot { return &r.spacing; }},
    Run{.tag = 0xC10E,
        .at = [](TextRun& r) -> FieldSlot { return &r.spacingMode; },
        .rule = FieldRule::SHIFTED},
    Run{.tag = 0xC20F, .at = [](TextRun& r) -> FieldSlot { return &r.slantAngle; }},
    Run{.tag = 0xC210, .at = [](TextRun& r) -> FieldSlot { return &r.reserved; }},
    Run{.tag = 0xC211, .at = [](TextRun& r) -> FieldSlot { return &r.shiftX; }},
    Run{.tag = 0xC212, .at = [](TextRun& r) -> FieldSlot { return &r.shiftY; }},
    Run{.tag = 0xC613, .at = [](TextRun& r) -> FieldSlot { return &r.colour; }},
    Run{.tag = 0xC414,
        .at = [](TextRun& r) -> FieldSlot {
            // A run carries a whole colour record under tags of its own, not those of the colour
            // entry table. A member added to the colour entry therefore needs a row here as well
            // if runs are to keep it.
            return TextSlot{r.colourRecord.name, sizeof r.colourRecord.name};
        }},
    Run{.tag = 0xC115, .at = [](TextRun& r) -> FieldSlot { return &r.colourRecord.cyan; }},
    Run{.tag = 0xC116, .at = [](TextRun& r) -> FieldSlot { return &r.colourRecord.magenta; }},
    Run{.tag = 0xC117, .at = [](TextRun& r) -> FieldSlot { return &r.colourRecord.yellow; }},
    Run{.tag = 0xC118, .at = [](TextRun& r) -> FieldSlot { return &r.colourRecord.black; }},
    Run{.tag = 0xC119, .at = [](TextRun& r) -> FieldSlot { return &r.firstChar; }},
    Run{.tag = 0xC423,
        .at = [](TextRun& r) -> FieldSlot {
            // The font directory comes well after the font name and belongs to the run that the
            // last font name opened.
            return TextSlot{r.fontDir, sizeof r.fontDir};
        }},
    Run{.tag = 0xC124, .at = [](TextRun& r) -> FieldSlot { return &r.colourRecord.extra1; }},
    Run{.tag = 0xC125, .at = [](TextRun& r) -> FieldSlot { return &r.colourRecord.extra2; }},
    Run{.tag = 0xC426,
        .at = [](TextRun& r) -> FieldSlot {
            // The last three rows complete the colour record begun at 0xC414; they stand apart
            // from its other members in the file order.
            return TextSlot{r.colourRecord.entryText, sizeof r.colourRecord.entryText};
        }},
};

using Line = RecordField<TextLine>;

// A line record starts at its width, which is therefore always written.
const std::array kLineFields = {
    Line{.tag = 0xC21B, .at = [](TextLine& l) -> FieldSlot { return &l.width; }},
    Line{.tag = 0xC21C, .at = [](TextLine& l) -> FieldSlot { return &l.spacing; }},
    Line{.tag = 0xC61D, .at = [](TextLine& l) -> FieldSlot { return &l.inkLeft; }},
    Line{.tag = 0xC11E, .at = [](TextLine& l) -> FieldSlot { return &l.charCount; }},
};

using Doc = RecordField<Document>;

// In file order. A field without a slot is the reader's and writer's own, at its place.
const std::array kDocumentFields = {
    Doc{.tag = 0xE201, .at = [](Document& d) -> FieldSlot { return &d.pageWidth; }},
    Doc{.tag = 0xE202, .at = [](Document& d) -> FieldSlot { return &d.pageHeight; }},
    Doc{.tag = 0xE204, .at = [](Document& d) -> FieldSlot { return d.margins; }, .count = 4},
    Doc{.tag = 0xE103, .at = [](Document& d) -> FieldSlot { return &d.unit; }},
    Doc{.tag = 0xE10B, .at = [](Document& d) -> FieldSlot { return &d.screenCacheMode; }},
    Doc{.tag = 0xE122, .at = nullptr},  // smooth curves, of the view flags
    Doc{.tag = 0xE305, .at = nullptr},  // the sign frame, and its fields when it is on
    Doc{.tag = 0xE414,
        .at = [](Document& d) -> FieldSlot {
            return TextSlot{d.editor, sizeof d.editor};
        }},
    Doc{.tag = 0xE415,
        .at = [](Document& d) -> FieldSlot {
            return TextSlot{d.date, sizeof d.date};
        }},
    Doc{.tag = 0xE428, .at = nullptr},  // the creator: read as far as older programs kept it
    Doc{.tag = 0xE416, .at = nullptr},  // the remarks, when there are some
    Doc{.tag = 0xE417, .at = nullptr},  // the info texts, each when it is not empty
    Doc{.tag = 0xE61F, .at = nullptr},  // the plug-in data and the preview, when not a template
};

}  // namespace

// The span refers to the table itself and stays valid while the program runs. Whoever walks it
// must test a row before using it: a null slot function means that the caller handles the field at
// that point, and a null condition means that the field is written unconditionally. The kind has
// to be compared too, as the rows of all kinds are in this one table.
std::span<const RecordField<DocObject>> recfield_object() {
    return kObjectFields;
}

// Takes the first row of the tag from the index and searches on from there for one that the kind
// may read. For 0xD12C, the first row of the table, the index holds 1 and the search starts at row
// 0. For 0xA101 with the text kind it starts at the frame row, finds no other row with that tag
// and returns null. The returned pointer refers to the constant table and must not be freed.
const RecordField<DocObject>* recfield_objectField(uint32_t tag, int32_t kind) {
    // One past the first entry of each 16-bit tag; the table is made once and never changes.
    static const auto first = [] {
        // The index has one byte for each possible 16-bit tag, 64 KB in all, which is why it lives
        // on the heap. Zero is kept for "no row", hence the stored position plus one. It is built
        // once from the table as it stands at the first call, so no call may come before the table
        // has been initialised, for instance from a static initialiser elsewhere.
        auto index = std::make_unique<std::array<uint8_t, 0x10000>>();
        index->fill(0);
        // Positions plus one must fit in a byte. The table can grow to 254 rows; beyond that the
        // build stops here and the index needs a wider element type.
        static_assert(kObjectFields.size() < 0xFF);
        // Runs from the last row to the first, so that among rows sharing a tag the earliest is
        // stored last and stays. For 0xD43B the symbol row is entered first and then replaced by
        // the text row. A forward loop would leave the last row in the index, and the search below
        // would miss those before it.
        for (size_t i = kObjectFields.size(); i-- > 0;)
            (*index)[kObjectFields[i].tag & 0xFFFF] = uint8_t(i + 1);
        return index;
    }();
    // The index ends at 0xFFFF, so a larger value, such as one from a damaged file, must be turned
    // away before it is used as a subscript.
    if (tag > 0xFFFF) return nullptr;
    const size_t at = (*first)[tag];
    if (at == 0) return nullptr;
    // No row before this one has the tag, so nothing is missed by starting here. The search goes
    // on to the end of the table because rows with the same tag need not be neighbours.
    for (size_t i = at - 1; i < kObjectFields.size(); ++i) {
        const RecordField<DocObject>& f = kObjectFields[i];
        // A common row or one read for any kind matches at once; otherwise the kinds must be
        // equal. The first match wins, so a row for one kind placed after a common row with the
        // same tag would not be reached.
        if (f.tag == tag && (f.kind == RECORD_COMMON || f.readForAnyKind || f.kind == kind))
            return &f;
    }
    // The tag is known but belongs to other kinds only. Callers get the same null as for an
    // unknown tag.
    return nullptr;
}

// Serves both the object record and the document block; the caller chooses which of the two tags
// in each row it goes by.
std::span<const RecordField<ColourEntry>> recfield_colourEntry() {
    return kColourEntryFields;
}

// The rows describe one run. The caller repeats them for each run and passes that run to the slot
// functions.
std::span<const RecordField<TextRun>> recfield_run() {
    return kRunFields;
}

// As with runs, the rows cover a single line, and the width row has to stay first because it opens
// the record.
std::span<const RecordField<TextLine>> recfield_line() {
    return kLineFields;
}

// Several rows here have no slot, among them the sign frame and the remarks, so the slot function
// must be checked for null before it is called.
std::span<const RecordField<Document>> recfield_document() {
    return kDocumentFields;
}
