/*
 * Writes a description of a document as a flat sequence of length-prefixed text records, framed by
 * marks for the file, each document and each set. obj_exportInfo opens the output and walks the
 * document. The walk goes from document to object to text run, and back to document for a placed
 * one, and every value ends in obj_writeInfoRecord. The walkers share one global state with the
 * descriptor, the flattening buffer, the running set number and a write-failure flag, so
 * obj_initInfoExport has to come first. Negative results stop the walk, while write errors are
 * only remembered and reported at the end.
 */
#include "document/info_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>

#include "core/contour_file.h"
#include "document/contour_object.h"
#include "document/doc_calls.h"
#include "document/doc_services.h"
#include "document/object_transform.h"
#include "document/placed_doc.h"
#include "document/text_records.h"
#include "platform/atomic_file.h"
#include "platform/numtext.h"
#include "platform/text.h"

namespace {

constexpr int32_t kTextBufferSize = 1024;

// One state serves the whole module, so only one export can run at a time. It exists from
// obj_initInfoExport to obj_cleanupInfoExport; its fd and textBuffer are set only while
// obj_exportInfo runs.
InfoExportState* gState = nullptr;

void writeAll(const char* data, size_t n) {
    // After the first failed write nothing more goes out: the export is given up as a whole.
    if (!gState || gState->fd < 0 || gState->writeFailed) return;
    if (!fd_writeAll(gState->fd, data, n)) gState->writeFailed = 1;
}

void writeInt(int32_t key, int32_t v) {
    obj_writeInfoRecord(key, &v);
}
void writeDouble(int32_t key, double v) {
    obj_writeInfoRecord(key, &v);
}
void writeText(int32_t key, const char* text) {
    obj_writeInfoRecord(key, text);
}
// A mark is a record with empty text: its id, the length 00000 and the line end.
void writeMark(int32_t key) {
    writeText(key, "");
}

// A text value flattened in the exporter's buffer (cut to 1023 characters); its lines and
// characters.
const char* flattened(const char* text, size_t length, int32_t* lines, int32_t* characters) {
    char* buf = gState->textBuffer;
    const size_t n = std::min(length, size_t(kTextBufferSize - 1));
    std::memcpy(buf, text, n);
    buf[n] = '\0';
    obj_flattenInfoText(buf, int32_t(n), lines, characters);
    return buf;
}

void writeFlatText(int32_t key, const std::string& text) {
    writeText(key, flattened(text.data(), text.size(), nullptr, nullptr));
}

// The size (width, height) passed through the object's transform without its placement.
WorldPoint scaledSize(Document* doc, DocObject* obj, double width, double height) {
    double x = width, y = height;
    geo_transformPoint(doc, obj, &x, &y, XFP_NO_PLACEMENT);
    return WorldPoint{y, x};
}

// Two-letter codes joined in a fixed order: an object both rotated and distorted gives "DREN". The
// slant is a parameter because a text run brings its own instead of the object's.
std::string effects(const DocObject* obj, double slant) {
    std::string e;
    if (slant != 0) e += "KU";
    if (obj->rotation != 0) e += "DR";
    if (obj->perspectiveOn) e += "PE";
    if (obj->distortionOn) e += "EN";
    if (obj->kind == OBJ_KIND_TEXT && obj->kindData.text.arcAngle != 0) e += "BO";
    return e;
}

// Without effects the record is left out altogether rather than written empty.
void writeEffects(const DocObject* obj, double slant) {
    const std::string e = effects(obj, slant);
    if (!e.empty()) writeText(INFO_EFFECTS, e.c_str());
}

void writeColour(DocObject* obj) {
    char name[64] = "";
    docsvc_do<&DocColourServices::colourName>("colourName", obj, name, int32_t(sizeof name));
    writeText(INFO_COLOUR, name);
}

// The directory of the font (list 0) or symbol (list 1) file when it is found.
void writeFoundDirectory(int32_t list, const char* name, const char* dirName) {
    char path[1024] = "";
    if (!docsvc_call<&DocFontFileServices::resolveFontPath>("resolveFontPath", 0, list, name,
                                                            dirName, path, int32_t(sizeof path)))
        return;
    // Cuts the file name off: "/fonts/a/b.x" becomes "/fonts/a".
    if (char* slash = std::strrchr(path, '/')) *slash = '\0';
    writeText(INFO_DIRECTORY, path);
}

// The directory name of a font or symbol, the list's first directory when it has none.
std::string dirNameOf(int32_t list, const char* dirName) {
    if (dirName && dirName[0]) return dirName;
    char name[32] = "";
    docsvc_do<&DocFontFileServices::defaultDirName>("defaultDirName", list, name);
    name[sizeof name - 1] = '\0';
    return name;
}

// The point count comes from the object's own contour data or from the symbol's file. A file that
// is not found or cannot be read counts as 0 points and does not stop the export.
int32_t objectFilePoints(DocObject* obj) {
    if (obj->kind == OBJ_KIND_POINTDATA) return contour_firstPartPoints(obj);
    char path[1024] = "";
    if (!docsvc_call<&DocFontFileServices::resolveFontPath>(
            "resolveFontPath", 0, int32_t(1), static_cast<const char*>(obj->name),
            dirNameOf(1, obj->dirName).c_str(), path, int32_t(sizeof path)))
        return 0;
    ContourFileInfo info{};
    return contour_readInfo(path, &info) == 0 ? info.pointCount : 0;
}

// The directory of the font or symbol file found for the name (record 20, left out when none
// is found) and the directory name (record 24).
void writeDirectories(int32_t list, const char* name, const char* dirName) {
    const std::string dir = dirNameOf(list, dirName);
    writeFoundDirectory(list, name, dir.c_str());
    writeText(INFO_FONT_DIRECTORY, dir.c_str());
}

void writeBaseName(int32_t key, const char* name) {
    writeText(key, obj_infoBaseName(name).c_str());
}

// Index of the run's last character, inclusive. With five characters and runs starting at 0 and 3,
// run 0 ends at 2 and run 1 at 4. A next run starting past the text is held to its length, and an
// empty text gives -1, which obj_exportTextRun turns into an empty range.
int32_t runEnd(const DocObject* text, int32_t run) {
    const TextPart& t = text->kindData.text;
    const int32_t length = t.text ? int32_t(std::strlen(t.text)) : 0;
    if (run + 1 < t.runCount) return std::min(t.runs[run + 1].firstChar, length) - 1;
    return length - 1;
}

}  // namespace

