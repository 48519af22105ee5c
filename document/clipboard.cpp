/*
 * Turns the selected objects of a document into a block of little-endian records and builds
 * objects from such a block again. clip_measureSelection gives the size, then clip_writeSelection
 * fills a block of exactly that size and puts plug-in data and part files into a side file.
 * clip_pasteBlock reads both in step, so the side file must belong to the same copy as the block.
 * Structure lies in the record order: a held text stands before its holder, a group before its
 * members, and the depth shows where a group ends. Further functions take in plain text, code a
 * small node block and record a placement for undo.
 */
#include "document/clipboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/app_identity.h"
#include "core/contour_file.h"
#include "core/debug_trace.h"
#include "core/file_io.h"
#include "core/file_services.h"
#include "core/services_record.h"
#include "core/system.h"
#include "document/contour_object.h"
#include "document/doc_calls.h"
#include "document/groups.h"
#include "document/object_contour_file.h"
#include "document/object_copy.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/text_records.h"
#include "document/undo_records.h"
#include "platform/bytes.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace {

// clip_recordPlacement takes the code of its undo step from here, so it has to be set before that
// call if the step is not to be a paste.
ClipModule gModule{UNDO_PASTE};

// The first mask marks an object that holds a text, the second the text that is held; the two
// objects are joined through their attached pointers.
constexpr uint32_t kHoldsText = OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT;
constexpr uint32_t kHeldText = OBJ_F_SHAPE_TEXT | OBJ_F_PATH_TEXT;
constexpr size_t kPlugDataEndSize = 16;  // the end mark of the plug-in data's copy format
constexpr size_t kTextDataAt = 761;      // a text's runs, lines and characters
constexpr size_t kDirRecordSize = 261;
// Made by the placement: read back as made, groups relinked.
constexpr int32_t kPlacedMask = UNDO_M_CREATED | UNDO_M_RELINK;

// Field offsets of the record.
enum : size_t {
    // Offsets up to R_COLOUR_ENTRY mean the same in each record. From 693 on they depend on the
    // kind: 753 and 757 are a text's line and run counts, but the side-file end and slot count of
    // point data. Moving a field changes the format, and a block written with the old offsets
    // would be misread.
    R_LENGTH = 0,
    R_PAD = 4,
    R_DEPTH = 8,
    R_KIND = 12,
    R_NAME = 16,
    R_DIR_NAME = 272,
    R_FLAGS = 304,
    R_DISPLAY_FLAGS = 308,
    R_RESTRICTIONS = 312,
    // The reader takes none of the three ids from the record. Groups and held texts are joined
    // again from record order, depth and flags, and members get the id of the newly made group.
    R_ID = 316,
    R_GROUP_ID = 320,
    R_ATTACHED_ID = 324,
    R_POS_Y = 328,
    R_POS_X = 336,
    R_TEXT_REF_H = 344,
    R_TEXT_REF_V = 348,
    R_HEIGHT = 352,
    R_WIDTH = 360,
    R_WIDTH_FACTOR = 368,
    R_ROTATION = 376,
    R_RESERVED_WORD = 384,
    R_SLANT = 388,
    R_MIRROR_X = 396,
    R_MIRROR_Y = 398,
    R_TEXT_ALIGN = 400,
    R_CONTOUR_DISTANCES = 404,
    R_EXTRA_CONTOURS = 444,
    R_KEEP_ORIGINAL = 446,
    R_CUT_CORNERS = 448,
    R_CORNER_ANGLE = 450,
    R_DISTORTION_ON = 454,
    R_CORNER_OFFSETS = 456,
    R_SHAPE_FIT = 520,
    R_PERSPECTIVE_ON = 524,
    R_PERSP_A = 526,
    R_PERSP_B = 534,
    R_SPHERE = 542,
    R_SPHERE_WIDTH = 546,
    R_SPHERE_HEIGHT = 554,
    R_COLOUR = 562,
    // The entry has the 123 bytes from here to R_SIDE_POSITION; a larger ColourEntry would run
    // into the side-file place.
    R_COLOUR_ENTRY = 566,
    R_SIDE_POSITION = 689,  // point data: slot 0 in the side file
    R_KIND_PART = 693,
    R_SIDE_END = 753,    // point data: behind its side data
    R_SIDE_SLOTS = 757,  // point data: slots recorded
    R_SIDE_MORE = 761,   // point data: the places of slots 1..
};

// One record in the block, written or read field by field at its offsets.
struct Rec {
    // Start of the record, not owned. Doubles stand at offsets such as 526 that are not aligned
    // for them, so fields go through the bytes functions and not through a cast pointer.
    uint8_t* p;
    void i16(size_t at, int16_t v) { bytes::putU16le(p + at, uint16_t(v)); }
    void i32(size_t at, int32_t v) { bytes::putU32le(p + at, uint32_t(v)); }
    void u32(size_t at, uint32_t v) { bytes::putU32le(p + at, v); }
    void f64(size_t at, double v) { bytes::putF64le(p + at, v); }
    void text(size_t at, size_t size, const char* t) {
        text_copy(reinterpret_cast<char*>(p + at), size, t);
    }
};

// Reading counterpart of Rec. It does no bounds checks, so checkRecord has to have accepted the
// record first.
struct RecIn {
    const uint8_t* p;
    int16_t i16(size_t at) const { return int16_t(bytes::getU16le(p + at)); }
    int32_t i32(size_t at) const { return int32_t(bytes::getU32le(p + at)); }
    uint32_t u32(size_t at) const { return bytes::getU32le(p + at); }
    double f64(size_t at) const { return bytes::getF64le(p + at); }
    // A fixed text field, always terminated.
    void text(size_t at, size_t size, char* out, size_t outSize) const {
        // outSize must be at least 1, as one byte is kept for the zero: with size and outSize both
        // 64, 63 characters are taken.
        const size_t n = std::min(size, outSize - 1);
        std::memcpy(out, p + at, n);
        out[n] = 0;
        out[strnlen(out, n)] = 0;
    }
};

// ---- records of the objects ----

int32_t textRuns(const TextPart& t) {
    // A missing array counts as no runs whatever the stored count says. The size calculation and
    // the writer both ask here, so they cannot disagree about it.
    return t.runs ? std::max(t.runCount, 0) : 0;
}

