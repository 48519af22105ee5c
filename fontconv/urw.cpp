/*
 * Turns URW fonts and logo drawings into the program's own font and contour files. A font is read
 * whole and built in memory in passes that share the slot array: table entries are assigned to
 * slots, side bearings measured, kerning rows computed, then outlines read. The kerning pass must
 * precede the outlines, because it leaves a shift that the final advance needs. A logo runs
 * through a temporary stream instead: its records become loops, the cleaned loops are stored as
 * raw points, and these are read back, scaled and written compactly. The detect functions judge a
 * file by its first bytes.
 */
#include "fontconv/urw.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "codecs/contour_codec.h"
#include "codecs/fnt_codec.h"
#include "core/contour_file.h"
#include "core/file_io.h"
#include "fontconv/conv_queue.h"
#include "fontconv/fds_font.h"
#include "fontconv/outline_cleanup.h"
#include "platform/atomic_file.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"

namespace {

constexpr size_t kFontMax = 16u << 20;  // an IK font of 256 characters is far smaller
constexpr size_t kLogoMax = 64u << 20;
constexpr int kFewestMapped = 26;  // fewer mapped characters make a symbol font
// Slot 33 has the printable code 65, so the first character of a symbol font lands on the letter
// A.
constexpr int kSymbolFirstSlot = 33;

// The URW character number of each slot; 65520: none.
const uint16_t kSlotNumbers[FNT_SLOT_COUNT] = {
    22840, 58874, 58871, 58958, 57272, 59118, 58950, 58839, 58916, 58917, 58954, 58990, 58837,
    58914, 58831, 58912, 57270, 57231, 57232, 57233, 57234, 57235, 57236, 57237, 57238, 57239,
    58832, 58838, 58910, 58993, 58911, 58876, 58957, 50831, 50832, 50833, 50834, 50835, 50836,
    50837, 50838, 50839, 50870, 50871, 50872, 50873, 50874, 50875, 50876, 50877, 50878, 50879,
    50910, 50911, 50912, 50913, 50914, 50915, 50916, 58918, 65520, 58919, 58873, 58913, 58833,
    54031, 54032, 54033, 54034, 54035, 54036, 54037, 54038, 54039, 54070, 54071, 54072, 54073,
    54074, 54075, 54076, 54077, 54078, 54079, 54110, 54111, 54112, 54113, 54114, 54115, 54116,
    65520, 65520, 65520, 60439, 58914, 52470, 55799, 55677, 55634, 55631, 55633, 55638, 55673,
    55679, 55676, 55677, 55716, 55719, 55718, 52431, 52438, 52477, 54117, 50917, 55759, 55756,
    55758, 55832, 55831, 65520, 52557, 52631, 54119, 57271, 50919, 50918, 54118, 55632, 55717,
    65520, 65520, 55755, 52556, 65520, 65520, 58877, 55637, 52437, 65520, 65520, 58875, 60513,
    54150, 65520,
};
// The printable code of each slot in the kerning file; accented letters use their base letter.
const uint8_t kSlotPrintable[FNT_SLOT_COUNT] = {
    32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,
    51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  69,
    70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,
    89,  90,  40,  92,  41,  94,  45,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107,
    108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126,
    95,  67,  117, 101, 97,  97,  97,  97,  99,  101, 101, 101, 105, 105, 105, 65,  65,  69,  101,
    69,  111, 111, 111, 117, 117, 121, 79,  85,  111, 115, 79,  69,  101, 97,  105, 111, 117, 110,
    78,  111, 79,  63,  97,  65,  32,  32,  33,  94,  126, 35,
};

// Reads a little-endian word as signed: the bytes FF FF give -1.
int16_t s16(const uint8_t* p) {
    return int16_t(bytes::getU16le(p));
}

// Saturates instead of wrapping, so 40000 becomes 32767 and not a negative number.
int16_t clamp16(int64_t v) {
    return int16_t(std::clamp<int64_t>(v, -32768, 32767));
}

// The words at offsets 0, 2 and 6 of a table entry. The default marks the entry as unused, so
// entries that a short file does not reach are skipped like unused ones.
struct IkEntry {
    uint16_t used = URW_UNUSED;
    uint16_t number = 0;
    uint16_t block = 0;
};

// A character record: its header and where its codes and coordinates lie.
struct IkRecord {
    int32_t n = 0;  // a negative count is none
    int16_t xMin = 0, xMax = 0, leftRef = 0, rightRef = 0, yMin = 0;
    // Absolute offsets in the file: one byte per code, two bytes per coordinate, with all x values
    // before the y values.
    size_t codes = 0, xs = 0, ys = 0;
    // Must be true before x(), y() or code() is called for the record, as those do no bounds check
    // of their own.
    bool pointsFit = false;
};

// Holds a pointer to the caller's bytes and no copy, so the buffer must outlive the object.
class IkFont {
  public:
    IkFont(const uint8_t* data, size_t size) : d_(data), n_(size) {
        for (int e = 0; e < URW_TABLE_ENTRIES; ++e) {
            const size_t at = URW_TABLE_OFFSET + size_t(e) * URW_ENTRY_SIZE;
            if (at + URW_ENTRY_SIZE > size) break;
            entries[e] = IkEntry{bytes::getU16le(data + at), bytes::getU16le(data + at + 2),
                                 bytes::getU16le(data + at + 6)};
        }
    }
    // The record of a block, when its header lies inside the file.
    bool record(uint16_t block, IkRecord* r) const {
        const size_t at = size_t(block) * URW_BLOCK;
        // Block 0 means that the entry has no record. The header must fit completely, but points
        // beyond the file only clear pointsFit, so the metrics stay usable without an outline.
        if (block == 0 || at + URW_RECORD_HEADER > n_) return false;
        const uint8_t* p = d_ + at;
        r->n = std::max<int32_t>(s16(p), 0);
        r->xMin = s16(p + 2);
        r->xMax = s16(p + 4);
        r->leftRef = s16(p + 6);
        r->rightRef = s16(p + 8);
        r->yMin = s16(p + 12);
        const size_t n = size_t(r->n);
        r->codes = at + URW_RECORD_HEADER;
        // The codes are padded to an even length: with 5 points they fill 6 bytes, so the x values
        // start at codes + 6 and the y values 10 bytes after that.
        r->xs = r->codes + n + (n & 1);
        r->ys = r->xs + 2 * n;
        r->pointsFit = r->ys + 2 * n <= n_;
        return true;
    }
    int16_t x(const IkRecord& r, int32_t k) const { return s16(d_ + r.xs + 2 * size_t(k)); }
    int16_t y(const IkRecord& r, int32_t k) const { return s16(d_ + r.ys + 2 * size_t(k)); }
    uint8_t code(const IkRecord& r, int32_t k) const { return d_[r.codes + size_t(k)]; }