// Repeated calls keep the existing state. The result is 0 even if the allocation fails; gState
// then stays null and the export reports INFO_E_NO_STATE.
int obj_initInfoExport() {
    if (gState) return 0;
    gState = new (std::nothrow) InfoExportState{nullptr, -1, 0, 0};
    return 0;
}

// A second call, or one without an init before it, returns INFO_E_NO_STATE_CLEANUP and changes
// nothing.
int obj_cleanupInfoExport() {
    if (!gState) return INFO_E_NO_STATE_CLEANUP;
    delete gState;
    gState = nullptr;
    return 0;
}

// The state stays owned by this module; the pointer is invalid after obj_cleanupInfoExport.
InfoExportState* obj_infoExportState() {
    return gState;
}

int obj_exportInfo(Document* doc, const char* path) {
    if (!gState) return INFO_E_NO_STATE;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kTextBufferSize]);
    if (!buffer) return INFO_E_NO_BUFFER;
    if (!path) return INFO_E_CREATE;
    // Written beside the file and renamed over it when whole: the plug-in never reads a file
    // cut short, nor an older one in part overwritten.
    AtomicFile file;
    if (!file.openUnique(path)) return INFO_E_CREATE;
    gState->textBuffer = buffer.get();
    gState->fd = file.fd();
    gState->setCounter = 0;
    gState->writeFailed = 0;
    int r = obj_exportDocumentInfo(doc);
    if (r >= 0) writeMark(INFO_FILE_END);
    // The flag is copied before the state is reset. The reset comes ahead of every return below,
    // because the buffer and the file end with this function and the state must not keep pointing
    // at them.
    const bool failed = gState->writeFailed;
    gState->fd = -1;
    gState->textBuffer = nullptr;
    gState->writeFailed = 0;
    if (r < 0) return r;
    // Single records do not report write errors, so this is the one place where they surface. The
    // file is committed only if the walk and all writes succeeded.
    if (failed || !file.commit()) return INFO_E_WRITE;
    return r;
}

