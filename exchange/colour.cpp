/*
 * Converts colours between 24-bit RGB and CMYK percentages, reads and writes colour tables in two
 * text layouts, and puts a colour on document objects. A table file is cut into lines, parsed by
 * the reader its name selects and stored in the caller's ColourTable, whose array belongs to that
 * table until col_destroyTable. The writer goes the other way and has to stay in step with what
 * the readers skip, split and cut. The list of recent tables lives in one module record, so its
 * calls fail before col_initModule and after col_exitModule, while conversions and table calls
 * work without it.
 */
#include "exchange/colour.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/mru.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/undo.h"
#include "document/undo_records.h"
#include "platform/atomic_file.h"
#include "platform/bytes.h"

#include "platform/numtext.h"
#include "platform/text.h"

namespace {

// Set only once its recent list exists, and null again after col_exitModule; the recent-table
// calls test it before use.
ColourModule* gModule = nullptr;

}  // namespace

ColourModule* col_module() {
    return gModule;
}

namespace {
// "(r/g/b)" with the channels in percent.
void percentName(uint32_t colour, char* out, size_t size) {
    // The division cuts off: 128 gives 12800 / 255 = 50. The top byte of colour is ignored.
    num_snprintf(out, size, "(%d/%d/%d)", int((colour >> 16) & 0xFF) * 100 / 255,
                 int((colour >> 8) & 0xFF) * 100 / 255, int(colour & 0xFF) * 100 / 255);
}
}  // namespace

// Black takes the ink all three channels share and the others hold what is left, each cut down to
// a whole percent. 0xFF8000 has k = 0, so cyan is 0, magenta 127 / 2.55 = 49 and yellow 100. The
// whole entry is reset first, and its name becomes the percent text of the RGB value.
void col_rgbToCmyk(const uint32_t* colour, ColourEntry* out) {
    if (!colour || !out) return;
    const int red = int((*colour >> 16) & 0xFF);
    const int green = int((*colour >> 8) & 0xFF);
    const int blue = int(*colour & 0xFF);
    const int k = std::min({255 - red, 255 - green, 255 - blue});
    *out = ColourEntry{};
    out->cyan = int32_t((255 - red - k) / 2.55);
    out->magenta = int32_t((255 - green - k) / 2.55);
    out->yellow = int32_t((255 - blue - k) / 2.55);
    out->black = int32_t(k / 2.55);
    percentName(*colour, out->name, sizeof out->name);
}

void col_cmykToRgb(const ColourEntry* entry, uint32_t* colour) {
    if (!entry || !colour) return;
    // Ink and black add up, and a sum of 100 or more gives 0. Rounding up partly offsets the cut
    // in col_rgbToCmyk, but the way back is not exact: green 128 became magenta 49 and returns as
    // ceil(51 * 2.55) = 131. The cap at 255 holds even for negative inks from a file.
    auto channel = [&](int32_t ink) {
        double level = std::ceil(std::max(0, 100 - ink - entry->black) * 2.55);
        return uint32_t(std::min(level, 255.0));
    };
    *colour = channel(entry->cyan) << 16 | channel(entry->magenta) << 8 | channel(entry->yellow);
}

// The name stored with the object's entry wins; an object without one is described by its RGB
// value. Without an object the result is an empty text.
void col_getName(const DocObject* obj, char* out, int32_t size) {
    if (!out || size <= 0) return;
    out[0] = '\0';
    if (!obj) return;
    if (obj->colourEntry.name[0])
        text_copy(out, size_t(size), obj->colourEntry.name);
    else
        percentName(obj->colour, out, size_t(size));
}