    IkEntry entries[URW_TABLE_ENTRIES];

  private:
    const uint8_t* d_;
    size_t n_;
};

// The DK file: its block offsets, and the kerning value of two printable codes.
class DkFile {
  public:
    DkFile(const uint8_t* data, size_t size) : d_(data), n_(size) {
        // A null or too short buffer leaves present() false, and the font is then kerned from its
        // side bearings alone.
        if (!data || URW_TABLE_OFFSET + URW_DK_BLOCKS * URW_ENTRY_SIZE > size) return;
        for (int b = 0; b < URW_DK_BLOCKS; ++b)
            blocks_[b] =
                size_t(bytes::getU16le(data + URW_TABLE_OFFSET + size_t(b) * 10 + 6)) * URW_BLOCK;
        present_ = true;
    }
    bool present() const { return present_; }
    // Both codes must lie in 32 to 126. Each block holds five rows of 95 words after 4 leading
    // bytes. For 65 and 86, c1 is 33 and c2 is 54, which selects block 6, row 3 and byte 4 + (3 *
    // 95 + 54) * 2 = 682 within it. A position beyond the file counts as no kerning.
    int32_t value(int first, int second) const {
        const int c1 = first - 32, c2 = second - 32;
        const size_t at = blocks_[c1 / 5] + 4 + size_t((c1 % 5) * 95 + c2) * 2;
        return at + 2 <= n_ ? s16(d_ + at) : 0;
    }