// Also called for placed documents, so set numbers run on through the nesting instead of starting
// again. The order is the document's own set, the sign frame if switched on, then the objects in
// list order.
int obj_exportDocumentInfo(Document* doc) {
    if (!gState || !doc) return INFO_E_NO_STATE;
    writeMark(INFO_DOC_BEGIN);
    int r = obj_exportObjectInfo(doc, nullptr);
    if (r >= 0 && doc->signFrameOn && doc->signFrame) {
        // This changes the document itself: its sign frame takes the whole page as bounds.
        doc->signFrame->bounds = Box{doc->pageHeight, 0, 0, doc->pageWidth};
        r = obj_exportObjectInfo(doc, doc->signFrame);
    }
    // Group members are skipped here because obj_exportObjectInfo reaches them through their
    // group's chain; otherwise they would be written twice.
    for (DocObject* o = doc->firstObject; o && r >= 0; o = o->next)
        if (!(o->flags & OBJ_F_GROUP_MEMBER)) r = obj_exportObjectInfo(doc, o);
    if (r < 0) return r;
    writeMark(INFO_DOC_END);
    return 0;
}

// A null obj stands for the document itself. A group's members are written before the group's own
// set and so have lower numbers; nested groups follow by recursion. A text with runs gets one set
// per run in place of a single set.
int obj_exportObjectInfo(Document* doc, DocObject* obj) {
    if (!gState) return INFO_E_NO_STATE;
    if (obj && obj->kind == OBJ_KIND_GROUP) {
        for (DocObject* m = obj->kindData.group.firstMember; m; m = m->chainNext)
            if (int r = obj_exportObjectInfo(doc, m); r < 0) return r;
    }
    if (obj && obj->kind == OBJ_KIND_TEXT && obj->kindData.text.runs)
        return obj_exportTextRuns(doc, obj);

    writeMark(INFO_SET_BEGIN);
    if (!obj) {
        writeInt(INFO_SET_NUMBER, 0);
        // The document's set is numbered 0 but still uses up a number. If the first object of a
        // document without a sign frame is a placed document, it gets 1, the placed document's set
        // shows 0, and the first object inside gets 3.
        ++gState->setCounter;
        writeInt(INFO_KIND, -1);
        writeBaseName(INFO_DOC_NAME, doc->file.name);
        writeText(INFO_DIRECTORY, doc->file.dir.path);
        writeDouble(INFO_HEIGHT, doc->pageHeight);
        writeDouble(INFO_WIDTH, doc->pageWidth);
        writeText(INFO_EDITOR, doc->editor);
        writeText(INFO_DATE, doc->date);
        if (!doc->remarks.empty()) writeFlatText(INFO_REMARKS, doc->remarks);
        for (int i = 0; i < 8; ++i)
            if (!doc->infoTexts[size_t(i)].empty())
                writeFlatText(INFO_TEXT1 + i, doc->infoTexts[size_t(i)]);
        writeMark(INFO_SET_END);
        return 0;
    }

    const WorldPoint size = scaledSize(doc, obj, obj->rawBounds.right - obj->rawBounds.left,
                                       obj->rawBounds.top - obj->rawBounds.bottom);
    writeInt(INFO_SET_NUMBER, gState->setCounter++);
    writeInt(INFO_KIND, obj->kind);
    writeDouble(INFO_HEIGHT, size.y);
    writeDouble(INFO_WIDTH, size.x);
    writeDouble(INFO_PATH_LENGTH, obj->statLength);
    writeColour(obj);
    switch (obj->kind) {
        case OBJ_KIND_FRAME: {
            char name[32];
            // Shape and style share one name, the style counted from zero: shape 2 with style 3
            // gives "22".
            num_snprintf(name, sizeof name, "%d%d", int(obj->kindData.frame.frameShape),
                         int(obj->kindData.frame.frameStyle - 1));
            writeText(INFO_NAME, name);
            writeInt(INFO_POINTS, obj->statPoints);
            writeInt(INFO_LOOPS, obj->statLoops);
            break;
        }
        case OBJ_KIND_TEXT: {
            const TextPart& t = obj->kindData.text;
            writeDouble(INFO_CHAR_HEIGHT, scaledSize(doc, obj, 0, obj->height).y);
            // Factors go out as percentages: 0.85 is written as 85.
            writeDouble(INFO_WIDTH_FACTOR, obj->widthFactor * 100);
            writeBaseName(INFO_NAME, obj->name);
            writeDirectories(0, obj->name, obj->dirName);
            writeDouble(INFO_SPACING, t.charSpacing);
            writeInt(INFO_SPACING_MODE, t.spacingMode);
            int32_t characters = 0;
            const char* text = t.text ? t.text : "";
            // The character count is filled in by this call, so its record can only follow the
            // text. The line count below is the text's own lineCount, not one taken from the
            // flattened text.
            writeText(INFO_TEXT, flattened(text, std::strlen(text), nullptr, &characters));
            writeInt(INFO_CHARACTERS, characters);
            writeInt(INFO_COUNT, t.lineCount);
            writeInt(INFO_POINTS, obj->statPoints);
            writeInt(INFO_LOOPS, obj->statLoops);
            break;
        }
        case OBJ_KIND_SYMBOL:
        case OBJ_KIND_POINTDATA: {
            // Count and points both get this number, not the object's statPoints.
            const int32_t points = objectFilePoints(obj);
            if (obj->kind == OBJ_KIND_SYMBOL) {
                writeDirectories(1, obj->name, obj->dirName);
                writeDouble(INFO_WIDTH_FACTOR, obj->widthFactor * 100);
                writeBaseName(INFO_NAME, obj->name);
            }
            writeInt(INFO_COUNT, points);
            writeInt(INFO_POINTS, points);
            writeInt(INFO_LOOPS, obj->statLoops);
            break;
        }
        case OBJ_KIND_BITMAP:
            writeDouble(INFO_WIDTH_FACTOR, obj->widthFactor * 100);
            writeBaseName(INFO_NAME, obj->name);
            writeText(INFO_DIRECTORY, obj->kindData.bitmap.imageDir.path);
            break;
        case OBJ_KIND_PLACED_DOC:
            // A document placed inside itself is written as empty there.
            if (Document* placed = obj->kindData.placed.placedDocument;
                placed && !obj_placesItself(obj)) {
                // The placed document's whole block lands inside this object's set, before its end
                // mark. While it is written, placingObject names this placement; the former value
                // is put back before the result is checked, so a failure restores it too.
                DocObject* const before = placed->placingObject;
                placed->placingObject = obj;
                const int r = obj_exportDocumentInfo(placed);
                placed->placingObject = before;
                if (r < 0) return r;
            }
            break;
        case OBJ_KIND_PLUGIN:
            writeDouble(INFO_WIDTH_FACTOR, obj->widthFactor * 100);
            writeBaseName(INFO_NAME, obj->name);
            break;
        default:
            break;
    }
    writeEffects(obj, obj->slant);
    writeMark(INFO_SET_END);
    return 0;
}