namespace {

constexpr int32_t kLinePiece = 253;
// Characters without the closing NUL, as with kEntryTextMax; the text_copy calls therefore pass
// one more as the size.
constexpr int32_t kNameMax = 34;
constexpr int32_t kEntryTextMax = 63;
// Also the ceiling for the starting capacity in readCtb, so a huge count in a file reserves no
// huge array.
constexpr int32_t kPalCapacity = 1010;
constexpr int32_t kPalMaxEntries = 1000;
constexpr int32_t kTableCapacity = 20;
// A PAL name ends before column 34, so that its closing quote stays clear of the cyan column.
constexpr int32_t kPalNameMax = 33;
constexpr size_t kPalLine = 50;
// Columns count from 0. Each number is three wide with a blank before the next, so the last ends
// at column 49 and fills kPalLine exactly.
constexpr size_t kPalColumns[4] = {35, 39, 43, 47};

// Two records name the same file when name and directory text agree exactly, a trailing slash of
// the directory ignored.
int sameFile(const void* entry, const void* key) {
    const auto* a = static_cast<const FileSpec*>(entry);
    const auto* b = static_cast<const FileSpec*>(key);
    std::string da = a->dir.path, db = b->dir.path;
    while (da.size() > 1 && da.back() == '/')
        da.pop_back();
    while (db.size() > 1 && db.back() == '/')
        db.pop_back();
    return std::strcmp(a->name, b->name) == 0 && da == db ? 0 : 1;
}

// The file's lines, each cut into pieces of at most 253 characters; CR LF, LF and a lone CR
// each end a line.
std::vector<std::string> readLines(const std::string& path, bool* opened) {
    std::vector<std::string> lines;
    std::vector<uint8_t> data;
    *opened = bytes::readFile(path, data);
    std::string line;
    auto flush = [&] {
        lines.push_back(line);
        line.clear();
    };
    for (size_t i = 0; i < data.size(); ++i) {
        const uint8_t c = data[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
            flush();
            continue;
        }
        line.push_back(char(c));
        // A line of 600 characters comes out as pieces of 253, 253 and 94, and the readers treat
        // each piece as a line of its own.
        if (int32_t(line.size()) == kLinePiece) flush();
    }
    // The last line may lack a line end.
    if (!line.empty()) flush();
    return lines;
}

// A decimal integer as the C library reads one: leading blanks and a sign, up to the first other
// character; no digits give 0.
int32_t readInt(const char*& p) {
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        // Stopping at INT32_MAX on each digit keeps v small enough that the next multiplication
        // fits 64 bits, however long the number.
        v = std::min<int64_t>(v * 10 + (*p++ - '0'), INT32_MAX);
    }
    return int32_t(negative ? -v : v);
}

// Whether the own layout's line of the entry holds "Type".
bool hasType(const ColourEntry& e) {
    return std::string_view(text_view(e.name)).find("Type") != std::string_view::npos ||
           std::string_view(text_view(e.entryText)).find("Type") != std::string_view::npos;
}

// The Corel layout only for names holding ".PAL" in capitals; "x.pal" is the program's own.
bool isPal(const FileSpec* spec) {
    return std::strstr(spec->name, ".PAL") != nullptr;
}

bool skipped(const std::string& line) {
    return line.empty() || line[0] == ';';
}

// Expects the table name, the entry count, an optional line holding "Type", then one entry a line.
// On failure the array may be partly filled; col_readTable frees it.
int readCtb(ColourTable* table, const std::vector<std::string>& lines) {
    size_t at = 0;
    text_copy(table->name, sizeof table->name, lines.size() > at ? lines[at] : "");
    ++at;
    // Base 0 also accepts hexadecimal and octal: "0x10" is 16 and "010" is 8. A line without
    // digits counts as 0 entries.
    long count = lines.size() > at ? std::strtol(lines[at].c_str(), nullptr, 0) : 0;
    ++at;
    if (count < 0) count = 0;
    // Leaves room for the 10 spare places added below, even where long has 32 bits.
    count = std::min<long>(count, INT32_MAX - 10);
    if (lines.size() > at && lines[at].find("Type") != std::string::npos) ++at;
    // The count line is the file's word only: the array grows with the lines really there.
    table->entries =
        arr_create(int32_t(std::min<long>(count + 10, kPalCapacity)), int32_t(sizeof(ColourEntry)));
    if (!table->entries) return COL_ERR_NONE;
    // Only stored entries count towards the limit; comments, empty lines and lines with too few
    // fields do not use it up.
    for (long stored = 0; at < lines.size() && stored < count; ++at) {
        const std::string& line = lines[at];
        if (skipped(line)) continue;
        std::vector<std::string> fields;
        size_t start = 0;
        // Seven fields at most: the rest of the line, commas and all, is the entry's text.
        while (fields.size() < 7) {
            const size_t comma = line.find(',', start);
            fields.push_back(
                line.substr(start, comma == std::string::npos ? comma : comma - start));
            if (comma == std::string::npos) {
                // No seventh comma means no entry text, so start moves to the end of the line. In
                // "Red,0,100,100,0,0,100,a,b" the loop instead stops after the seventh comma and
                // start points at "a,b".
                start = line.size();
                break;
            }
            start = comma + 1;
        }
        // The name and four inks are required; the two extra numbers and the text are optional.
        if (fields.size() < 5) continue;
        ColourEntry e{};
        text_copy(e.name, size_t(kNameMax + 1), fields[0]);
        int32_t* inks[4] = {&e.cyan, &e.magenta, &e.yellow, &e.black};
        for (int i = 0; i < 4; ++i) {
            const char* p = fields[size_t(i) + 1].c_str();
            *inks[i] = readInt(p);
        }
        if (fields.size() > 5) {
            const char* p = fields[5].c_str();
            e.extra1 = readInt(p);
            // Stands in for a second extra number the line does not give; a seventh field
            // overwrites it.
            e.extra2 = 100;
        }
        if (fields.size() > 6) {
            const char* p = fields[6].c_str();
            e.extra2 = readInt(p);
            if (start < line.size())
                text_copy(e.entryText, size_t(kEntryTextMax + 1), line.substr(start));
        }
        if (arr_append(table->entries, &e) < 0) return COL_ERR_NONE;
        ++stored;
    }
    return 0;
}