int32_t textLines(const TextPart& t) {
    return t.lineRecords ? std::max(t.lineRecordCount, 0) : 0;
}

// The text's runs, lines and characters, in the record from kTextDataAt.
size_t textDataSize(const TextPart& t) {
    // The characters count with their zero, and line records count only when there are runs: "abc"
    // with lines but no runs takes 4 bytes. putKindPart has to store by the same rule, or it would
    // write past the length measured here.
    const int32_t runs = textRuns(t);
    size_t n = (t.text ? std::strlen(t.text) : 0) + 1;
    if (runs) n += size_t(runs) * TEXT_RUN_SIZE + size_t(textLines(t)) * TEXT_LINE_SIZE;
    return n;
}

// The held text first, then the object, then a group's members one level deeper.
template <typename Fn>
bool walkRecords(DocObject* obj, int32_t depth, Fn&& fn) {
    // Measuring and writing both go through this walk, so they meet the objects in the same order.
    // A held text gets its holder's depth and comes directly before it, which is how
    // clip_readObjects finds the pair. The first false from fn ends the whole walk.
    if ((obj->flags & kHoldsText) && obj->attached && !fn(obj->attached, depth)) return false;
    if (!fn(obj, depth)) return false;
    if (obj->kind == OBJ_KIND_GROUP)
        for (DocObject* m = obj->kindData.group.firstMember; m; m = m->chainNext)
            if (!walkRecords(m, depth + 1, fn)) return false;
    return true;
}

// Where a record of the length starts when the block so far holds used bytes.
size_t recordStart(size_t used, size_t length) {
    // A record is moved to the next boundary when it would cross one. If the boundary were 1000
    // and 900 bytes were used, a record of 100 would start at 900 and one of 200 at 1000. A record
    // longer than the boundary distance has to cross one anyway, but then starts on a boundary.
    const size_t inPage = used % CLIP_BLOCK_BOUNDARY;
    if (inPage != 0 && inPage + length > CLIP_BLOCK_BOUNDARY)
        return used + (CLIP_BLOCK_BOUNDARY - inPage);
    return used;
}

// Layout: the name array, six 4-byte numbers, then the text array, with nothing between them.
// takeColourEntry reads in the same order, so a change here needs the same change there.
void putColourEntry(uint8_t* p, const ColourEntry& c) {
    std::memcpy(p, c.name, sizeof c.name);
    size_t at = sizeof c.name;
    for (int32_t v : {c.cyan, c.magenta, c.yellow, c.black, c.extra1, c.extra2}) {
        bytes::putU32le(p + at, uint32_t(v));
        at += 4;
    }
    std::memcpy(p + at, c.entryText, sizeof c.entryText);
}

void takeColourEntry(const uint8_t* p, ColourEntry& c) {
    std::memcpy(c.name, p, sizeof c.name);
    // The bytes come from the block and may lack a zero; the last character is given up so that
    // the name ends inside its array.
    c.name[sizeof c.name - 1] = 0;
    size_t at = sizeof c.name;
    for (int32_t* v : {&c.cyan, &c.magenta, &c.yellow, &c.black, &c.extra1, &c.extra2}) {
        *v = int32_t(bytes::getU32le(p + at));
        at += 4;
    }
    std::memcpy(c.entryText, p + at, sizeof c.entryText);
    c.entryText[sizeof c.entryText - 1] = 0;
}

void putCommon(Rec r, const DocObject* o, int32_t depth, int32_t length) {
    // R_PAD is not written here. clip_writeObject fills it in later, and only if a gap follows the
    // record, so the block has to come in zeroed; otherwise the reader would take leftover bytes
    // for a gap.
    r.i32(R_LENGTH, length);
    r.i32(R_DEPTH, depth);
    r.i32(R_KIND, o->kind);
    r.text(R_NAME, sizeof o->name, o->name);
    r.text(R_DIR_NAME, sizeof o->dirName, o->dirName);
    r.u32(R_FLAGS, o->flags);
    r.u32(R_DISPLAY_FLAGS, o->displayFlags);
    r.u32(R_RESTRICTIONS, o->restrictions);
    r.i32(R_ID, o->id);
    r.i32(R_GROUP_ID, o->groupId);
    r.i32(R_ATTACHED_ID, o->attachedId);
    r.f64(R_POS_Y, o->posY);
    r.f64(R_POS_X, o->posX);
    r.i32(R_TEXT_REF_H, o->textRefH);
    r.i32(R_TEXT_REF_V, o->textRefV);
    r.f64(R_HEIGHT, o->height);
    r.f64(R_WIDTH, o->width);
    r.f64(R_WIDTH_FACTOR, o->widthFactor);
    r.f64(R_ROTATION, o->rotation);
    r.i32(R_RESERVED_WORD, o->reservedWord);
    r.f64(R_SLANT, o->slant);
    r.i16(R_MIRROR_X, o->mirrorX);
    r.i16(R_MIRROR_Y, o->mirrorY);
    r.i32(R_TEXT_ALIGN, o->textAlign);
    for (int i = 0; i < 5; ++i)
        r.f64(R_CONTOUR_DISTANCES + 8 * size_t(i), o->contourDistances[i]);
    r.i16(R_EXTRA_CONTOURS, o->extraContours);
    r.i16(R_KEEP_ORIGINAL, o->keepOriginal);
    r.i16(R_CUT_CORNERS, o->cutCorners);
    r.i32(R_CORNER_ANGLE, o->cornerAngle);
    r.i16(R_DISTORTION_ON, o->distortionOn);
    for (int i = 0; i < 4; ++i) {
        r.f64(R_CORNER_OFFSETS + 16 * size_t(i), o->cornerOffsets[i].y);
        r.f64(R_CORNER_OFFSETS + 16 * size_t(i) + 8, o->cornerOffsets[i].x);
    }
    r.i32(R_SHAPE_FIT, o->shapeFitValue);
    r.i16(R_PERSPECTIVE_ON, o->perspectiveOn);
    r.f64(R_PERSP_A, o->perspA);
    r.f64(R_PERSP_B, o->perspB);
    r.i32(R_SPHERE, o->sphere);
    r.f64(R_SPHERE_WIDTH, o->sphereWidth);
    r.f64(R_SPHERE_HEIGHT, o->sphereHeight);
    r.u32(R_COLOUR, o->colour);
    putColourEntry(r.p + R_COLOUR_ENTRY, o->colourEntry);
}

