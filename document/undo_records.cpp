/*
 * Stores the state of document objects in the undo file and rebuilds the objects from it on undo
 * and redo. A record is a fixed header followed by the sections that its mask and kind select; one
 * table, kUndoFields, drives both writing and reading, so the file needs no section marks. An
 * object step holds a mask and a count, then the records before the command, after it and of the
 * objects it made, at places 1, 2 and 3. A compound step holds a count, then records that start
 * with a mask of their own. List places are applied after the records.
 */
#include "document/undo_records.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <variant>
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
#include "document/record_fields.h"
#include "document/selection.h"
#include "document/text_records.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

// Indexed by object kind: the sections that carries() lets an object of that kind have besides
// geometry and names. It also serves as the starting mask when a whole object is saved, so a
// section bit added to an entry changes both what is written and what is read back.
const int32_t undoKindMask[OBJ_KIND_COUNT] = {0x208, 0xF8,   0x128,  0x908,
                                              0x428, 0x2028, 0x1008, 0x4028};

namespace {

using bytes::Reader;
using bytes::Writer;

// Flags of an object that holds a text, against flags of the text that is held. saveTree writes
// the held text before its holder, and readRecord joins the two again when it reaches the holder.
constexpr uint32_t kHoldsText = OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT;
constexpr uint32_t kHeldText = OBJ_F_SHAPE_TEXT | OBJ_F_PATH_TEXT;
// Nine fields of four bytes: id, group id, attached id, flags, kind, display flags, restrictions,
// list position and length. The mask that writeRecord may put in front is not counted, since
// undo_restoreCompound reads it separately.
constexpr size_t kHeaderSize = 36;
constexpr size_t kPlugDataEndSize = 16;  // the end mark of the plug-in data's copy format
constexpr size_t kTextHeadSize = 24;     // ascent, descent, line count, text length

// Compares with the whole constant, so that a mask with just some of its bits does not count as
// created.
bool isCreated(int32_t mask) {
    return (mask & UNDO_M_CREATED) == UNDO_M_CREATED;
}

bool isDeleted(int32_t mask) {
    return (mask & UNDO_M_DELETED) == UNDO_M_DELETED;
}

// The common sections go with every object; the others only with the kinds they belong to.
bool carries(int32_t kind, int32_t mask, int32_t section) {
    // The writer and the reader both ask this function, so a section is read exactly when the same
    // mask and kind had it written. A kind outside the table gets geometry and names at most.
    if (!(mask & section)) return false;
    if (section == UNDO_M_GEOMETRY || section == UNDO_M_NAMES) return true;
    return kind >= 0 && kind < OBJ_KIND_COUNT && (undoKindMask[kind] & section);
}

// Members are chained to their group through chainPrev and chainNext, the links that the selection
// uses too, so an object must not stand in both chains.
bool selectable(const DocObject* obj) {
    return !(obj->flags & (OBJ_F_GROUP_MEMBER | OBJ_F_INTERNAL));
}

void waitOn() {
    docsvc_do<&DocQuestionServices::beginWait>("beginWait");
}

void waitOff() {
    docsvc_do<&DocQuestionServices::endWait>("endWait");
}

bool put(Document* doc, const Writer& w) {
    return undo_write(doc, w.data().data(), w.size());
}

bool putInt(Document* doc, int32_t value) {
    Writer w;
    w.i32le(value);
    return put(doc, w);
}

// ---- the sections' fields

// A fixed block of bytes as a text slot: stored and read back whole.
template <typename T, size_t N>
TextSlot bytesOf(T (&b)[N]) {
    // The capacity is in bytes, not elements: an array of three 4-byte values becomes a slot of 12
    // bytes.
    return {reinterpret_cast<char*>(b), N * sizeof(T)};
}

// How a section stores one of its fields.
enum class UndoStore : uint8_t {
    VALUE,         // the slot as it stands; a text with all its bytes
    TERMINATED,    // a text, read back terminated
    ZERO_ELSE,     // objects of other kinds write zeros there and read over them
    PLUG_DATA,     // the plug-in data list, which its owner writes and reads
    COLOUR_ENTRY,  // the colour entry's fields, in their table's order
    OWN,           // the text or the contour file: a section of its own form
};

// A field of the object record named by its document file tag, or a slot of its own for what
// the document file does not store; kept by objects of one kind only, or by all.
struct UndoField {
    // A section's entries must stand next to each other in kUndoFields, because readSections takes
    // each unbroken run of equal values as one section.
    int32_t section;
    // Looked up in the object field table when at is null; the slot and the number of values then
    // both come from that table.
    uint32_t tag = 0;
    int32_t kind = RECORD_COMMON;
    FieldSlot (*at)(DocObject&) = nullptr;
    // Counts only together with at; a field named by its tag takes the count of its table entry.
    int32_t count = 1;
    UndoStore store = UndoStore::VALUE;
};

constexpr int32_t G = UNDO_M_GEOMETRY;

// The sections in the order of their mask bits, each field in its stored order.
const UndoField kUndoFields[] = {
    {.section = G, .at = [](DocObject& o) -> FieldSlot { return &o.posY; }},
    {.section = G, .at = [](DocObject& o) -> FieldSlot { return &o.posX; }},
    {.section = G, .tag = 0xD12A},
    {.section = G, .tag = 0xD12B},
    {.section = G, .store = UndoStore::PLUG_DATA},
    {.section = G, .tag = 0xD208},
    {.section = G, .tag = 0xD20A},
    {.section = G, .tag = 0xD204},
    {.section = G, .tag = 0xD205},
    {.section = G, .tag = 0xD206},
    {.section = G, .tag = 0xC204, .kind = OBJ_KIND_TEXT},
    {.section = G, .tag = 0xD313},
    {.section = G, .tag = 0xD514},
    // The text's layout point; other kinds keep nothing there.
    {.section = G,
     .kind = OBJ_KIND_TEXT,
     .at = [](DocObject& o) -> FieldSlot { return &o.kindData.text.arcCentreY; },
     .store = UndoStore::ZERO_ELSE},
    {.section = G,
     .kind = OBJ_KIND_TEXT,
     .at = [](DocObject& o) -> FieldSlot { return &o.kindData.text.arcCentreX; },
     .store = UndoStore::ZERO_ELSE},
    {.section = G, .tag = 0xD130},
    {.section = G, .tag = 0xD315},
    {.section = G, .tag = 0xD216},
    {.section = G, .tag = 0xD217},
    {.section = G, .tag = 0xD631},
    {.section = G, .tag = 0xD232},
    {.section = G, .tag = 0xD233},
    {.section = G, .tag = 0xD610},
    {.section = G, .store = UndoStore::COLOUR_ENTRY},
    {.section = G, .tag = 0xD30D},
    {.section = G, .tag = 0xD30E},
    {.section = G, .tag = 0xD20F},
    {.section = G, .tag = 0xD311},
    {.section = G, .tag = 0xD112},
    {.section = G, .tag = 0xD30B},
    {.section = G, .tag = 0xD30C},

    {.section = UNDO_M_TEXT_LAYOUT, .tag = 0xC207},
    {.section = UNDO_M_TEXT_LAYOUT, .tag = 0xC206},
    {.section = UNDO_M_TEXT_LAYOUT,
     .at = [](DocObject& o) -> FieldSlot { return &o.kindData.text.arcCentreY; }},
    {.section = UNDO_M_TEXT_LAYOUT,
     .at = [](DocObject& o) -> FieldSlot { return &o.kindData.text.arcCentreX; }},

    {.section = UNDO_M_NAMES, .tag = 0xD402, .store = UndoStore::TERMINATED},
    {.section = UNDO_M_NAMES, .tag = 0xD43B, .store = UndoStore::TERMINATED},

    {.section = UNDO_M_TEXT_PARAMS, .tag = 0xD107},
    {.section = UNDO_M_TEXT_PARAMS, .tag = 0xC102},
    {.section = UNDO_M_TEXT_PARAMS, .tag = 0xC203},
    {.section = UNDO_M_TEXT_PARAMS, .tag = 0xC208},

    {.section = UNDO_M_TEXT, .store = UndoStore::OWN},

    {.section = UNDO_M_OUTLINE, .tag = 0xB407, .kind = OBJ_KIND_SYMBOL},
    {.section = UNDO_M_OUTLINE, .tag = 0xB201, .kind = OBJ_KIND_SYMBOL},
    {.section = UNDO_M_OUTLINE, .tag = 0xB202, .kind = OBJ_KIND_SYMBOL},
    {.section = UNDO_M_OUTLINE,
     .kind = OBJ_KIND_SYMBOL,
     .at = [](DocObject& o) -> FieldSlot { return o.kindData.symbol.extentBox; },
     .count = 4},
    {.section = UNDO_M_OUTLINE,
     .kind = OBJ_KIND_SYMBOL,
     .at = [](DocObject& o) -> FieldSlot { return bytesOf(o.kindData.symbol.reserved); }},
    {.section = UNDO_M_OUTLINE,
     .kind = OBJ_KIND_POINTDATA,
     .at = [](DocObject& o) -> FieldSlot { return bytesOf(o.kindData.pointData.reserved); }},
    {.section = UNDO_M_OUTLINE, .tag = 0x9201, .kind = OBJ_KIND_POINTDATA},
    {.section = UNDO_M_OUTLINE, .tag = 0x9202, .kind = OBJ_KIND_POINTDATA},
    {.section = UNDO_M_OUTLINE,
     .kind = OBJ_KIND_POINTDATA,
     .at = [](DocObject& o) -> FieldSlot { return o.kindData.pointData.extentBox; },
     .count = 4},
    {.section = UNDO_M_OUTLINE, .tag = 0x9116, .kind = OBJ_KIND_POINTDATA},
    {.section = UNDO_M_OUTLINE, .tag = 0x9217, .kind = OBJ_KIND_POINTDATA},

    {.section = UNDO_M_FRAME, .tag = 0xA101},
    {.section = UNDO_M_FRAME, .tag = 0xA102},
    {.section = UNDO_M_FRAME, .tag = 0xA203},
    {.section = UNDO_M_FRAME, .tag = 0xA204},
    {.section = UNDO_M_FRAME, .tag = 0xA205},

    {.section = UNDO_M_BITMAP,
     .at = [](DocObject& o) -> FieldSlot { return bytesOf(o.kindData.bitmap.imageDir.path); },
     .store = UndoStore::TERMINATED},
    {.section = UNDO_M_BITMAP, .tag = 0x8101},
    {.section = UNDO_M_BITMAP, .tag = 0x8102},
    {.section = UNDO_M_BITMAP, .tag = 0x8103},

    {.section = UNDO_M_GROUP, .tag = 0x7201},
    {.section = UNDO_M_GROUP, .tag = 0x7202},

    {.section = UNDO_M_PLACED,
     .at = [](DocObject& o) -> FieldSlot { return bytesOf(o.kindData.placed.placedDir.path); },
     .store = UndoStore::TERMINATED},
    {.section = UNDO_M_PLACED, .tag = 0x6201},
    {.section = UNDO_M_PLACED, .tag = 0x6202},

    {.section = UNDO_M_CONTOUR, .store = UndoStore::OWN},

    {.section = UNDO_M_PLUGIN, .tag = 0x5603},
    {.section = UNDO_M_PLUGIN, .tag = 0x5201},
    {.section = UNDO_M_PLUGIN, .tag = 0x5202},
};

// The slot of a field and its number of values.
FieldSlot slotOf(const UndoField& f, DocObject& o, int32_t& count) {
    // The result points into the object itself, so the same slot serves for writing and for
    // reading. A tag used in kUndoFields must exist in the object field table, as the entry found
    // is used at once.
    if (f.at) {
        count = f.count;
        return f.at(o);
    }
    const RecordField<DocObject>* def = recfield_find(recfield_object(), f.tag);
    count = def->count;
    return def->at(o);
}

// Bytes of a slot's values.
size_t slotSize(const FieldSlot& slot, int32_t count) {
    // A text slot has its capacity as its size whatever the count is. The other sizes are those in
    // the file: four 32-bit values take 16 bytes, and one point takes 16 as two doubles. They must
    // match what putSlot writes and takeSlot reads, or the fields behind would shift.
    if (const auto* t = std::get_if<TextSlot>(&slot)) return t->cap;
    if (std::holds_alternative<int16_t*>(slot)) return 2 * size_t(count);
    if (std::holds_alternative<double*>(slot)) return 8 * size_t(count);
    if (std::holds_alternative<WorldPoint*>(slot)) return 16 * size_t(count);
    return 4 * size_t(count);
}

void putSlot(Writer& w, const FieldSlot& slot, int32_t n, bool zero) {
    // The slot gives only its size here; its contents belong to another kind and are not looked
    // at.
    if (zero) return w.zeros(slotSize(slot, n));
    if (const auto* v = std::get_if<int32_t*>(&slot)) {
        for (int32_t i = 0; i < n; ++i)
            w.i32le((*v)[i]);
    } else if (const auto* v = std::get_if<uint32_t*>(&slot)) {
        for (int32_t i = 0; i < n; ++i)
            w.u32le((*v)[i]);
    } else if (const auto* v = std::get_if<int16_t*>(&slot)) {
        for (int32_t i = 0; i < n; ++i)
            w.i16le((*v)[i]);
    } else if (const auto* v = std::get_if<double*>(&slot)) {
        for (int32_t i = 0; i < n; ++i)
            w.f64le((*v)[i]);
    } else if (const auto* v = std::get_if<WorldPoint*>(&slot)) {
        for (int32_t i = 0; i < n; ++i) {
            // Points go out with y before x, and takeSlot reads them in that order.
            w.f64le((*v)[i].y);
            w.f64le((*v)[i].x);
        }
    } else {
        const TextSlot t = std::get<TextSlot>(slot);
        // The whole capacity is written, including what follows the terminator, so that the field
        // has a fixed size.
        w.bytes(t.text, t.cap);
    }
}

void takeSlot(Reader& r, const FieldSlot& slot, int32_t n, UndoStore store) {
    if (const auto* v = std::get_if<int32_t*>(&slot)) {
        for (int32_t i = 0; i < n; ++i)
            (*v)[i] = r.i32le();
    } else if (const auto* v = std::get_if<uint32_t*>(&slot)) {
        for (int32_t i = 0; i < n; ++i)
            (*v)[i] = r.u32le();
    } else if (const auto* v = std::get_if<int16_t*>(&slot)) {
        for (int32_t i = 0; i < n; ++i)
            (*v)[i] = r.i16le();
    } else if (const auto* v = std::get_if<double*>(&slot)) {
        for (int32_t i = 0; i < n; ++i)
            (*v)[i] = r.f64le();
    } else if (const auto* v = std::get_if<WorldPoint*>(&slot)) {
        for (int32_t i = 0; i < n; ++i) {
            (*v)[i].y = r.f64le();
            (*v)[i].x = r.f64le();
        }
    } else {
        const TextSlot t = std::get<TextSlot>(slot);
        r.read(t.text, t.cap);
        // The last byte is overwritten, so a text that fills its slot loses its last character; a
        // slot without capacity is left alone.
        if (store == UndoStore::TERMINATED && t.cap) t.text[t.cap - 1] = 0;
    }
}

// Decides whether a field takes up room in the record, not whether its value is used: a ZERO_ELSE
// field is stored for other kinds too, as zeros. Both passes of readSection and the writer must
// use this same test to stay in step.
bool storedBy(const UndoField& f, const DocObject* o) {
    return f.kind == RECORD_COMMON || f.kind == o->kind || f.store == UndoStore::ZERO_ELSE;
}

// ---- writing ----

bool writePlugData(Document* doc, const PlugDataList* list) {
    if (auto write = doc_plugDataServices().writePlugData) {
        // The service writes at the file's current position and returns 0 on success. Any other
        // result ends undo for the document, because the record is then incomplete.
        if (write(undo_fd(doc), list) == 0) return true;
        undo_switchOff(doc, "write");
        return false;
    }
    core_traceMissingService("writePlugData");
    // Without the service an empty list's end mark is written, so the fields behind it still stand
    // where the reader looks for them.
    const uint8_t end[kPlugDataEndSize] = {};
    return undo_write(doc, end, sizeof end);
}

// The line count is the text's; with runs one line record each follows, blank where the array
// holds fewer.
void putText(Writer& w, const DocObject* o) {
    const TextPart& t = o->kindData.text;
    // A count without an array is taken as no runs, and negative counts become 0, so the reader
    // never meets a negative number here.
    const int32_t runs = t.runs ? std::max(t.runCount, 0) : 0;
    const int32_t lines = std::max(t.lineCount, 0);
    // The stored length includes the terminator: "abc" is stored with length 4, an empty text with
    // 1 and a null text with 0. The reader can thus tell an empty text from none.
    const int32_t length = t.text ? int32_t(std::strlen(t.text) + 1) : 0;
    w.f64le(t.ascent);
    w.f64le(t.descent);
    w.i32le(lines);
    w.i32le(length);
    if (length) w.bytes(t.text, size_t(length));
    w.i32le(runs);
    if (runs) {
        textrec_writeRuns(w, std::span<const TextRun>(t.runs, size_t(runs)));
        // The array may hold more records than the text has lines, or fewer. With 5 lines and 3
        // records held, 3 are copied and the resize adds 2 blank ones; with 8 held, 5 are written.
        // The reader relies on the number of records being the line count.
        const int32_t held = t.lineRecords ? std::clamp(t.lineRecordCount, 0, lines) : 0;
        std::vector<TextLine> records(t.lineRecords, t.lineRecords + held);
        records.resize(size_t(lines));
        textrec_writeLines(w, records);
    }
}

bool writeContour(Document* doc, DocObject* o) {
    const int fd = undo_fd(doc);
    // Remembered so that a copy that fails halfway can be dropped by going back to this position.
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
    // The buffer is emptied even when the write fails; the callers stop on false.
    const bool ok = put(doc, w);
    w.data().clear();
    return ok;
}

// The fields of the sections that the mask selects, collected in one buffer; the plug-in data and
// the contour file, which their owners write into the file themselves, come between flushes.
bool writeSections(Document* doc, DocObject* o, int32_t mask) {
    Writer w;
    for (const UndoField& f : kUndoFields) {
        if (!carries(o->kind, mask, f.section) || !storedBy(f, o)) continue;
        switch (f.store) {
            case UndoStore::PLUG_DATA:
                // The buffered fields come before the plug-in data in the record, so they must
                // reach the file before the service writes to it directly.
                if (!flush(doc, w) || !writePlugData(doc, o->plugData)) return false;
                break;
            case UndoStore::COLOUR_ENTRY:
                for (const RecordField<ColourEntry>& c : recfield_colourEntry())
                    putSlot(w, c.at(o->colourEntry), c.count, false);
                break;
            case UndoStore::OWN:
                if (f.section == UNDO_M_TEXT)
                    putText(w, o);
                else if (!flush(doc, w) || !writeContour(doc, o))
                    return false;
                break;
            default: {
                int32_t n = 0;
                const FieldSlot slot = slotOf(f, *o, n);
                // The last argument is true for a ZERO_ELSE field of another kind, which then
                // takes up the field's size in zeros.
                putSlot(w, slot, n, f.kind != RECORD_COMMON && f.kind != o->kind);
                break;
            }
        }
    }
    return flush(doc, w);
}

// One record; false when the undo file failed.
bool writeRecord(Document* doc, DocObject* o, int32_t mask, bool sections) {
    Writer h;
    // Written for records in a compound step, whose reader needs a mask for each record. An object
    // step keeps one mask in its head, and its reader expects none here.
    if (mask & UNDO_M_STORED) h.i32le(mask);
    h.i32le(o->id);
    h.i32le(o->groupId);
    h.i32le(o->attachedId);
    h.u32le(o->flags);
    h.i32le(o->kind);
    h.u32le(o->displayFlags);
    h.u32le(o->restrictions);
    // The place in the document's list, put back by applyOrder when the mask asks for it.
    h.i32le(obj_indexOf(doc, o));
    h.i32le(0);  // the length, once it is known
    if (!put(doc, h)) return false;
    const int fd = undo_fd(doc);
    // The length is the header's last field, so it starts four bytes before the current position.
    const int64_t lengthAt = fio_tell(fd) - 4;
    if (sections && !writeSections(doc, o, mask)) return false;
    const int64_t end = fio_tell(undo_fd(doc));
    uint8_t length[4];
    // The length counts its own four bytes. With the field at 1032 and the record ending at 1100
    // it is 68; a record without sections has 4. readRecord finds the end with the same sum.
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
    // The kind's own sections are added to the caller's mask, so the record holds enough to make
    // the object anew. The & 7 keeps the index within the eight entries.
    undo_writeObject(doc, obj, undoKindMask[obj->kind & 7] | mask);
}

// ---- reading ----

// List places are put back once every record of a restore has been read: the objects made on the
// way stand at the list's end until then, so that each goes to its own place whatever the order
// of the records.
struct Placement {
    // An id rather than a pointer, because the object may be gone by the time the places are
    // applied; applyOrder then passes over it.
    int32_t id;
    int32_t position;
};

// Reads within one record. The functions that read through it return its false upwards, which ends
// the whole restore.
struct Restore {
    Document* doc;
    int fd;
    int64_t end;  // the record's end
    bool broken = false;