// This layout holds no table name, so the file name serves. Lines without a closing quote or
// without four numbers are passed over, not treated as errors.
int readPal(ColourTable* table, const std::vector<std::string>& lines, const char* fileName) {
    text_copy(table->name, sizeof table->name, fileName);
    table->entries = arr_create(kPalCapacity, int32_t(sizeof(ColourEntry)));
    if (!table->entries) return COL_ERR_NONE;
    int32_t stored = 0;
    for (const std::string& line : lines) {
        if (stored >= kPalMaxEntries) break;
        if (skipped(line)) continue;
        // The opening quote may be missing: the name then starts at column 0 and runs to the first
        // quote.
        const size_t from = line[0] == '"' ? 1 : 0;
        const size_t quote = line.find('"', from);
        if (quote == std::string::npos) continue;
        ColourEntry e{};
        text_copy(e.name, size_t(kNameMax + 1), line.substr(from, quote - from));
        const char* p = line.c_str() + quote + 1;
        while (*p == ' ' || *p == '\t' || *p == '"')
            ++p;
        int32_t* inks[4] = {&e.cyan, &e.magenta, &e.yellow, &e.black};
        int found = 0;
        for (; found < 4; ++found) {
            while (*p == ' ' || *p == '\t')
                ++p;
            // readInt gives 0 when there are no digits, so the start of a number is checked first;
            // otherwise a line with three inks would pass with a false fourth.
            if (!(*p == '+' || *p == '-' || (*p >= '0' && *p <= '9'))) break;
            *inks[found] = readInt(p);
        }
        if (found < 4) continue;
        if (arr_append(table->entries, &e) < 0) return COL_ERR_NONE;
        ++stored;
    }
    return 0;
}

}  // namespace

// A repeated call changes nothing and returns 0.
int col_initModule() {
    if (gModule) return 0;
    auto* m = new (std::nothrow) ColourModule{};
    if (!m) return COL_ERR_NONE;
    m->recent = mru_create(int32_t(sizeof(FileSpec)), COL_RECENT_TABLES, sameFile);
    if (!m->recent) {
        delete m;
        return COL_ERR_FILLED;
    }
    gModule = m;
    return 0;
}

// Frees the current table's array and the recent list before the record that points to them.
// Clearing gModule lets col_initModule build a new one.
int col_exitModule() {
    if (!gModule) return COL_ERR_NONE;
    col_destroyTable(&gModule->current);
    mru_destroy(gModule->recent);
    delete gModule;
    gModule = nullptr;
    return 0;
}

