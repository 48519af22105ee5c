#include "document/record_fields.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

#include "document/document.h"
#include "document/text_records.h"

namespace {

// The stored type a tag names: 1 and 6 a 32-bit integer, 2 a double, 3 a 16-bit integer, 4 a
// text, 5 a point.
bool slotFitsTag(const FieldSlot& slot, uint32_t tag) {
    switch ((tag >> 8) & 0xF) {
        case 1:
        case 6:
            return std::holds_alternative<int32_t*>(slot) ||
                   std::holds_alternative<uint32_t*>(slot);
        case 2:
            return std::holds_alternative<double*>(slot);
        case 3:
            return std::holds_alternative<int16_t*>(slot);
        case 4:
            return std::holds_alternative<TextSlot>(slot);
        case 5:
            return std::holds_alternative<WorldPoint*>(slot);
        default:
            return false;
    }
}

// Every slot holds what its tag's type stores, a single value where the writer writes one, and
// no tag is listed twice for the same record with another meaning: the reader would take the
// first and drop the other.
template <typename R>
void checkTable(std::span<const RecordField<R>> table, R& rec, const char* name) {
    for (size_t i = 0; i < table.size(); ++i) {
        const RecordField<R>& f = table[i];
        SCOPED_TRACE(::testing::Message() << name << " tag " << std::hex << f.tag);
        EXPECT_GE(f.count, 1);
        if (f.at) {
            const FieldSlot slot = f.at(rec);
            EXPECT_TRUE(slotFitsTag(slot, f.tag));
            if (f.docTag) {
                EXPECT_TRUE(slotFitsTag(slot, f.docTag));
            }
            if (std::holds_alternative<int16_t*>(slot) || std::holds_alternative<TextSlot>(slot)) {
                EXPECT_EQ(f.count, 1);
            }
        }
        for (size_t j = i + 1; j < table.size(); ++j) {
            const RecordField<R>& g = table[j];
            if (g.tag != f.tag) continue;
            const bool sameSlot = f.at && g.at && f.at(rec) == g.at(rec);
            const bool otherKinds = f.kind != g.kind && f.kind != RECORD_COMMON &&
                                    g.kind != RECORD_COMMON && !f.readForAnyKind &&
                                    !g.readForAnyKind;
            EXPECT_TRUE(sameSlot || otherKinds) << "listed twice";
        }
    }
}

TEST(RecordFields, EveryTableFitsItsRecordAndListsEachTagOnce) {
    auto object = std::make_unique<DocObject>();
    checkTable(recfield_object(), *object, "object");
    ColourEntry colour{};
    checkTable(recfield_colourEntry(), colour, "colour entry");
    TextRun run{};
    checkTable(recfield_run(), run, "run");
    TextLine line{};
    checkTable(recfield_line(), line, "line");
    auto doc = std::make_unique<Document>();
    checkTable(recfield_document(), *doc, "document");
}

}  // namespace
