/*
 * Turns two older binary document forms, "WWZZ" and the byte-swapped "ZZMM", into the current
 * "XWZZ" form in memory, so that docfile_read needs to handle only one layout. A Converter walks
 * the old bytes once, front to back, widening counts and integers and rebuilding the block offset
 * table as it writes. While passing fields through it remembers the current object's kind, flags
 * and loop count, because these decide how a later point field is laid out. Input that is cut
 * short yields a shorter output rather than an error here. The question about opening an older
 * version comes after the conversion, since the conversion is what finds the file's own version.
 */
#include "document/doc_file_older.h"

#include <cstring>

#include "core/contour_file.h"
#include "core/file_services.h"
#include "document/doc_calls.h"
#include "document/doc_file.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

constexpr uint32_t MARK_BEGIN = 0xF0FE;
constexpr uint32_t MARK_END = 0xF0FF;
constexpr uint32_t TAG_KIND = 0xD101;
constexpr uint32_t TAG_FLAGS = 0xD12F;
constexpr uint32_t TAG_LOOP_COUNT = 0x9115;
constexpr uint32_t TAG_POINTS = 0x9703;
constexpr uint32_t TAG_CACHE_MODE = 0xE10B;
constexpr uint32_t POINT_DATA_COMPACT = 0x80;  // flags: embedded points in the compact form
constexpr float OLDER_POINT_UNIT = 0.025f;     // millimetres per unit of the int16 points
constexpr size_t EXTENDED_SIZE = 12;

// Bytes of one value per type: "WWZZ", and "ZZMM" with its extended numbers.
constexpr size_t kOlderWidth[10] = {0, 2, 8, 2, 1, 16, 4, 6, 4, 1};
// The extended numbers take 12 bytes here against 8 for a plain double, so a type 5 pair takes 24
// against 16. The index is the type nibble of the tag, bits 8 to 11: 0x9703 gives 7, a width of 6.
constexpr size_t kSwappedWidth[10] = {0, 2, 12, 2, 1, 24, 4, 6, 4, 1};
// A loop record read field by field: the type-1 fields are 16 bits wide in these forms.
constexpr size_t LOOP_FIELDS = 10;
// The widths must add up to OLDER_LOOP_RECORD_SIZE: four fields of 2 bytes and six of 4 make 32.
// points() takes the records as one piece by that size, then steps through it by these widths.
constexpr size_t kLoopFieldWidth[LOOP_FIELDS] = {2, 2, 4, 4, 2, 4, 4, 4, 4, 2};
constexpr size_t OLDER_LOOP_RECORD_SIZE = 32;

bool hasMagic(const uint8_t* data, size_t size, const char* magic) {
    return size >= 4 && std::memcmp(data, magic, 4) == 0;
}

// Serves for one pass over one file: the read position and the object state carry on from field to
// field and are not reset. It keeps a pointer to the input rather than a copy, so the bytes must
// outlive it.
class Converter {
  public:
    Converter(const uint8_t* data, size_t size, bool swapped)
        : r_(data, size),
          base_(data),
          swapped_(swapped),
          width_(swapped ? kSwappedWidth : kOlderWidth) {}

    // Filled by run() from the file's header; stays 0 when the header is cut short.
    int32_t version = 0;

