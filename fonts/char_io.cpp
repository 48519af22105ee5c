/*
 * Loads a font's character and kerning tables into memory, writes the kerning back, and answers
 * small questions from the loaded data. get_fontinfo fills the caller's table, or one lazily
 * allocated shared table that a later call without a table overwrites. The directory and font
 * names stored with the data tell fnt_writeInfoTables where to write.
 */
#include "fonts/char_io.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "core/file_io.h"
#include "fonts/font_manager.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace {

CharIoModule gModule = {};

}  // namespace

CharIoModule& char_ioModule() {
    return gModule;
}

// Pointers that get_fontinfo returned for the shared table are dead after this; the null lets a
// later call allocate a new one.
int char_freeSharedTable() {
    delete gModule.shared;
    gModule.shared = nullptr;
    return 0;
}

void char_forgetSharedTable() {
    if (gModule.shared) gModule.shared->fontName[0] = '\0';
}

FontInfoTable* get_fontinfo(const char* fontName, const char* dirName, FontInfoTable* table) {
    // A name the table cannot hold whole would later be saved under another font's name.
    if (!fontName || std::strlen(fontName) >= sizeof table->fontName) return nullptr;
    if (dirName && std::strlen(dirName) >= sizeof table->directory) return nullptr;
    if (!table) {
        if (!gModule.shared) gModule.shared = new (std::nothrow) FontInfoTable{};
        if (!gModule.shared) {
            font_reports().keep(FONT_REPORT_NO_INFO_TABLE);
            return nullptr;
        }
        table = gModule.shared;
    }
    int charOffset = 0, kernOffset = 0;
    UniqueFd file(fnt_openForUpdate(fontName, dirName, &charOffset, &kernOffset, nullptr, 1));
    if (!file.valid()) return nullptr;
    // Both reads go into locals, because the second can fail after the first has succeeded and the
    // table must then stay unchanged.
    uint8_t raw[FNT_CHAR_TABLE_SIZE];
    FntKerningTable kerning;
    bool ok = fio_readAt(file.get(), charOffset, raw, sizeof raw) &&
              fio_readAt(file.get(), kernOffset, kerning.pairs, FNT_KERNING_SIZE);
    file.reset();
    if (!ok) return nullptr;
    fnt_decodeCharTable(raw, &table->charTable);
    if (table->charTable[0].scale == 0.0f) table->charTable[0].scale = 1.0f;
    table->kerning = kerning;
    text_copy(table->directory, sizeof table->directory, dirName ? dirName : "");
    text_copy(table->fontName, sizeof table->fontName, fontName);
    return table;
}

int fnt_writeInfoTables(const FontInfoTable* table) {
    if (!table) return 0;
    return fnt_writeKerningTable(table->fontName, table->directory, table->kerning) == 0 ? 1 : 0;
}

int font_hasGlyph(const FontInfoTable* table, uint8_t code) {
    const uint8_t slot = FntCharMap[code];
    if (slot == FNT_NO_SLOT || !table) return 0;
    // Tested before the point count, since a blank normally has no points.
    if (code == FNT_BLANK) return 1;
    return table->charTable[slot].pointCount != 0 ? 1 : 0;
}

double char_widthForHeight(int hasMetrics, double advance, double units, double height) {
    if (!hasMetrics) return 0;
    return height * advance / std::max(units, 1.0);
}

double char_heightForWidth(int hasMetrics, double advance, double units, double width) {
    if (!hasMetrics) return 0;
    // With advance 500 and units 1000 the ratio is 0.5, so width 10 gives height 20. Units below 1
    // count as 1.
    double ratio = advance / std::max(units, 1.0);
    return ratio > 0 ? width / ratio : 0;
}