  private:
    const uint8_t* d_;
    size_t n_;
    size_t blocks_[URW_DK_BLOCKS] = {};
    bool present_ = false;
};

// What a slot takes from its entry's record before the outline is read (the file's units).
struct SlotMetrics {
    int entry = -1;
    // Set once the record's header was read. It says nothing about the points, which may still lie
    // outside the file.
    bool hasRecord = false;
    int32_t left = 0, right = 0, width = 0;
    int32_t shift = 0;  // of its kerning row: taken out of the width in font units
};

// Scales file units by 24/25 and truncates toward zero: 1000 becomes 960, or 480 with divisor 2.
int32_t ikUnits(int32_t v, int32_t divisor) {
    return v * 24 / (25 * divisor);
}

// Fills the final metrics and outline of one slot. The caller must pass only slots with hasRecord
// set, since m.entry is used as an index unchecked. The set is scratch space cleared on each call,
// while points is carried from slot to slot and ends up in the font file.
void slotOutline(const IkFont& font, bool symbol, int slot, const SlotMetrics& m, FntCharRecord* r,
                 OutlineSet* set, std::vector<FntPoint>* points) {
    const uint16_t number = font.entries[m.entry].number;
    std::vector<IkRecord> recs;
    for (const IkEntry& e : font.entries) {
        if (e.used == URW_UNUSED || e.number != number) continue;
        IkRecord rec;
        if (font.record(e.block, &rec)) {
            if (!rec.pointsFit) {
                recs.clear();  // a record beyond the file: the character has no outline
                r->pointCount = 0;
                break;
            }
            recs.push_back(rec);
        }
        // A symbol character may be spread over several entries with the same number, and their
        // records are joined into one outline. Otherwise the first entry with the number ends the
        // search, whether or not its record could be read.
        if (!symbol) break;
    }
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool first = true;
    for (const IkRecord& rec : recs) {
        xMin = first ? rec.xMin : std::min<int32_t>(xMin, rec.xMin);
        xMax = first ? rec.xMax : std::max<int32_t>(xMax, rec.xMax);
        yMin = first ? rec.yMin : std::min<int32_t>(yMin, rec.yMin);
        first = false;
    }
    // The record carries no upper bound that is read here, so the top is found from the points
    // themselves.
    yMax = yMin;
    for (const IkRecord& rec : recs)
        for (int32_t k = 0; k < rec.n; ++k)
            yMax = std::max<int32_t>(yMax, font.y(rec, k));
    // A box that overflows 16 bits is read at half size.
    const int32_t divisor =
        int16_t(uint16_t(xMax - xMin)) < 0 || int16_t(uint16_t(yMax - yMin)) < 0 ? 2 : 1;
    // The halving is recorded in the scale. A box from -20000 to 20000 is 40000 wide, which reads
    // as -25536 in 16 bits and so gives divisor 2.
    r->scale = float(divisor);
    r->leftSpacing = clamp16(ikUnits(m.left, divisor));
    r->rightSpacing = clamp16(ikUnits(m.right, divisor));
    // Replaces the advance that the kerning pass already reduced. It starts again from the
    // unscaled width, so the shift is not taken off twice: width 1000 and shift 3 give 960 - 120 =
    // 840.
    r->advance = clamp16(int64_t(ikUnits(m.width, divisor)) - m.shift * 40);
    // Starting from zero keeps the origin inside the box even when all points lie away from it.
    int32_t bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    set->clear();
    bool firstPoint = true;
    for (const IkRecord& rec : recs)
        for (int32_t k = 0; k < rec.n; ++k) {
            // Division by the divisor comes first and truncates: a distance of 1001 with divisor 2
            // gives 500, then 480.
            const int32_t x = (font.x(rec, k) - xMin) / divisor * 24 / 25;
            const int32_t y = (font.y(rec, k) - yMin) / divisor * 24 / 25;
            const uint8_t code = font.code(rec, k);
            // The very first point opens a loop whatever its code says. Later records get no such
            // treatment and rely on their own code 12.
            const int32_t state = firstPoint || code == 12 ? OUTL_START
                                  : code == 13             ? OUTL_CORNER
                                  : code == 14             ? OUTL_SPLINE
                                                           : OUTL_JOINT;
            firstPoint = false;
            bx0 = std::min(bx0, x);
            by0 = std::min(by0, y);
            bx1 = std::max(bx1, x);
            by1 = std::max(by1, y);
            conv_outlineAddPoint(set, state, x, y);
        }
    if (symbol && !set->points.empty()) {
        // The lowest and leftmost points, not the box from 0, go to 0.
        int32_t mx = set->points[0].x, my = set->points[0].y;
        for (const SplinePoint& p : set->points) {
            mx = std::min(mx, p.x);
            my = std::min(my, p.y);
        }
        for (SplinePoint& p : set->points) {
            p.x -= mx;
            p.y -= my;
        }
        bx1 -= mx;
        by1 -= my;
        bx0 = by0 = 0;
        // Stretches the character to a height of 9600, so a height of 4800 gets scale 2. This
        // replaces the divisor stored above, and the spacings and advance from the record are
        // dropped as well. The test avoids dividing by zero for a flat outline.
        r->scale = by1 > 0 ? 9600.0f / float(by1) : 1.0f;
        r->leftSpacing = r->rightSpacing = 0;
        r->advance = clamp16(bx1);
    }
    r->xMin = clamp16(bx0);
    r->yMin = clamp16(by0);
    r->xMax = clamp16(bx1);
    r->yMax = clamp16(by1);
    (void)slot;
    // The box above was measured on the points as read, before this clean-up changes the set.
    conv_cleanFontOutline(set);
    conv_writeGlyph(set, r, points);
}

int convertUrwFont(ConvJob* job) {
    std::vector<uint8_t> ik, dk;
    if (int rc = conv_readSource(job->sourcePath, kFontMax, &ik)) return rc;
    conv_reportProgress(job, 5);
    const std::string dkPath =
        conv_findSibling(path_dirName(job->sourcePath), path_baseName(job->sourcePath), ".DK");
    // A missing or unreadable DK file is no error; the conversion goes on without pair values.
    const bool haveDk = !dkPath.empty() && conv_readSource(dkPath, kFontMax, &dk) == CONV_OK;
    const std::vector<uint8_t> file = conv_urwFontBuild(
        ik.data(), ik.size(), haveDk ? dk.data() : nullptr, haveDk ? dk.size() : 0, job);
    // The destination is first touched here, so a source that cannot be read leaves it as it was.
    if (!fd_writeAll(job->destinationFd, file.data(), file.size())) return CONV_ERR_DESTINATION;
    conv_reportProgress(job, 100);
    return CONV_OK;
}

int convertUrwLogo(ConvJob* job) {
    std::string tempPath;
    UniqueFd stream(conv_openTempFile(job, &tempPath));
    if (!stream.valid()) return CONV_ERR_TEMP;
    std::vector<uint8_t> data;
    if (int rc = conv_readSource(job->sourcePath, kLogoMax, &data)) return rc;
    return conv_urwLogoBuild(data.data(), data.size(), stream.get(), job->destinationFd, job);
}

}  // namespace