    // Converts up to the last block announced or the first field that cannot be read whole.
    void run(bytes::Writer& w) {
        r_.skip(4);
        const uint8_t* head = take(4);
        const int32_t n = head ? int16_t(u16(head + 2)) : 0;
        if (head) version = u16(head);
        w.bytes("XWZZ", 4);
        w.i32le(DOCFILE_OLDER_VERSION);
        w.i32le(n);
        // The old offsets are skipped, because the converted fields have other lengths. A count
        // below 1, negative ones included, leaves an output of the header alone.
        if (n < 1 || !take(size_t(n) * 4)) return;
        const size_t tableAt = w.size();
        // Placeholder entries, patched as each begin mark is met. The table starts at byte 12 when
        // the writer starts empty, behind the magic, the version and the count.
        w.zeros(size_t(n) * 4);
        int32_t begun = 0, ended = 0;
        // Blocks are counted by their end marks, so whatever follows the last announced block is
        // ignored.
        while (ended < n) {
            const uint8_t* t = take(2);
            if (!t) return;
            const uint32_t tag = u16(t);
            const int type = int((tag >> 8) & 0xF);
            if (type == 0) {
                // The offset is taken before the tag is written, so the entry points at the begin
                // mark itself. Testing begun against n keeps surplus begin marks from patching
                // beyond the table.
                if (tag == MARK_BEGIN && begun < n)
                    w.patchU32le(tableAt + 4 * size_t(begun++), uint32_t(w.size()));
                if (tag == MARK_END) ++ended;
                w.u32le(tag);
                continue;
            }
            const uint8_t* c = take(2);
            if (!c) return;
            // Counts are 16 bits wide in the old forms and 32 in the current one; at most 65535
            // values times 24 bytes cannot overflow size_t.
            const int32_t count = u16(c);
            if (type > 9) {  // no width to convert by: the reader decides
                w.u32le(tag);
                w.i32le(count);
                continue;
            }
            // Must come before the general case: in the compact form the count is of 10-byte
            // points with loop records behind them, not of 6-byte type 7 values.
            if (tag == TAG_POINTS) {
                if (!points(count, w)) return;
                continue;
            }
            const uint8_t* v = take(size_t(count) * width_[type]);
            if (!v) return;
            field(tag, type, count, v, w);
        }
    }

  private:
    // Returns a pointer into the input to n bytes and moves past them, or null when fewer remain.
    // Callers test it before writing the field, so no field is written half.
    const uint8_t* take(size_t n) {
        const size_t at = r_.pos();
        if (!r_.skip(n)) return nullptr;
        return base_ + at;
    }

    uint16_t u16(const uint8_t* p) const {
        return swapped_ ? bytes::getU16be(p) : bytes::getU16le(p);
    }
    uint32_t u32(const uint8_t* p) const {
        return swapped_ ? bytes::getU32be(p) : bytes::getU32le(p);
    }
    // Reads 8 bytes in the plain form and a 12-byte extended number in the swapped one, matching
    // the width tables.
    double dbl(const uint8_t* p) const {
        if (!swapped_) return bytes::getF64le(p);
        double d = 0;
        file_extendedToDouble(p, &d);
        return d;
    }
    float flt(const uint8_t* p) const {
        const uint32_t u = u32(p);
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }

