/*
 * Opens the program's font files, checks their header against the file's size, and makes new
 * fonts, single characters and kerning tables. openFont finds and checks the file;
 * fnt_writeCharacter and fnt_writeKerningTable then copy it whole through FontRewrite, change the
 * copy and commit it. Failures met while the copy is changed are remembered in FontRewrite and
 * surface at commit, which is why results in between are often not looked at. kern_computeTable
 * reads both tables, computes pairs and hands the result to fnt_writeKerningTable.
 * fnt_openForUpdate is the exception: it gives out a descriptor on the font itself.
 */
#include "fonts/fnt_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/contour.h"
#include "core/debug_trace.h"
#include "core/file_io.h"
#include "core/node_store.h"
#include "core/services_record.h"
#include "document/doc_object.h"
#include "document/node_loop_file.h"
#include "fonts/char_io.h"
#include "fonts/font_manager.h"
#include "fonts/font_services.h"
#include "platform/atomic_file.h"
#include "platform/bytes.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "resources/res_set.h"

using namespace bytes;

namespace {

enum : int { RES_STR_ASK_KERNING = 2327 };

// Points move through a buffer of at most this many, halved while it cannot be had.
constexpr int32_t kMoveChunk = 5000;
// A character is scaled so that no coordinate exceeds this many font units.
constexpr double kFontUnitsLimit = 32000.0;
// Files are copied in pieces of this many bytes.
constexpr size_t kCopyChunk = 65536;

// Conversions to the file's integers truncate toward zero; what does not fit is held at the
// field's limit.
int16_t toInt16(double v) {
    // NaN is the one value unequal to itself. The clamp would let it through, and converting it to
    // an integer is undefined.
    if (!(v == v)) return 0;
    // For example 40000.7 becomes 32767 and -1.9 becomes -1.
    return int16_t(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

int8_t toInt8(double v) {
    if (!(v == v)) return 0;
    return int8_t(std::clamp(std::trunc(v), -128.0, 127.0));
}

// A font opened for reading, with its header checked against its size.
struct FontFile {
    std::string path;
    UniqueFd fd;
    int64_t size = 0;
    // Kept as read, so that fnt_writeCharacter can change one field in it and write the other
    // bytes back as they were.
    uint8_t rawHeader[FNT_HEADER_SIZE] = {};
    FntHeader header{};
};

// Fills f and returns 0, or FNT_FILE_E_OPEN. update and flags are independent: the functions that
// rewrite through a copy pass update together with O_RDONLY, since the font's own descriptor is
// just their source.
int openFont(const char* name, const char* dirName, bool update, int flags, FontFile* f) {
    if (!name || !*name) return FNT_FILE_E_OPEN;
    // A copy in the font cache would hide the change from every later open.
    if (update) font_dropCacheEntry(FONT_LIST_FONTS, dirName, name);
    std::string path;
    if (font_resolvePath(FONT_LIST_FONTS, name, dirName, &path) != 0) return FNT_FILE_E_OPEN;
    f->path = fnt_completePath(path, ".FNT");
    f->fd.reset(::open(f->path.c_str(), flags | O_CLOEXEC));
    if (!f->fd.valid()) return FNT_FILE_E_OPEN;
    f->size = fio_size(f->fd.get());
    // The size is tested before the read, so a file shorter than its header is refused without
    // being decoded.
    if (!fio_fits(0, 1, FNT_HEADER_SIZE, f->size) ||
        !fio_readAt(f->fd.get(), 0, f->rawHeader, FNT_HEADER_SIZE))
        return FNT_FILE_E_OPEN;
    f->header = fnt_decodeHeader(f->rawHeader);
    const FntHeader& h = f->header;
    // Both tables must lie wholly inside the file, but the points need only start there. A font
    // fresh from fnt_createFile has a pointOffset equal to its size, 25484, and must pass.
    if (!fio_fits(h.charTableOffset, 1, FNT_CHAR_TABLE_SIZE, f->size) ||
        !fio_fits(h.kerningOffset, 1, FNT_KERNING_SIZE, f->size) || h.pointOffset > f->size) {
        dbg_trace("fnt_openForUpdate : %s : tables outside the file", f->path.c_str());
        return FNT_FILE_E_OPEN;
    }
    return 0;
}

// Relies on openFont having checked the table's offset against the file's size.
bool readCharTable(const FontFile& f, FntCharTable* table) {
    uint8_t raw[FNT_CHAR_TABLE_SIZE];
    if (!fio_readAt(f.fd.get(), f.header.charTableOffset, raw, sizeof raw)) return false;
    fnt_decodeCharTable(raw, table);
    return true;
}

// A changed font: a copy of the whole file beside it, changed in place and put in the font's
// place by commit. Given up, it goes and the font stays as it was.
class FontRewrite {
  public:
    // Must succeed before read, write or fd are used. A file of 70000 bytes is copied as 65536 and
    // then 4464 bytes; f is not needed by the rewrite afterwards.
    bool begin(const FontFile& f) {
        if (!aside_.openUnique(f.path)) return false;
        std::vector<uint8_t> buf(kCopyChunk);
        for (int64_t at = 0; at < f.size; at += int64_t(buf.size())) {
            size_t n = size_t(std::min<int64_t>(f.size - at, int64_t(buf.size())));
            if (!fio_readAt(f.fd.get(), at, buf.data(), n) ||
                !fio_writeAt(aside_.fd(), at, buf.data(), n))
                return false;
        }
        return true;
    }
    int fd() const { return aside_.fd(); }
    // The failure sticks: after the first one nothing more is read, false is returned from then
    // on, and commit refuses.
    bool read(int64_t at, void* out, size_t n) {
        readFailed_ = readFailed_ || !fio_readAt(fd(), at, out, n);
        return !readFailed_;
    }
    // Sticks like a failed read, so a caller may issue several writes in a row and test commit
    // alone.
    bool write(int64_t at, const void* data, size_t n) {
        writeFailed_ = writeFailed_ || !fio_writeAt(fd(), at, data, n);
        return !writeFailed_;
    }
    // A write made elsewhere failed.
    void writeFailed() { writeFailed_ = true; }
    // 0, or the code of what failed.
    int commit() {
        // Both flags are tested before the copy takes the font's place, so a copy with a hole in
        // it is not committed.
        if (readFailed_) return FNT_FILE_E_OPEN;
        if (writeFailed_ || !aside_.commit()) return FNT_FILE_E_WRITE;
        return 0;
    }

  private:
    AtomicFile aside_;
    bool readFailed_ = false;
    bool writeFailed_ = false;
};

// The whole table is written, not one record, because removing a character's points also changes
// firstPoint in other records.
bool writeCharTable(FontRewrite& out, const FontFile& f, const FntCharTable& table) {
    uint8_t raw[FNT_CHAR_TABLE_SIZE];
    fnt_encodeCharTable(table, raw);
    return out.write(f.header.charTableOffset, raw, sizeof raw);
}

// Moves count points from place from down to place to (to < from), through a buffer of at most
// kMoveChunk points. False when no buffer can be had.
bool movePoints(FontRewrite& out, int64_t pointOffset, int32_t from, int32_t to, int32_t count) {
    // Nothing has to move when the replaced character was the last one in the point area.
    if (count <= 0) return true;
    std::unique_ptr<uint8_t[]> buf;
    // A large move first tries 5000 points, then 2500, 1250 and so on down to 2; if that fails
    // too, the move is given up.
    int32_t capacity = std::min(count, kMoveChunk);
    for (;;) {
        buf.reset(new (std::nothrow) uint8_t[size_t(capacity) * FNT_POINT_SIZE]);
        if (buf || capacity <= 2) break;
        capacity /= 2;
    }
    if (!buf) return false;
    // The source and target ranges may overlap. Since to lies below from, going upward writes just
    // over points that were already read; going downward would destroy unread ones.
    for (int32_t moved = 0; moved < count;) {
        int32_t n = std::min(capacity, count - moved);
        size_t bytes = size_t(n) * FNT_POINT_SIZE;
        // A failure ends the loop, yet true is returned: false is kept for the missing buffer, and
        // commit reports the failed read or write.
        if (!out.read(pointOffset + int64_t(from + moved) * int64_t(FNT_POINT_SIZE), buf.get(),
                      bytes) ||
            !out.write(pointOffset + int64_t(to + moved) * int64_t(FNT_POINT_SIZE), buf.get(),
                       bytes))
            break;
        moved += n;
    }
    return true;
}

// The point-edited object's loops as points of the character: fillers skipped, scaled from the
// box origin, a last place that starts a loop dropped, a last point made a line point, and a
// point at the place of the one before dropped. The number written, or -1 when a loop cannot be
// had.
int32_t appendLoops(FontRewrite& out, int64_t at, NodeStore* store, double x0, double y0,
                    double s) {
    // Writes straight to the copy's descriptor and so bypasses the flags of FontRewrite; the
    // result of flush is passed on by hand at the end.
    FioWriter writer(out.fd(), at);
    int32_t written = 0;
    for (int32_t L = 0; L < store->nodeLoopCount; ++L) {
        NodePoint* places = nullptr;
        int32_t slot = dc_lockLoop(store, L, &places);
        // The caller returns on -1 without a commit, so the points already put into the copy do no
        // harm to the font.
        if (slot < 0) return -1;
        const int32_t n = store->nodeLoops[L].pointSlots;
        bool any = false;
        FntPoint last{};
        for (int32_t i = 0; i < n; ++i) {
            // The low four bits tell the kind of point; the higher bits are not carried into the
            // file.
            int32_t code = places[i].code & 0xF;
            if (code == PT_FILLER) continue;
            // Places are in 1/1000 mm, the origin in mm and s in font units per mm. With x =
            // 12500, x0 = 2.5 and s = 400 the point lands at (12.5 - 2.5) * 400 = 4000.
            FntPoint p{int16_t(code), toInt16((places[i].x / 1000.0 - x0) * s),
                       toInt16((places[i].y / 1000.0 - y0) * s)};
            if (i == n - 1) {
                if (code == PT_START) continue;
                p.state = PT_LINE;
            }
            // Compared after the conversion to font units, so places that differ in the editor can
            // still merge: 4000.2 and 4000.9 both become 4000. any starts false for each loop,
            // which keeps a loop's first point even where the previous loop ended on the same
            // place.
            if (any && p.x == last.x && p.y == last.y) continue;
            uint8_t raw[FNT_POINT_SIZE];
            fnt_encodePoint(p, raw);
            writer.put(raw, sizeof raw);
            last = p;
            any = true;
            ++written;
        }
        dc_unlockLoop(store, slot, 0);
    }
    if (!writer.flush()) out.writeFailed();
    return written;
}

}  // namespace

// The dot is looked for in the file name alone, so one in a directory name does not count:
// "a.b/ABC" becomes "a.b/ABC.FNT", while "a.b/ABC.X" stays.
std::string fnt_completePath(std::string_view path, std::string_view extension) {
    std::string full(path);
    if (path_baseName(full).find('.') == std::string::npos) full += extension;
    std::string dir = path_dirName(full);
    if (auto found = path_findInDirectory(dir.empty() ? "." : dir, path_baseName(full)))
        return *found;
    // With no file found the completed path is still returned; fnt_createFile needs it to make a
    // new one.
    return full;
}

// --- Operations -----------------------------------------------------------------------------

int fnt_openForUpdate(const char* fontName, const char* dirName, int* charTableOffset,
                      int* kerningOffset, int* pointOffset, int16_t readOnly) {
    FontFile f;
    // Changes made through this descriptor land in the font itself, not in a copy that could be
    // given up.
    if (openFont(fontName, dirName, !readOnly, readOnly ? O_RDONLY : O_RDWR, &f) != 0 ||
        ::lseek(f.fd.get(), off_t(FNT_HEADER_SIZE), SEEK_SET) < 0)
        return FNT_FILE_E_OPEN;
    if (charTableOffset) *charTableOffset = int(f.header.charTableOffset);
    if (kerningOffset) *kerningOffset = int(f.header.kerningOffset);
    if (pointOffset) *pointOffset = int(f.header.pointOffset);
    // Ownership passes to the caller; without the release, f would close the descriptor on return.
    return f.fd.release();
}

int fnt_createFile(const char* fontName, const char* dirName) {
    if (!fontName || !*fontName) return FNT_FILE_E_NO_PATH;
    // A cached copy of a font made anew would otherwise be read in place of the new one.
    font_dropCacheEntry(FONT_LIST_FONTS, dirName, fontName);
    std::string path;
    if (font_resolvePath(FONT_LIST_FONTS, fontName, dirName, &path) != 0) return FNT_FILE_E_NO_PATH;
    path = fnt_completePath(path, ".FNT");

    FntHeader h{};
    std::memcpy(h.magic, FNT_MAGIC, 4);
    h.version = FNT_VERSION;
    h.slotCount = FNT_SLOT_COUNT;
    // A longer name is cut at FNT_NAME_SIZE. A shorter one is followed by zeros, because h starts
    // zeroed.
    std::memcpy(h.name, fontName, std::min(std::strlen(fontName), FNT_NAME_SIZE));
    // The parts follow one another without gaps: header, character table, kerning table, points.
    // Each offset is the end of the part before.
    h.charTableOffset = FNT_HEADER_SIZE;
    h.kerningOffset = h.charTableOffset + FNT_CHAR_TABLE_SIZE;
    h.pointOffset = h.kerningOffset + FNT_KERNING_SIZE;
    FntCharTable table{};
    // Apart from its own number a record stays zero; a pointCount of 0 marks a character without
    // an outline.
    for (int32_t i = 0; i < FNT_SLOT_COUNT; ++i)
        table[size_t(i)].slot = uint8_t(i);
    // The buffer ends where the points would begin, and its zero fill already is the empty kerning
    // table.
    std::vector<uint8_t> bytes(h.pointOffset, 0);
    fnt_encodeHeader(h, bytes.data());
    fnt_encodeCharTable(table, bytes.data() + h.charTableOffset);

    AtomicFile out;
    if (!out.openUnique(path) || !fd_writeAll(out.fd(), bytes.data(), bytes.size()) ||
        !out.commit())
        return FNT_FILE_E_CREATE;
    // The new font is listed in the directory it was written to.
    FontDirEntry dir;
    // The lookup turns a null or unknown dirName into the directory's display name. The font
    // exists by now, so a failed lookup skips the listing but not the success.
    if (font_getDirEntry(FONT_LIST_FONTS, dirName, &dir, 1) == 0)
        font_registerFile(FONT_LIST_FONTS, fontName, dir.displayName, FNT_FILE_KINDS);
    return 0;
}

// Removes the old points, appends the new ones behind the last used place and rewrites the record,
// all in a copy. Every return before commit leaves the font as it was.
int fnt_writeCharacter(const CharWriteRequest* request) {
    if (!request) return FNT_FILE_E_OPEN;
    const uint8_t slot = FntCharMap[request->character];
    if (slot == FNT_NO_SLOT) return FNT_FILE_E_OPEN;
    const bool blank = request->character == FNT_BLANK;
    DocObject* obj = cfile_editedObject(request->document);
    if (!obj && !blank) return FNT_FILE_E_LOOPS;

    FontFile f;
    if (openFont(request->fontName, request->directory, true, O_RDONLY, &f) != 0)
        return FNT_FILE_E_OPEN;

    // Font units per mm: the box and every loop fit within 32000 units of the origin.
    const double W = request->width, H = request->height;
    double x0 = 0, y0 = 0;
    // The reference box holds y at index 0 and x at index 1.
    if (obj) x0 = obj->kindData.pointData.nodeRefBox[1], y0 = obj->kindData.pointData.nodeRefBox[0];
    double s, minX, maxX, minY, maxY;  // the box in 1/1000 mm
    if (blank) {
        // The longer side of the box becomes 32000 units: a blank of 5 x 10 mm gets s = 3200 and
        // an advance of 16000.
        s = kFontUnitsLimit / std::max(W, H);
        minX = x0 * 1000, minY = y0 * 1000, maxX = (x0 + W) * 1000, maxY = (y0 + H) * 1000;
    } else {
        auto extent = font_services().nodeGetExtent;
        if (!extent) {
            core_traceMissingService("nodeGetExtent");
            return FNT_FILE_E_LOOPS;
        }
        int32_t ix0, ix1, iy0, iy1;
        extent(request->document, &ix0, &ix1, &iy0, &iy1);
        minX = ix0, maxX = ix1, minY = iy0, maxY = iy1;
        // The farthest reach from the origin to either side counts, and the smaller s of the two
        // axes wins. For a box of 10 x 20 mm with loops reaching 8 and 25 mm, s = min(3200, 1280)
        // = 1280.
        double ex = std::max(std::fabs(minX / 1000 - x0), std::fabs(maxX / 1000 - x0));
        double ey = std::max(std::fabs(minY / 1000 - y0), std::fabs(maxY / 1000 - y0));
        s = std::min(kFontUnitsLimit / std::max(ex, W), kFontUnitsLimit / std::max(ey, H));
    }
    // H * s is the box height in font units, so units times scale make any box FNT_UNITS high.
    // That lets kern_computeTable add spacings of characters written with different s.
    const double scale = FNT_UNITS / (H * s);
    // A height of 0 makes the scale infinite, and !(s > 0) also catches NaN. Tested here, before
    // the copy is made.
    if (!std::isfinite(s) || !(s > 0) || !std::isfinite(scale)) return FNT_FILE_E_NO_SIZE;

    FntCharTable table;
    if (!readCharTable(f, &table)) return FNT_FILE_E_OPEN;
    // end becomes the number of point places in use. firstPoint counts from 1, so a character at
    // 41 with 10 points gives 41 - 1 + 10 = 50.
    int32_t end = 0;
    for (const FntCharRecord& r : table)
        if (r.firstPoint >= 0 && r.pointCount > 0)
            end = std::max(end, r.firstPoint - 1 + r.pointCount);
    FntCharRecord& rec = table[slot];
    const int32_t oldCount = std::max<int32_t>(rec.pointCount, 0);
    // An outline has to start at place 1 or later; otherwise the move below would reach in front
    // of the point area.
    if (oldCount > 0 && rec.firstPoint < 1) return FNT_FILE_E_OPEN;

    FontRewrite out;
    if (!out.begin(f)) return FNT_FILE_E_WRITE;
    const int64_t points = f.header.pointOffset;
    if (oldCount > 0) {
        // With firstPoint 11, 5 old points and end 30, the 15 points from place 15 on move down to
        // place 10, end becomes 25, and a character at 16 is renumbered to 11.
        const int32_t first = rec.firstPoint - 1;
        if (!movePoints(out, points, first + oldCount, first, end - (first + oldCount)))
            return FNT_FILE_E_MOVE_MEMORY;
        end -= oldCount;
        for (FntCharRecord& r : table)
            if (&r != &rec && r.firstPoint > rec.firstPoint)
                r.firstPoint = int16_t(r.firstPoint - oldCount);
    }
    int32_t written = 0;
    if (!blank) {
        // The new outline goes behind all others instead of into the old gap, so its length need
        // not match the old one.
        written = appendLoops(out, points + int64_t(end) * int64_t(FNT_POINT_SIZE),
                              &obj->kindData.pointData.nodeStore, x0, y0, s);
        if (written < 0) return FNT_FILE_E_LOOPS;
    }
    // end + 1 is tested as well because firstPoint is set to it even when no point was written,
    // and it must fit 16 bits.
    if (end + 1 > FNT_MAX_POINTS || end + written > FNT_MAX_POINTS)
        return FNT_FILE_E_TOO_MANY_POINTS;

    rec.pointCount = int16_t(written);
    rec.firstPoint = int16_t(end + 1);
    rec.scale = float(scale);
    rec.advance = toInt16(W * s);
    // The box is stored relative to the origin: for the blank it runs from 0 to W * s and from 0
    // to H * s.
    rec.xMin = toInt16((minX / 1000 - x0) * s);
    rec.xMax = toInt16((maxX / 1000 - x0) * s);
    rec.yMin = toInt16((minY / 1000 - y0) * s);
    rec.yMax = toInt16((maxY / 1000 - y0) * s);
    rec.leftSpacing = toInt16(request->leftSpacing * s);
    rec.rightSpacing = toInt16(request->rightSpacing * s);
    writeCharTable(out, f, table);
    // The header's total of used point places; it must agree with the records just written.
    putU32le(f.rawHeader + 20, uint32_t(end + written));
    out.write(0, f.rawHeader, FNT_HEADER_SIZE);
    const int rc = out.commit();
    // Whoever holds the shared tables must not take them for this font's current ones.
    if (rc == 0) char_forgetSharedTable();
    return rc;
}

int kern_computeTable(const char* fontName, const char* dirName, int mode, uint8_t character) {
    char question[256];
    if (!res_getString(RES_STR_ASK_KERNING, question, sizeof question))
        text_copy(question, sizeof question, num_format("# %d", int(RES_STR_ASK_KERNING)));
    auto ask = font_services().askYesNo;
    if (!ask) core_traceMissingService("askYesNo");
    // A missing service or an answer other than 1 declines, before any file is opened.
    if (!ask || ask(0, question) != 1) return FNT_KERN_DECLINED;

    const uint8_t slot = FntCharMap[character];
    if (slot == FNT_NO_SLOT) return FNT_FILE_E_OPEN;
    FontFile f;
    if (openFont(fontName, dirName, true, O_RDONLY, &f) != 0) return FNT_FILE_E_OPEN;
    FntCharTable table;
    FntKerningTable kerning;
    if (!readCharTable(f, &table) ||
        !fio_readAt(f.fd.get(), f.header.kerningOffset, kerning.pairs, FNT_KERNING_SIZE))
        return FNT_FILE_E_OPEN;
    for (int32_t i = 0; i < FNT_SLOT_COUNT; ++i) {
        for (int32_t j = 0; j < FNT_SLOT_COUNT; ++j) {
            // For one character this leaves its row and column, 145 + 145 - 1 = 289 pairs; the
            // others keep the values read from the file. Any other mode computes all pairs.
            if (mode == FNT_KERNING_CHARACTER && i != slot && j != slot) continue;
            const FntCharRecord& a = table[size_t(i)];
            const FntCharRecord& b = table[size_t(j)];
            // A right spacing of 300 at scale 0.3 and a left spacing of 200 at scale 0.25 give (90
            // + 50) / 40 = 3.5, stored as 3.
            kerning.pairs[i][j] =
                toInt8((a.rightSpacing * double(a.scale) + b.leftSpacing * double(b.scale)) /
                       FNT_KERNING_UNIT);
        }
    }
    return fnt_writeKerningTable(fontName, dirName, kerning);
}

// Opens the font anew and copies its present state, so the bytes outside the kerning table come
// from the file and not from the caller.
int fnt_writeKerningTable(const char* fontName, const char* dirName, const FntKerningTable& table) {
    FontFile f;
    if (openFont(fontName, dirName, true, O_RDONLY, &f) != 0) return FNT_FILE_E_OPEN;
    FontRewrite out;
    if (!out.begin(f)) return FNT_FILE_E_WRITE;
    out.write(f.header.kerningOffset, table.pairs, FNT_KERNING_SIZE);
    return out.commit();
}
