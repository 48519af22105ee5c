#include "document/undo_records.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "core/contour_file.h"
#include "core/file_io.h"
#include "core/system.h"
#include "document/contour_object.h"
#include "document/doc_calls.h"
#include "document/document.h"
#include "document/groups.h"
#include "document/object_contour_file.h"
#include "document/object_copy.h"
#include "document/object_geometry.h"
#include "document/object_order.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/text_records.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

const int32_t undoKindMask[OBJ_KIND_COUNT] = {0x208, 0xF8,   0x128,  0x908,
                                              0x428, 0x2028, 0x1008, 0x4028};

namespace {

using bytes::Reader;
using bytes::Writer;

constexpr uint32_t kHoldsText = OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT;
constexpr uint32_t kHeldText = OBJ_F_SHAPE_TEXT | OBJ_F_PATH_TEXT;
constexpr size_t kHeaderSize = 36;
constexpr size_t kPlugDataEndSize = 16;  // the end mark of the plug-in data's copy format
// Fixed blocks of the sections.
constexpr size_t kGeometryHeadSize = 24;   // position and text references
constexpr size_t kGeometryTailSize = 345;  // after the plug-in data; a text adds its line spacing
constexpr size_t kTextLayoutSize = 32;
constexpr size_t kNamesSize = 256 + 32;
constexpr size_t kTextParamsSize = 24;
constexpr size_t kTextHeadSize = 24;
constexpr size_t kOutlineSize = 124;
constexpr size_t kFrameSize = 48;
constexpr size_t kBitmapSize = sizeof(DirRecord::path) + 12;
constexpr size_t kGroupSize = 16;
constexpr size_t kPlacedSize = sizeof(DirRecord::path) + 16;
constexpr size_t kPluginSize = 20;

bool isCreated(int32_t mask) {
    return (mask & UNDO_M_CREATED) == UNDO_M_CREATED;
}

bool isDeleted(int32_t mask) {
    return (mask & UNDO_M_DELETED) == UNDO_M_DELETED;
}

// The common sections go with every object; the others only with the kinds they belong to.
bool carries(int32_t kind, int32_t mask, int32_t section) {
    if (!(mask & section)) return false;
    if (section == UNDO_M_GEOMETRY || section == UNDO_M_NAMES) return true;
    return kind >= 0 && kind < OBJ_KIND_COUNT && (undoKindMask[kind] & section);
}

bool selectable(const DocObject* obj) {
    return !(obj->flags & (OBJ_F_GROUP_MEMBER | OBJ_F_INTERNAL));
}

void waitOn() {
    docsvc_do<&DocumentServices::beginWait>("beginWait");
}

void waitOff() {
    docsvc_do<&DocumentServices::endWait>("endWait");
}

bool put(Document* doc, const Writer& w) {
    return undo_write(doc, w.data().data(), w.size());
}

bool putInt(Document* doc, int32_t value) {
    Writer w;
    w.i32le(value);
    return put(doc, w);
}

// ---- writing ----

void putColourEntry(Writer& w, const ColourEntry& c) {
    w.bytes(c.name, sizeof c.name);
    for (int32_t v : {c.cyan, c.magenta, c.yellow, c.black, c.extra1, c.extra2})
        w.i32le(v);
    w.bytes(c.entryText, sizeof c.entryText);
}

bool writePlugData(Document* doc, const PlugDataList* list) {
    if (auto write = doc_services().writePlugData) {
        if (write(undo_fd(doc), list) == 0) return true;
        undo_switchOff(doc, "write");
        return false;
    }
    core_traceMissingService("writePlugData");
    const uint8_t end[kPlugDataEndSize] = {};
    return undo_write(doc, end, sizeof end);
}

// The fields of the geometry section that follow the plug-in data.
void putGeometryTail(Writer& w, const DocObject* o) {
    const bool text = o->kind == OBJ_KIND_TEXT;
    for (double v : {o->rotation, o->slant, o->width, o->height, o->widthFactor})
        w.f64le(v);
    if (text) w.f64le(o->kindData.text.lineSpacing);
    w.i16le(o->distortionOn);
    for (const WorldPoint& p : o->cornerOffsets) {
        w.f64le(p.y);
        w.f64le(p.x);
    }
    // The text's layout point; other kinds keep nothing there.
    w.f64le(text ? o->kindData.text.arcCentreY : 0.0);
    w.f64le(text ? o->kindData.text.arcCentreX : 0.0);
    w.i32le(o->shapeFitValue);
    w.i16le(o->perspectiveOn);
    w.f64le(o->perspA);
    w.f64le(o->perspB);
    w.i32le(o->sphere);
    w.f64le(o->sphereWidth);
    w.f64le(o->sphereHeight);
    w.u32le(o->colour);
    putColourEntry(w, o->colourEntry);
    w.i16le(o->keepOriginal);
    w.i16le(o->extraContours);
    for (double d : o->contourDistances)
        w.f64le(d);
    w.i16le(o->cutCorners);
    w.i32le(o->cornerAngle);
    w.i16le(o->mirrorX);
    w.i16le(o->mirrorY);
}

// The line count is the text's; with runs one line record each follows, blank where the array
// holds fewer.
void putText(Writer& w, const DocObject* o) {
    const TextPart& t = o->kindData.text;
    const int32_t runs = t.runs ? std::max(t.runCount, 0) : 0;
    const int32_t lines = std::max(t.lineCount, 0);
    const int32_t length = t.text ? int32_t(std::strlen(t.text) + 1) : 0;
    w.f64le(t.ascent);
    w.f64le(t.descent);
    w.i32le(lines);
    w.i32le(length);
    if (length) w.bytes(t.text, size_t(length));
    w.i32le(runs);
    if (runs) {
        textrec_writeRuns(w, std::span<const TextRun>(t.runs, size_t(runs)));
        const int32_t held = t.lineRecords ? std::clamp(t.lineRecordCount, 0, lines) : 0;
        std::vector<TextLine> records(t.lineRecords, t.lineRecords + held);
        records.resize(size_t(lines));
        textrec_writeLines(w, records);
    }
}

void putOutline(Writer& w, const DocObject* o) {
    if (o->kind == OBJ_KIND_SYMBOL) {
        const SymbolPart& s = o->kindData.symbol;
        w.bytes(s.symbolFile, sizeof s.symbolFile);
        w.f64le(s.naturalWidth);
        w.f64le(s.naturalHeight);
        for (double v : s.extentBox)
            w.f64le(v);
        w.bytes(s.reserved, sizeof s.reserved);
        return;
    }
    const PointDataPart& p = o->kindData.pointData;
    w.bytes(p.reserved, sizeof p.reserved);
    w.f64le(p.naturalWidth);
    w.f64le(p.naturalHeight);
    for (double v : p.extentBox)
        w.f64le(v);
    w.i32le(p.pathTextFlags);
    w.f64le(p.pathTextOffset);
}

bool writeContour(Document* doc, DocObject* o) {
    const int fd = undo_fd(doc);
    const int64_t before = fio_tell(fd);
    const int rc = cfile_appendObjectContour(o, fd, 0);
    if (rc == CFILE_E_WRITE) {
        undo_switchOff(doc, "write");
        return false;
    }
    // An object without a readable file records none; what a failed copy left goes.
    if (rc != 0 && !fio_seek(fd, before)) {
        undo_switchOff(doc, "seek");
        return false;
    }
    return true;
}

// What has been collected goes into the undo file; the buffer is empty again.
bool flush(Document* doc, Writer& w) {
    const bool ok = put(doc, w);
    w.data().clear();
    return ok;
}

// The fixed fields are collected in one buffer; the plug-in data and the contour file, which
// their owners write into the file themselves, come between flushes.
bool writeSections(Document* doc, DocObject* o, int32_t mask) {
    const int32_t k = o->kind;
    Writer w;
    if (carries(k, mask, UNDO_M_GEOMETRY)) {
        w.f64le(o->posY);
        w.f64le(o->posX);
        w.i32le(o->textRefH);
        w.i32le(o->textRefV);
        if (!flush(doc, w) || !writePlugData(doc, o->plugData)) return false;
        putGeometryTail(w, o);
    }
    if (carries(k, mask, UNDO_M_TEXT_LAYOUT)) {
        const TextPart& t = o->kindData.text;
        for (double v : {t.arcAngle, t.arcRadius, t.arcCentreY, t.arcCentreX})
            w.f64le(v);
    }
    if (carries(k, mask, UNDO_M_NAMES)) {
        w.bytes(o->name, sizeof o->name);
        w.bytes(o->dirName, sizeof o->dirName);
    }
    if (carries(k, mask, UNDO_M_TEXT_PARAMS)) {
        w.i32le(o->textAlign);
        w.i32le(o->kindData.text.spacingMode);
        w.f64le(o->kindData.text.charSpacing);
        w.f64le(o->kindData.text.italicAngle);
    }
    if (carries(k, mask, UNDO_M_TEXT)) putText(w, o);
    if (carries(k, mask, UNDO_M_OUTLINE)) putOutline(w, o);
    if (carries(k, mask, UNDO_M_FRAME)) {
        const FramePart& f = o->kindData.frame;
        w.i32le(f.frameShape);
        w.i32le(f.frameStyle);
        for (double v : {f.frameSpacings[0], f.frameSpacings[1], f.frameSpacings[2], f.frameParam1,
                         f.frameParam2})
            w.f64le(v);
    }
    if (carries(k, mask, UNDO_M_BITMAP)) {
        w.bytes(o->kindData.bitmap.imageDir.path, sizeof o->kindData.bitmap.imageDir.path);
        for (int32_t v : o->kindData.bitmap.imageParams)
            w.i32le(v);
    }
    if (carries(k, mask, UNDO_M_GROUP)) {
        w.f64le(o->kindData.group.groupWidth);
        w.f64le(o->kindData.group.groupHeight);
    }
    if (carries(k, mask, UNDO_M_PLACED)) {
        const PlacedDocPart& p = o->kindData.placed;
        w.bytes(p.placedDir.path, sizeof p.placedDir.path);
        w.f64le(p.placedWidth);
        w.f64le(p.placedHeight);
    }
    if (carries(k, mask, UNDO_M_CONTOUR) && (!flush(doc, w) || !writeContour(doc, o))) return false;
    if (carries(k, mask, UNDO_M_PLUGIN)) {
        w.i32le(o->kindData.plugin.plugId);
        w.f64le(o->kindData.plugin.plugValue1);
        w.f64le(o->kindData.plugin.plugValue2);
    }
    return flush(doc, w);
}

// One record; false when the undo file failed.
bool writeRecord(Document* doc, DocObject* o, int32_t mask, bool sections) {
    Writer h;
    if (mask & UNDO_M_STORED) h.i32le(mask);
    h.i32le(o->id);
    h.i32le(o->groupId);
    h.i32le(o->attachedId);
    h.u32le(o->flags);
    h.i32le(o->kind);
    h.u32le(o->displayFlags);
    h.u32le(o->restrictions);
    h.i32le(obj_indexOf(doc, o));
    h.i32le(0);  // the length, once it is known
    if (!put(doc, h)) return false;
    const int fd = undo_fd(doc);
    const int64_t lengthAt = fio_tell(fd) - 4;
    if (sections && !writeSections(doc, o, mask)) return false;
    const int64_t end = fio_tell(undo_fd(doc));
    uint8_t length[4];
    bytes::putU32le(length, uint32_t(end - lengthAt));
    if (end < 0 || !fio_writeAt(fd, lengthAt, length, sizeof length)) {
        undo_switchOff(doc, "write");
        return false;
    }
    return true;
}

// A group's members first, then a held text, then the object.
void saveTree(Document* doc, DocObject* obj, int32_t mask) {
    if (obj->kind == OBJ_KIND_GROUP)
        for (DocObject* m = obj->kindData.group.firstMember; m; m = m->chainNext)
            saveTree(doc, m, mask);
    if ((obj->flags & kHoldsText) && obj->attached)
        undo_writeObject(doc, obj->attached, undoKindMask[obj->attached->kind & 7] | mask);
    undo_writeObject(doc, obj, undoKindMask[obj->kind & 7] | mask);
}

// ---- reading ----

// List places are put back once every record of a restore has been read: the objects made on the
// way stand at the list's end until then, so that each goes to its own place whatever the order
// of the records.
struct Placement {
    int32_t id;
    int32_t position;
};

struct Restore {
    Document* doc;
    int fd;
    int64_t end;  // the record's end
    bool broken = false;