int obj_exportTextRuns(Document* doc, DocObject* text) {
    const TextPart& t = text->kindData.text;
    for (int32_t i = 0; i < t.runCount; ++i) {
        const int32_t first = t.runs[i].firstChar;
        if (int r = obj_exportTextRun(doc, text, i, first, runEnd(text, i)); r < 0) return r;
    }
    return 0;
}

// first and last are inclusive character indexes, as runEnd gives them. The run's size and width
// factors multiply those of the text: a size factor of 0.5 at height 40 gives 20 before the
// transform.
int obj_exportTextRun(Document* doc, DocObject* text, int32_t run, int32_t first, int32_t last) {
    if (!gState || !text) return INFO_E_NO_STATE;
    const TextPart& t = text->kindData.text;
    const TextRun& r = t.runs[run];
    writeMark(INFO_SET_BEGIN);
    writeInt(INFO_SET_NUMBER, gState->setCounter++);
    // Kind 33 marks one run of several; a text with a single run is written as kind 1.
    writeInt(INFO_KIND, t.runCount > 1 ? 33 : 1);
    writeDouble(INFO_CHAR_HEIGHT, scaledSize(doc, text, 0, r.sizeFactor * text->height).y);
    writeDouble(INFO_WIDTH_FACTOR, r.widthFactor * text->widthFactor * 100);
    writeBaseName(INFO_NAME, r.fontName);
    writeDirectories(0, r.fontName, r.fontDir);
    // Run spacing is relative to the text height: 0.1 at height 50 gives 5.
    writeDouble(INFO_SPACING, r.spacing * text->height);
    writeInt(INFO_SPACING_MODE, r.spacingMode);
    writeColour(text);
    // Path length and overall size belong to the whole text, so only the run starting at character
    // 0 carries them.
    if (first == 0) {
        const WorldPoint size = scaledSize(doc, text, text->rawBounds.right - text->rawBounds.left,
                                           text->rawBounds.top - text->rawBounds.bottom);
        writeDouble(INFO_PATH_LENGTH, text->statLength);
        writeDouble(INFO_HEIGHT, size.y);
        writeDouble(INFO_WIDTH, size.x);
    }
    const char* all = t.text ? t.text : "";
    const int32_t length = int32_t(std::strlen(all));
    // Turns the inclusive range into a half-open one within the text: 3 to 4 of five characters
    // gives from 3, to 5. A run starting past the end gives an empty text instead of reading
    // beyond it.
    const int32_t from = std::clamp(first, 0, length);
    const int32_t to = std::clamp(last + 1, from, length);
    int32_t lines = 0, characters = 0;
    writeText(INFO_TEXT, flattened(all + from, size_t(to - from), &lines, &characters));
    writeInt(INFO_CHARACTERS, characters);
    writeInt(INFO_COUNT, lines);
    writeEffects(text, r.slantAngle);
    // Points and loops are those of the whole text, repeated in each run's set.
    writeInt(INFO_POINTS, text->statPoints);
    writeInt(INFO_LOOPS, text->statLoops);
    writeMark(INFO_SET_END);
    return 0;
}