    // One field's values in the current form; notes what decides how later fields are read.
    void field(uint32_t tag, int type, int32_t count, const uint8_t* v, bytes::Writer& w) {
        w.u32le(tag);
        w.i32le(count);
        const size_t width = width_[type];
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* p = v + size_t(i) * width;
            switch (type) {
                case 1: {
                    // Sign-extended on widening: 0xFFFF is written as -1, not 65535.
                    int32_t n = int16_t(u16(p));
                    // The swapped form holds this value in the high byte of the 16 bits: 0x0300
                    // becomes 3.
                    if (tag == TAG_CACHE_MODE && swapped_) n >>= 8;
                    if (i == 0) note(tag, n);
                    w.i32le(n);
                    break;
                }
                case 2:
                    w.f64le(dbl(p));
                    break;
                case 3:
                    w.u16le(u16(p));
                    break;
                case 4:
                    w.u8(swapped_ ? file_legacyChar(*p) : *p);
                    break;
                case 5:
                    w.f64le(dbl(p));
                    // The second number of the pair starts halfway, at byte 8 or, with extended
                    // numbers, at byte 12.
                    w.f64le(dbl(p + width / 2));
                    break;
                case 6:
                    if (i == 0) note(tag, int32_t(u32(p)));
                    w.u32le(u32(p));
                    break;
                case 7:
                    for (int k = 0; k < 3; ++k)
                        w.u16le(u16(p + 2 * k));
                    break;
                case 8:
                    w.f32le(flt(p));
                    break;
                default:
                    w.u8(*p);
                    break;
            }
        }
    }

    // The reader's view of the current object, as far as it decides the embedded points' layout.
    void note(uint32_t tag, int32_t value) {
        if (tag == TAG_KIND) {
            // Values above 7 carry the kind in bits 8 to 11: 0x0305 gives 3. Small values are the
            // kind itself.
            kind_ = value > 7 ? (value >> 8) & 0xF : value;
            object_ = true;
            // Cleared for each new object, so that one object's compact flag does not govern the
            // next one's points.
            flags_ = 0;
        } else if (tag == TAG_FLAGS && object_) {
            flags_ = uint32_t(value);
        } else if (tag == TAG_LOOP_COUNT && object_ && kind_ == OBJ_KIND_POINTDATA) {
            // The cast undoes the sign extension made in field(): 0xFFFF arrives as -1 and is kept
            // as 65535.
            loopCount_ = uint16_t(value);
        }
    }

    // An embedded contour file: compact points and their loop records, or older int16 points.
    bool points(int32_t count, bytes::Writer& w) {
        if (object_ && (flags_ & POINT_DATA_COMPACT)) {
            const uint8_t* p = take(size_t(count) * CFILE_COMPACT_POINT_SIZE);
            // Both pieces are taken before anything is written, so a file that ends within the
            // loop records leaves no point field without them.
            const uint8_t* l = p ? take(size_t(loopCount_) * OLDER_LOOP_RECORD_SIZE) : nullptr;
            if (!p || !l) return false;
            w.u32le(TAG_POINTS);
            w.i32le(count);
            for (int32_t i = 0; i < count; ++i, p += CFILE_COMPACT_POINT_SIZE) {
                w.u16le(u16(p));
                w.f32le(flt(p + 2));
                w.f32le(flt(p + 6));
            }
            for (uint16_t i = 0; i < loopCount_; ++i)
                for (size_t k = 0; k < LOOP_FIELDS; ++k) {
                    // The 16-bit fields are sign-extended to 32 bits, so a record grows from 32 to
                    // 40 bytes. The 4-byte fields are copied as bit patterns, which suits integers
                    // and floats alike.
                    w.u32le(kLoopFieldWidth[k] == 2 ? uint32_t(int32_t(int16_t(u16(l)))) : u32(l));
                    l += kLoopFieldWidth[k];
                }
            return true;
        }
        const uint8_t* p = take(size_t(count) * width_[7]);
        if (!p) return false;
        // olderPoints() writes nothing when it returns false, so the plain field can still be
        // written in its place.
        if (!object_ || kind_ != OBJ_KIND_POINTDATA || !olderPoints(p, count, w))
            field(TAG_POINTS, 7, count, p, w);  // read and dropped
        return true;
    }

    // Points of three int16 (code, x, y in 1/40 mm) become a compact file whose points start at
    // the extent's lower left: the object takes its size and the compact flag.
    bool olderPoints(const uint8_t* p, int32_t count, bytes::Writer& w) {
        std::vector<CompactPoint> pts(static_cast<size_t>(count));
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        for (int32_t i = 0; i < count; ++i, p += 6) {
            CompactPoint& c = pts[size_t(i)];
            c = CompactPoint{int16_t(u16(p)), int16_t(u16(p + 2)) * OLDER_POINT_UNIT,
                             int16_t(u16(p + 4)) * OLDER_POINT_UNIT};
            // The first point sets all four bounds; starting from 0 would stretch the extent to
            // the origin.
            if (i == 0 || c.x < minX) minX = c.x;
            if (i == 0 || c.y < minY) minY = c.y;
            if (i == 0 || c.x > maxX) maxX = c.x;
            if (i == 0 || c.y > maxY) maxY = c.y;
        }
        CfileLoopTable table;
        for (int32_t i = 0; i < count; ++i) {
            CompactPoint& c = pts[size_t(i)];
            // Moves the points to the extent's corner. With x values of 400 and 1200 units, 10 and
            // 30 mm become 0 and 20, and the width is 20.
            c.x -= minX;
            c.y -= minY;
            // The offset just behind this point in a contour file of 10-byte points: for the third
            // point (i = 2), the header size plus 30.
            const int64_t after = int64_t(CFILE_HEADER_SIZE) + int64_t(i + 1) * 10;
            if (table.add(c, after) != 0) return false;
        }
        const double width = double(maxX - minX), height = double(maxY - minY);
        // State changes only now, after every point has been accepted, so a refusal leaves the
        // object as it was.
        flags_ |= POINT_DATA_COMPACT;
        loopCount_ = uint16_t(table.records.size());
        auto i32 = [&](uint32_t tag, int32_t v) {
            w.u32le(tag);
            w.i32le(1);
            w.i32le(v);
        };
        auto f64 = [&](uint32_t tag, double v) {
            w.u32le(tag);
            w.i32le(1);
            w.f64le(v);
        };
        auto f32 = [&](uint32_t tag, double v) {
            w.u32le(tag);
            w.i32le(1);
            w.f32le(float(v));
        };
        // Flags and loop count go ahead of the points, since they tell how the point data is laid
        // out and how many records follow it.
        i32(TAG_FLAGS, int32_t(flags_));
        f64(0x9201, width);
        f64(0x9202, height);
        f32(0x9811, 0);
        f32(0x9812, 0);
        f32(0x9813, width);
        f32(0x9814, height);
        i32(0x9608, count);
        i32(TAG_LOOP_COUNT, loopCount_);
        w.u32le(TAG_POINTS);
        w.i32le(count);
        for (const CompactPoint& c : pts) {
            uint8_t b[CFILE_COMPACT_POINT_SIZE];
            cfile_encodeCompactPoint(c, b);
            w.bytes(b, sizeof b);
        }
        // The loop records follow the last point directly, without a tag or count of their own.
        for (const ContourLoopRecord& rec : table.records) {
            uint8_t b[CFILE_LOOP_RECORD_SIZE];
            cfile_encodeLoopRecord(rec, b);
            w.bytes(b, sizeof b);
        }
        return true;
    }

    bytes::Reader r_;
    const uint8_t* base_;
    bool swapped_;
    const size_t* width_;
    bool object_ = false;
    int32_t kind_ = -1;
    uint32_t flags_ = 0;
    uint16_t loopCount_ = 0;  // as the reader keeps it: from one object to the next
};

}  // namespace