// A slot out of range gives the same value as a slot without a character.
uint16_t conv_urwSlotNumber(int slot) {
    return slot >= 0 && slot < FNT_SLOT_COUNT ? kSlotNumbers[slot] : URW_NO_CHARACTER;
}

// A slot out of range is treated as a space.
int conv_urwSlotPrintable(int slot) {
    return slot >= 0 && slot < FNT_SLOT_COUNT ? kSlotPrintable[slot] : 32;
}

std::vector<uint8_t> conv_urwFontBuild(const uint8_t* ikData, size_t ikSize, const uint8_t* dkData,
                                       size_t dkSize, ConvJob* job) {
    const auto font = std::make_unique<IkFont>(ikData, ikSize);
    const DkFile dk(dkData, dkSize);
    SlotMetrics slots[FNT_SLOT_COUNT];
    // Each entry in use takes the first free slot of its character number.
    int mapped = 0;
    for (int e = 0; e < URW_TABLE_ENTRIES - 1; ++e) {
        const IkEntry& en = font->entries[e];
        if (en.used == URW_UNUSED || en.number == URW_NO_CHARACTER) continue;
        // Some numbers stand in two slots. The first entry with 58914 takes slot 13 and a second
        // one slot 95; a third would find no free slot and be dropped.
        for (int s = 0; s < FNT_SLOT_COUNT; ++s)
            if (kSlotNumbers[s] == en.number && slots[s].entry < 0) {
                slots[s].entry = e;
                ++mapped;
                break;
            }
    }
    // Counts filled slots, not entries in use: 25 make a symbol font, 26 a text font.
    const bool symbol = mapped < kFewestMapped;
    if (symbol) {
        // A symbol font: its characters in table order from slot 33 on.
        for (SlotMetrics& s : slots)
            s = SlotMetrics{};
        // Each character number gets one slot, however many entries carry it, because slotOutline
        // collects the others by number. Numbers left over when the slots run out are dropped.
        std::vector<uint16_t> seen;
        int next = kSymbolFirstSlot;
        for (int e = 0; e < URW_TABLE_ENTRIES - 1 && next < FNT_SLOT_COUNT; ++e) {
            const IkEntry& en = font->entries[e];
            if (en.used == URW_UNUSED || en.number == 0 ||
                std::find(seen.begin(), seen.end(), en.number) != seen.end())
                continue;
            seen.push_back(en.number);
            slots[next++].entry = e;
        }
    }

    FntCharTable records{};
    for (int slot = 0; slot < FNT_SLOT_COUNT; ++slot) {
        FntCharRecord& r = records[size_t(slot)];
        r = FntCharRecord{};
        r.scale = 1.0f;
        SlotMetrics& m = slots[slot];
        IkRecord rec;
        if (m.entry < 0 || !font->record(font->entries[m.entry].block, &rec)) continue;
        m.hasRecord = true;
        // Side bearings are the gaps between the reference lines and the box. With leftRef 0, xMin
        // 50, xMax 650 and rightRef 700, both are 50 and the width is 600. They are kept in 32
        // bits because the difference of two 16-bit values may not fit in 16.
        m.left = int32_t(rec.xMin) - rec.leftRef;
        m.right = int32_t(rec.rightRef) - rec.xMax;
        m.width = int32_t(rec.xMax) - rec.xMin;
        r.slot = uint8_t(slot);
        r.pointCount = clamp16(rec.n);
        // These are still file units. slotOutline later overwrites the spacings, advance and box
        // with scaled values for each slot that has a record.
        r.leftSpacing = clamp16(m.left);
        r.rightSpacing = clamp16(m.right);
        r.advance = clamp16(m.width);
        r.xMin = rec.xMin;
        r.xMax = rec.xMax;
        r.yMin = rec.yMin;
    }
    conv_reportProgress(job, 10);

    auto table = std::make_unique<FntKerningTable>();
    for (int i = 0; i < FNT_SLOT_COUNT; ++i) {
        // The row belongs to the first character of a pair and the column to the second.
        int8_t* row = table->pairs[i];
        std::fill(row, row + FNT_SLOT_COUNT, int8_t(0));
        if (dk.present()) {
            int values[FNT_SLOT_COUNT];
            // Starting both at 0 means the shift is chosen for a range that includes zero.
            int lo = 0, hi = 0;
            for (int j = 0; j < FNT_SLOT_COUNT; ++j) {
                // The gap between the two boxes: the right bearing of the first character, the
                // left bearing of the second and the pair value. Slots without a record add
                // bearings of 0.
                const int32_t v =
                    dk.value(kSlotPrintable[i], kSlotPrintable[j]) + slots[j].left + slots[i].right;
                values[j] = conv_kerningByte(conv_fdsUnits(v));
                lo = std::min(lo, values[j]);
                hi = std::max(hi, values[j]);
            }
            const int shift = conv_kerningShift(lo, hi);
            slots[i].shift = shift;
            // What the shift adds to the whole row is taken from the first character's advance, 40
            // units per step: a shift of 5 costs 200. For a slot without a record this value is
            // final; the others have it recomputed from slots[i].shift.
            records[size_t(i)].advance = clamp16(records[size_t(i)].advance - shift * 40);
            for (int j = 0; j < FNT_SLOT_COUNT; ++j)
                row[j] = int8_t(std::clamp(values[j] + shift, -128, 127));
        } else if (!symbol || mapped > 0) {
            // Without pair values only the bearings count, and no shift is applied, so the
            // advances stay untouched. A symbol font with no mapped character at all does not come
            // here and keeps its row of zeros.
            for (int j = 0; j < FNT_SLOT_COUNT; ++j)
                row[j] = int8_t(uint8_t(
                    conv_kerningByte(conv_fdsUnits(slots[i].right + slots[j].left)) & 0xFF));
        }
        conv_reportProgress(job, 10 + i * 15 / FNT_SLOT_COUNT);
    }

    std::vector<FntPoint> points;
    OutlineSet set;
    for (int slot = 0; slot < FNT_SLOT_COUNT; ++slot) {
        if (!slots[slot].hasRecord) continue;
        slotOutline(*font, symbol, slot, slots[slot], &records[size_t(slot)], &set, &points);
        conv_reportProgress(job, 25 + slot * 75 / FNT_SLOT_COUNT);
    }
    return conv_fontFileBytes(conv_foreignFontHeader(), records, *table, points);
}