// Starts at the text reference point. Flags, names and position are read by clip_readObjects
// itself, which needs the flags to settle group membership and shifts the position by the paste
// origin.
void takeCommon(const RecIn& r, DocObject* o) {
    o->textRefH = r.i32(R_TEXT_REF_H);
    o->textRefV = r.i32(R_TEXT_REF_V);
    o->height = r.f64(R_HEIGHT);
    o->width = r.f64(R_WIDTH);
    o->widthFactor = r.f64(R_WIDTH_FACTOR);
    o->rotation = r.f64(R_ROTATION);
    o->reservedWord = r.i32(R_RESERVED_WORD);
    o->slant = r.f64(R_SLANT);
    o->mirrorX = r.i16(R_MIRROR_X);
    o->mirrorY = r.i16(R_MIRROR_Y);
    o->textAlign = r.i32(R_TEXT_ALIGN);
    for (int i = 0; i < 5; ++i)
        o->contourDistances[i] = r.f64(R_CONTOUR_DISTANCES + 8 * size_t(i));
    o->extraContours = r.i16(R_EXTRA_CONTOURS);
    o->keepOriginal = r.i16(R_KEEP_ORIGINAL);
    o->cutCorners = r.i16(R_CUT_CORNERS);
    o->cornerAngle = r.i32(R_CORNER_ANGLE);
    o->distortionOn = r.i16(R_DISTORTION_ON);
    for (int i = 0; i < 4; ++i) {
        o->cornerOffsets[i].y = r.f64(R_CORNER_OFFSETS + 16 * size_t(i));
        o->cornerOffsets[i].x = r.f64(R_CORNER_OFFSETS + 16 * size_t(i) + 8);
    }
    o->shapeFitValue = r.i32(R_SHAPE_FIT);
    o->perspectiveOn = r.i16(R_PERSPECTIVE_ON);
    o->perspA = r.f64(R_PERSP_A);
    o->perspB = r.f64(R_PERSP_B);
    o->sphere = r.i32(R_SPHERE);
    o->sphereWidth = r.f64(R_SPHERE_WIDTH);
    o->sphereHeight = r.f64(R_SPHERE_HEIGHT);
    o->colour = r.u32(R_COLOUR);
    takeColourEntry(r.p + R_COLOUR_ENTRY, o->colourEntry);
}

void putKindPart(Rec r, const DocObject* o) {
    const ObjectKindData& k = o->kindData;
    // The plain offsets are mirrored in takeKindPart, and both sides have to change together.
    // Kinds without a case store nothing of their own.
    switch (o->kind) {
        case OBJ_KIND_FRAME:
            r.i32(693, k.frame.frameShape);
            r.i32(697, k.frame.frameStyle);
            for (int i = 0; i < 3; ++i)
                r.f64(701 + 8 * size_t(i), k.frame.frameSpacings[i]);
            r.f64(725, k.frame.frameParam1);
            r.f64(733, k.frame.frameParam2);
            break;
        case OBJ_KIND_TEXT: {
            const TextPart& t = k.text;
            r.i32(693, t.spacingMode);
            r.f64(697, t.charSpacing);
            r.f64(705, t.italicAngle);
            r.f64(713, t.lineSpacing);
            r.f64(721, t.arcRadius);
            r.f64(729, t.arcAngle);
            r.f64(737, t.ascent);
            r.f64(745, t.descent);
            const int32_t runs = textRuns(t);
            const int32_t lines = textLines(t);
            // The line count is stored even when there are no runs and hence no line records;
            // checkRecord sets it to 0 in that case.
            r.i32(753, lines);
            r.i32(757, runs);
            size_t at = kTextDataAt;
            for (int32_t i = 0; i < runs; ++i, at += TEXT_RUN_SIZE)
                textrec_encodeRun(t.runs[i], r.p + at);
            for (int32_t i = 0; runs && i < lines; ++i, at += TEXT_LINE_SIZE)
                textrec_encodeLine(t.lineRecords[i], r.p + at);
            // The zero is not copied, though textDataSize counted a byte for it; that byte keeps
            // what the block held. takeKindPart copes with either, since it ends the characters
            // itself.
            if (t.text) std::memcpy(r.p + at, t.text, std::strlen(t.text));
            break;
        }
        case OBJ_KIND_SYMBOL: {
            const SymbolPart& s = k.symbol;
            r.text(693, sizeof s.symbolFile, s.symbolFile);
            r.f64(757, s.naturalWidth);
            r.f64(765, s.naturalHeight);
            for (int i = 0; i < 4; ++i)
                r.f64(773 + 8 * size_t(i), s.extentBox[i]);
            break;
        }
        case OBJ_KIND_POINTDATA: {
            const PointDataPart& p = k.pointData;
            r.f64(693, p.naturalWidth);
            r.f64(701, p.naturalHeight);
            for (int i = 0; i < 4; ++i)
                r.f64(709 + 8 * size_t(i), p.extentBox[i]);
            r.i32(741, p.pathTextFlags);
            r.f64(745, p.pathTextOffset);
            break;
        }
        case OBJ_KIND_BITMAP:
            for (int i = 0; i < 3; ++i)
                r.i32(693 + 4 * size_t(i), k.bitmap.imageParams[i]);
            r.text(705, kDirRecordSize, k.bitmap.imageDir.path);
            break;
        case OBJ_KIND_PLACED_DOC:
            r.f64(693, k.placed.placedWidth);
            r.f64(701, k.placed.placedHeight);
            r.text(709, kDirRecordSize, k.placed.placedDir.path);
            break;
        case OBJ_KIND_GROUP:
            r.f64(693, k.group.groupWidth);
            r.f64(701, k.group.groupHeight);
            break;
        case OBJ_KIND_PLUGIN:
            r.i32(693, k.plugin.plugId);
            r.f64(697, k.plugin.plugValue1);
            r.f64(705, k.plugin.plugValue2);
            break;
        default:
            break;
    }
}

// ---- the side file ----