    // n bytes of the record at the file's position.
    bool take(void* out, size_t n) {
        const int64_t at = fio_tell(fd);
        // Checked before reading, so that a wrong count inside a record cannot reach into the next
        // one. With 10 bytes left, a request for 12 fails and nothing is read.
        if (at < 0 || at + int64_t(n) > end) return fail();
        return undo_read(doc, out, n) || fail();
    }
    bool fail() {
        // Undo is switched off once, however many callers pass the failure on. The result is false
        // so that callers can return it directly.
        if (!broken) undo_switchOff(doc, "record");
        broken = true;
        return false;
    }
};

bool readPlugData(Restore& rs, DocObject* o) {
    if (auto read = doc_plugDataServices().readPlugData) {
        PlugDataList* list = read(rs.fd);
        // The service is not told where the record ends, so the position is checked afterwards. A
        // list that ran past the end is freed, and the object keeps the one it has.
        if (fio_tell(rs.fd) > rs.end) {
            PlugDataList* dropped = list;
            docsvc_do<&DocPlugDataServices::freePlugData>("freePlugData", &dropped);
            return rs.fail();
        }
        // The old list is freed once the new one has been accepted.
        if (o->plugData)
            docsvc_do<&DocPlugDataServices::freePlugData>("freePlugData", &o->plugData);
        o->plugData = list;
        return true;
    }
    core_traceMissingService("readPlugData");
    uint8_t end[kPlugDataEndSize];
    // Passes over the end mark that writePlugData leaves when it has no service; the object's own
    // list stays as it is.
    return rs.take(end, sizeof end);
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
    // Compared with what is left of the record before memory is taken, so a damaged length cannot
    // ask for more than the record could hold.
    if (lines < 0 || length < 0 || length > rs.end - fio_tell(rs.fd)) return rs.fail();
    std::vector<uint8_t> text(static_cast<size_t>(length));
    uint8_t count[4];
    if (!rs.take(text.data(), text.size()) || !rs.take(count, sizeof count)) return false;
    const int32_t runs = int32_t(bytes::getU32le(count));
    if (runs < 0) return rs.fail();
    std::vector<uint8_t> runBytes, lineBytes;
    if (runs > 0) {
        const int64_t left = rs.end - fio_tell(rs.fd);
        // Worked out in 64 bits, since two 32-bit counts times the record sizes could overflow.
        // Line records are present only when there are runs, as putText writes them.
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
    // Without runs no line records were stored, although the line count itself may be above 0.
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
    // If memory for the new text runs out, the object keeps its old one; a recorded length of 0
    // clears it.
    if (newText || length == 0) {
        std::free(t.text);
        t.text = newText;
    }
    // Set also when there are no runs, because the count is recorded apart from the line records.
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
        // Five spare places are added: 3 runs in too small an array give a capacity of 8. If
        // realloc fails the old array is still valid and stays in use.
        void* grown = std::realloc(t.runs, size_t(runs + 5) * sizeof(TextRun));
        if (!grown) return true;  // the text keeps its runs
        t.runs = static_cast<TextRun*>(grown);
        t.runCapacity = runs + 5;
    }
    // The whole capacity is blanked, not just the part in use, so no run of the replaced text is
    // left behind the new ones.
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
    // Here lineRecordCount is a capacity and may exceed the line count; the places behind the
    // copied records stay blank.
    std::fill(t.lineRecords, t.lineRecords + t.lineRecordCount, TextLine{});
    std::copy(lineRecords.begin(), lineRecords.end(), t.lineRecords);
    return true;
}

// The object's first part file, made when it has none yet.
bool ensurePartFile(Document* doc, DocObject* o) {
    // The slots are made first, because slot 0 is used right below; a failure leaves the object
    // without a part file and the caller skips the restore.
    if ((!o->partFiles || o->partFileCount < 1) && contour_initFileSlots(doc, o) != 0) return false;
    PartFileSlot& slot = o->partFiles[0];
    if (slot.name[0]) return true;
    char name[sizeof slot.name];
    // The temporary UniqueFd closes the file again at the end of this statement; what is wanted is
    // its name, which goes into the slot.
    if (!UniqueFd(sys_createTempFile(name, sizeof name)).valid()) return false;
    text_copy(slot.name, sizeof slot.name, name);
    return true;
}

bool readContour(Restore& rs, DocObject* o) {
    const int64_t at = fio_tell(rs.fd);
    // The test for an empty section: writeContour went back to the start when it had nothing to
    // store.
    if (at >= rs.end) return true;  // the object had no file to record
    uint8_t raw[CFILE_HEADER_SIZE];
    if (at + int64_t(sizeof raw) > rs.end || !fio_readAt(rs.fd, at, raw, sizeof raw))
        return rs.fail();
    // The copy was written with its points right behind its header: its offsets tell where it
    // stood then, and how far a compaction has moved it since.
    const ContourFileHeader h = cfile_decodeHeader(raw);
    // The start position at writing minus the one now. If the copy was written at 5000 and now
    // starts at 3000, pointOffset less the header size is 5000 and the shift is 2000; it is 0 when
    // nothing moved.
    const int64_t shift = int64_t(h.pointOffset) - int64_t(CFILE_HEADER_SIZE) - at;
    // Without a part file the contour is left as it is, and the record still counts as read;
    // readRecord goes on to the record's end by itself.
    if (ensurePartFile(rs.doc, o)) cfile_restoreObjectContour(o, rs.fd, 0, shift);
    return true;
}

// Adds up the sizes from the table that writeSections goes through, so a field added there is
// counted here too. The local entry only supplies slots to measure.
size_t colourEntrySize() {
    ColourEntry c{};
    size_t n = 0;
    for (const RecordField<ColourEntry>& f : recfield_colourEntry())
        n += slotSize(f.at(c), f.count);
    return n;
}

// One section: its fixed fields are read whole before any of them is applied.
bool readSection(Restore& rs, DocObject* o, std::span<const UndoField> fields) {
    std::vector<uint8_t> block;
    size_t pending = 0;
    // Appends the bytes counted so far to the block. Fields on both sides of the plug-in data thus
    // end up side by side, and one Reader can run through them.
    auto takePending = [&] {
        const size_t at = block.size();
        block.resize(at + pending);
        const bool ok = pending == 0 || rs.take(block.data() + at, pending);
        pending = 0;
        return ok;
    };
    for (const UndoField& f : fields) {
        if (!storedBy(f, o)) continue;
        int32_t n = 0;
        switch (f.store) {
            case UndoStore::PLUG_DATA:
                // The fields in front must be taken first, as the service reads from the file's
                // current position. The list goes to the object at once, ahead of the second pass.
                if (!takePending() || !readPlugData(rs, o)) return false;
                break;
            case UndoStore::OWN:
                // Such a field is the sole entry of its section, so nothing is pending and nothing
                // follows.
                return f.section == UNDO_M_TEXT ? readText(rs, o) : readContour(rs, o);
            case UndoStore::COLOUR_ENTRY:
                pending += colourEntrySize();
                break;
            default: {
                const FieldSlot slot = slotOf(f, *o, n);
                pending += slotSize(slot, n);
                break;
            }
        }
    }
    if (!takePending()) return false;
    Reader r(block.data(), block.size());
    for (const UndoField& f : fields) {
        if (!storedBy(f, o) || f.store == UndoStore::PLUG_DATA) continue;
        if (f.store == UndoStore::COLOUR_ENTRY) {
            for (const RecordField<ColourEntry>& c : recfield_colourEntry())
                takeSlot(r, c.at(o->colourEntry), c.count, f.store);
            continue;
        }
        int32_t n = 0;
        const FieldSlot slot = slotOf(f, *o, n);
        if (f.kind != RECORD_COMMON && f.kind != o->kind)
            r.skip(slotSize(slot, n));  // another kind's place
        else
            takeSlot(r, slot, n, f.store);
    }
    // The owner is looked up again from plugId after the section's fields have been applied.
    if (fields.front().section == UNDO_M_PLUGIN) {
        PluginPart& p = o->kindData.plugin;
        p.owner = docsvc_call<&DocPlugDataServices::findPluginOwner>(
            "findPluginOwner", static_cast<MessageListener*>(nullptr), p.plugId);
    }
    return true;
}

bool readSections(Restore& rs, DocObject* o, int32_t mask) {
    const std::span<const UndoField> all(kUndoFields);
    for (size_t i = 0; i < all.size();) {
        size_t end = i;
        // Finds the end of the run of entries with the same section. The whole run is then read or
        // passed over; a section that was not written has no bytes in the record to skip.
        while (end < all.size() && all[end].section == all[i].section)
            ++end;
        if (carries(o->kind, mask, all[i].section) && !readSection(rs, o, all.subspan(i, end - i)))
            return false;
        i = end;
    }
    return true;
}

// Rebuilds the group's member chain. The selection, whose links the rebuild drops, keeps what it
// held (the objects made so far in a restore are repainted through it) and takes the group last.
// A group that is itself a member stays out of it: its chain links belong to its own group.
void relinkGroup(Document* doc, DocObject* group) {
    std::vector<DocObject*> kept;
    for (DocObject* o = doc->selection; o; o = o->chainNext)
        if (o != group && selectable(o)) kept.push_back(o);
    // Selection and member chains share these links, so the old ones are cleared before the
    // members are chained and the objects are added to the selection again.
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
    docsvc_do<&DocWindowServices::invalidateRect>("invalidateRect", doc, &rect);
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
    // The position is now just behind the length field, which counts itself, hence the 4 taken
    // off. With the position at 1036 and a length of 68 the record ends at 1100.
    rs.end = fio_tell(rs.fd) - 4 + length;
    if (length < 4 || rs.end > fio_size(rs.fd)) return rs.fail();
    auto toEnd = [&rs] { return fio_seek(rs.fd, rs.end) || rs.fail(); };
    if (kind < 0 || kind >= OBJ_KIND_COUNT) return toEnd();

    const bool created = isCreated(mask);
    DocObject* obj;
    if (created) {
        if (!(obj = obj_new(doc, kind))) return toEnd();
        // The recorded id replaces the one from obj_new, so that the group ids, attached ids and
        // list places in other records still find this object.
        obj->id = id;
    } else {
        // A held text follows its holder.
        if (flags & kHeldText) return toEnd();
        obj = obj_findById(doc, id);
        // An object that is gone, or whose id now belongs to another kind, is passed over, since
        // sections of one kind must not be applied to another.
        if (!obj || obj->kind != kind) return toEnd();
        docsvc_do<&DocCacheServices::invalidateObjectCache>("invalidateObjectCache", doc, obj);
    }
    obj->groupId = groupId;
    obj->attachedId = attachedId;
    obj->flags = flags;
    obj->displayFlags = displayFlags;
    obj->restrictions = restrictions;
    // A held text is not repainted by itself.
    if (flags & kHeldText) mask |= UNDO_M_QUIET;

    if (isDeleted(mask)) {
        // Members go with their group.
        if (!(obj->flags & OBJ_F_GROUP_MEMBER))
            obj_delete(doc, obj, int16_t(!(mask & UNDO_M_QUIET)), 1);
        return toEnd();
    }
    // Members and held texts are never selected.
    if (selectable(obj)) sel_add(doc, obj, 0);
    // writeRecord was given sections for the first object alone unless the mask has UNDO_M_ALL, so
    // the others have just their header fields to apply and their handles to draw.
    if (!first && !(mask & UNDO_M_ALL)) {
        sel_drawHandles(doc, obj, nullptr);
        return toEnd();
    }
    // Noted before the sections are read, and applied by applyOrder when the whole restore is
    // done. A negative position means there is no place to go back to.
    if ((mask & UNDO_M_ORDER) && position >= 0) order.push_back({obj->id, position});
    if (!readSections(rs, obj, mask)) return false;
    obj->needsRebuild = 1;
    if ((mask & UNDO_M_RELINK) && obj->kind == OBJ_KIND_GROUP) relinkGroup(doc, obj);
    if (created && obj->kind == OBJ_KIND_PLACED_DOC)
        docsvc_kindDo<&ObjectKindServices::attachCopy>(obj->kind, "attachCopy", doc, obj);
    if (obj->flags & kHoldsText) {
        if (DocObject* partner = obj_findById(doc, obj->attachedId); partner && partner != obj) {
            // Kept over the attaching, so that the rectangle repainted below as the old one is
            // still the area the object had before.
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
        // Both the old and the new area need painting when an object moved; one just made has no
        // old area.
        if (!created) invalidate(doc, old);
        invalidate(doc, obj->windowRect);
    }
    // Also passes over what the sections left unread, such as a contour copy.
    return toEnd();
}

// Puts the objects to their recorded list places: all of them to the front first, so that the
// others stand in their old order, then each to its place from the lowest up.
void applyOrder(Document* doc, std::vector<Placement>& order) {
    std::vector<std::pair<DocObject*, int32_t>> moves;
    for (const Placement& p : order)
        if (DocObject* o = obj_findById(doc, p.id)) moves.emplace_back(o, p.position);
    order.clear();
    // Example: A belongs at 0 and C at 2 among B and D. Brought to the front the list is B D A C;
    // A goes to the back with no steps, giving A B D C; C goes to the back and two steps forward,
    // giving A B C D.
    for (auto& [o, position] : moves)
        obj_bringToFront(doc, o, 0);
    // Lowest first, because a later object passes over those already placed and leaves their
    // positions as they are. Equal positions keep the order of their records.
    std::stable_sort(moves.begin(), moves.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    for (auto& [o, position] : moves) {
        obj_sendToBack(doc, o, 0);
        // Stops at the list's end, so a position recorded when the list was longer puts the object
        // last.
        for (int32_t i = 0; i < position && o->next; ++i)
            obj_moveForward(doc, o, 0);
    }
}

// count records; with an outer list the list places wait for the caller. False when the undo file
// failed.
bool readRecords(Document* doc, int32_t mask, int32_t count, std::vector<Placement>* outer) {
    std::vector<Placement> local;
    // With an outer list the places are gathered over several calls, as undo_restoreCompound needs
    // when it reads its records one at a time.
    std::vector<Placement>& order = outer ? *outer : local;
    if (!(mask & UNDO_M_KEEP_SELECTION)) sel_clear(doc);
    bool ok = true;
    // A failed record ends the loop; places already noted are still applied below when there is no
    // outer list.
    for (int32_t i = 0; i < count && ok; ++i)
        ok = readRecord(doc, mask, i == 0, order);
    if (!outer) applyOrder(doc, local);
    if (!(mask & UNDO_M_QUIET)) docsvc_do<&DocWindowServices::updateWindow>("updateWindow", doc);
    return ok;
}

// A created record undone is deleted and a deleted one made again.
int32_t reversed(int32_t mask) {
    // The section bits stay as they are, so the reader still finds the sections that were written.
    // A mask that is neither created nor deleted comes back unchanged and is used in both
    // directions.
    if (isCreated(mask)) return (mask & ~UNDO_M_CREATED) | UNDO_M_DELETED;
    if (isDeleted(mask)) return (mask & ~UNDO_M_DELETED) | UNDO_M_CREATED;
    return mask;
}

}  // namespace

// Opens an object step and records the state before the command; a null obj means the selection.
// undo_endObjectStep must follow once the command is done. The result is 1 in every case, also
// when nothing could be recorded.
int undo_beginObjectStep(Document* doc, DocObject* obj, int32_t mask, UndoName name) {
    UndoModule& m = undo_module();
    // Cleared first, so that a step that cannot be opened leaves undo_endObjectStep with nothing
    // to do.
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
        // One count serves for the records before and after the command, so without obj the
        // selection must hold as many objects when the step is ended.
        w.i32le(obj ? 1 : sel_count(doc, 0));
        if (put(doc, w)) {
            // Place 1 is where undo goes for the state before the command; it has to be marked
            // before the first record is written.
            undo_tell(doc, 1);
            undo_writeObject(doc, obj, mask);
        }
    }
    waitOff();
    return 1;
}

int undo_endObjectStep(Document* doc, DocObject* firstNew) {
    UndoModule& m = undo_module();
    // The step must belong to this document, since the module remembers one open step for all
    // documents.
    const bool open = m.stepOpen && m.openDocument == doc;
    m.stepOpen = false;
    if (!open || undo_fd(doc) < 0) return 1;
    waitOn();
    undo_tell(doc, 2);
    // The same object and mask as at the start, now with the new state. Redo reads it from place
    // 2.
    undo_writeObject(doc, m.openObject, m.openMask);
    if (firstNew && undo_fd(doc) >= 0) {
        undo_tell(doc, 3);
        int32_t made = 0;
        // Everything from firstNew to the end of the list counts as made by the command. The
        // number is needed first, because it stands in front of the records.
        for (DocObject* o = firstNew; o; o = o->next)
            ++made;
        if (putInt(doc, made))
            for (DocObject* o = firstNew; o && undo_fd(doc) >= 0; o = o->next)
                undo_writeObject(doc, o, undoKindMask[o->kind & 7] | UNDO_M_CREATED);
    }
    waitOff();
    return 1;
}

// Writes just the step's head and marks place 1. The caller writes count records of the old state,
// calls undo_markEnd, then writes as many of the new state.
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

// The caller must write exactly count records before undo_endCompound. The wait begins even if the
// step cannot be pushed, so undo_endCompound has to be called in any case to end it.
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

// Used for objects about to be deleted: the records are marked deleted, so that undo makes the
// objects again and redo deletes them. A null obj takes the selected objects in list order. It
// opens no step itself.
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

// Unlike undo_saveObjects it adds no deleted or relink bits; the caller's mask decides what undo
// does with the members.
int undo_saveGroupMembers(Document* doc, DocObject* group, int32_t mask) {
    if (!doc || !group || group->kind != OBJ_KIND_GROUP || undo_fd(doc) < 0) return 1;
    for (DocObject* m = group->kindData.group.firstMember; m; m = m->chainNext)
        saveTree(doc, m, mask);
    return 1;
}

int undo_recordNewObject(Document* doc, DocObject* obj, UndoName name) {
    if (!obj) return 1;
    undo_beginCompound(doc, 1, name);
    // Marked as created, so undo deletes the object, and redo makes it again from the sections
    // stored here.
    undo_writeObject(doc, obj, undoKindMask[obj->kind & 7] | UNDO_M_CREATED);
    undo_endCompound(doc);
    return 1;
}

// Writes records for obj, for the selection when obj is null, or for the selected objects in list
// order when the mask has both UNDO_M_ALL and UNDO_M_LIST_ORDER, in which case obj is ignored.
// Returns the file position behind them, or -1 without an undo file.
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
    // readRecord expects the same rule: sections for the first object, and for the others only
    // with UNDO_M_ALL.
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
    // Both states were written with the same mask and count, so direction merely chooses the place
    // to read from.
    if (!undo_seek(doc, direction == UNDO_DIR_UNDO ? 1 : 2)) return 1;
    undo_readObject(doc, mask, count);
    // Place 3 is -1 when the command made no new objects, and the step is then complete.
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

// Each record is read as a call of its own with a count of 1, so its sections are read whether or
// not the mask has UNDO_M_ALL.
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
            // The masks describe the command as it was done, so they are turned round for undo and
            // used as they stand for redo.
            mask = reversed(mask);
            if (mask & UNDO_M_QUIET_UNDO) mask |= UNDO_M_QUIET;
        } else if (mask & UNDO_M_QUIET_REDO) {
            mask |= UNDO_M_QUIET;
        }
        // Otherwise each readRecords call would clear the selection that the records before it
        // built up.
        mask |= UNDO_M_KEEP_SELECTION;
        // Objects made again are not painted one by one, as their list places are not settled yet;
        // the loop over the selection below repaints them.
        if (isCreated(mask)) mask |= UNDO_M_QUIET;
        if (!readRecords(doc, mask, 1, &order)) break;
    }
    // Runs also after a break, so the objects already restored get their places.
    applyOrder(doc, order);
    for (DocObject* o = doc->selection; o; o = o->chainNext)
        obj_invalidate(doc, o, 1);
    return 1;
}
