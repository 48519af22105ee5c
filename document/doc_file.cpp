#include "document/doc_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/contour_file.h"
#include "core/file_io.h"
#include "core/file_services.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/system.h"
#include "document/contour_object.h"
#include "document/doc_calls.h"
#include "document/doc_file_older.h"
#include "document/doc_services.h"
#include "document/groups.h"
#include "document/legacy_import.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/plugin_object.h"
#include "document/record_fields.h"
#include "platform/atomic_file.h"
#include "platform/bytes.h"
#include "platform/numtext.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "resources/res_set.h"

namespace {

constexpr uint32_t MARK_BEGIN = 0xF0FE;
constexpr uint32_t MARK_END = 0xF0FF;
constexpr int32_t FORMAT_VERSION = 0x101;
constexpr uint32_t POINT_DATA_COMPACT = 0x80;  // flags: embedded points in the compact form
constexpr size_t LOOP_FIELDS = 10;             // a loop record read as ten 4-byte fields
constexpr int32_t BMP_FILE_HEADER = 14;        // "BM", file size, two reserved words, bits offset

// Bytes of one value per type.
constexpr size_t kWidth[10] = {0, 4, 8, 2, 1, 16, 4, 6, 4, 1};

int tagType(uint32_t tag) {
    return int((tag >> 8) & 0xF);
}

std::string_view fieldText(const char* s, size_t cap) {
    return text_view(s, cap);
}

std::string tempPath(const char* name) {
    return std::string(sys_kindDirectory(FILE_KIND_TEMP)) + "/" + name;
}

// ---------------------------------------------------------------- writing

class Sink {
  public:
    virtual ~Sink() = default;
    // values: count values in the binary form of the tag's type (strings: the characters).
    virtual void field(uint32_t tag, int32_t count, const uint8_t* values, size_t bytes) = 0;
    virtual void comment(const char*) {}
    virtual void points(const uint8_t* pts, int32_t count, const uint8_t* loops,
                        int32_t loopCount) = 0;
    bool forceLine = false;  // the kind line is written even when zero
};

class BinarySink final : public Sink {
  public:
    explicit BinarySink(bytes::Writer& w) : w_(w) {}
    void field(uint32_t tag, int32_t count, const uint8_t* values, size_t bytes) override {
        w_.u32le(tag);
        const int type = tagType(tag);
        if (kWidth[type] == 0 || type > 9) return;
        if (type == 4) {
            int32_t n = count + 1;
            if (n & 1) ++n;
            w_.i32le(n);
            w_.bytes(values, bytes);
            w_.zeros(size_t(n) - bytes);
            return;
        }
        w_.i32le(count);
        w_.bytes(values, bytes);
    }
    void points(const uint8_t* pts, int32_t count, const uint8_t* loops,
                int32_t loopCount) override {
        w_.u32le(0x9703);
        w_.i32le(count);
        w_.bytes(pts, size_t(count) * CFILE_COMPACT_POINT_SIZE);
        w_.bytes(loops, size_t(loopCount) * CFILE_LOOP_RECORD_SIZE);
    }

  private:
    bytes::Writer& w_;
};

class TextSink final : public Sink {
  public:
    TextSink(std::string& out, uint32_t flags) : out_(out), flags_(flags) {}
    void line(const std::string& s) {
        out_ += s;
        out_ += "\r\n";
    }
    void comment(const char* text) override { line(text); }
    void field(uint32_t tag, int32_t count, const uint8_t* v, size_t bytes) override {
        const int type = tagType(tag);
        if (type == 9) return;
        if (type == 4) return stringLines(tag, reinterpret_cast<const char*>(v), bytes);
        std::string values;
        bool nonZero = false;
        for (int32_t i = 0; i < count; ++i)
            nonZero |= value(type, v + size_t(i) * kWidth[type], values);
        if ((flags_ & DOCFILE_W_OMIT_ZERO) && !forceLine && type != 0 && type != 7 && !nonZero)
            return;
        line(num_format("%x %d ", tag, count) + values);
    }
    void points(const uint8_t* pts, int32_t count, const uint8_t* loops,
                int32_t loopCount) override {
        line(num_format("%x 1 %ld", 0x9703u, long(count)));
        for (int32_t i = 0; i < count; ++i) {
            const CompactPoint p = cfile_decodeCompactPoint(pts + size_t(i) * 10);
            line(num_format("%x 1 %i %.3f %.3f", 0x9018u, int(p.code), double(p.x), double(p.y)));
        }
        for (int32_t i = 0; i < loopCount; ++i) {
            const uint8_t* r = loops + size_t(i) * CFILE_LOOP_RECORD_SIZE;
            auto u = [&](int k) { return bytes::getU32le(r + 4 * k); };
            auto f = [&](int k) { return double(bytes::getF32le(r + 4 * k)); };
            line(num_format("%x 1 %u %u %ld %ld %u %.3f %.3f %.3f %.3f %u", 0x9019u, u(0), u(1),
                            long(int32_t(u(2))), long(int32_t(u(3))), u(4), f(5), f(6), f(7), f(8),
                            u(9)));
        }
    }

  private:
    // Appends one value; true when it is not zero.
    static bool value(int type, const uint8_t* p, std::string& out) {
        switch (type) {
            case 1:
            case 6: {
                const int32_t v = int32_t(bytes::getU32le(p));
                out += type == 1 ? num_format("%i ", v) : num_format("%li ", long(v));
                return v != 0;
            }
            case 2: {
                double d = clamp(bytes::getF64le(p));
                out += num_format("%.3f ", d);
                return d != 0.0;
            }
            case 3: {
                const int16_t v = int16_t(bytes::getU16le(p));
                out += num_format("0x%x ", unsigned(int32_t(v)));
                return v != 0;
            }
            case 5: {
                const double a = clamp(bytes::getF64le(p)), b = clamp(bytes::getF64le(p + 8));
                out += num_format("%.3f %.3f ", b, a);
                return a != 0.0 || b != 0.0;
            }
            case 7: {
                const int16_t a = int16_t(bytes::getU16le(p)), b = int16_t(bytes::getU16le(p + 2)),
                              c = int16_t(bytes::getU16le(p + 4));
                out += num_format("%i %i %i", a, b, c);
                return a || b || c;
            }
            case 8: {
                const float f = bytes::getF32le(p);
                out += num_format("%.3f ", double(f));
                return f != 0.0f;
            }
            default:
                return false;
        }
    }
    static double clamp(double d) { return (std::isnan(d) || d > 1e20 || d < -1e20) ? 0.0 : d; }

    void stringLines(uint32_t tag, const char* s, size_t n) {
        std::string cur = num_format("%x %d \"", tag, int(n));
        for (size_t i = 0; i < n; ++i) {
            if (cur.size() >= 78) {
                cur += "\"\\";
                line(cur);
                cur = "\"";
            }
            switch (s[i]) {
                case '\n':
                    cur += "\\n";
                    break;
                case '\r':
                    cur += "\\r";
                    break;
                case '"':
                    cur += "\\\"";
                    break;
                case '\\':
                    cur += "\\\\";
                    break;
                default:
                    cur += s[i];
            }
        }
        cur += '"';
        line(cur);
    }