bool writePlugData(int fd, const PlugDataList* list) {
    // Each object puts a plug-in part into the side file, even one without such data, because the
    // reader expects one per record. When no service is registered, 16 zero bytes take its place,
    // and the file position is then moved behind them for whatever is written next.
    if (auto write = doc_plugDataServices().writePlugData) return write(fd, list) == 0;
    core_traceMissingService("writePlugData");
    const uint8_t end[kPlugDataEndSize] = {};
    const int64_t at = fio_tell(fd);
    return at >= 0 && fio_writeAt(fd, at, end, sizeof end) &&
           fio_seek(fd, at + int64_t(sizeof end));
}

// A side-file place as the record keeps it; -1 when it does not fit its field.
int32_t sidePlace(int64_t at) {
    // The two uses of -1 differ for the reader: a slot with -1 is pasted without its outline,
    // while -1 in R_SIDE_END makes checkRecord refuse the record.
    return at >= 0 && at <= INT32_MAX ? int32_t(at) : -1;
}

// The part files of a point-data object, their places into the record.
bool writePartFiles(Rec r, DocObject* o, int fd) {
    const int32_t slots = o->partFiles ? std::min(o->partFileCount, CLIP_SIDE_SLOTS) : 0;
    r.i32(R_SIDE_POSITION, -1);
    // At least one slot is recorded, with place -1 if there is no part file, since checkRecord
    // refuses a count below 1.
    r.i32(R_SIDE_SLOTS, std::max(slots, 1));
    for (int32_t i = 0; i < slots; ++i) {
        // Slot 0 has its place at 689, slot 1 at 761, slot 2 at 765 and so on in steps of 4.
        const size_t field = i == 0 ? R_SIDE_POSITION : R_SIDE_MORE + 4 * size_t(i - 1);
        r.i32(field, -1);
        if (!o->partFiles[i].name[0]) continue;
        const int64_t before = fio_tell(fd);
        const int rc = cfile_appendObjectContour(o, fd, i);
        // A write error, or a position that cannot be told, fails the whole copy; other errors
        // cost just this slot its outline.
        if (rc == CFILE_E_WRITE || before < 0) return false;
        // An unreadable part file goes without its outline; what a failed copy left goes too.
        if (rc != 0) {
            // Cutting the file back to the old position makes the next slot start there and keeps
            // half a contour out of the range that ends at R_SIDE_END.
            if (!fio_seek(fd, before) || ::ftruncate(fd, before) != 0) return false;
            continue;
        }
        r.i32(field, sidePlace(before));
    }
    r.i32(R_SIDE_END, sidePlace(fio_tell(fd)));
    return true;
}

bool readPlugData(int fd, DocObject* o) {
    // Has to run for each record while a side file is open, even if the data is not wanted,
    // because the next part of the file follows directly. Without a service it steps over 16
    // bytes, the form that writePlugData leaves when it has no service either.
    if (auto read = doc_plugDataServices().readPlugData) {
        o->plugData = read(fd);
        return true;
    }
    core_traceMissingService("readPlugData");
    return fio_seek(fd, fio_tell(fd) + int64_t(kPlugDataEndSize));
}

// The object gets that many empty part-file slots.
bool makeSlots(DocObject* o, int32_t count) {
    // Slots that are already there are kept with their contents if they are enough. Otherwise the
    // old array is freed only after the new one exists, so running out of memory leaves the object
    // as it was.
    if (o->partFiles && o->partFileCount >= count) return true;
    auto* slots = static_cast<PartFileSlot*>(std::calloc(size_t(count), sizeof(PartFileSlot)));
    if (!slots) return false;
    for (int32_t i = 0; i < count; ++i)
        slots[i].sidePosition = -1;
    std::free(o->partFiles);
    o->partFiles = slots;
    o->partFileCount = count;
    o->currentPart = 0;
    // This pointer leads into the slot array, so it has to move with it; the old value would point
    // into freed memory.
    o->kindData.pointData.currentPartSlot = slots;
    return true;
}

// The contour file at the side-file place into a new temp file of the slot.
void restorePartFile(DocObject* o, int fd, int32_t slot, int32_t at) {
    uint8_t raw[CFILE_HEADER_SIZE];
    // Reading the header comes first, then the position goes back to the start, because the
    // restore below reads the copy from there.
    if (!fio_readAt(fd, at, raw, sizeof raw) || !fio_seek(fd, at)) return;
    // The copy's offsets say where it stood when it was written.
    const ContourFileHeader h = cfile_decodeHeader(raw);
    // pointOffset less the header size is the place the copy had when it was written. A copy
    // written at 3000 and now found at 5000 gives a shift of -2000; one that has not moved gives
    // 0.
    const int64_t shift = int64_t(h.pointOffset) - int64_t(CFILE_HEADER_SIZE) - at;
    PartFileSlot& s = o->partFiles[slot];
    // Only the name is kept: the temporary UniqueFd closes the new file at the end of the
    // condition. An empty name is the mark of a slot without a file, so it is cleared on failure.
    if (!UniqueFd(sys_createTempFile(s.name, sizeof s.name)).valid()) {
        s.name[0] = 0;
        return;
    }
    // A copy that cannot be read leaves the slot empty rather than naming an empty file.
    if (cfile_restoreObjectContour(o, fd, slot, shift) != 0) {
        file_deleteTemp(s.name);
        s.name[0] = 0;
    }
}

// ---- reading ----

// A record read from the block, checked before anything is made of it.
struct Checked {
    size_t at;
    int32_t length;
    // Bytes between the end of this record and the start of the next.
    int32_t pad;
    int32_t depth;
    int32_t kind;
    int32_t runs, lines;  // a text's
    size_t textLength;    // a text's characters with their zero
    int32_t slots;        // point data: part-file slots recorded
};