// The key holds the value type in bits 8 to 11 and the record id in the low byte. The type decides
// how value is read, so it must point to an int32_t for 1 and 4, a double for 2 and a terminated
// string otherwise. Key 0x214 with 1.5 has type 2 and id 20 and gives "00020000051.500" and the
// line end. A null value or no open file writes nothing.
void obj_writeInfoRecord(int32_t key, const void* value) {
    if (!gState || gState->fd < 0 || !value) return;
    const int type = (key >> 8) & 0xF;
    const int id = key & 0xFF;
    char number[64];
    const char* text = number;
    switch (type) {
        case 1:
        case 4:
            num_snprintf(number, sizeof number, "%d", int(*static_cast<const int32_t*>(value)));
            break;
        case 2:
            num_snprintf(number, sizeof number, "%.3f", *static_cast<const double*>(value));
            break;
        default:
            text = static_cast<const char*>(value);
            break;
    }
    const size_t length = std::strlen(text);
    char head[16];
    num_snprintf(head, sizeof head, "%05d%05d", id, int(length));
    writeAll(head, 10);
    writeAll(text, length);
    writeAll("\r\n", 2);
}

// Changes the text in place, one blank per separator, so its length stays the same. Lines are
// counted at '\r' only, and one at the very end opens no new line. "AB\r\nC D" gives 2 lines and 4
// characters, as blanks are not counted; an empty text gives 1 and 0.
void obj_flattenInfoText(char* text, int32_t length, int32_t* lines, int32_t* characters) {
    int32_t l = 1, c = 0;
    for (int32_t i = 0; text && i < length; ++i) {
        const char ch = text[i];
        if (ch == '\r' && i + 1 < length) ++l;
        if (ch == ' ' || ch == '\r' || ch == '\n')
            text[i] = ' ';
        else
            ++c;
    }
    if (lines) *lines = l;
    if (characters) *characters = c;
}

// Stops at the first dot, not the last: "arial.bold.ttf" gives "ARIAL". A null name gives an empty
// string.
std::string obj_infoBaseName(const char* name) {
    std::string out;
    for (const char* p = name; p && *p && *p != '.'; ++p)
        out += char(std::toupper(static_cast<unsigned char>(*p)));
    return out;
}