    std::string& out_;
    uint32_t flags_;
};

// The walk over the document, shared by both forms.
class Walk {
  public:
    explicit Walk(Sink& s) : s_(s) {}
    void mark(uint32_t tag) { s_.field(tag, 0, nullptr, 0); }
    void i32(uint32_t tag, int32_t v) { i32s(tag, &v, 1); }
    void i32s(uint32_t tag, const int32_t* v, int n) {
        uint8_t b[64];
        for (int i = 0; i < n; ++i)
            bytes::putU32le(b + 4 * i, uint32_t(v[i]));
        s_.field(tag, n, b, size_t(4 * n));
    }
    void i16(uint32_t tag, int16_t v) {
        uint8_t b[2];
        bytes::putU16le(b, uint16_t(v));
        s_.field(tag, 1, b, 2);
    }
    void dbl(uint32_t tag, double v) { dbls(tag, &v, 1); }
    void dbls(uint32_t tag, const double* v, int n) {
        uint8_t b[64];
        for (int i = 0; i < n; ++i)
            bytes::putF64le(b + 8 * i, v[i]);
        s_.field(tag, n, b, size_t(8 * n));
    }
    void pts(uint32_t tag, const WorldPoint* p, int n) {
        uint8_t b[64];
        for (int i = 0; i < n; ++i) {
            bytes::putF64le(b + 16 * i, p[i].y);
            bytes::putF64le(b + 16 * i + 8, p[i].x);
        }
        s_.field(tag, n, b, size_t(16 * n));
    }
    void flt(uint32_t tag, float v) {
        uint8_t b[4];
        bytes::putF32le(b, v);
        s_.field(tag, 1, b, 4);
    }
    void str(uint32_t tag, std::string_view t) {
        s_.field(tag, int32_t(t.size()), reinterpret_cast<const uint8_t*>(t.data()), t.size());
    }
    // A slot's values under the tag, in the binary form of the tag's type.
    void value(uint32_t tag, const FieldSlot& slot, int32_t count) {
        if (const auto* v = std::get_if<int32_t*>(&slot)) return i32s(tag, *v, count);
        if (const auto* v = std::get_if<uint32_t*>(&slot)) {
            int32_t t[16];
            for (int32_t i = 0; i < count; ++i)
                t[i] = int32_t((*v)[i]);
            return i32s(tag, t, count);
        }
        if (const auto* v = std::get_if<int16_t*>(&slot)) return i16(tag, **v);
        if (const auto* v = std::get_if<double*>(&slot)) return dbls(tag, *v, count);
        if (const auto* v = std::get_if<WorldPoint*>(&slot)) return pts(tag, *v, count);
        const TextSlot t = std::get<TextSlot>(slot);
        str(tag, fieldText(t.text, t.cap));
    }
    template <typename R>
    void field(const RecordField<R>& f, R& rec, bool docTag = false) {
        value(docTag ? f.docTag : f.tag, f.at(rec), f.count);
    }
    void colourEntry(ColourEntry& c, bool doc) {
        for (const RecordField<ColourEntry>& f : recfield_colourEntry())
            field(f, c, doc);
    }

    // Saved items of a plug-in data list: id, size, block (binary form only).
    void plugData(const PlugDataList* list, uint32_t idTag) {
        auto item = doc_plugDataServices().plugDataItem;
        if (textForm || !list || !item) return;
        int32_t id = 0, itemFlags = 0, size = 0;
        const void* data = nullptr;
        for (int32_t i = 0; item(list, i, &id, &itemFlags, &data, &size) == 0; ++i) {
            if (id == 0 || (itemFlags & 1)) continue;  // free or transient
            i32s(idTag, &id, 1);
            i32s(idTag + 1, &size, 1);
            // The block's tag follows the size's: E921 after E620, D936 after D635.
            s_.field(idTag + 0x302, size, static_cast<const uint8_t*>(data), size_t(size));
        }
    }

    // The preview picture as a BMP file: its 14-byte file header, then the packed bitmap (binary
    // form only; left out when none can be made).
    void preview(Document* doc) {
        auto render = doc_previewServices().renderPreview;
        if (textForm || !render) return;
        int32_t size = 0;
        void* dib = render(doc, &size);
        if (!dib) return;
        const auto* p = static_cast<const uint8_t*>(dib);
        const uint16_t bits = bytes::getU16le(p + 14);
        uint32_t colours = bytes::getU32le(p + 32);
        if (!colours && bits <= 8) colours = 1u << bits;
        if (colours > 256) colours = 0;
        std::vector<uint8_t> file(size_t(std::max(size, BMP_FILE_HEADER)));
        file[0] = 'B';
        file[1] = 'M';
        bytes::putU32le(&file[2], uint32_t(size));
        bytes::putU32le(&file[10], BMP_FILE_HEADER + bytes::getU32le(p) + 4 * colours);
        std::memcpy(&file[BMP_FILE_HEADER], dib, file.size() - BMP_FILE_HEADER);
        std::free(dib);
        s_.field(0xE924, int32_t(file.size()), file.data(), file.size());
    }

    void document(Document* doc, uint32_t flags) {
        mark(MARK_BEGIN);
        for (const RecordField<Document>& f : recfield_document())
            if (f.at)
                field(f, *doc);
            else
                ownField(doc, f.tag, flags);
        mark(MARK_END);
    }

    void object(DocObject* o, uint32_t flags) {
        mark(MARK_BEGIN);
        s_.forceLine = true;
        i32(0xD101, o->kind);
        s_.forceLine = false;
        for (const RecordField<DocObject>& f : recfield_object()) {
            if ((f.kind != RECORD_COMMON && f.kind != o->kind) || (f.when && !f.when(*o))) continue;
            if (f.at)
                field(f, *o);
            else
                ownField(o, f.tag, flags);
        }
        plugData(o->plugData, 0xD634);
        if (textForm) {
            dbl(0xD238, o->rawBounds.right - o->rawBounds.left);
            dbl(0xD237, o->rawBounds.top - o->rawBounds.bottom);
            dbl(0xD239, o->statLength);
            if (o->kind == OBJ_KIND_TEXT) textCounts(o);
        }
        mark(MARK_END);
    }

    bool textForm = false;

  private:
    // The count cuts trailing empty lines from the text it is given: it counts a copy, so that
    // saving leaves the document as it was.
    void textCounts(DocObject* o) {
        auto count = doc_textServices().countTextLines;
        if (!count) return;
        char*& text = o->kindData.text.text;
        std::string copy = text ? text : "";
        char* const own = text;
        text = copy.data();
        int32_t nonBlank = 0, lines = 0;
        count(o, &nonBlank, &lines);
        text = own;
        i32(0xC122, nonBlank);
        i32(0xC121, lines);
    }

    void ownField(Document* doc, uint32_t tag, uint32_t flags) {
        switch (tag) {
            case 0xE122:
                i32(tag, (doc->viewFlags & VIEW_F_SMOOTH_CURVES) ? 1 : 0);
                break;
            case 0xE305:
                i16(tag, doc->signFrameOn);
                if (doc->signFrameOn && doc->signFrame) signFrame(*doc->signFrame);
                break;
            case 0xE428:
                str(tag, fieldText(doc->creator, sizeof doc->creator));
                break;
            case 0xE416:
                if (!doc->remarks.empty()) str(tag, doc->remarks);
                break;
            case 0xE417:
                for (size_t i = 0; i < doc->infoTexts.size(); ++i)
                    if (!doc->infoTexts[i].empty()) str(tag + uint32_t(i), doc->infoTexts[i]);
                break;
            case 0xE61F:
                if (flags & DOCFILE_W_TEMPLATE) break;
                plugData(doc->plugData, tag);
                if (doc->flags & DOC_F_SAVE_PREVIEW) preview(doc);
                break;
            default:
                break;
        }
    }