// Whether the record at the offset holds together: its length, kind, depth, a text's counts and a
// point-data object's side-file places (checked when the side file is open).
bool checkRecord(const ClipBlockReader* r, size_t at, int64_t sideSize, Checked* out) {
    // at is compared with the size first, as the unsigned subtraction would wrap round otherwise.
    // The two tests together make sure that the fixed part can be read before any field is.
    if (at > r->size || r->size - at < size_t(CLIP_RECORD_SIZE)) return false;
    const RecIn in{r->block + at};
    Checked c{at, in.i32(R_LENGTH), in.i32(R_PAD), in.i32(R_DEPTH), in.i32(R_KIND), 0, 0, 0, 0};
    if (c.length < CLIP_RECORD_SIZE || size_t(c.length) > r->size - at) return false;
    if (c.pad < 0 || c.depth < 0 || c.kind < 0 || c.kind >= OBJ_KIND_COUNT) return false;
    // Only a text may be longer than the fixed record. Its counts are multiplied in 64 bits, so
    // huge ones cannot wrap to a small sum and pass the comparison.
    const int64_t extra = int64_t(c.length) - CLIP_RECORD_SIZE;
    if (c.kind == OBJ_KIND_TEXT) {
        c.lines = in.i32(753);
        c.runs = in.i32(757);
        if (c.runs < 0 || c.lines < 0) return false;
        const int64_t arrays = c.runs ? int64_t(c.runs) * int64_t(TEXT_RUN_SIZE) +
                                            int64_t(c.lines) * int64_t(TEXT_LINE_SIZE)
                                      : 0;
        if (arrays > extra) return false;
        if (!c.runs) c.lines = 0;
        // The characters have no count of their own: they are what the arrays leave of the extra
        // bytes. With 100 extra bytes and arrays of 60, 40 are left for them and their zero.
        c.textLength = size_t(extra - arrays);
    } else if (extra != 0) {
        return false;
    }
    // sideSize is -1 when there is no side file. The places are then not looked at and slots stays
    // 0.
    if (c.kind == OBJ_KIND_POINTDATA && sideSize >= 0) {
        c.slots = in.i32(R_SIDE_SLOTS);
        if (c.slots < 1 || c.slots > CLIP_SIDE_SLOTS) return false;
        const int32_t end = in.i32(R_SIDE_END);
        if (end < 0 || end > sideSize) return false;
        for (int32_t i = 0; i < c.slots; ++i) {
            const int32_t p = in.i32(i == 0 ? R_SIDE_POSITION : R_SIDE_MORE + 4 * size_t(i - 1));
            // -1 is allowed and means no outline; any other place must lie before the end of this
            // object's side data.
            if (p < -1 || p >= end) return false;
        }
    }
    *out = c;
    return true;
}

// Reads what putKindPart stored. The loops over runs and lines rely on the counts in c, which
// checkRecord has held against the record's length, so the record must not be taken without that
// check.
void takeKindPart(const RecIn& in, const Checked& c, DocObject* o) {
    ObjectKindData& k = o->kindData;
    switch (o->kind) {
        case OBJ_KIND_FRAME:
            k.frame.frameShape = in.i32(693);
            k.frame.frameStyle = in.i32(697);
            for (int i = 0; i < 3; ++i)
                k.frame.frameSpacings[i] = in.f64(701 + 8 * size_t(i));
            k.frame.frameParam1 = in.f64(725);
            k.frame.frameParam2 = in.f64(733);
            break;
        case OBJ_KIND_TEXT: {
            TextPart& t = k.text;
            t.spacingMode = in.i32(693);
            t.charSpacing = in.f64(697);
            t.italicAngle = in.f64(705);
            t.lineSpacing = in.f64(713);
            t.arcRadius = in.f64(721);
            t.arcAngle = in.f64(729);
            t.ascent = in.f64(737);
            t.descent = in.f64(745);
            // obj_new may have given the text arrays of its own. They are freed and the pointers
            // and counts cleared together, so the object stays consistent even if an allocation
            // below fails.
            std::free(t.runs);
            std::free(t.lineRecords);
            t.runs = nullptr;
            t.lineRecords = nullptr;
            t.runCount = t.runCapacity = t.lineRecordCount = 0;
            size_t at = kTextDataAt;
            if (c.runs) {
                t.runs = static_cast<TextRun*>(std::calloc(size_t(c.runs), sizeof(TextRun)));
                t.runCount = t.runCapacity = t.runs ? c.runs : 0;
                for (int32_t i = 0; t.runs && i < c.runs; ++i)
                    t.runs[i] = textrec_decodeRun(in.p + at + size_t(i) * TEXT_RUN_SIZE);
                // The offset moves on by the recorded count even if the array could not be
                // allocated; the lines and characters behind it are still found.
                at += size_t(c.runs) * TEXT_RUN_SIZE;
                t.lineRecords =
                    c.lines ? static_cast<TextLine*>(std::calloc(size_t(c.lines), sizeof(TextLine)))
                            : nullptr;
                t.lineRecordCount = t.lineRecords ? c.lines : 0;
                for (int32_t i = 0; t.lineRecords && i < c.lines; ++i)
                    t.lineRecords[i] = textrec_decodeLine(in.p + at + size_t(i) * TEXT_LINE_SIZE);
                at += size_t(c.lines) * TEXT_LINE_SIZE;
            }
            std::free(t.text);
            t.text = nullptr;
            if (c.textLength) {
                // The characters up to their zero; a missing zero is put at the end.
                const size_t n = strnlen(reinterpret_cast<const char*>(in.p + at), c.textLength);
                if ((t.text = static_cast<char*>(std::malloc(n + 1)))) {
                    std::memcpy(t.text, in.p + at, n);
                    t.text[n] = 0;
                }
            }
            docsvc_call<&DocTextServices::updateTextLineCount>("updateTextLineCount", 0, o);
            break;
        }
        case OBJ_KIND_SYMBOL: {
            SymbolPart& s = k.symbol;
            in.text(693, sizeof s.symbolFile, s.symbolFile, sizeof s.symbolFile);
            s.naturalWidth = in.f64(757);
            s.naturalHeight = in.f64(765);
            for (int i = 0; i < 4; ++i)
                s.extentBox[i] = in.f64(773 + 8 * size_t(i));
            break;
        }
        case OBJ_KIND_POINTDATA: {
            PointDataPart& p = k.pointData;
            p.naturalWidth = in.f64(693);
            p.naturalHeight = in.f64(701);
            for (int i = 0; i < 4; ++i)
                p.extentBox[i] = in.f64(709 + 8 * size_t(i));
            p.pathTextFlags = in.i32(741);
            p.pathTextOffset = in.f64(745);
            break;
        }
        case OBJ_KIND_BITMAP:
            for (int i = 0; i < 3; ++i)
                k.bitmap.imageParams[i] = in.i32(693 + 4 * size_t(i));
            in.text(705, kDirRecordSize - 1, k.bitmap.imageDir.path, sizeof k.bitmap.imageDir.path);
            break;
        case OBJ_KIND_PLACED_DOC:
            k.placed.placedWidth = in.f64(693);
            k.placed.placedHeight = in.f64(701);
            in.text(709, kDirRecordSize - 1, k.placed.placedDir.path,
                    sizeof k.placed.placedDir.path);
            break;
        case OBJ_KIND_GROUP:
            k.group.groupWidth = in.f64(693);
            k.group.groupHeight = in.f64(701);
            break;
        case OBJ_KIND_PLUGIN:
            k.plugin.plugId = in.i32(693);
            k.plugin.plugValue1 = in.f64(697);
            k.plugin.plugValue2 = in.f64(705);
            // The owner is a pointer that means nothing outside the running program, so the record
            // has just plugId and the owner is looked up from it. It is null when the service is
            // missing.
            k.plugin.owner = docsvc_call<&DocPlugDataServices::findPluginOwner>(
                "findPluginOwner", static_cast<MessageListener*>(nullptr), k.plugin.plugId);
            break;
        default:
            break;
    }
}

