/*
 * Turns the bytes of a legacy sign file into the page settings and objects of a document.
 * docfile_importLegacyFile loads the file for docfile_importLegacy, which wraps the bytes in a
 * LegacyFile; importRecords then reads the four leading records and calls legacy_readObject once
 * per counted entry. They share that LegacyFile: its position moves on with each record, so a
 * reader has to consume exactly the records that belong to it. Its scale comes from the page
 * record, which must be read before the first object, and its damaged flag takes part in the final
 * result.
 */
#include "document/legacy_import.h"

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/contour_file.h"
#include "core/core_services.h"
#include "core/file_io.h"
#include "core/file_services.h"
#include "core/geometry.h"
#include "core/system.h"
#include "document/contour_object.h"
#include "document/doc_calls.h"
#include "document/doc_file.h"
#include "document/object_contour_file.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "platform/atomic_file.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "resources/res_set.h"

namespace {

// Record types.
constexpr int REC_EMPTY = 0;
constexpr int REC_TEXT = 1;
constexpr int REC_FRAME = 3;
constexpr int REC_LAST = 5;
constexpr int REC_HEADER = 5;  // record 0
constexpr int REC_PAGE = 3;    // record 1

constexpr int TEXT_IN_RECORD = 10;  // characters of a text in its object record
// 118 + 10 = 128: the text part runs to the last byte of the record, directly behind the name
// field (108 + 10 = 118).
constexpr size_t TEXT_AT = 118;
constexpr size_t NAME_AT = 108;
constexpr size_t NAME_SIZE = 10;
constexpr size_t INFO_TEXT_SIZE = 30;
constexpr size_t INFO_TEXT_MAX = 40;
// Limits the points taken from the file and also the points after arcs are expanded, since both
// use one buffer of this size.
constexpr int MAX_POINTS = 2500;
constexpr size_t POINT_BLOCK_HEAD = 15;
constexpr size_t POINT_SIZE = 5;
constexpr float POINT_UNIT = 0.025f;
constexpr double ARC_UNIT = 0.0087266462595;  // half a degree in radians
// A page scale below this, or a frame's width factor not above it, counts as unset and becomes 1.
constexpr float MIN_FACTOR = 0.001f;

// Indexed by record type. Entry 0 is not reached, because legacy_readObject returns for empty
// records and refuses types above REC_LAST before the lookup.
const int32_t kKindOfType[REC_LAST + 1] = {
    -1, OBJ_KIND_TEXT, OBJ_KIND_SYMBOL, OBJ_KIND_FRAME, OBJ_KIND_PLACED_DOC, OBJ_KIND_POINTDATA};

// A text field without its trailing blanks, CR, LF and zero bytes.
std::string_view trimmed(const uint8_t* p, size_t n) {
    std::string_view s(reinterpret_cast<const char*>(p), n);
    // Without a zero byte find gives npos, and min turns that into the whole field. The cut comes
    // before the blanks are stripped, so "AB", blank, zero gives "AB".
    s = s.substr(0, std::min(s.find('\0'), s.size()));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Adds tail behind the string already in out, passing on just the room that is left.
void append(char* out, size_t size, std::string_view tail) {
    const size_t used = strnlen(out, size);
    text_copy(out + used, size - used, tail);
}

// The decimal number written from p on (at most n characters); 0 when none.
int32_t numberAt(const uint8_t* p, size_t n) {
    int32_t v = 0;
    // The bound on v is tested before the multiplication: v is at most 99999999 there, so the
    // result stays within 999999999 and fits an int32.
    for (size_t i = 0; i < n && p[i] >= '0' && p[i] <= '9' && v < 100000000; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

// A failed lookup leaves an empty string, so the caller can pass the buffer on without a test.
void loadString(int id, char* out, size_t size) {
    if (!res_getString(id, out, int(size))) text_copy(out, size, "");
}

// The header box and reference size of the object's contour file (a symbol's library, the
// point data's part file 0) into the object's extent fields.
void takeFileInfo(DocObject* obj) {
    ContourFileHeader h{};
    // Only the header is wanted, hence the null arguments. On failure the extent fields keep what
    // they held.
    if (!contour_readFileInfo(obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              &h))
        return;
    const bool symbol = obj->kind == OBJ_KIND_SYMBOL;
    // natural[1] below is the height, so the height member has to follow the width directly in
    // both parts.
    double* natural =
        symbol ? &obj->kindData.symbol.naturalWidth : &obj->kindData.pointData.naturalWidth;
    double* box = symbol ? obj->kindData.symbol.extentBox : obj->kindData.pointData.extentBox;
    natural[0] = h.refWidth;
    natural[1] = h.refHeight;
    box[0] = h.minX;
    box[1] = h.minY;
    box[2] = h.maxX;
    box[3] = h.maxY;
}

// Joins the 10 characters in the object record with the continuation records. A length of 140
// takes 10, then 128, then 2.
void readText(DocObject* obj, const LegacyRecord& rec, const LegacyRecord* more, int length) {
    std::string s(reinterpret_cast<const char*>(rec.bytes + TEXT_AT),
                  size_t(std::min(length, TEXT_IN_RECORD)));
    for (int i = 0, rest = length - TEXT_IN_RECORD; rest > 0; ++i, rest -= 128)
        s.append(reinterpret_cast<const char*>(more[i].bytes), size_t(std::min(rest, 128)));
    TextPart& t = obj->kindData.text;
    // The object may have been handed in with a text already, so the old one is released first. If
    // malloc fails the pointer is null and the object stays without a text.
    std::free(t.text);
    t.text = static_cast<char*>(std::malloc(s.size() + 1));
    if (!t.text) return;
    text_copy(t.text, s.size() + 1, s);
    sys_convertLegacyText(t.text);
}

// Steps the progress window: false when the user cancelled.
bool stepProgress(ProgressBox* box, int32_t percent) {
    auto step = core_services().progressStep;
    // Without a window or without the service the import simply goes on; only a step that returns
    // 0 counts as cancelled.
    return !box || !step || step(box, percent) != 0;
}

// Records 0 to 3, the sign frame and the objects. false when the file ends too soon.
bool importRecords(LegacyFile& file, Document* doc, ProgressBox* box, bool& incomplete) {
    LegacyRecord head, page, info[2];
    if (!legacy_readRecord(file, &head, false) || !legacy_readRecord(file, &page, true) ||
        !legacy_readRecord(file, &info[0], false) || !legacy_readRecord(file, &info[1], false))
        return false;
    // A signed byte that counts entries from 1: with 5, four objects are read and the progress
    // shows 20, 40, 60 and 80. A value of 128 or more turns negative and no object is read.
    const int32_t n = int8_t(head.bytes[1]);
    text_copy(doc->date, sizeof doc->date, trimmed(head.bytes + 12, 8));
    text_copy(doc->editor, sizeof doc->editor, trimmed(head.bytes + 20, 19));
    for (size_t i = 0; i < 8; ++i) {
        // Four texts of 30 bytes lie in each record: text 5 is in info[1] at offset 30. An empty
        // field leaves the document's text alone.
        const std::string_view s =
            trimmed(info[i / 4].bytes + (i % 4) * INFO_TEXT_SIZE, INFO_TEXT_SIZE);
        if (!s.empty()) doc->infoTexts[i] = std::string(s.substr(0, INFO_TEXT_MAX));
    }
    const float scale = page.values[20];
    file.scale = scale < MIN_FACTOR ? 1.0 : double(scale);
    doc->pageWidth = page.values[2] * file.scale;
    doc->pageHeight = page.values[1] * file.scale;
    // The unit is changed only when the page has a scale of its own.
    if (file.scale != 1.0) doc->unit = 1;
    doc_setModified(doc, 1);
    // Only two characters are compared: a name field that starts with "R0" means a page without a
    // sign frame.
    doc->signFrameOn = std::memcmp(page.bytes + NAME_AT, "R0", 2) == 0 ? 0 : 1;
    // The page record is also the frame's object record. It is handed over instead of being read
    // again, and it fills the frame made here instead of a new object.
    if (doc->signFrameOn)
        if (DocObject* frame = doc_createSignFrame(doc, doc->pageWidth, doc->pageHeight))
            legacy_readObject(doc, frame, file, &page);
    for (int32_t j = 1; j < n; ++j) {
        const bool cancelled = !stepProgress(box, j * 100 / n);
        const int rc = legacy_readObject(doc, nullptr, file, nullptr);
        // A short record ends the import at once, while other failures skip that object and go on,
        // because its records have already been consumed.
        if (rc == LEGACY_ERR_SHORT) return false;
        if (rc < 0) incomplete = true;
        // Tested after the object was read, so the object of the cancelled step is kept. The
        // function still returns true: a cancelled import is not a broken file.
        if (cancelled) break;
    }
    return true;
}

}  // namespace

bool docfile_isLegacy(const uint8_t* data, size_t size) {
    // The size is tested first, because the type of the second record lies at offset 128.
    return data && size >= 2 * LEGACY_RECORD_SIZE && data[0] == REC_HEADER &&
           data[LEGACY_RECORD_SIZE] == REC_PAGE;
}

// Reads just the first 256 bytes, which hold both record types that are tested.
bool docfile_probeLegacy(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    uint8_t head[2 * LEGACY_RECORD_SIZE];
    return fd.valid() && fio_readAt(fd.get(), 0, head, sizeof head) &&
           docfile_isLegacy(head, sizeof head);
}

bool legacy_readRecord(LegacyFile& file, LegacyRecord* record, bool convert) {
    // The first test keeps the unsigned subtraction from wrapping. On failure the position does
    // not move.
    if (file.position > file.size || file.size - file.position < LEGACY_RECORD_SIZE) return false;
    std::memcpy(record->bytes, file.data + file.position, LEGACY_RECORD_SIZE);
    file.position += LEGACY_RECORD_SIZE;
    // Without convert the values are set to zero, so a reused record carries no old numbers.
    for (int k = 0; k < LEGACY_VALUES; ++k)
        record->values[k] = convert ? file_mbfToFloat(record->bytes + 8 + 4 * k) : 0.0f;
    return true;
}

// Works in three steps: read the record with its continuation and extension records, refuse what
// cannot be converted, then fill the object. No return for a refused or empty record may come
// before the reads, or the next call would take a continuation record for an object.
int legacy_readObject(Document* doc, DocObject* obj, LegacyFile& file, const LegacyRecord* given) {
    LegacyRecord rec;
    if (given)
        rec = *given;
    else if (!legacy_readRecord(file, &rec, true))
        return LEGACY_ERR_SHORT;
    const uint8_t* b = rec.bytes;
    float* f = rec.values;
    const int type = b[0];
    if (type == REC_FRAME && f[10] <= MIN_FACTOR) f[10] = 1.0f;
    // The records that belong to this one are read first, so that the file stays in step.
    const int length = b[6];
    // Two are enough: length is one byte, so at most 245 characters remain after the first 10, in
    // portions of 128 and 117.
    LegacyRecord more[2];
    if (type == REC_TEXT)
        for (int i = 0, rest = length - TEXT_IN_RECORD; rest > 0; ++i, rest -= 128)
            if (!legacy_readRecord(file, &more[i], false)) return LEGACY_ERR_SHORT;
    LegacyRecord ext{};
    // The extension record follows the text continuation records, so it has to be read after them.
    const bool extended = b[7] != 0;
    if (extended && !legacy_readRecord(file, &ext, true)) return LEGACY_ERR_SHORT;
    const float* e = ext.values;

    if (type == REC_EMPTY || (type == REC_TEXT && length == 0)) return LEGACY_OK;
    if (type > REC_LAST) return LEGACY_ERR_TYPE;
    if (int8_t(b[1]) > 2) return LEGACY_ERR_VARIANT;
    if (!obj) obj = obj_new(doc, kKindOfType[type]);
    if (!obj) return LEGACY_OK;

    // Sizes and positions follow the page scale; the rotation and the width factor are taken as
    // stored.
    const double s = file.scale;
    obj->height = f[1] * s;
    obj->width = f[2] * s;
    obj->posX = f[3] * s;
    obj->posY = f[4] * s;
    obj->rotation = f[5];
    obj->widthFactor = f[10];
    // Texts keep the angle as their italic angle; the other kinds take it as a slant with the
    // opposite sign.
    if (obj->kind == OBJ_KIND_TEXT)
        obj->kindData.text.italicAngle = f[11];
    else
        obj->slant = -f[11];
    if (b[2] & 0x1) obj->mirrorX = 1;
    if (extended && (b[7] & 0x2)) {
        // Corners 1 to 4 at e[3], e[4] .. e[9], e[10]; the offsets of 4, 3 and 2 from 1.
        obj->distortionOn = 1;
        for (int i = 0; i < 3; ++i) {
            // c is 9, 7 and 5 for i = 0, 1 and 2, which picks corners 4, 3 and 2. The second
            // number of each stored pair goes into the first member.
            const int c = 9 - 2 * i;
            obj->cornerOffsets[i] = WorldPoint{double(e[c + 1] - e[4]), double(e[c] - e[3])};
        }
        obj->cornerOffsets[3] = WorldPoint{0, 0};
    }
    text_copy(obj->name, sizeof obj->name, trimmed(b + NAME_AT, NAME_SIZE));

    switch (obj->kind) {
        case OBJ_KIND_FRAME: {
            FramePart& fr = obj->kindData.frame;
            // The first letter of the name field picks the shape. Only a frame without the 'E' can
            // become shape 2, through a nonzero f[15].
            fr.frameShape = b[NAME_AT] == 'E' ? 3 : 0;
            if (fr.frameShape == 0 && f[15] != 0) {
                fr.frameShape = 2;
                fr.frameParam1 = f[15];
            }
            // The digits behind the letter: "R12" gives 12, a letter alone gives 0.
            fr.frameStyle = numberAt(b + NAME_AT + 1, NAME_SIZE - 1);
            // Frames use f[17] and f[18] as spacings, which is why the contour block after the
            // switch leaves them out.
            fr.frameSpacings[0] = f[17];
            fr.frameSpacings[1] = f[18];
            obj->extraContours = 0;
            break;
        }
        case OBJ_KIND_TEXT: {
            TextPart& t = obj->kindData.text;
            obj->textRefH = 1;
            obj->textRefV = 2;
            if (obj->widthFactor != 1.0) obj->flags |= OBJ_F_TEXT_OPTION;
            readText(obj, rec, more, length);
            t.spacingMode = b[5] & 0x1;
            // The mode bit decides which number counts: f[16] = 0.5 becomes 50, otherwise f[15] is
            // taken unchanged.
            t.charSpacing = t.spacingMode ? double(f[16]) * 100 : double(f[15]);
            if (extended && e[0] != 0) {
                // Stored in half degrees: 180 becomes about 1.5708, a quarter turn. An arc also
                // replaces the vertical reference set above.
                t.arcAngle = e[0] * ARC_UNIT;
                obj->textRefV = 0;
                if (b[2] & 0x8) obj->flags |= OBJ_F_DISTORTED_ARC;
            }
            docsvc_call<&DocTextServices::updateTextLineCount>("updateTextLineCount", -1, obj);
            break;
        }
        case OBJ_KIND_POINTDATA:
            // The result is not needed here: a block outside the file sets file.damaged, and the
            // object is kept. Point data then share the name and extent steps of symbols.
            legacy_readPointData(file, obj, rec);
            [[fallthrough]];
        case OBJ_KIND_SYMBOL:
            sys_addKindExtension(obj->name, sizeof obj->name, FILE_KIND_LOGO);
            takeFileInfo(obj);
            break;
        case OBJ_KIND_PLACED_DOC:
            append(obj->name, sizeof obj->name, ".KAL");
            if (!file.directory.empty())
                xvtk_fsys_convert_str_to_dir(file.directory.c_str(),
                                             &obj->kindData.placed.placedDir);
            break;
        default:
            break;
    }
    if (obj->kind != OBJ_KIND_FRAME) {
        // Up to three contours from f[19], f[18], f[17]; a gap after one keeps the outline.
        std::fill(std::begin(obj->contourDistances), std::end(obj->contourDistances), 0.0);
        obj->extraContours = 0;
        obj->keepOriginal = 0;
        int used = 0;
        // Nonzero distances move up without gaps. f[19] = 5, f[18] = 0, f[17] = 3 gives the
        // distances 5 and 3 and keeps the outline because of the zero between them; a lone f[17] =
        // 2 does not keep it.
        for (const float d : {f[19], f[18], f[17]}) {
            if (d != 0) {
                obj->contourDistances[used++] = d;
                obj->extraContours = 1;
            } else if (used > 0) {
                obj->keepOriginal = 1;
            }
        }
        // Without extra contours the outline is all there is to show, so it has to stay.
        if (used == 0) obj->keepOriginal = 1;
    }
    // Comes last, when size, position, corners and contour distances are all set.
    obj_rebuild(obj);
    obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
    obj_updateBounds(doc, obj);
    return LEGACY_OK;
}

bool legacy_readPointData(LegacyFile& file, DocObject* obj, const LegacyRecord& rec) {
    // The block starts at the 5-byte unit f[15] (counted from 1) and holds f[16] - 4 points.
    const double start = (double(rec.values[15]) - 1) * POINT_SIZE;
    const double stored = double(rec.values[16]) - 4;
    // Written as negated comparisons so that a NaN is refused too.
    if (!(start >= 0) || !(stored >= 0) || start > double(file.size)) {
        file.damaged = true;
        return false;
    }
    const size_t at = size_t(start);
    const int32_t count = int32_t(std::min(stored, double(MAX_POINTS)));
    // at is not above the size here, so the subtraction cannot wrap; count is at most 2500, so the
    // product stays small. 6 points need 15 + 30 bytes.
    if (file.size - at < POINT_BLOCK_HEAD + size_t(count) * POINT_SIZE) {
        file.damaged = true;
        return false;
    }
    const uint8_t* head = file.data + at;
    // Sized for the limit and not for count, because expanding the arcs needs room for more
    // points.
    std::vector<CompactPoint> points(MAX_POINTS);
    bool arcs = false;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = head + POINT_BLOCK_HEAD + size_t(i) * POINT_SIZE;
        // Code 6 is stored as 2. Code 7 marks an arc, and one such point is enough to have the
        // whole list expanded.
        const int16_t code = p[0] == 6 ? 2 : p[0];
        arcs |= code == 7;
        points[size_t(i)] = CompactPoint{code, bytes::getU16le(p + 1) * POINT_UNIT,
                                         bytes::getU16le(p + 3) * POINT_UNIT};
    }
    const int32_t total = arcs ? geo_expandArcRuns(points.data(), count, MAX_POINTS) : count;

    ContourFileHeader h{};
    contour_initHeader(&h);
    h.pointCount = total;
    h.refWidth = bytes::getU16le(head + 6);
    h.refHeight = bytes::getU16le(head + 8);
    std::vector<uint8_t> data(CFILE_HEADER_SIZE + size_t(total) * CFILE_COMPACT_POINT_SIZE);
    cfile_encodeHeader(h, data.data());
    for (int32_t i = 0; i < total; ++i)
        cfile_encodeCompactPoint(points[size_t(i)], data.data() + CFILE_HEADER_SIZE +
                                                        size_t(i) * CFILE_COMPACT_POINT_SIZE);
    char name[256];
    UniqueFd fd(sys_createTempFile(name, sizeof name));
    if (!fd.valid()) return false;
    // The points have to be in the file before the loop table is written. That call gets h, and
    // the box is taken from h only afterwards.
    const bool written = fd_writeAll(fd.get(), data.data(), data.size()) &&
                         contour_writeLoopTable(fd.get(), &h, 0) == 0;
    fd.reset();
    // File slots are made only when the object has none. On any failure the new temp file is
    // deleted, since nothing refers to it yet.
    if (!written || ((!obj->partFiles || obj->partFileCount < 1) &&
                     contour_initFileSlots(obj->document, obj) != 0)) {
        file_deleteTemp(name);
        return false;
    }
    PartFileSlot& slot = obj->partFiles[0];
    // The file named by the slot so far is deleted before its name is overwritten, or it could no
    // longer be found.
    if (slot.name[0]) file_deleteTemp(slot.name);
    text_copy(slot.name, sizeof slot.name, name);
    PointDataPart& pd = obj->kindData.pointData;
    pd.naturalWidth = h.refWidth;
    pd.naturalHeight = h.refHeight;
    pd.extentBox[0] = h.minX;
    pd.extentBox[1] = h.minY;
    pd.extentBox[2] = h.maxX;
    pd.extentBox[3] = h.maxY;
    obj->flags |= OBJ_F_DIALOG_EDITED;
    return true;
}

int docfile_importLegacy(const uint8_t* data, size_t size, Document* doc,
                         const std::string& directory) {
    // data is not copied, so the caller's bytes must outlive the import. The scale stays 1 until
    // the page record is read.
    LegacyFile file{data, size, 0, 1.0, directory, false};
    char title[254], subtext[254];
    loadString(RES_STR_LEGACY_TITLE, title, sizeof title);
    loadString(RES_STR_LEGACY_SUBTEXT, subtext, sizeof subtext);
    ProgressBox* box = docsvc_call<&DocQuestionServices::openProgress>(
        "openProgress", static_cast<ProgressBox*>(nullptr), title, subtext);
    bool incomplete = false;
    const bool whole = importRecords(file, doc, box, incomplete);
    if (box) docsvc_do<&DocQuestionServices::closeProgress>("closeProgress", box);
    // A new, untitled document: saving it asks for a name, and it enters no recent list.
    doc->flags |= DOC_F_UNTITLED;
    // Set here too, because importRecords gets to its own call only when the first four records
    // could be read.
    doc_setModified(doc, 1);
    // A damaged point block counts like a file that ends too soon, even when each object was read.
    // Skipped objects only pick the variant of the result.
    if (!whole || file.damaged)
        return incomplete ? DOCFILE_E_CANNOT_READ_NOT_CONVERTED : DOCFILE_E_CANNOT_READ;
    return incomplete ? DOCFILE_OK_NOT_CONVERTED : DOCFILE_OK;
}

int docfile_importLegacyFile(const std::string& path, Document* doc) {
    std::vector<uint8_t> data;
    if (!bytes::readFile(path, data)) return DOCFILE_E_CANNOT_READ;
    return docfile_importLegacy(data.data(), data.size(), doc, path_dirName(path));
}
