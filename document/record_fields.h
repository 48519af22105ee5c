// The stored fields of the document file's records, one table per record: the tag, where the
// value lives in memory, and when it is written. The binary and the text form of the document
// file are written and read through these tables; the undo records take their fields from the
// same slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "core/geometry.h"
#include "document/doc_object.h"

struct Document;
struct TextRun;
struct TextLine;

// A fixed text field: its characters and its size in memory.
struct TextSlot {
    char* text;
    size_t cap;
    bool operator==(const TextSlot&) const = default;
};

// Where a field's values live; the alternative matches the type the tag names.
using FieldSlot = std::variant<int32_t*, uint32_t*, int16_t*, double*, WorldPoint*, TextSlot>;

// How a value read from a file is taken.
enum class FieldRule : uint8_t {
    PLAIN,
    SHIFTED,  // older files kept the code in the second byte
    FACTOR,   // a factor too small to be one stands for 1
};

// Kinds of object records: the common part, or one of OBJ_KIND_*.
constexpr int32_t RECORD_COMMON = -1;

template <typename R>
struct RecordField {
    uint32_t tag;
    FieldSlot (*at)(R&);
    int32_t count = 1;                 // values
    int32_t kind = RECORD_COMMON;      // object records: the part that writes it
    bool readForAnyKind = false;       // read whichever kind the record is
    uint32_t docTag = 0;               // the same field in the document block (the sign frame)
    bool (*when)(const R&) = nullptr;  // written only when true
    FieldRule rule = FieldRule::PLAIN;
    void (*after)(R&) = nullptr;  // after reading, for fields that set others
};

// The object record (after its kind, which opens it), the colour entry, the text's run and line
// records, and the document block. A field without a slot (at null) is one that the reader and the
// writer handle themselves, at its place in the file.
std::span<const RecordField<DocObject>> recfield_object();
std::span<const RecordField<ColourEntry>> recfield_colourEntry();
std::span<const RecordField<TextRun>> recfield_run();
std::span<const RecordField<TextLine>> recfield_line();
std::span<const RecordField<Document>> recfield_document();

// The object record's field that a record of the kind reads under the tag, null for none; found
// through an index, as every field of a document goes through here.
const RecordField<DocObject>* recfield_objectField(uint32_t tag, int32_t kind);

// The field of the table with the tag (or with the document block's tag), null for none.
template <typename R>
const RecordField<R>* recfield_find(std::span<const RecordField<R>> table, uint32_t tag,
                                    bool docTag = false) {
    for (const RecordField<R>& f : table)
        if ((docTag ? f.docTag : f.tag) == tag) return &f;
    return nullptr;
}