// Returns true only for the answer 0, the first button. Each text has a built-in replacement in
// case its resource cannot be loaded.
bool docfile_askOpenOlder() {
    char text[256], open[32], cancel[32];
    if (!res_getString(RES_STR_OLDER_VERSION, text, sizeof text))
        text_copy(text, sizeof text, "# 2020");
    if (!res_getString(RES_STR_OPEN, open, sizeof open))
        text_copy(open, sizeof open,
                  "\xD6"
                  "ffnen");
    if (!res_getString(RES_STR_STOP_READING, cancel, sizeof cancel))
        text_copy(cancel, sizeof cancel, "Abbrechen");
    return docsvc_call<&DocQuestionServices::askTwo>("askTwo", 1, open, cancel, text) == 0;
}

// Counts "KLXB" as an older form although docfile_convertOlderForm turns it down; reading such a
// file therefore ends in DOCFILE_E_CANNOT_READ.
bool docfile_isOlderForm(const uint8_t* data, size_t size) {
    return hasMagic(data, size, "WWZZ") || hasMagic(data, size, "ZZMM") ||
           hasMagic(data, size, "KLXB");
}

// Appends to out and judges the magic alone: true does not mean the file was complete. With a
// foreign magic, out and version stay untouched.
bool docfile_convertOlderForm(const uint8_t* data, size_t size, std::vector<uint8_t>& out,
                              int32_t* version) {
    const bool swapped = hasMagic(data, size, "ZZMM");
    if (!swapped && !hasMagic(data, size, "WWZZ")) return false;
    Converter c(data, size, swapped);
    bytes::Writer w;
    c.run(w);
    if (version) *version = c.version;
    out.insert(out.end(), w.data().begin(), w.data().end());
    return true;
}

int docfile_readOlderForm(const uint8_t* data, size_t size, Document* doc, uint32_t flags) {
    std::vector<uint8_t> current;
    int32_t version = 0;
    // "KLXB": without the container's mask byte its lines cannot be unscrambled.
    if (!docfile_convertOlderForm(data, size, current, &version)) return DOCFILE_E_CANNOT_READ;
    // Tests the version from the old header, as the converted bytes carry DOCFILE_OLDER_VERSION
    // instead. Probing never asks, and declining leaves doc untouched.
    if (version < DOCFILE_OLDER_VERSION && !(flags & DOCFILE_R_PROBE) && !docfile_askOpenOlder())
        return DOCFILE_ERR_FAILED;
    return docfile_read(current.data(), current.size(), doc, flags);
}