// The point-data object's part files from the side file, which then stands behind them.
void takePartFiles(const RecIn& in, const Checked& c, DocObject* o, int fd) {
    if (!makeSlots(o, c.slots)) return;
    for (int32_t i = 0; i < c.slots; ++i) {
        const int32_t at = in.i32(i == 0 ? R_SIDE_POSITION : R_SIDE_MORE + 4 * size_t(i - 1));
        if (at >= 0) restorePartFile(o, fd, i, at);
    }
    // Slots may have no place or fail halfway, so the position is set from the record instead of
    // being left where the last restore ended. The next object's plug-in data starts there.
    fio_seek(fd, in.i32(R_SIDE_END));
}

// A group whose members are still being read, with the depth of its own record. clip_readObjects
// keeps these as a stack, innermost last.
struct OpenGroup {
    DocObject* group;
    int32_t depth;
};

void rebuild(Document* doc, DocObject* o) {
    obj_rebuild(o);
    obj_computeHandles(doc, o, &o->rawBounds, o->handles);
}

void closeGroup(Document* doc, const OpenGroup& g) {
    // Called when the last member has been read, as the member chain is made here. A group inside
    // another is not rebuilt itself; the outermost one closes last and is rebuilt then.
    grp_relinkMembers(doc, g.group);
    grp_updateMembers(doc, g.group);
    if (!(g.group->flags & OBJ_F_GROUP_MEMBER)) rebuild(doc, g.group);
}

}  // namespace

ClipModule& clip_module() {
    return gModule;
}

void clip_resetModule() {
    gModule = ClipModule{UNDO_PASTE};
}

int32_t clip_recordLength(const DocObject* obj) {
    // This must be the exact length that putKindPart fills: checkRecord takes a text's characters
    // from it and refuses any other kind whose length differs from CLIP_RECORD_SIZE.
    if (!obj) return 0;
    if (obj->kind != OBJ_KIND_TEXT) return CLIP_RECORD_SIZE;
    return CLIP_RECORD_SIZE + int32_t(textDataSize(obj->kindData.text));
}

void clip_measureObject(Document*, DocObject* obj, size_t* size) {
    if (!obj || !size) return;
    // *size goes in as the bytes used so far and not as 0 for each object, because the gap before
    // a record depends on where the previous one ended.
    walkRecords(obj, 0, [&](DocObject* o, int32_t) {
        const size_t length = size_t(clip_recordLength(o));
        *size = recordStart(*size, length) + length;
        return true;
    });
}

int clip_writeObject(Document*, DocObject* obj, ClipBlockWriter* w, int32_t depth) {
    if (!obj || !w || !w->block) return 0;
    return walkRecords(obj, depth, [&](DocObject* o, int32_t d) {
        const int32_t length = clip_recordLength(o);
        const size_t start = w->records ? recordStart(w->used, size_t(length)) : w->used;
        // Written as a subtraction after the test of start, so the sum cannot overflow. A block
        // that is too small ends the copy before anything of this record is written.
        if (start > w->size || w->size - start < size_t(length)) return false;
        // The gap is known only now, so it is entered into the record before: if that one ended at
        // 900 and this one starts at 1000, its R_PAD becomes 100.
        if (start != w->used && w->lastRecord >= 0)
            bytes::putU32le(w->block + w->lastRecord + R_PAD, uint32_t(start - w->used));
        Rec r{w->block + start};
        putCommon(r, o, d, length);
        putKindPart(r, o);
        if (w->sideFd >= 0) {
            // Plug-in data goes first and part files second, for each object in record order. The
            // side file has no index for the plug-in data, so the reader has to take the parts in
            // this same sequence.
            if (!writePlugData(w->sideFd, o->plugData)) return false;
            if (o->kind == OBJ_KIND_POINTDATA && !writePartFiles(r, o, w->sideFd)) return false;
        } else if (o->kind == OBJ_KIND_POINTDATA) {
            r.i32(R_SIDE_POSITION, -1);
        }
        dbg_trace("%d\t %d\t %d\t %d", o->id, o->kind, d, o->groupId);
        dbg_trace("===============================");
        // Counted only once the record is complete, so after a failure used and records cover
        // finished records alone.
        w->used = start + size_t(length);
        w->lastRecord = int64_t(start);
        ++w->records;
        return true;
    });
}