    // n bytes of the record at the file's position.
    bool take(void* out, size_t n) {
        const int64_t at = fio_tell(fd);
        if (at < 0 || at + int64_t(n) > end) return fail();
        return undo_read(doc, out, n) || fail();
    }
    bool fail() {
        if (!broken) undo_switchOff(doc, "record");
        broken = true;
        return false;
    }
};

void takeColourEntry(Reader& r, ColourEntry& c) {
    r.read(c.name, sizeof c.name);
    for (int32_t* v : {&c.cyan, &c.magenta, &c.yellow, &c.black, &c.extra1, &c.extra2})
        *v = r.i32le();
    r.read(c.entryText, sizeof c.entryText);
}

bool readPlugData(Restore& rs, DocObject* o) {
    if (auto read = doc_services().readPlugData) {
        PlugDataList* list = read(rs.fd);
        if (fio_tell(rs.fd) > rs.end) {
            PlugDataList* dropped = list;
            docsvc_do<&DocumentServices::freePlugData>("freePlugData", &dropped);
            return rs.fail();
        }
        if (o->plugData) docsvc_do<&DocumentServices::freePlugData>("freePlugData", &o->plugData);
        o->plugData = list;
        return true;
    }
    core_traceMissingService("readPlugData");
    uint8_t end[kPlugDataEndSize];
    return rs.take(end, sizeof end);
}

bool readGeometry(Restore& rs, DocObject* o) {
    uint8_t head[kGeometryHeadSize];
    if (!rs.take(head, sizeof head) || !readPlugData(rs, o)) return false;
    const bool text = o->kind == OBJ_KIND_TEXT;
    uint8_t tail[kGeometryTailSize + 8];
    const size_t size = kGeometryTailSize + (text ? 8 : 0);
    if (!rs.take(tail, size)) return false;

    Reader h(head, sizeof head);
    o->posY = h.f64le();
    o->posX = h.f64le();
    o->textRefH = h.i32le();
    o->textRefV = h.i32le();
    Reader r(tail, size);
    for (double* v : {&o->rotation, &o->slant, &o->width, &o->height, &o->widthFactor})
        *v = r.f64le();
    if (text) o->kindData.text.lineSpacing = r.f64le();
    o->distortionOn = r.i16le();
    for (WorldPoint& p : o->cornerOffsets) {
        p.y = r.f64le();
        p.x = r.f64le();
    }
    const double layoutY = r.f64le();
    const double layoutX = r.f64le();
    if (text) {
        o->kindData.text.arcCentreY = layoutY;
        o->kindData.text.arcCentreX = layoutX;
    }
    o->shapeFitValue = r.i32le();
    o->perspectiveOn = r.i16le();
    o->perspA = r.f64le();
    o->perspB = r.f64le();
    o->sphere = r.i32le();
    o->sphereWidth = r.f64le();
    o->sphereHeight = r.f64le();
    o->colour = r.u32le();
    takeColourEntry(r, o->colourEntry);
    o->keepOriginal = r.i16le();
    o->extraContours = r.i16le();
    for (double& d : o->contourDistances)
        d = r.f64le();
    o->cutCorners = r.i16le();
    o->cornerAngle = r.i32le();
    o->mirrorX = r.i16le();
    o->mirrorY = r.i16le();
    return true;
}

// The text, its runs and its lines; arrays too small for the recorded counts are made larger.
bool readText(Restore& rs, DocObject* o) {
    uint8_t head[kTextHeadSize];
    if (!rs.take(head, sizeof head)) return false;
    Reader h(head, sizeof head);
    const double inner = h.f64le();
    const double outer = h.f64le();
    const int32_t lines = h.i32le();
    const int32_t length = h.i32le();
    if (lines < 0 || length < 0 || length > rs.end - fio_tell(rs.fd)) return rs.fail();
    std::vector<uint8_t> text(static_cast<size_t>(length));
    uint8_t count[4];
    if (!rs.take(text.data(), text.size()) || !rs.take(count, sizeof count)) return false;
    const int32_t runs = int32_t(bytes::getU32le(count));
    if (runs < 0) return rs.fail();
    std::vector<uint8_t> runBytes, lineBytes;
    if (runs > 0) {
        const int64_t left = rs.end - fio_tell(rs.fd);
        if (int64_t(runs) * int64_t(TEXT_RUN_SIZE) + int64_t(lines) * int64_t(TEXT_LINE_SIZE) >
            left)
            return rs.fail();
        runBytes.resize(size_t(runs) * TEXT_RUN_SIZE);
        lineBytes.resize(size_t(lines) * TEXT_LINE_SIZE);
        if (!rs.take(runBytes.data(), runBytes.size()) ||
            !rs.take(lineBytes.data(), lineBytes.size()))
            return false;
    }

    // The records are decoded before the object changes, so that short data change nothing.
    std::vector<TextRun> runRecords(static_cast<size_t>(runs));
    std::vector<TextLine> lineRecords(size_t(runs > 0 ? lines : 0));
    Reader runReader(runBytes.data(), runBytes.size());
    Reader lineReader(lineBytes.data(), lineBytes.size());
    if (!textrec_readRuns(runReader, runRecords) || !textrec_readLines(lineReader, lineRecords))
        return rs.fail();

    TextPart& t = o->kindData.text;
    t.ascent = inner;
    t.descent = outer;
    char* newText = nullptr;
    if (length > 0 && (newText = static_cast<char*>(std::malloc(size_t(length) + 1)))) {
        std::memcpy(newText, text.data(), size_t(length));
        newText[length] = 0;
    }
    if (newText || length == 0) {
        std::free(t.text);
        t.text = newText;
    }
    t.lineCount = lines;
    if (runs == 0) {
        std::free(t.runs);
        std::free(t.lineRecords);
        t.runs = nullptr;
        t.lineRecords = nullptr;
        t.runCount = t.runCapacity = t.lineRecordCount = 0;
        return true;
    }
    if (!t.runs || t.runCapacity < runs) {
        void* grown = std::realloc(t.runs, size_t(runs + 5) * sizeof(TextRun));
        if (!grown) return true;  // the text keeps its runs
        t.runs = static_cast<TextRun*>(grown);
        t.runCapacity = runs + 5;
    }
    std::fill(t.runs, t.runs + t.runCapacity, TextRun{});
    std::copy(runRecords.begin(), runRecords.end(), t.runs);
    t.runCount = runs;
    // lineRecordCount is what the array holds; one too small is made anew with room to spare.
    if (lines > t.lineRecordCount || !t.lineRecords) {
        void* grown = std::realloc(t.lineRecords, size_t(lines + 5) * sizeof(TextLine));
        if (!grown) return true;
        t.lineRecords = static_cast<TextLine*>(grown);
        t.lineRecordCount = lines + 5;
    }
    std::fill(t.lineRecords, t.lineRecords + t.lineRecordCount, TextLine{});
    std::copy(lineRecords.begin(), lineRecords.end(), t.lineRecords);
    return true;
}

// The object's first part file, made when it has none yet.
bool ensurePartFile(Document* doc, DocObject* o) {
    if ((!o->partFiles || o->partFileCount < 1) && contour_initFileSlots(doc, o) != 0) return false;
    PartFileSlot& slot = o->partFiles[0];
    if (slot.name[0]) return true;
    char name[sizeof slot.name];
    if (!UniqueFd(sys_createTempFile(name, sizeof name)).valid()) return false;
    text_copy(slot.name, sizeof slot.name, name);
    return true;
}

bool readContour(Restore& rs, DocObject* o) {
    const int64_t at = fio_tell(rs.fd);
    if (at >= rs.end) return true;  // the object had no file to record
    uint8_t raw[CFILE_HEADER_SIZE];
    if (at + int64_t(sizeof raw) > rs.end || !fio_readAt(rs.fd, at, raw, sizeof raw))
        return rs.fail();
    // The copy was written with its points right behind its header: its offsets tell where it
    // stood then, and how far a compaction has moved it since.
    const ContourFileHeader h = cfile_decodeHeader(raw);
    const int64_t shift = int64_t(h.pointOffset) - int64_t(CFILE_HEADER_SIZE) - at;
    if (ensurePartFile(rs.doc, o)) cfile_restoreObjectContour(o, rs.fd, 0, shift);
    return true;
}

// A section's fixed block, read whole before anything of it is applied.
template <size_t N, typename Apply>
bool readBlock(Restore& rs, Apply apply) {
    uint8_t b[N];
    if (!rs.take(b, N)) return false;
    Reader r(b, N);
    apply(r);
    return true;
}

void takeOutline(Reader& r, DocObject* o) {
    if (o->kind == OBJ_KIND_SYMBOL) {
        SymbolPart& s = o->kindData.symbol;
        r.read(s.symbolFile, sizeof s.symbolFile);
        s.naturalWidth = r.f64le();
        s.naturalHeight = r.f64le();
        for (double& v : s.extentBox)
            v = r.f64le();
        r.read(s.reserved, sizeof s.reserved);
        return;
    }
    PointDataPart& p = o->kindData.pointData;
    r.read(p.reserved, sizeof p.reserved);
    p.naturalWidth = r.f64le();
    p.naturalHeight = r.f64le();
    for (double& v : p.extentBox)
        v = r.f64le();
    p.pathTextFlags = r.i32le();
    p.pathTextOffset = r.f64le();
}

// A directory record stored whole; it is always read back terminated.
void takeDir(Reader& r, DirRecord& dir) {
    r.read(dir.path, sizeof dir.path);
    dir.path[sizeof dir.path - 1] = 0;
}

bool readSections(Restore& rs, DocObject* o, int32_t mask) {
    const int32_t k = o->kind;
    TextPart& t = o->kindData.text;
    if (carries(k, mask, UNDO_M_GEOMETRY) && !readGeometry(rs, o)) return false;
    if (carries(k, mask, UNDO_M_TEXT_LAYOUT) && !readBlock<kTextLayoutSize>(rs, [&](Reader& r) {
            for (double* v : {&t.arcAngle, &t.arcRadius, &t.arcCentreY, &t.arcCentreX})
                *v = r.f64le();
        }))
        return false;
    if (carries(k, mask, UNDO_M_NAMES) && !readBlock<kNamesSize>(rs, [&](Reader& r) {
            r.read(o->name, sizeof o->name);
            r.read(o->dirName, sizeof o->dirName);
            o->name[sizeof o->name - 1] = 0;
            o->dirName[sizeof o->dirName - 1] = 0;
        }))
        return false;
    if (carries(k, mask, UNDO_M_TEXT_PARAMS) && !readBlock<kTextParamsSize>(rs, [&](Reader& r) {
            o->textAlign = r.i32le();
            t.spacingMode = r.i32le();
            t.charSpacing = r.f64le();
            t.italicAngle = r.f64le();
        }))
        return false;
    if (carries(k, mask, UNDO_M_TEXT) && !readText(rs, o)) return false;
    if (carries(k, mask, UNDO_M_OUTLINE) &&
        !readBlock<kOutlineSize>(rs, [&](Reader& r) { takeOutline(r, o); }))
        return false;
    if (carries(k, mask, UNDO_M_FRAME) && !readBlock<kFrameSize>(rs, [&](Reader& r) {
            FramePart& f = o->kindData.frame;
            f.frameShape = r.i32le();
            f.frameStyle = r.i32le();
            for (double* v : {&f.frameSpacings[0], &f.frameSpacings[1], &f.frameSpacings[2],
                              &f.frameParam1, &f.frameParam2})
                *v = r.f64le();
        }))
        return false;
    if (carries(k, mask, UNDO_M_BITMAP) && !readBlock<kBitmapSize>(rs, [&](Reader& r) {
            takeDir(r, o->kindData.bitmap.imageDir);
            for (int32_t& v : o->kindData.bitmap.imageParams)
                v = r.i32le();
        }))
        return false;
    if (carries(k, mask, UNDO_M_GROUP) && !readBlock<kGroupSize>(rs, [&](Reader& r) {
            o->kindData.group.groupWidth = r.f64le();
            o->kindData.group.groupHeight = r.f64le();
        }))
        return false;
    if (carries(k, mask, UNDO_M_PLACED) && !readBlock<kPlacedSize>(rs, [&](Reader& r) {
            takeDir(r, o->kindData.placed.placedDir);
            o->kindData.placed.placedWidth = r.f64le();
            o->kindData.placed.placedHeight = r.f64le();
        }))
        return false;
    if (carries(k, mask, UNDO_M_CONTOUR) && !readContour(rs, o)) return false;
    if (carries(k, mask, UNDO_M_PLUGIN) && !readBlock<kPluginSize>(rs, [&](Reader& r) {
            PluginPart& p = o->kindData.plugin;
            p.plugId = r.i32le();
            p.plugValue1 = r.f64le();
            p.plugValue2 = r.f64le();
            p.owner = docsvc_call<&DocumentServices::findPluginOwner>(
                "findPluginOwner", static_cast<MessageListener*>(nullptr), p.plugId);
        }))
        return false;
    return true;
}

// Rebuilds the group's member chain. The selection, whose links the rebuild drops, keeps what it
// held (the objects made so far in a restore are repainted through it) and takes the group last.
// A group that is itself a member stays out of it: its chain links belong to its own group.
void relinkGroup(Document* doc, DocObject* group) {
    std::vector<DocObject*> kept;
    for (DocObject* o = doc->selection; o; o = o->chainNext)
        if (o != group && selectable(o)) kept.push_back(o);
    for (DocObject* o : kept)
        o->chainPrev = o->chainNext = nullptr;
    if (selectable(group)) group->chainPrev = group->chainNext = nullptr;
    doc->selection = nullptr;
    doc->selectionCount = 0;
    grp_relinkMembers(doc, group);
    grp_updateMembers(doc, group);
    for (DocObject* o : kept)
        sel_add(doc, o, 0);
    if (selectable(group)) sel_add(doc, group, 0);
}

void invalidate(Document* doc, const Rect16& rect) {
    docsvc_do<&DocumentServices::invalidateRect>("invalidateRect", doc, &rect);
}

// Reads and applies one record; false when the undo file failed (nothing more is read from it).
bool readRecord(Document* doc, int32_t mask, bool first, std::vector<Placement>& order) {
    Restore rs{doc, undo_fd(doc), 0};
    uint8_t raw[kHeaderSize];
    if (rs.fd < 0 || !undo_read(doc, raw, sizeof raw)) return false;
    Reader h(raw, sizeof raw);
    const int32_t id = h.i32le();
    const int32_t groupId = h.i32le();
    const int32_t attachedId = h.i32le();
    const uint32_t flags = h.u32le();
    const int32_t kind = h.i32le();
    const uint32_t displayFlags = h.u32le();
    const uint32_t restrictions = h.u32le();
    const int32_t position = h.i32le();
    const int32_t length = h.i32le();
    rs.end = fio_tell(rs.fd) - 4 + length;
    if (length < 4 || rs.end > fio_size(rs.fd)) return rs.fail();
    auto toEnd = [&rs] { return fio_seek(rs.fd, rs.end) || rs.fail(); };
    if (kind < 0 || kind >= OBJ_KIND_COUNT) return toEnd();

    const bool created = isCreated(mask);
    DocObject* obj;
    if (created) {
        if (!(obj = obj_new(doc, kind))) return toEnd();
        obj->id = id;
    } else {
        // A held text follows its holder.
        if (flags & kHeldText) return toEnd();
        obj = obj_findById(doc, id);
        if (!obj || obj->kind != kind) return toEnd();
        docsvc_do<&DocumentServices::invalidateObjectCache>("invalidateObjectCache", doc, obj);
    }
    obj->groupId = groupId;
    obj->attachedId = attachedId;
    obj->flags = flags;
    obj->displayFlags = displayFlags;
    obj->restrictions = restrictions;
    if (flags & kHeldText) mask |= UNDO_M_QUIET;

    if (isDeleted(mask)) {
        // Members go with their group.
        if (!(obj->flags & OBJ_F_GROUP_MEMBER))
            obj_delete(doc, obj, int16_t(!(mask & UNDO_M_QUIET)), 1);
        return toEnd();
    }
    // Members and held texts are never selected.
    if (selectable(obj)) sel_add(doc, obj, 0);
    if (!first && !(mask & UNDO_M_ALL)) {
        sel_drawHandles(doc, obj, nullptr);
        return toEnd();
    }
    if ((mask & UNDO_M_ORDER) && position >= 0) order.push_back({obj->id, position});
    if (!readSections(rs, obj, mask)) return false;
    obj->needsRebuild = 1;
    if ((mask & UNDO_M_RELINK) && obj->kind == OBJ_KIND_GROUP) relinkGroup(doc, obj);
    if (created && obj->kind == OBJ_KIND_PLACED_DOC)
        docsvc_kindDo<&ObjectKindServices::attachCopy>(obj->kind, "attachCopy", doc, obj);
    if (obj->flags & kHoldsText) {
        if (DocObject* partner = obj_findById(doc, obj->attachedId); partner && partner != obj) {
            const Rect16 kept = obj->windowRect;
            obj_attachPartner(doc, obj, partner, (obj->flags & OBJ_F_HOLDS_SHAPE_TEXT) != 0);
            obj->windowRect = kept;
        }
    }
    const Rect16 old = obj->windowRect;
    if (!(mask & UNDO_M_NO_REBUILD)) {
        obj_rebuild(obj);
        obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
        obj_updateBounds(doc, obj);
    }
    if (!(mask & UNDO_M_QUIET)) {
        if (!created) invalidate(doc, old);
        invalidate(doc, obj->windowRect);
    }
    return toEnd();
}

// Puts the objects to their recorded list places: all of them to the front first, so that the
// others stand in their old order, then each to its place from the lowest up.
void applyOrder(Document* doc, std::vector<Placement>& order) {
    std::vector<std::pair<DocObject*, int32_t>> moves;
    for (const Placement& p : order)
        if (DocObject* o = obj_findById(doc, p.id)) moves.emplace_back(o, p.position);
    order.clear();
    for (auto& [o, position] : moves)
        obj_bringToFront(doc, o, 0);
    std::stable_sort(moves.begin(), moves.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    for (auto& [o, position] : moves) {
        obj_sendToBack(doc, o, 0);
        for (int32_t i = 0; i < position && o->next; ++i)
            obj_moveForward(doc, o, 0);
    }
}

// count records; with an outer list the list places wait for the caller. False when the undo file
// failed.
bool readRecords(Document* doc, int32_t mask, int32_t count, std::vector<Placement>* outer) {
    std::vector<Placement> local;
    std::vector<Placement>& order = outer ? *outer : local;
    if (!(mask & UNDO_M_KEEP_SELECTION)) sel_clear(doc);
    bool ok = true;
    for (int32_t i = 0; i < count && ok; ++i)
        ok = readRecord(doc, mask, i == 0, order);
    if (!outer) applyOrder(doc, local);
    if (!(mask & UNDO_M_QUIET)) docsvc_do<&DocumentServices::updateWindow>("updateWindow", doc);
    return ok;
}

// A created record undone is deleted and a deleted one made again.
int32_t reversed(int32_t mask) {
    if (isCreated(mask)) return (mask & ~UNDO_M_CREATED) | UNDO_M_DELETED;
    if (isDeleted(mask)) return (mask & ~UNDO_M_DELETED) | UNDO_M_CREATED;
    return mask;
}

}  // namespace

int undo_beginObjectStep(Document* doc, DocObject* obj, int32_t mask, UndoName name) {
    UndoModule& m = undo_module();
    m.stepOpen = false;
    if (undo_fd(doc) < 0) return 1;
    waitOn();
    if (undo_push(doc, name, undo_objectStep)) {
        m.openDocument = doc;
        m.openObject = obj;
        m.openMask = mask;
        m.stepOpen = true;
        Writer w;
        w.i32le(mask);
        w.i32le(obj ? 1 : sel_count(doc, 0));
        if (put(doc, w)) {
            undo_tell(doc, 1);
            undo_writeObject(doc, obj, mask);
        }
    }
    waitOff();
    return 1;
}

int undo_endObjectStep(Document* doc, DocObject* firstNew) {
    UndoModule& m = undo_module();
    const bool open = m.stepOpen && m.openDocument == doc;
    m.stepOpen = false;
    if (!open || undo_fd(doc) < 0) return 1;
    waitOn();
    undo_tell(doc, 2);
    undo_writeObject(doc, m.openObject, m.openMask);
    if (firstNew && undo_fd(doc) >= 0) {
        undo_tell(doc, 3);
        int32_t made = 0;
        for (DocObject* o = firstNew; o; o = o->next)
            ++made;
        if (putInt(doc, made))
            for (DocObject* o = firstNew; o && undo_fd(doc) >= 0; o = o->next)
                undo_writeObject(doc, o, undoKindMask[o->kind & 7] | UNDO_M_CREATED);
    }
    waitOff();
    return 1;
}

int undo_openObjectStep(Document* doc, int32_t count, int32_t mask, UndoName name) {
    if (!undo_push(doc, name, undo_objectStep)) return 1;
    Writer w;
    w.i32le(mask);
    w.i32le(count);
    if (put(doc, w)) undo_tell(doc, 1);
    return 1;
}

int undo_markEnd(Document* doc) {
    undo_tell(doc, 2);
    return 1;
}

int undo_beginCompound(Document* doc, int32_t count, UndoName name) {
    waitOn();
    if (undo_push(doc, name, undo_restoreCompound) && putInt(doc, count)) undo_tell(doc, 1);
    return 1;
}

int undo_endCompound(Document* doc) {
    undo_tell(doc, 2);
    waitOff();
    return 1;
}

int undo_saveObjects(Document* doc, DocObject* obj, int32_t mask) {
    if (!doc || undo_fd(doc) < 0) return 1;
    mask |= UNDO_M_DELETED | UNDO_M_RELINK;
    std::vector<DocObject*> taken;
    if (obj)
        taken.push_back(obj);
    else
        for (DocObject* o = doc->firstObject; o; o = o->next)
            if (sel_isSelected(doc, o)) taken.push_back(o);
    for (DocObject* o : taken)
        saveTree(doc, o, mask);
    return 1;
}

int undo_saveGroupMembers(Document* doc, DocObject* group, int32_t mask) {
    if (!doc || !group || group->kind != OBJ_KIND_GROUP || undo_fd(doc) < 0) return 1;
    for (DocObject* m = group->kindData.group.firstMember; m; m = m->chainNext)
        saveTree(doc, m, mask);
    return 1;
}

int undo_recordNewObject(Document* doc, DocObject* obj, UndoName name) {
    if (!obj) return 1;
    undo_beginCompound(doc, 1, name);
    undo_writeObject(doc, obj, undoKindMask[obj->kind & 7] | UNDO_M_CREATED);
    undo_endCompound(doc);
    return 1;
}

int32_t undo_writeObject(Document* doc, DocObject* obj, int32_t mask) {
    if (!doc || undo_fd(doc) < 0) return -1;
    std::vector<DocObject*> objects;
    if ((mask & UNDO_M_ALL) && (mask & UNDO_M_LIST_ORDER)) {
        for (DocObject* o = doc->firstObject; o; o = o->next)
            if (sel_isSelected(doc, o)) objects.push_back(o);
    } else if (obj) {
        objects.push_back(obj);
    } else {
        for (DocObject* o = doc->selection; o; o = o->chainNext)
            objects.push_back(o);
    }
    for (size_t i = 0; i < objects.size(); ++i)
        if (!writeRecord(doc, objects[i], mask, i == 0 || (mask & UNDO_M_ALL))) break;
    const int fd = undo_fd(doc);
    return fd < 0 ? -1 : int32_t(fio_tell(fd));
}

void undo_readObject(Document* doc, int32_t mask, int32_t count) {
    if (!doc) return;
    readRecords(doc, mask, count, nullptr);
}

int16_t undo_objectStep(Document* doc, UndoEntry* entry, int32_t direction) {
    uint8_t head[8];
    if (!undo_read(doc, head, sizeof head)) return 1;
    const int32_t mask = int32_t(bytes::getU32le(head));
    const int32_t count = int32_t(bytes::getU32le(head + 4));
    if (!undo_seek(doc, direction == UNDO_DIR_UNDO ? 1 : 2)) return 1;
    undo_readObject(doc, mask, count);
    if (!entry || entry->fPtr[3] == -1 || undo_fd(doc) < 0) return 1;

    // The objects the command made: deleted on undo, made again on redo.
    const int32_t headId = doc->selection ? doc->selection->id : 0;
    if (!undo_seek(doc, 3)) return 1;
    undo_restoreCompound(doc, entry, direction);
    sel_clear(doc);
    if (DocObject* head = headId ? obj_findById(doc, headId) : nullptr) {
        sel_add(doc, head, 1);
        sel_drawHandles(doc, head, nullptr);
    }
    doc->repaintAll = 1;
    return 1;
}

int16_t undo_restoreCompound(Document* doc, UndoEntry*, int32_t direction) {
    sel_clear(doc);
    uint8_t raw[4];
    if (!undo_read(doc, raw, sizeof raw)) return 1;
    const int32_t count = int32_t(bytes::getU32le(raw));
    std::vector<Placement> order;
    for (int32_t i = 0; i < count; ++i) {
        if (!undo_read(doc, raw, sizeof raw)) break;
        int32_t mask = int32_t(bytes::getU32le(raw));
        if (direction == UNDO_DIR_UNDO) {
            mask = reversed(mask);
            if (mask & UNDO_M_QUIET_UNDO) mask |= UNDO_M_QUIET;
        } else if (mask & UNDO_M_QUIET_REDO) {
            mask |= UNDO_M_QUIET;
        }
        mask |= UNDO_M_KEEP_SELECTION;
        if (isCreated(mask)) mask |= UNDO_M_QUIET;
        if (!readRecords(doc, mask, 1, &order)) break;
    }
    applyOrder(doc, order);
    for (DocObject* o = doc->selection; o; o = o->chainNext)
        obj_invalidate(doc, o, 1);
    return 1;
}