    // The sign frame's fields under the document block's tags: the frame's, then its colour.
    void signFrame(DocObject& f) {
        for (const RecordField<DocObject>& fld : recfield_object())
            if (fld.docTag && fld.kind == OBJ_KIND_FRAME) field(fld, f, true);
        for (const RecordField<DocObject>& fld : recfield_object())
            if (fld.docTag && fld.kind == RECORD_COMMON) field(fld, f, true);
        if (f.colourEntry.name[0]) colourEntry(f.colourEntry, true);
    }

    void ownField(DocObject* o, uint32_t tag, uint32_t flags) {
        ObjectKindData& k = o->kindData;
        char dirText[300];
        switch (tag) {
            case 0xD12F: {
                // The embedded contour files are always written in the compact form, which the
                // reader expects only from objects flagged so.
                const bool embeds = o->kind == OBJ_KIND_POINTDATA && o->partFiles &&
                                    !(flags & DOCFILE_W_NO_PART_FILES);
                i32(tag, int32_t(embeds ? o->flags | POINT_DATA_COMPACT : o->flags));
                break;
            }
            case 0xD503: {
                const WorldPoint pos{o->posY, o->posX};
                pts(tag, &pos, 1);
                break;
            }
            case 0xD423:
                if (o->colourEntry.name[0]) colourEntry(o->colourEntry, false);
                break;
            case 0xC401:
                if (k.text.text && k.text.text[0]) str(tag, k.text.text);
                break;
            case 0xC109:
                if (k.text.runs) runsAndLines(k.text);
                break;
            case 0xD119:
                if (!(flags & DOCFILE_W_NO_PART_FILES) && o->partFiles)
                    for (int32_t i = 0; i < o->partFileCount; ++i)
                        if (o->partFiles[i].name[0]) {
                            i32(tag, i);
                            partFile(o->partFiles[i].name);
                        }
                break;
            case 0x8404:
            case 0x6403: {
                const DirRecord* dir = tag == 0x8404 ? &k.bitmap.imageDir : &k.placed.placedDir;
                if (!xvtk_fsys_convert_dir_to_str(dir, dirText, sizeof dirText)) dirText[0] = 0;
                str(tag, dirText);
                break;
            }
            default:
                break;
        }
    }

    void runsAndLines(TextPart& t) {
        i32(0xC109, t.runCount);
        for (int32_t r = 0; r < t.runCount; ++r)
            for (const RecordField<TextRun>& f : recfield_run())
                field(f, t.runs[r]);
        // The line count is the text's own, with or without line records.
        i32(0xC11A, t.lineCount);
        const auto lineFields = recfield_line();
        for (int32_t l = 0; t.lineRecords && l < t.lineCount; ++l)
            for (const RecordField<TextLine>& f : lineFields) {
                // A record's first field moves the reader on to the next record: it stands also
                // for the all-zero record of an empty line.
                s_.forceLine = &f == &lineFields.front();
                field(f, t.lineRecords[l]);
                s_.forceLine = false;
            }
    }

    void partFile(const char* name) {
        // One descriptor for the header and the data: a document holds thousands of these.
        UniqueFd fd(::open(tempPath(name).c_str(), O_RDONLY | O_CLOEXEC));
        ContourFileInfo info{};
        if (!fd.valid() || contour_readInfoFd(fd.get(), &info) != 0) return;
        const ContourFileHeader& h = info.header;
        if (std::memcmp(h.magic, "ssZZ", 4) != 0) return;  // only the compact form embeds
        const int64_t size = fio_size(fd.get());
        if (size < 0) return;
        std::vector<uint8_t>& data = partData_;
        data.resize(size_t(size));
        if (!fio_readAt(fd.get(), 0, data.data(), data.size())) return;
        const size_t ptsAt = size_t(h.pointOffset), ptsLen = size_t(h.pointCount) * 10;
        const size_t loopsAt = size_t(h.loopTableOffset),
                     loopsLen = size_t(h.loopCount) * CFILE_LOOP_RECORD_SIZE;
        if (h.pointCount < 0 || ptsAt > data.size() || ptsLen > data.size() - ptsAt ||
            (h.loopCount && (loopsAt > data.size() || loopsLen > data.size() - loopsAt)))
            return;
        flt(0x9811, h.minX);
        flt(0x9812, h.minY);
        flt(0x9813, h.maxX);
        flt(0x9814, h.maxY);
        const int32_t count = h.pointCount;
        i32s(0x9608, &count, 1);
        i32(0x9115, int32_t(h.loopCount));
        s_.points(data.data() + ptsAt, h.pointCount, h.loopCount ? data.data() + loopsAt : nullptr,
                  h.loopCount);
    }

    Sink& s_;
    std::vector<uint8_t> partData_;  // kept from one part file to the next
};

void putTextHeader(TextSink& s, Document* doc) {
    s.line("; Kalvio-Exchange-File");
    s.line("; Version-1.0");
    s.line(";");
    s.line(";");
    // A comment line ends at the line's end: a line break of a name would start a field line.
    auto oneLine = [](std::string_view v) {
        std::string t(v);
        for (char& c : t)
            if (c == '\r' || c == '\n') c = ' ';
        return t;
    };
    s.line("; FILE    : " + oneLine(fieldText(doc->file.name, sizeof doc->file.name)));
    s.line("; USER    : " + oneLine(fieldText(doc->editor, sizeof doc->editor)));
    char date[64];
    sys_formatDate(date, sizeof date);
    s.line(std::string("; DATE    : ") + date);
    s.line(num_format("; VERSION : %02d.%02d.%02d", 1, 0, 0));
}

}  // namespace

int docfile_encode(Document* doc, uint32_t flags, int32_t mode, std::vector<uint8_t>& out) {
    if (mode != DOCFILE_BINARY && mode != DOCFILE_TEXT) return DOCFILE_ERR_MODE;
    const bool templ = flags & DOCFILE_W_TEMPLATE;
    if (mode == DOCFILE_BINARY) {
        bytes::Writer w;
        BinarySink sink(w);
        Walk walk(sink);
        const int32_t n = templ ? 1 : doc->objectCount + 1;
        w.bytes("XWZZ", 4);
        w.i32le(FORMAT_VERSION);
        w.i32le(n);
        std::vector<uint32_t> table;
        table.reserve(size_t(n));
        w.zeros(size_t(n) * 4);
        table.push_back(uint32_t(w.size()));
        walk.document(doc, flags);
        if (!templ)
            for (DocObject* o = doc->firstObject; o && int32_t(table.size()) < n; o = o->next) {
                table.push_back(uint32_t(w.size()));
                walk.object(o, flags);
            }
        for (size_t i = 0; i < table.size(); ++i)
            w.patchU32le(12 + 4 * i, table[i]);
        out.insert(out.end(), w.data().begin(), w.data().end());
        return DOCFILE_OK;
    }
    std::string text;
    TextSink sink(text, flags);
    Walk walk(sink);
    walk.textForm = true;
    putTextHeader(sink, doc);
    for (const char* c : {";", ";", "; start of doc-tags", ";"})
        sink.line(c);
    walk.document(doc, flags);
    sink.line("; end of doc-tags");
    sink.line(";");
    if (!templ)
        for (DocObject* o = doc->firstObject; o; o = o->next) {
            sink.line("; start of object-tags");
            sink.line(";");
            walk.object(o, flags);
            sink.line("; end of object-tags");
            sink.line(";");
        }
    out.insert(out.end(), text.begin(), text.end());
    return DOCFILE_OK;
}