int64_t conv_urwLogoReadLoops(const uint8_t* data, size_t size,
                              const std::function<void(OutlineSet&)>& loop, ConvJob* job) {
    // An upper limit for the records, computed signed so that a file shorter than the data offset
    // does not wrap to a huge count. The extra 10 keep the progress below 50, and m cannot be 0
    // inside the loop.
    const int64_t m = (int64_t(size) - int64_t(URW_LOGO_DATA)) / int64_t(URW_LOGO_RECORD) + 10;
    OutlineSet set;
    double penX = 0, penY = 0;
    bool firstPoint = true;
    int64_t r = 0;
    int lastPercent = -1;
    for (; r < m; ++r) {
        const size_t at = URW_LOGO_DATA + size_t(r) * URW_LOGO_RECORD;
        if (at + URW_LOGO_RECORD > size) break;  // a short read ends the drawing
        const uint8_t type = data[at];
        if (type == 0) break;
        // Coordinates are relative to the previous record: steps of 100 and -30 end at 70. The pen
        // must move before the type is looked at, because records that draw nothing still displace
        // what follows.
        penX += s16(data + at + 2);
        penY += s16(data + at + 4);
        int32_t state = type == 12   ? OUTL_START
                        : type == 13 ? OUTL_CORNER
                        : type == 14 ? OUTL_SPLINE
                        : type == 15 ? OUTL_JOINT
                                     : 0;
        const int percent = int(r * 50 / m);
        if (percent != lastPercent) conv_reportProgress(job, lastPercent = percent);
        // State 0 marks a record without a point, which relies on the OUTL_ values used here being
        // nonzero.
        if (!state) continue;
        if (firstPoint) state = OUTL_START;
        firstPoint = false;
        // A new start closes the loop collected so far. The set is cleared right after the
        // callback, so the callback may change it freely.
        if (state == OUTL_START && !set.points.empty()) {
            loop(set);
            set.clear();
        }
        // The pen may wander far; the point stays within the integers of the outline.
        const auto whole = [](double v) {
            return int32_t(std::clamp(std::trunc(v), -2147483647.0, 2147483647.0));
        };
        conv_outlineAddPoint(&set, state, whole(penX), whole(penY));
    }
    // No start follows the last loop, so it is handed over here.
    if (!set.points.empty()) loop(set);
    // The number of records read, including those without a point but not the one that ended the
    // drawing.
    return r;
}

