// Colour-table files in both layouts: what was read is written and reads back equal.
#include <cstring>
#include <string>
#include <string_view>

#include "core/array.h"
#include "exchange/colour.h"
#include "fuzz/fuzz_support.h"
#include "platform/text.h"

namespace {

// The Corel layout keeps 33 characters of a name and none of the extra fields.
bool sameEntries(const ColourTable& a, const ColourTable& b, bool pal) {
    const int32_t n = col_countEntries(&a);
    if (n != col_countEntries(&b)) return false;
    for (int32_t i = 0; i < n; ++i) {
        ColourEntry x{}, y{};
        col_getEntry(&a, i, &x, nullptr, nullptr);
        col_getEntry(&b, i, &y, nullptr, nullptr);
        std::string_view nx = text_view(x.name), ny = text_view(y.name);
        // Only the first table's name is cut, since the second was read from a file already
        // written in that layout: a 40-character name in a is compared by its first 33 characters.
        if (pal) nx = nx.substr(0, 33);
        if (nx != ny || x.cyan != y.cyan || x.magenta != y.magenta || x.yellow != y.yellow ||
            x.black != y.black)
            return false;
        if (!pal && (x.extra1 != y.extra1 || x.extra2 != y.extra2 ||
                     text_view(x.entryText) != text_view(y.entryText)))
            return false;
    }
    return true;
}

// The name picks the layout under test. Both reads and the write share one spec, so the table
// written replaces the input file and the second read sees only what col_writeTable produced.
void roundTrip(const uint8_t* data, size_t size, const char* name) {
    const std::string path = fuzz_writeFile(name, data, size);
    FileSpec spec{};
    FUZZ_CHECK(fsys_splitPath(path.c_str(), &spec) == 0);
    ColourTable table{};
    if (col_readTable(&table, &spec) != 0) {
        // A failed read must leave no entries behind, as the table is not destroyed on this path.
        FUZZ_CHECK(table.entries == nullptr);
        return;
    }
    const bool pal = std::strstr(name, ".PAL") != nullptr;
    // In the other layout the input's size is the bound, so a file of 50 bytes may give at most 50
    // entries, whatever count it claims.
    FUZZ_CHECK(col_countEntries(&table) <= (pal ? 1000 : int32_t(size)));
    FUZZ_CHECK(col_writeTable(&table, &spec) == 0);
    ColourTable back{};
    FUZZ_CHECK(col_readTable(&back, &spec) == 0);
    FUZZ_CHECK(sameEntries(table, back, pal));
    if (!pal) FUZZ_CHECK(text_view(table.name) == text_view(back.name));
    col_destroyTable(&back);
    col_destroyTable(&table);
}

}  // namespace

void fuzz_colourTable(const uint8_t* data, size_t size) {
    // The array module is started once per process, on the first input; later calls only test the
    // stored result.
    static const int started = arr_initModule();
    FUZZ_CHECK(started == 0);
    roundTrip(data, size, "fuzz.ctb");
    roundTrip(data, size, "fuzz.PAL");
}