namespace {

// Encodes the document into the opened file and puts it in place; the message on failure.
int saveInto(Document* doc, AtomicFile& file, bool opened, uint32_t flags, int32_t mode) {
    std::vector<uint8_t> data;
    if (docfile_encode(doc, flags, mode, data) != DOCFILE_OK) return DOCFILE_ERR_FAILED;
    if (!opened || !fd_writeAll(file.fd(), data.data(), data.size()) || !file.commit()) {
        file.discard();
        return DOCFILE_E_CANNOT_SAVE;
    }
    doc_setModified(doc, 0);
    return DOCFILE_OK;
}

}  // namespace

int docfile_resultMessage(int result) {
    switch (result) {
        case DOCFILE_E_NOT_A_DOCUMENT:
            return RES_STR_NOT_A_DOCUMENT;
        case DOCFILE_E_CANNOT_READ:
        case DOCFILE_E_CANNOT_READ_NOT_CONVERTED:
            return RES_STR_CANNOT_READ;
        case DOCFILE_E_CANNOT_SAVE:
            return RES_STR_CANNOT_SAVE;
        default:
            return 0;
    }
}

int docfile_resultNote(int result) {
    const bool left =
        result == DOCFILE_OK_NOT_CONVERTED || result == DOCFILE_E_CANNOT_READ_NOT_CONVERTED;
    return left ? RES_STR_NOT_CONVERTED : 0;
}

int docfile_saveTo(Document* doc, int fd, const std::string& path, const std::string& asidePath,
                   uint32_t flags, int32_t mode) {
    AtomicFile file;
    const bool opened = fd >= 0 && file.adopt(UniqueFd(fd), path, asidePath);
    return saveInto(doc, file, opened, flags, mode);
}

int docfile_save(Document* doc, const std::string& path, uint32_t flags, int32_t mode) {
    AtomicFile file;
    const bool opened = file.openUnique(path);
    return saveInto(doc, file, opened, flags, mode);
}

// ---------------------------------------------------------------- reading