int32_t clip_readObjects(Document* doc, ClipBlockReader* r) {
    if (!doc || !r || !r->block) return 0;
    // -1 stands for no side file; checkRecord then skips the side places, and neither plug-in data
    // nor part files are read below.
    const int64_t sideSize = r->sideFd >= 0 ? fio_size(r->sideFd) : -1;
    std::vector<OpenGroup> open;
    DocObject* previous = nullptr;  // the object of the record before, and its depth
    int32_t previousDepth = -1;
    std::vector<DocObject*> made;
    Checked c{};
    // Reading ends at the first record that does not pass. The objects made up to then stay in the
    // document and are counted in the result.
    while (r->read < r->size && checkRecord(r, r->read, sideSize, &c)) {
        // The members of a group end where the depth falls.
        while (!open.empty() && c.depth <= open.back().depth) {
            // With depths 0, 1, 2, 1, where the first two are groups, the last record closes the
            // group of depth 1 but not the one of depth 0, and so becomes a member of the outer
            // group.
            closeGroup(doc, open.back());
            open.pop_back();
        }
        // A record must be at depth 0 with no group open, or exactly one below the innermost open
        // group. A jump from 0 to 2 ends the reading, since there is no group to put the object
        // into.
        if (c.depth != (open.empty() ? 0 : open.back().depth + 1)) break;
        DocObject* o = obj_new(doc, c.kind);
        if (!o) break;
        made.push_back(o);
        const RecIn in{r->block + c.at};
        // The flags come first because the membership, the origin and the text pairing below are
        // decided by them.
        o->flags = in.u32(R_FLAGS);
        o->displayFlags = in.u32(R_DISPLAY_FLAGS);
        o->restrictions = in.u32(R_RESTRICTIONS);
        // A member's held text stays out of the group, as grouping leaves it.
        const bool member = !open.empty() && !(o->flags & kHeldText);
        o->groupId = member ? open.back().group->id : 0;
        if (member)
            o->flags |= OBJ_F_GROUP_MEMBER;
        else
            o->flags &= ~OBJ_F_GROUP_MEMBER;
        in.text(R_NAME, sizeof o->name, o->name, sizeof o->name);
        in.text(R_DIR_NAME, sizeof o->dirName, o->dirName, sizeof o->dirName);
        o->posY = in.f64(R_POS_Y);
        o->posX = in.f64(R_POS_X);
        // A held text is passed over although it comes first, so its holder sets the origin.
        // Objects at 100, 50 and 130, 70 land at 0, 0 and 30, 20. Group members keep the position
        // from their record.
        if (open.empty() && !(o->flags & kHeldText)) {
            // The first top-level object lands at 0, 0; the others keep their distance from it.
            if (r->firstObject) {
                r->firstObject = 0;
                r->originY = o->posY;
                r->originX = o->posX;
            }
            o->posY -= r->originY;
            o->posX -= r->originX;
        }
        takeCommon(in, o);
        o->needsRebuild = 1;
        // The same order as in clip_writeObject: plug-in data, then part files. takeKindPart
        // between them does not touch the side file.
        if (r->sideFd >= 0) readPlugData(r->sideFd, o);
        takeKindPart(in, c, o);
        if (o->kind == OBJ_KIND_POINTDATA && r->sideFd >= 0) takePartFiles(in, c, o, r->sideFd);
        if (o->kind == OBJ_KIND_PLACED_DOC)
            docsvc_kindDo<&ObjectKindServices::attachCopy>(o->kind, "attachCopy", doc, o);
        if (o->flags & kHoldsText) {
            // Its text is the record before, at the same depth; a held object holds nothing.
            if (!(o->flags & kHeldText) && previous && previousDepth == c.depth &&
                previous->kind == OBJ_KIND_TEXT && (previous->flags & kHeldText) &&
                !previous->attached)
                obj_attachPartner(doc, o, previous, (o->flags & OBJ_F_HOLDS_SHAPE_TEXT) != 0);
            else
                o->flags &= ~kHoldsText;
        }
        // Members and groups are left to closeGroup, since a group has no members yet at this
        // point and a member is updated together with its group.
        if (!member && o->kind != OBJ_KIND_GROUP) rebuild(doc, o);
        r->read = c.at + size_t(c.length);
        // Goes over the gap to the next record. With size 1200, a record ending at 900 and a gap
        // of 100, 300 bytes remain and reading goes on at 1000. A gap that reaches or passes the
        // end sets the position to the size, which ends the loop.
        r->read = r->size - r->read > size_t(c.pad) ? r->read + size_t(c.pad) : r->size;
        // Pushed last, so that the group's own record was still treated as part of the group
        // around it.
        if (o->kind == OBJ_KIND_GROUP) open.push_back({o, c.depth});
        previous = o;
        previousDepth = c.depth;
    }
    // Groups that reach to the end of the block, or to a record that was refused, have had no
    // shallower record to close them.
    while (!open.empty()) {
        closeGroup(doc, open.back());
        open.pop_back();
    }
    // A text whose holder did not come is an ordinary object.
    for (DocObject* o : made)
        if ((o->flags & kHeldText) && !o->attached) o->flags &= ~(kHeldText | OBJ_F_INTERNAL);
    return int32_t(made.size());
}

std::string clip_sideFilePath() {
    const char* dir = sys_kindDirectory(FILE_KIND_TEMP);
    const char* name = cfg_clipboardFile();
    // An empty result means that there is no usable path. The name must be a plain one, so the
    // file cannot end up outside the temp directory. Without a path clip_writeSelection gives up,
    // while clip_pasteBlock goes on with the block alone.
    if (!dir || !dir[0] || !name || !path_isPlainName(name)) return {};
    return path_join(dir, name);
}

size_t clip_measureSelection(Document* doc) {
    size_t size = 0;
    if (!doc) return 0;
    // Same order and same selection test as in clip_writeSelection; the selection must not change
    // between the two calls.
    for (DocObject* o = doc->firstObject; o; o = o->next)
        if (sel_isSelected(doc, o)) clip_measureObject(doc, o, &size);
    return size;
}