// The table must hold no array yet, since the readers overwrite the pointer without freeing it.
// After a failed parse the array is gone, but the name may already have changed.
int col_readTable(ColourTable* table, const FileSpec* spec) {
    if (!table || !spec) return COL_ERR_NONE;
    if (table->entries) return COL_ERR_FILLED;
    char path[1024];
    if (fsys_joinPath(spec, path, sizeof path) != 0) return COL_ERR_NONE;
    bool opened = false;
    const std::vector<std::string> lines = readLines(path, &opened);
    if (!opened) return COL_ERR_NONE;
    const int result = isPal(spec) ? readPal(table, lines, spec->name) : readCtb(table, lines);
    if (result != 0) col_destroyTable(table);
    return result;
}

int col_initTable(ColourTable* table) {
    if (!table) return COL_ERR_NONE;
    if (table->entries) return COL_ERR_FILLED;
    *table = ColourTable{};
    table->entries = arr_create(kTableCapacity, int32_t(sizeof(ColourEntry)));
    return table->entries ? 0 : COL_ERR_NONE;
}

// The text is built whole in memory before the file is opened, and commit runs only after all
// bytes were written. A table without an array is refused; one with no entries is written.
int col_writeTable(const ColourTable* table, const FileSpec* spec) {
    if (!table || !spec) return COL_ERR_NONE;
    const int32_t count = col_countEntries(table);
    if (count < 0) return COL_ERR_FILLED;
    char path[1024];
    if (!spec->name[0] || fsys_joinPath(spec, path, sizeof path) != 0) return COL_ERR_NONE;
    std::string out;
    auto line = [&](std::string_view text) {
        out.append(text);
        out.append("\r\n");
    };
    const bool pal = isPal(spec);
    if (!pal) {
        line(text_view(table->name));
        line(std::to_string(count));
        // A first entry whose line holds "Type" would be taken for the type line: give it one.
        ColourEntry first{};
        if (count > 0 && arr_get(table->entries, 0, &first) == 0 && hasType(first))
            line("Type=CMYK");
    }
    for (int32_t i = 0; i < count; ++i) {
        ColourEntry e{};
        arr_get(table->entries, i, &e);
        const std::string name(text_view(e.name));
        if (pal) {
            const std::string cut = name.substr(0, size_t(kPalNameMax));
            std::string row = '"' + cut + '"';
            const int32_t inks[4] = {e.cyan, e.magenta, e.yellow, e.black};
            // A three-character name takes 5 columns with its quotes, is padded to 35, and the
            // inks follow at 35, 39, 43 and 47. The first ink needs no extra blank, because the
            // closing quote already separates it.
            for (size_t k = 0; k < 4; ++k) {
                // A number wider than its three columns moves the rest right rather than
                // losing digits.
                row.resize(std::max(row.size() + (k ? 1 : 0), kPalColumns[k]), ' ');
                char number[16];
                num_snprintf(number, sizeof number, "%3i", int(inks[k]));
                row += number;
            }
            row.resize(std::max(row.size(), kPalLine), ' ');
            line(row);
            continue;
        }
        std::string own = name;
        // The reader splits at commas, so "Red, warm" is stored as "Red_ warm". The entry text
        // comes last and may keep its commas.
        std::replace(own.begin(), own.end(), ',', '_');
        char numbers[96];
        num_snprintf(numbers, sizeof numbers, ",%i,%i,%i,%i,%i,%i,", int(e.cyan), int(e.magenta),
                     int(e.yellow), int(e.black), int(e.extra1), int(e.extra2));
        line(own + numbers + std::string(text_view(e.entryText)));
    }
    AtomicFile file;
    if (!file.openUnique(path) || !fd_writeAll(file.fd(), out.data(), out.size()) || !file.commit())
        return COL_ERR_NONE;
    return 0;
}

// Returns the index of the first match, ignoring case. -2 means no table, -3 a table without an
// array, -1 no name given or none found.
int32_t col_findEntry(const ColourTable* table, const char* name) {
    if (!table) return -2;
    const int32_t count = col_countEntries(table);
    if (count < 0) return -3;
    if (!name) return -1;
    for (int32_t i = 0; i < count; ++i) {
        ColourEntry e{};
        arr_get(table->entries, i, &e);
        if (strcasecmp(e.name, name) == 0) return i;
    }
    return -1;
}

// Only the array goes; the table's name stays. With the pointer cleared, the table can be filled
// again.
int col_destroyTable(ColourTable* table) {
    if (!table) return COL_ERR_NONE;
    if (table->entries) arr_destroy(table->entries);
    table->entries = nullptr;
    return 0;
}