namespace {

// One field's values in the binary form of its type, however the file carried them.
struct Field {
    uint32_t tag = 0;
    int32_t count = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
    // For the embedded contour file: the points, then the loop records.
    int32_t i(int k = 0) const { return has(k, 4) ? int32_t(bytes::getU32le(data + 4 * k)) : 0; }
    int16_t s16(int k = 0) const { return has(k, 2) ? int16_t(bytes::getU16le(data + 2 * k)) : 0; }
    double d(int k = 0) const { return has(k, 8) ? bytes::getF64le(data + 8 * k) : 0.0; }
    float f(int k = 0) const { return has(k, 4) ? bytes::getF32le(data + 4 * k) : 0.0f; }
    WorldPoint pt(int k = 0) const {
        if (!has(k, 16)) return {};
        return WorldPoint{bytes::getF64le(data + 16 * k), bytes::getF64le(data + 16 * k + 8)};
    }
    std::string_view str() const { return fieldText(reinterpret_cast<const char*>(data), size); }
    bool has(int k, size_t w) const { return data && size_t(k + 1) * w <= size; }
};

struct ReadState {
    Document* doc;
    uint32_t flags;
    DocObject* cur = nullptr;
    int32_t slot = 0;
    int32_t run = -1;
    int32_t linesDue = 0;  // line records announced for the text; made at the first one
    int32_t plugId = 0;    // of the plug-in data block that follows
    int32_t plugSize = 0;
    ContourFileHeader header{};
    bool stop = false;
    bool endAfterBlock = false;
    bool inBlock = false;  // between a block's begin and end marks
    int32_t blocksEnded = 0;
    int32_t fieldsRead = 0;
    bool textForm = false;
    std::vector<uint8_t> partFile{};  // an embedded contour file, kept from one to the next
};

void copyInto(char* out, size_t cap, std::string_view s) {
    text_copy(out, cap, s);
}

int32_t shifted(int32_t v) {
    return v >= 256 ? v >> 8 : v;
}

// Takes the field's values into their slot in the record.
template <typename R>
void take(const RecordField<R>& def, R& rec, const Field& f) {
    const FieldSlot slot = def.at(rec);
    const int32_t n = def.count;
    if (const auto* v = std::get_if<int32_t*>(&slot)) {
        for (int32_t i = 0; i < n; ++i)
            (*v)[i] = def.rule == FieldRule::SHIFTED ? shifted(f.i(i)) : f.i(i);
    } else if (const auto* v = std::get_if<uint32_t*>(&slot)) {
        for (int32_t i = 0; i < n; ++i)
            (*v)[i] = uint32_t(f.i(i));
    } else if (const auto* v = std::get_if<int16_t*>(&slot)) {
        **v = f.s16();
    } else if (const auto* v = std::get_if<double*>(&slot)) {
        for (int32_t i = 0; i < n; ++i) {
            const double d = f.d(i);
            (*v)[i] = def.rule == FieldRule::FACTOR && d <= 0.001 ? 1.0 : d;
        }
    } else if (const auto* v = std::get_if<WorldPoint*>(&slot)) {
        for (int32_t i = 0; i < n; ++i)
            (*v)[i] = f.pt(i);
    } else {
        const TextSlot t = std::get<TextSlot>(slot);
        copyInto(t.text, t.cap, f.str());
    }
    if (def.after) def.after(rec);
}

// The field of the table under its tag (or the document block's); false when the table has no
// slot for it.
template <typename R>
bool takeFrom(std::span<const RecordField<R>> table, R& rec, const Field& f, bool docTag = false) {
    const RecordField<R>* def = recfield_find(table, f.tag, docTag);
    if (!def || !def->at) return false;
    take(*def, rec, f);
    return true;
}

// A centred or right-aligned text keeps its centre or right end where the file put it when this
// installation's font gives it another width.
void realignText(DocObject* o) {
    auto computeWidth = doc_textServices().computeTextWidth;
    if (o->kind != OBJ_KIND_TEXT || (o->textAlign != 1 && o->textAlign != 2) || !computeWidth)
        return;
    const double oldWidth = o->width;
    obj_rebuild(o);
    computeWidth(o);
    double d = o->width - oldWidth;
    if (o->textAlign == 1) d /= 2;
    const double a = o->rotation * 0.017453292519;
    o->posX -= d * std::cos(a);
    o->posY -= d * std::sin(a);
}

void endBlock(ReadState& st) {
    ++st.blocksEnded;
    DocObject* o = st.cur;
    if (o && st.textForm) realignText(o);
    // Members are placed relative to their group: the group pass after reading rebuilds them.
    if (o && o->kind != OBJ_KIND_GROUP && !(o->flags & OBJ_F_GROUP_MEMBER) &&
        !(o->flags &
          (OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT | OBJ_F_PATH_TEXT))) {
        obj_rebuild(o);
        obj_computeHandles(st.doc, o, &o->rawBounds, o->handles);
        obj_updateBounds(st.doc, o);
    }
    if (st.flags & DOCFILE_R_PROBE) st.endAfterBlock = true;
}

// The embedded contour file: points and loop records into a new temp file named in the slot.
void embedContourFile(ReadState& st, const uint8_t* pts, int32_t count, const uint8_t* loops,
                      int32_t loopCount) {
    DocObject* o = st.cur;
    if (!o || o->kind != OBJ_KIND_POINTDATA) return;
    char name[256];
    UniqueFd fd(sys_createTempFile(name, sizeof name));
    if (!fd.valid()) return;
    ContourFileHeader h = st.header;
    std::memcpy(h.magic, "ssZZ", 4);
    h.version = 1024;
    h.pointOffset = CFILE_HEADER_SIZE;
    h.pointCount = count;
    h.loopCount = uint16_t(loopCount);
    h.loopTableOffset = int32_t(CFILE_HEADER_SIZE + size_t(count) * CFILE_COMPACT_POINT_SIZE);
    h.refWidth = float(o->kindData.pointData.naturalWidth);
    h.refHeight = float(o->kindData.pointData.naturalHeight);
    // Written in one piece: a document holds thousands of these files.
    const size_t ptsLen = size_t(count) * CFILE_COMPACT_POINT_SIZE;
    std::vector<uint8_t>& file = st.partFile;
    file.resize(CFILE_HEADER_SIZE + ptsLen + size_t(loopCount) * CFILE_LOOP_RECORD_SIZE);
    cfile_encodeHeader(h, file.data());
    if (ptsLen) std::memcpy(file.data() + CFILE_HEADER_SIZE, pts, ptsLen);
    if (loopCount)
        std::memcpy(file.data() + CFILE_HEADER_SIZE + ptsLen, loops,
                    size_t(loopCount) * CFILE_LOOP_RECORD_SIZE);
    const bool written = fd_writeAll(fd.get(), file.data(), file.size());
    fd.reset();
    o->statPoints = count;
    o->statLoops = loopCount;
    if (written && st.slot == 0 && !o->partFiles) contour_initFileSlots(st.doc, o);
    if (written && o->partFiles && st.slot >= 0 && st.slot < o->partFileCount) {
        text_copy(o->partFiles[st.slot].name, sizeof o->partFiles[st.slot].name, name);
        return;
    }
    file_deleteTemp(name);
}

void setRunField(DocObject* o, int32_t index, const Field& f) {
    TextPart& t = o->kindData.text;
    if (t.runs && index >= 0 && index < t.runCount) takeFrom(recfield_run(), t.runs[index], f);
}

void setLineField(DocObject* o, int32_t index, const Field& f) {
    TextPart& t = o->kindData.text;
    if (t.lineRecords && index >= 0 && index < t.lineCount)
        takeFrom(recfield_line(), t.lineRecords[index], f);
}

// Zeroed records for count runs or lines; the text's arrays are its owner's (std::calloc).
template <typename T>
bool makeRecords(T*& array, int32_t count) {
    std::free(array);
    array = nullptr;
    if (count <= 0) return true;
    array = static_cast<T*>(std::calloc(size_t(count) + 5, sizeof(T)));
    return array != nullptr;
}

// Marks and the fields of the document block that a probe reads too; false for any other field.
bool applyProbed(ReadState& st, const Field& f) {
    Document* doc = st.doc;
    switch (f.tag) {
        case MARK_BEGIN:
            st.inBlock = true;
            return true;
        case MARK_END:
            st.inBlock = false;
            endBlock(st);
            return true;
        case 0xE122:
            if (f.i())
                doc->viewFlags |= VIEW_F_SMOOTH_CURVES;
            else
                doc->viewFlags &= ~VIEW_F_SMOOTH_CURVES;
            return true;
        case 0xE305:
            doc->signFrameOn = f.s16();
            if (!(st.flags & DOCFILE_R_PROBE) && doc->signFrameOn && !doc->signFrame)
                doc_createSignFrame(doc, doc->pageWidth, doc->pageHeight);
            return true;
        case 0xE924:
            doc->flags |= DOC_F_SAVE_PREVIEW;
            if ((st.flags & DOCFILE_R_PREVIEW) && !doc->offscreenDC)
                if (auto read = doc_pictureServices().readPreview)
                    doc->offscreenDC = read(f.data, f.size);
            return true;
        case 0xE428:
            copyInto(doc->creator, 21, f.str());
            return true;
        default:
            return takeFrom(recfield_document(), *doc, f);
    }
}

// The id, the size and the block of one plug-in data item; false for any other field.
bool applyPlugData(ReadState& st, const Field& f) {
    switch (f.tag) {
        case 0xE61F:
        case 0xD634:
            st.plugId = f.i();
            return true;
        case 0xE620:
        case 0xD635:
            st.plugSize = f.i();
            return true;
        case 0xE921:
        case 0xD936:
            if (f.tag == 0xD936 && !st.cur) return true;
            if (auto store = doc_plugDataServices().storePlugData;
                store && st.plugId && st.plugSize >= 0 && st.plugSize <= int32_t(f.size))
                store(f.tag == 0xE921 ? &st.doc->plugData : &st.cur->plugData, st.plugId,
                      st.plugSize, f.data, int32_t(f.size));
            return true;
        default:
            return false;
    }
}

// The rest of the document block: its texts and the sign frame. False for a tag this reader does
// not know.
bool applyDocumentField(ReadState& st, const Field& f) {
    Document* doc = st.doc;
    if (f.tag == 0xE416) {
        if (!f.str().empty()) doc->remarks = std::string(f.str().substr(0, 255));
        return true;
    }
    if (f.tag >= 0xE417 && f.tag <= 0xE41E) {
        if (!f.str().empty()) doc->infoTexts[f.tag - 0xE417] = std::string(f.str().substr(0, 40));
        return true;
    }
    // Tags among the sign frame's are dropped when there is no frame.
    const bool colour = recfield_find(recfield_colourEntry(), f.tag, true) != nullptr;
    if (colour || (f.tag >= 0xE106 && f.tag <= 0xE20A) || f.tag == 0xE60C) {
        DocObject* frame = doc->signFrame;
        if (!frame) return true;
        if (colour) return takeFrom(recfield_colourEntry(), frame->colourEntry, f, true);
        if (takeFrom(recfield_object(), *frame, f, true)) return true;
    }
    // Older document tags: read and dropped.
    return f.tag == 0xE123 || f.tag == 0xE10D || f.tag == 0xE413;
}

// The kind field opens an object record; reading stops at a kind this system does not know.
void openObject(ReadState& st, const Field& f) {
    int32_t kind = f.i();
    if (kind > 7) kind = (kind >> 8) & 0xF;
    if (kind < OBJ_KIND_FRAME || kind > OBJ_KIND_PLUGIN) {
        st.cur = nullptr;
        st.stop = true;
        return;
    }
    st.cur = obj_newUnnumbered(st.doc, kind);
    st.slot = 0;
    st.run = -1;
    st.linesDue = 0;
    if (!st.cur) st.stop = true;
}

// The text and its run and line records, which follow one another in the file.
void applyTextField(ReadState& st, DocObject* o, const Field& f) {
    TextPart& t = o->kindData.text;
    switch (f.tag) {
        case 0xC401: {
            std::free(t.text);
            const std::string_view s = f.str();
            t.text = static_cast<char*>(std::malloc(s.size() + 1));
            if (t.text) text_copy(t.text, s.size() + 1, s);
            if (auto update = doc_textServices().updateTextLineCount) update(o);
            return;
        }
        case 0xC109:
            t.runCount = f.i() > 0 && f.i() <= 65535 ? f.i() : 0;
            if (!makeRecords(t.runs, t.runCount)) t.runCount = 0;
            t.runCapacity = t.runs ? t.runCount + 5 : 0;
            st.run = -1;
            return;
        case 0xC40A:
            ++st.run;
            setRunField(o, st.run, f);
            return;
        case 0xC11A:
            // Older files give 0 for a text without line records: the count the text gave
            // stays then.
            if (f.i() > 0 && f.i() <= 65535) t.lineCount = f.i();
            makeRecords(t.lineRecords, 0);
            t.lineRecordCount = 0;
            st.linesDue = t.lineCount;
            st.run = -1;
            return;
        case 0xC21B:
            // A text has line records only when the file gives it some.
            if (!t.lineRecords && st.linesDue > 0) {
                if (makeRecords(t.lineRecords, st.linesDue)) t.lineRecordCount = st.linesDue + 5;
                st.linesDue = 0;
            }
            ++st.run;
            setLineField(o, st.run, f);
            return;
        case 0xC21C:
        case 0xC61D:
        case 0xC11E:
            setLineField(o, st.run, f);
            return;
        case 0xC505:
        case 0xC122:
        case 0xC121:
            return;
        default:
            if ((f.tag >> 12) == 0xC) setRunField(o, st.run, f);
    }
}

// The header of the embedded contour file that follows, and the extent of older files.
void applyContourField(ReadState& st, DocObject* o, const Field& f) {
    PointDataPart& p = o->kindData.pointData;
    switch (f.tag) {
        case 0x9811:
            st.header.minX = f.f();
            p.extentBox[0] = f.f();
            break;
        case 0x9812:
            st.header.minY = f.f();
            p.extentBox[1] = f.f();
            break;
        case 0x9813:
            st.header.maxX = f.f();
            p.extentBox[2] = f.f();
            break;
        case 0x9814:
            st.header.maxY = f.f();
            p.extentBox[3] = f.f();
            break;
        case 0x9608:
            st.header.pointCount = f.i();
            break;
        case 0x9115:
            st.header.loopCount = uint16_t(f.i());
            break;
        case 0x9104:
        case 0x9105:
        case 0x9106:
        case 0x9107:  // older files: the extent in whole millimetres
            p.extentBox[f.tag - 0x9104] = int16_t(f.i());
            break;
        default:
            break;
    }
}

// A field of the object's record; fields of other kinds and older fields are dropped.
void applyObjectField(ReadState& st, DocObject* o, const Field& f) {
    if (takeFrom(recfield_colourEntry(), o->colourEntry, f)) return;
    if (const RecordField<DocObject>* def = recfield_objectField(f.tag, o->kind); def && def->at)
        return take(*def, *o, f);
    ObjectKindData& k = o->kindData;
    switch (f.tag) {
        case 0xD12F:
            o->flags = uint32_t(f.i());
            if (o->flags & OBJ_F_SHAPE_TEXT) o->flags |= OBJ_F_RECORD_OUTLINE;
            return;
        case 0xD503: {
            const WorldPoint p = f.pt();
            o->posY = p.y;
            o->posX = p.x;
            return;
        }
        case 0xD119:
            st.slot = f.i();
            return;
        case 0x8404:
        case 0x6403: {
            if (o->kind != (f.tag == 0x8404 ? OBJ_KIND_BITMAP : OBJ_KIND_PLACED_DOC)) return;
            const std::string dir(f.str());
            xvtk_fsys_convert_str_to_dir(
                dir.c_str(), f.tag == 0x8404 ? &k.bitmap.imageDir : &k.placed.placedDir);
            return;
        }
        default:
            break;
    }
    if (o->kind == OBJ_KIND_TEXT) applyTextField(st, o, f);
    if (o->kind == OBJ_KIND_POINTDATA) applyContourField(st, o, f);
}

// Acts on one field. Returns false for a tag this reader does not know.
bool apply(ReadState& st, const Field& f) {
    if (applyProbed(st, f)) return true;
    if (st.flags & DOCFILE_R_PROBE) return true;  // everything else is read and dropped
    if (applyPlugData(st, f)) return true;
    if ((f.tag >> 12) == 0xE) return applyDocumentField(st, f);
    if (f.tag == 0xD101)
        openObject(st, f);
    else if (st.cur)
        applyObjectField(st, st.cur, f);
    return true;
}

// A file's flags and group ids need not agree: a member is a member only of a group that exists
// and that is not itself or inside it, and only members name a group. Anything else would put an
// object into a group's chain and the document's top level at once, or into no tree at all.
void keepMembershipSound(Document* doc) {
    auto groupOf = [doc](const DocObject* o) -> DocObject* {
        if (!(o->flags & OBJ_F_GROUP_MEMBER)) return nullptr;
        DocObject* g = obj_findById(doc, o->groupId);
        return g && g != o && g->kind == OBJ_KIND_GROUP ? g : nullptr;
    };
    for (DocObject* o = doc->firstObject; o; o = o->next) {
        if (!groupOf(o)) {
            o->flags &= ~OBJ_F_GROUP_MEMBER;
            o->groupId = 0;
        }
    }
    // A ring of groups inside each other is opened where the walk up from an object meets the
    // object again.
    for (DocObject* o = doc->firstObject; o; o = o->next) {
        int32_t steps = doc->objectCount;
        for (DocObject* g = groupOf(o); g && steps-- > 0; g = groupOf(g)) {
            if (g != o) continue;
            o->flags &= ~OBJ_F_GROUP_MEMBER;
            o->groupId = 0;
            break;
        }
    }
}

// After reading: partners, group chains, and the announcement of every object.
void afterReading(Document* doc) {
    // Objects whose file gave no usable id, or one taken by an object before them, get a new one.
    std::unordered_set<int32_t> ids;
    for (DocObject* o = doc->firstObject; o; o = o->next)
        if (o->id <= 0 || !ids.insert(o->id).second) {
            o->id = obj_newId(doc);
            ids.insert(o->id);
        }
    // Partners and groups are looked up by id many times over.
    obj_indexIds(doc);
    keepMembershipSound(doc);
    for (DocObject* o = doc->firstObject; o; o = o->next) {
        if (!(o->flags & (OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT)) || o->attached) continue;
        DocObject* text = obj_findById(doc, o->attachedId);
        // Only a text marked as held, and by one holder: any other claim is left unlinked, so that
        // deleting one partner never leaves the other pointing at it.
        if (!text || text == o || text->attached ||
            !(text->flags & (OBJ_F_SHAPE_TEXT | OBJ_F_PATH_TEXT)))
            continue;
        o->attached = text;
        text->attached = o;
        obj_rebuild(text);
        obj_rebuild(o);
        for (DocObject* x : {o, text}) {
            obj_computeHandles(doc, x, &x->rawBounds, x->handles);
            obj_updateBounds(doc, x);
        }
    }
    // Marks that no partner answers (a damaged file) go: an object marked as held would be left
    // to a holder that never frees it, and closing would take it along twice.
    constexpr uint32_t kPartnerMarks =
        OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT | OBJ_F_PATH_TEXT;
    for (DocObject* o = doc->firstObject; o; o = o->next) {
        if (o->attached || !(o->flags & kPartnerMarks)) continue;
        if (o->flags & (OBJ_F_SHAPE_TEXT | OBJ_F_PATH_TEXT)) o->flags &= ~OBJ_F_INTERNAL;
        o->flags &= ~kPartnerMarks;
        // Now an object of its own, placed as the end of its block would have placed it.
        if (o->kind == OBJ_KIND_GROUP || (o->flags & OBJ_F_GROUP_MEMBER)) continue;
        obj_rebuild(o);
        obj_computeHandles(doc, o, &o->rawBounds, o->handles);
        obj_updateBounds(doc, o);
    }
    grp_relinkAllMembers(doc);
    for (DocObject* o = doc->firstObject; o; o = o->next) {
        if (o->kind != OBJ_KIND_GROUP) continue;
        obj_rebuild(o);
        obj_computeHandles(doc, o, &o->rawBounds, o->handles);
        obj_updateBounds(doc, o);
        grp_updateMembers(doc, o);
    }
    // The listeners told below may renumber or delete objects.
    obj_dropIdIndex();
    for (DocObject* o = doc->firstObject; o; o = o->next) {
        if (o->kind == OBJ_KIND_PLUGIN) {
            obj_pluginObjectLoaded(doc, o);
            continue;
        }
        uint8_t record[36] = {};
        bytes::putU32le(record, 0x4705);
        bytes::putU32le(record + 4, 36);
        std::memcpy(record + 8, &doc, sizeof doc);
        std::memcpy(record + 16, &o, sizeof o);
        message_send(MSG_DRAW_OBJECT_LOADED, reinterpret_cast<intptr_t>(record), 0);
    }
}

// ---- binary form

// A field whose values cannot be skipped: the user passes over it ("Weiter") or stops reading.
void askUnreadTag(ReadState& st, uint32_t tag) {
    char text[64], next[32], cancel[32];
    num_snprintf(text, sizeof text, "tag not read %x %d", unsigned(tag), int(st.fieldsRead));
    if (!res_getString(RES_STR_READ_ON, next, sizeof next)) text_copy(next, sizeof next, "Weiter");
    if (!res_getString(RES_STR_STOP_READING, cancel, sizeof cancel))
        text_copy(cancel, sizeof cancel, "Abbrechen");
    if (docsvc_call<&DocQuestionServices::askTwo>("askTwo", 1, next, cancel, text) != 0)
        st.stop = true;
}

bool readBinary(ReadState& st, bytes::Reader& r) {
    const int32_t version = r.i32le();
    (void)version;
    const int32_t n = r.i32le();
    if (!r.ok() || n < 1 || uint64_t(n) * 4 > r.remaining()) return false;
    r.skip(size_t(n) * 4);  // the offset table; blocks are read in order
    while (!st.stop && !st.endAfterBlock && st.blocksEnded < n) {
        Field f;
        f.tag = r.u32le() & 0xFFFF;
        if (!r.ok()) return false;
        ++st.fieldsRead;
        const int type = tagType(f.tag);
        if (type == 0) {
            if (!apply(st, f)) askUnreadTag(st, f.tag);
            continue;
        }
        f.count = r.i32le();
        if (!r.ok() || f.count < 0) return false;
        if (type > 9) {
            askUnreadTag(st, f.tag);  // no width to skip its values by
            continue;
        }
        if (f.tag == 0x9703 && st.cur && (st.cur->flags & POINT_DATA_COMPACT)) {
            const uint64_t pts = uint64_t(f.count) * CFILE_COMPACT_POINT_SIZE;
            const uint64_t loops = uint64_t(st.header.loopCount) * CFILE_LOOP_RECORD_SIZE;
            if (pts + loops > r.remaining()) return false;
            const uint8_t* base = nullptr;
            std::vector<uint8_t> tmp(static_cast<size_t>(pts + loops));
            if (!tmp.empty() && !r.read(tmp.data(), tmp.size())) return false;
            base = tmp.data();
            embedContourFile(st, base, f.count, base + pts, st.header.loopCount);
            continue;
        }
        const uint64_t len = uint64_t(f.count) * kWidth[type];
        if (len > r.remaining()) return false;
        std::vector<uint8_t> values(static_cast<size_t>(len));
        if (len && !r.read(values.data(), values.size())) return false;
        f.data = values.data();
        f.size = values.size();
        // An unknown field with values is passed over; one without is the user's to judge.
        if (!apply(st, f) && f.count == 0) askUnreadTag(st, f.tag);
    }
    return !st.stop;
}

// ---- text form

class LineReader {
  public:
    LineReader(const uint8_t* d, size_t n) : d_(reinterpret_cast<const char*>(d)), n_(n) {}
    bool atEnd() const { return pos_ >= n_; }
    // The next line as it stands (empty at the end).
    std::string_view raw() {
        const size_t start = pos_;
        while (pos_ < n_ && d_[pos_] != '\r' && d_[pos_] != '\n')
            ++pos_;
        std::string_view line(d_ + start, pos_ - start);
        if (pos_ < n_ && d_[pos_] == '\r') ++pos_;
        if (pos_ < n_ && d_[pos_] == '\n') ++pos_;
        return line;
    }
    // The next line that is neither empty nor a comment; empty at the end.
    std::string_view field() {
        while (!atEnd()) {
            std::string_view l = raw();
            if (!l.empty() && l[0] != ';') return l;
        }
        return {};
    }