// Fails with part of the destination possibly written, so any result other than CONV_OK means that
// the file is incomplete.
int conv_urwLogoBuild(const uint8_t* data, size_t size, int streamFd, int destFd, ConvJob* job) {
    ContourFileHeader h{};
    contour_initHeader(&h);
    uint8_t raw[CFILE_HEADER_SIZE];
    cfile_encodeHeader(h, raw);
    // The header is written with its initial values first, since the point count is known only
    // after the last point has gone through the compact writer.
    if (::pwrite(destFd, raw, sizeof raw, 0) != ssize_t(sizeof raw)) return CONV_ERR_DESTINATION;
    ConvPointStream stream;
    stream.fd = streamFd;
    conv_urwLogoReadLoops(
        data, size,
        [&](OutlineSet& loop) {
            conv_cleanLogoOutline(&loop);
            conv_writeLogoPoints(&loop, &stream);
        },
        job);
    // The loop callback returns nothing, so a failed write to the stream is noticed only here,
    // before the points are read back.
    if (stream.failed) return CONV_ERR_TEMP;
    FioReader in(streamFd, 0, stream.count * int64_t(CFILE_RAW_POINT_SIZE));
    ConvCompactWriter out(destFd);
    int lastPercent = -1;
    for (int64_t k = 0; k < stream.count; ++k) {
        const uint8_t* p = in.next(CFILE_RAW_POINT_SIZE);
        if (!p) return CONV_ERR_TEMP;
        const ContourPoint raw = cfile_decodeRawPoint(p);
        // Raw coordinates are hundredths: 1250 becomes 12.5.
        out.add(CompactPoint{int16_t(raw.code), float(raw.x * 0.01), float(raw.y * 0.01)});
        // The second half of the progress, 50 to 99. An empty stream never enters the loop, so the
        // division by the count is not reached with 0.
        const int percent = int(50 + k * 50 / stream.count);
        if (percent != lastPercent) conv_reportProgress(job, lastPercent = percent);
    }
    if (!out.finish()) return CONV_ERR_DESTINATION;
    // The header stores the count in 32 bits.
    if (out.count() > INT32_MAX) return CONV_ERR_FAILED;
    h.pointCount = int32_t(out.count());
    h.pointOffset = int32_t(CFILE_HEADER_SIZE);
    const int rc = contour_writeLoopTable(destFd, &h, 0);
    // Exceeding a limit of the format is reported as a failed conversion, not as a write error on
    // the destination.
    if (rc == CFILE_E_LIMIT) return CONV_ERR_FAILED;
    if (rc != 0) return CONV_ERR_DESTINATION;
    conv_reportProgress(job, 100);
    return CONV_OK;
}