int32_t col_countEntries(const ColourTable* table) {
    if (!table || !table->entries) return COL_ERR_NONE;
    return arr_query(table->entries, ARR_Q_COUNT);
}

// Each of out, colour and name may be null. A name buffer must be as large as the name field of
// ColourEntry. The RGB value is computed from the inks.
int col_getEntry(const ColourTable* table, int32_t index, ColourEntry* out, uint32_t* colour,
                 char* name) {
    const int32_t count = col_countEntries(table);
    if (count < 0) return COL_ERR_NONE;
    if (index < 0 || index >= count) return COL_ERR_INDEX;
    ColourEntry e{};
    arr_get(table->entries, index, &e);
    if (out) *out = e;
    if (colour) col_cmykToRgb(&e, colour);
    if (name) text_copy(name, sizeof e.name, e.name);
    return 0;
}

int col_addRecentTable(const FileSpec* spec) {
    if (!gModule || !spec) return COL_ERR_NONE;
    const std::string dir = spec->dir.path;
    if (dir.empty() || dir.size() > 254) return COL_ERR_NONE;
    // Files on floppy drives are never remembered.
    if (dir.find("A:") != std::string::npos || dir.find("B:") != std::string::npos)
        return COL_ERR_NONE;
    return mru_push(gModule->recent, spec);
}

int32_t col_getRecentTables(FileSpec* out, int32_t max) {
    if (!gModule || !out) return COL_ERR_NONE;
    return mru_copyOut(gModule->recent, out, std::min(max, COL_RECENT_TABLES));
}

// The first item without a name ends the list, even if named ones follow. When nothing precedes
// it, the existing list stays and the result is 0.
int col_setRecentTables(const FileSpec* items, int32_t count) {
    if (!gModule || !items) return COL_ERR_NONE;
    int32_t n = 0;
    while (n < std::min(count, COL_RECENT_TABLES) && items[n].name[0])
        ++n;
    if (n == 0) return 0;
    return mru_fill(gModule->recent, items, n);
}

DocObject* col_colourTarget(DocObject* obj) {
    // A text set into a shape or on a path wears the colour of the object it is attached to.
    if (obj && (obj->flags & (OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT)) && obj->attached)
        return obj->attached;
    return obj;
}

// The given object, or else the first of the selection, decides for all; later objects in the
// chain are not asked.
int col_refusesColour(Document* doc, DocObject* obj) {
    DocObject* first = obj ? obj : doc ? doc->selection : nullptr;
    if (!first) return COL_ERR_NONE;
    return (first->restrictions & OBJ_NO_COLOUR) ? COL_ERR_REFUSED : 0;
}

// Colours obj alone, or the whole selection when obj is null, and returns how many were changed or
// a negative result. The refusal test also catches an empty selection, so first is never null
// below it. The undo step must open before the first change to record the old state.
int32_t col_applyColour(Document* doc, DocObject* obj, int16_t withUndo, const ColourEntry* entry,
                        uint32_t colour) {
    if (!doc || !entry) return COL_ERR_NONE;
    if (const int refused = col_refusesColour(doc, obj); refused != 0) return refused;
    DocObject* first = obj ? obj : doc->selection;
    colour &= 0xFFFFFF;
    if (withUndo) undo_beginObjectStep(doc, obj, UNDO_M_ALL | UNDO_M_GEOMETRY, UNDO_COLOUR);
    int32_t changed = 0;
    for (DocObject* o = first; o; o = obj ? nullptr : o->chainNext) {
        // Two texts attached to one object share a target; the second finds the colour already set
        // and is passed over. Objects skipped this way keep their own entry, name included.
        DocObject* target = col_colourTarget(o);
        // The first target always takes the pair, even when its value is the same.
        if (o != first && (target->colour & 0xFFFFFF) == colour) continue;
        // The top byte belongs to the object and survives: 0x80001122 coloured with 0xFF0000
        // becomes 0x80FF0000.
        target->colour = (target->colour & 0xFF000000u) | colour;
        target->colourEntry = *entry;
        obj_invalidate(doc, o, 1);
        ++changed;
    }
    if (withUndo) undo_endObjectStep(doc, nullptr);
    if (changed) doc_setModified(doc, 1);
    return changed;
}