  private:
    const char* d_;
    size_t n_;
    size_t pos_ = 0;
};

// A string value from its opening quote on, through its continuation lines.
bool parseString(LineReader& lr, std::string_view rest, std::string& out) {
    for (;;) {
        if (rest.empty() || rest[0] != '"') return false;
        size_t i = 1;
        for (; i < rest.size() && rest[i] != '"'; ++i) {
            if (rest[i] != '\\' || i + 1 >= rest.size()) {
                out += rest[i];
                continue;
            }
            const char c = rest[++i];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        }
        if (i >= rest.size()) return false;  // no closing quote
        if (i + 1 < rest.size() && rest[i + 1] == '\\') {
            rest = lr.raw();
            continue;
        }
        return true;
    }
}

// Values of a line into their binary form; false for a short or malformed line.
bool parseValues(int type, int32_t count, const char* p, std::vector<uint8_t>& out) {
    auto nextDouble = [&](double& v) {
        char* end = nullptr;
        v = num_strtod(p, &end);
        if (end == p) return false;
        p = end;
        return true;
    };
    auto nextLong = [&](long& v, int base) {
        char* end = nullptr;
        v = num_strtol(p, &end, base);
        if (end == p) return false;
        p = end;
        return true;
    };
    for (int32_t i = 0; i < count; ++i) {
        uint8_t b[16];
        double d1 = 0, d2 = 0;
        long l1 = 0, l2 = 0, l3 = 0;
        switch (type) {
            case 1:
            case 6:
                if (!nextLong(l1, 10)) return false;
                bytes::putU32le(b, uint32_t(l1));
                out.insert(out.end(), b, b + 4);
                break;
            case 2:
                if (!nextDouble(d1)) return false;
                bytes::putF64le(b, d1);
                out.insert(out.end(), b, b + 8);
                break;
            case 3:
                if (!nextLong(l1, 16)) return false;
                bytes::putU16le(b, uint16_t(l1));
                out.insert(out.end(), b, b + 2);
                break;
            case 5:
                if (!nextDouble(d1) || !nextDouble(d2)) return false;
                bytes::putF64le(b, d2);
                bytes::putF64le(b + 8, d1);
                out.insert(out.end(), b, b + 16);
                break;
            case 7:
                if (!nextLong(l1, 10) || !nextLong(l2, 10) || !nextLong(l3, 10)) return false;
                bytes::putU16le(b, uint16_t(l1));
                bytes::putU16le(b + 2, uint16_t(l2));
                bytes::putU16le(b + 4, uint16_t(l3));
                out.insert(out.end(), b, b + 6);
                break;
            case 8:
                if (!nextDouble(d1)) return false;
                bytes::putF32le(b, float(d1));
                out.insert(out.end(), b, b + 4);
                break;
            default:
                return true;
        }
    }
    return true;
}

bool scanTagCount(std::string_view line, uint32_t& tag, int32_t& count, size_t& valuesAt) {
    if (line.size() < 6) return false;
    const std::string s(line);
    char* end = nullptr;
    const long t = num_strtol(s.c_str(), &end, 16);
    if (end == s.c_str() || *end != ' ') return false;
    const char* c = end + 1;
    const long n = num_strtol(c, &end, 10);
    if (end == c || n < 0 || n > (1L << 24)) return false;
    tag = uint32_t(t) & 0xFFFF;
    count = int32_t(n);
    valuesAt = size_t(end - s.c_str()) + (*end == ' ' ? 1 : 0);
    return true;
}

// The embedded contour file as lines: the points, then the loop records.
void readTextContour(ReadState& st, LineReader& lr, int32_t count) {
    std::vector<uint8_t> pts, loops;
    const int32_t loopCount = st.header.loopCount;
    if (count < 0 || count > (1 << 24)) return;
    for (int32_t i = 0; i < count + loopCount; ++i) {
        const std::string_view line = lr.field();
        uint32_t tag = 0;
        int32_t n = 0;
        size_t at = 0;
        if (!scanTagCount(line, tag, n, at)) return;
        const std::string rest(line.substr(at));
        const char* p = rest.c_str();
        char* end = nullptr;
        if (i < count) {
            if (tag != 0x9018) return;
            const long code = num_strtol(p, &end, 10);
            if (end == p) return;
            p = end;
            const double x = num_strtod(p, &end);
            if (end == p) return;
            p = end;
            const double y = num_strtod(p, &end);
            if (end == p) return;
            uint8_t b[CFILE_COMPACT_POINT_SIZE];
            cfile_encodeCompactPoint(CompactPoint{int16_t(code), float(x), float(y)}, b);
            pts.insert(pts.end(), b, b + sizeof b);
            continue;
        }
        if (tag != 0x9019) return;
        uint8_t r[CFILE_LOOP_RECORD_SIZE] = {};
        for (size_t k = 0; k < LOOP_FIELDS; ++k) {
            if (k >= 5 && k <= 8) {
                const double v = num_strtod(p, &end);
                if (end == p) return;
                bytes::putF32le(r + 4 * k, float(v));
            } else {
                const long v = num_strtol(p, &end, 10);
                if (end == p) return;
                bytes::putU32le(r + 4 * k, uint32_t(v));
            }
            p = end;
        }
        loops.insert(loops.end(), r, r + sizeof r);
    }
    embedContourFile(st, pts.data(), count, loops.data(), loopCount);
}

bool readText(ReadState& st, LineReader& lr) {
    while (!st.stop && !st.endAfterBlock && !lr.atEnd()) {
        const std::string_view line = lr.field();
        if (line.empty()) break;
        Field f;
        size_t at = 0;
        if (!scanTagCount(line, f.tag, f.count, at)) return false;
        const int type = tagType(f.tag);
        if (f.tag == 0x9703) {
            // The line carries the number of points as its one value.
            const std::string rest(line.substr(std::min(at, line.size())));
            char* end = nullptr;
            const long points = num_strtol(rest.c_str(), &end, 10);
            if (end != rest.c_str()) readTextContour(st, lr, int32_t(std::min(points, 1L << 24)));
            continue;
        }
        std::vector<uint8_t> values;
        std::string text;
        if (type == 4) {
            if (!parseString(lr, line.substr(std::min(at, line.size())), text)) continue;
            f.data = reinterpret_cast<const uint8_t*>(text.data());
            f.size = text.size();
        } else if (type != 0 && type != 9) {
            const std::string rest(line.substr(std::min(at, line.size())));
            if (!parseValues(type, f.count, rest.c_str(), values)) continue;
            f.data = values.data();
            f.size = values.size();
        }
        apply(st, f);
    }
    // The text form has no count of its blocks: a file that ends before its document block or
    // inside a block was cut short.
    if (!st.stop && !st.endAfterBlock && (st.inBlock || st.blocksEnded == 0)) return false;
    return !st.stop;
}

}  // namespace