// Returns 1 for a font and 0 otherwise; a file shorter than 158 bytes is never one.
int16_t conv_urwFontDetect(const char* path) {
    uint8_t head[158] = {};
    if (conv_readAt(path, 0, head, sizeof head) != sizeof head ||
        std::memcmp(head + 11, "SIGNUS P", 8) != 0)
        return 0;
    const uint8_t* name = head + 146;
    // Skips the padding at the end of the 12-byte name, which must then end in IK. For ABCD.IK
    // followed by blanks, k stops at 6. Stopping at 1 keeps name[k - 1] inside the field when the
    // name is blank.
    int k = 11;
    while (k > 1 && (name[k] == ' ' || name[k] == 0))
        --k;
    return name[k - 1] == 'I' && name[k] == 'K' ? 1 : 0;
}

int16_t conv_urwLogoDetect(const char* path) {
    static const uint8_t kMagic[4] = {111, 0, 32, 50};
    uint8_t head[4] = {};
    if (conv_readAt(path, 0, head, 4) != 4 || std::memcmp(head, kMagic, 4) != 0) return 0;
    uint8_t recs[10 * URW_LOGO_RECORD] = {};
    const size_t got = conv_readAt(path, long(URW_LOGO_DATA), recs, sizeof recs);
    // The section mark and at least four more records before the end of the drawing.
    int read = 0;
    // Looks at whole records only, ten at most. An unexpected type rejects the file at once, even
    // after five good records, while a type of 0 merely ends the count.
    for (size_t k = 0; (k + 1) * URW_LOGO_RECORD <= got; ++k) {
        const uint8_t type = recs[k * URW_LOGO_RECORD];
        if (type == 0) break;
        if (k == 0 ? type != 11 : !((type >= 11 && type <= 15) || type == 45)) return 0;
        ++read;
    }
    return read >= 5 ? 1 : 0;
}

int conv_urwFontConvert(ConvJob* job) {
    conv_reportProgress(job, 0);
    try {
        return convertUrwFont(job);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes an error code here, so the caller needs no handler for it.
        return CONV_ERR_MEMORY;
    }
}

int conv_urwLogoConvert(ConvJob* job) {
    try {
        return convertUrwLogo(job);
    } catch (const std::bad_alloc&) {
        return CONV_ERR_MEMORY;
    }
}