int clip_writeSelection(Document* doc, uint8_t* block, size_t size) {
    if (!doc || !block || size == 0) return 0;
    const std::string path = clip_sideFilePath();
    // O_TRUNC removes the side data of the copy before, which would not fit the new block.
    // O_NOFOLLOW refuses a symbolic link at the path, and mode 0600 gives a newly created file to
    // its owner only.
    UniqueFd side(path.empty() ? -1
                               : ::open(path.c_str(),
                                        O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!side.valid()) return 0;
    dbg_trace("********** CLIP_SELECTED **********");
    dbg_trace("id\t type\t level\t g_id");
    ClipBlockWriter w{side.get(), block, size, 0, 0, -1};
    bool ok = true;
    for (DocObject* o = doc->firstObject; o && ok; o = o->next)
        if (sel_isSelected(doc, o)) ok = clip_writeObject(doc, o, &w, 0) != 0;
    dbg_trace("**************************");
    // The size has to be asked for while the file is still open. A side file without content is
    // removed, and a paste then finds none and reads the block alone.
    const bool empty = fio_size(side.get()) == 0;
    side.reset();
    if (empty) ::unlink(path.c_str());
    // Writing less than was measured also counts as failure: the unused rest of the block would
    // otherwise be taken for records.
    return ok && w.used == size ? 1 : 0;
}

int32_t clip_pasteBlock(Document* doc, const uint8_t* block, size_t size) {
    if (!doc || !block) return 0;
    sel_clear(doc);
    ClipBlockReader r{-1, block, 0, size, 1, 0.0, 0.0};
    // The kind is a 4-byte field at 12, so 16 bytes are the least that can be looked at. This only
    // turns away foreign data early; the full checks come record by record.
    if (size < 16 || bytes::getU32le(block + R_KIND) >= uint32_t(OBJ_KIND_COUNT)) return 0;
    const std::string path = clip_sideFilePath();
    UniqueFd side(path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    r.sideFd = side.get();
    // The pasted objects are found afterwards as those behind this one in the document's list. It
    // is null for an empty document, where the walk starts at firstObject.
    DocObject* const last = doc->lastObject;
    if (clip_readObjects(doc, &r) == 0) return 0;
    int32_t selected = 0;
    for (DocObject* o = last ? last->next : doc->firstObject; o; o = o->next) {
        // Members are reached through their group and held texts through their holder, so the
        // result counts selected top-level objects and can be smaller than the number of records.
        if (o->groupId || (o->flags & (OBJ_F_GROUP_MEMBER | kHeldText))) continue;
        sel_add(doc, o, 0);
        ++selected;
    }
    return selected;
}

DocObject* clip_newTextObject(Document* doc, const char* ansi, size_t size) {
    if (!doc || !ansi) return nullptr;
    // The text need not be terminated: it ends at its first zero, at size, or at CLIP_TEXT_LIMIT,
    // whichever comes first.
    const size_t n = std::min(strnlen(ansi, size), size_t(CLIP_TEXT_LIMIT));
    const std::string oem = cp_ansiToOem(std::string_view(ansi, n));
    DocObject* obj = obj_new(doc, OBJ_KIND_TEXT);
    if (!obj) return nullptr;
    char* text = static_cast<char*>(std::malloc(oem.size() + 1));
    // The object is already in the document here, so it has to be deleted again; the user hears of
    // it through the kept report.
    if (!text) {
        obj_module().reports.keep(DOC_REPORT_NO_TEXT_MEMORY);
        obj_delete(doc, obj, 0, 0);
        return nullptr;
    }
    std::memcpy(text, oem.c_str(), oem.size() + 1);
    // The object owns its text as a malloc block. What obj_new may have put there is freed before
    // the new block takes its place.
    std::free(obj->kindData.text.text);
    obj->kindData.text.text = text;
    sel_add(doc, obj, 1);
    docsvc_call<&DocTextServices::updateTextLineCount>("updateTextLineCount", 0, obj);
    return obj;
}

std::string clip_editTextFromPlain(const char* ansi, size_t size) {
    if (!ansi) return {};
    // Line ends become single CRs: the CR of a CR LF pair is dropped and an LF turns into a CR,
    // while a lone CR stays. Those at the end are removed, so "a", CR LF, "b", LF gives "a", CR,
    // "b".
    std::string oem = cp_ansiToOem(std::string_view(ansi, strnlen(ansi, size)));
    std::string out;
    out.reserve(oem.size());
    for (size_t i = 0; i < oem.size(); ++i)
        if (!(oem[i] == '\r' && i + 1 < oem.size() && oem[i + 1] == '\n'))
            out += oem[i] == '\n' ? '\r' : oem[i];
    while (!out.empty() && out.back() == '\r')
        out.pop_back();
    return out;
}

void clip_encodeNodeBlock(uint8_t out[CLIP_NODE_BLOCK_SIZE], double scale) {
    // The block is cleared first, so the bytes that neither the tag nor the scale at offset 40
    // covers are zero and not leftovers.
    std::memset(out, 0, CLIP_NODE_BLOCK_SIZE);
    std::memcpy(out, CLIP_NODE_TAG, sizeof CLIP_NODE_TAG);
    bytes::putF64le(out + 40, scale);
}

bool clip_decodeNodeBlock(const uint8_t* block, size_t size, double* scale) {
    // A longer block is accepted, as what hands it over may have rounded its size up. With a null
    // scale the call just tests for the tag.
    if (!block || size < CLIP_NODE_BLOCK_SIZE ||
        std::memcmp(block, CLIP_NODE_TAG, sizeof CLIP_NODE_TAG) != 0)
        return false;
    if (scale) *scale = bytes::getF64le(block + 40);
    return true;
}

int clip_recordPlacement(Document* doc) {
    if (!doc) return 1;
    std::vector<DocObject*> objects;
    for (DocObject* o = doc->firstObject; o; o = o->next) {
        if (!sel_isSelected(doc, o)) continue;
        // Members first, so that a group made again finds them; a held text before its holder.
        auto add = [&](auto& self, DocObject* obj) -> void {
            // The lambda gets itself as an argument because it cannot name itself. A group with
            // members A and B is listed as A, B, group, the reverse of the copy block, where the
            // group's record comes first.
            if (obj->kind == OBJ_KIND_GROUP)
                for (DocObject* m = obj->kindData.group.firstMember; m; m = m->chainNext)
                    self(self, m);
            if ((obj->flags & kHoldsText) && obj->attached) objects.push_back(obj->attached);
            objects.push_back(obj);
        };
        add(add, o);
    }
    if (objects.empty()) return 1;
    // undo_beginCompound wants the number of records beforehand, which is why the objects are
    // collected before anything is written. Nothing selected returns 1 above without an undo step.
    undo_beginCompound(doc, int32_t(objects.size()), gModule.pendingStepCode);
    for (DocObject* o : objects)
        undo_writeObject(doc, o, undoKindMask[o->kind & 7] | kPlacedMask);
    undo_endCompound(doc);
    return 1;
}