int docfile_read(const uint8_t* data, size_t size, Document* doc, uint32_t flags) {
    if (docfile_isOlderForm(data, size)) return docfile_readOlderForm(data, size, doc, flags);
    ReadState st{doc, flags};
    // A file of an older program version is read only when the user says so.
    auto declined = [&](bool older) {
        return older && !(flags & DOCFILE_R_PROBE) && !docfile_askOpenOlder();
    };
    bool ok = false;
    if (size >= 4 && std::memcmp(data, "XWZZ", 4) == 0) {
        if (declined(size >= 8 && int32_t(bytes::getU32le(data + 4)) < DOCFILE_OLDER_VERSION))
            return DOCFILE_ERR_FAILED;
        bytes::Reader r(data + 4, size - 4);
        ok = readBinary(st, r);
    } else {
        constexpr std::string_view head = "; Kalvio-Exchange-File";
        if (size < head.size() || std::memcmp(data, head.data(), head.size()) != 0) {
            return DOCFILE_E_NOT_A_DOCUMENT;
        }
        LineReader lr(data, size), second(data, size);
        second.raw();
        if (declined(second.raw().rfind("; Version-1.0", 0) != 0)) return DOCFILE_ERR_FAILED;
        st.textForm = true;
        ok = readText(st, lr);
    }
    if (!(flags & DOCFILE_R_PROBE)) afterReading(doc);
    if (!ok) return DOCFILE_E_CANNOT_READ;
    doc_setModified(doc, 0);
    return DOCFILE_OK;
}

int docfile_readFile(const std::string& path, Document* doc, uint32_t flags) {
    std::vector<uint8_t> data;
    if (!bytes::readFile(path, data)) return DOCFILE_E_CANNOT_READ;
    return docfile_read(data.data(), data.size(), doc, flags);
}

bool docfile_probe(const std::string& path, DocProbeResult* result) {
    if (!result) return false;
    result->preview = nullptr;
    Document scratch{};
    doc_initRecord(&scratch, DOC_F_HIDDEN);
    uint32_t flags = DOCFILE_R_PROBE;
    if (result->wantPreview & 1) flags |= DOCFILE_R_PREVIEW;
    // A sign of the older program is a document too; its page size is known only once imported.
    result->result =
        docfile_probeLegacy(path) ? DOCFILE_OK : docfile_readFile(path, &scratch, flags);
    if (result->result != DOCFILE_OK) {
        if (scratch.offscreenDC)
            docsvc_do<&DocPictureServices::freePreview>("freePreview", scratch.offscreenDC);
        return false;
    }
    result->pageWidth = scratch.pageWidth;
    result->pageHeight = scratch.pageHeight;
    result->preview = scratch.offscreenDC;
    return true;
}
