/*
 * Connects point-data objects with their contour files: it makes the object and its first file
 * slot, draws the outline, turns stored points into loops and writes loops back. Drawing takes the
 * points from memory or, failing that, from the open file, scales them to the object's size and
 * sends them through an outline pass of begin, run and end. When the object holds a text, the pass
 * also collects the outline, and the text is drawn from it before the collection is freed. A
 * simpler form, a stream header followed by raw points, has its own reader, writer and drawer. A
 * slot takes a file's name once that file has been written successfully.
 */
#include "document/contour_object.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "core/contour.h"
#include "core/contour_file.h"
#include "core/file_io.h"
#include "core/file_services.h"
#include "core/path.h"
#include "core/system.h"
#include "document/contour_point_cache.h"
#include "document/doc_calls.h"
#include "document/object_contour_file.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/outline_pass.h"
#include "document/selection.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace {

// A stream named by the program: a plain name in the temp directory, or a full path.
std::optional<std::string> streamPath(const char* name) {
    if (!name || !*name) return std::nullopt;
    if (name[0] == '/') return std::string(name);
    // A relative name with directory parts gives no path, which the callers handle like a file
    // that cannot be opened.
    if (!path_isPlainName(name)) return std::nullopt;
    return path_join(sys_kindDirectory(FILE_KIND_TEMP), name);
}

// Adds the loop being read to the path; the loop is gone when the path cannot take it.
void addLoop(Path* path, Contour*& loop) {
    // An added loop belongs to the path. Clearing the caller's pointer in both cases keeps it from
    // being added or destroyed twice, and makes a call without a loop harmless.
    if (loop && path_addLoop(path, loop) != 0) contour_destroy(loop);
    loop = nullptr;
}

// The record size of a stored form's points.
size_t pointSize(int16_t version) {
    if (version == CFILE_VERSION_COMPACT) return CFILE_COMPACT_POINT_SIZE;
    if (version == CFILE_VERSION_RAW) return CFILE_RAW_POINT_SIZE;
    // Any other version counts as the legacy form, the same fallback contour_readObjectLoops uses
    // when it decodes; the two must agree or records are cut at the wrong size.
    return CFILE_LEGACY_POINT_SIZE;
}

}  // namespace

// The new slot is allocated before the old array is freed, so a failed allocation leaves the
// object as it was. A point-data object also keeps a pointer into the array, which has to move to
// the new slot because the old one is gone.
int contour_initFileSlots(Document* /*doc*/, DocObject* obj) {
    if (!obj) return CONTOUR_OBJ_ERR_NULL;
    auto* slot = static_cast<PartFileSlot*>(std::calloc(1, sizeof(PartFileSlot)));
    if (!slot) return CONTOUR_OBJ_ERR_MEMORY;
    slot->sidePosition = -1;
    std::free(obj->partFiles);
    obj->partFiles = slot;
    obj->partFileCount = 1;
    obj->currentPart = 0;
    if (obj->kind == OBJ_KIND_POINTDATA) obj->kindData.pointData.currentPartSlot = slot;
    return 0;
}

// The count comes from the file's header, not from obj->statPoints. A missing slot, name or
// readable file gives 0, just as an empty file does.
int32_t contour_firstPartPoints(const DocObject* obj) {
    if (!obj || !obj->partFiles || obj->partFileCount < 1) return 0;
    const std::optional<std::string> path = streamPath(obj->partFiles[0].name);
    ContourFileInfo info{};
    return path && contour_readInfo(path->c_str(), &info) == 0 ? info.pointCount : 0;
}

// Returns 0 only when no object could be made. A failure to create or write the file still returns
// 1, with the slot's name left empty.
int contour_newObject(Document* doc) {
    DocObject* obj = obj_new(doc, OBJ_KIND_POINTDATA);
    if (!obj) return 0;
    sel_clear(doc);
    sel_add(doc, obj, 1);
    if (!obj->partFiles || obj->partFileCount < 1) contour_initFileSlots(doc, obj);

    // The file holds just its header; an object whose file could not be made gets one when its
    // first outline is written.
    char name[256];
    UniqueFd file(sys_createTempFile(name, sizeof name));
    if (file.valid() && obj->partFiles) {
        ContourFileHeader header;
        contour_initHeader(&header);
        uint8_t raw[CFILE_HEADER_SIZE];
        cfile_encodeHeader(header, raw);
        // The name goes into the slot after both the write and the close have succeeded, so the
        // slot does not point at a half-written file; otherwise the temp file is removed.
        if (fio_writeAt(file.get(), 0, raw, sizeof raw) && file.close() == 0)
            text_copy(obj->partFiles[0].name, sizeof obj->partFiles[0].name, name);
        else
            file_deleteTemp(name);
    } else if (file.valid()) {
        file.reset();
        file_deleteTemp(name);
    }

    obj_rebuild(obj);
    obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
    obj_updateBounds(doc, obj);
    return 1;
}

void contour_drawObject(Document* doc, DocObject* obj) {
    if (!doc || !obj) return;
    // Kept because drawing along a path sets the mode to 0 during the pass.
    const int32_t mode = doc->screenCacheMode;
    // The points come from memory while the file is unchanged (the file under its own name needs
    // no look-up); a file that cannot be read whole is streamed, which draws what it holds.
    std::shared_ptr<const ContourPoints> points;
    if (std::optional<std::string> exact = contour_exactPartFilePath(obj))
        points = contour_keptPoints(*exact);
    std::optional<std::string> path;
    if (!points) {
        path = contour_filePath(obj, nullptr);
        if (!path) return;  // no file yet
        int rc = 0;
        points = contour_cachedPoints(*path, &rc);
    }
    UniqueFd file;
    ContourFileInfo info;
    if (points) {
        info = points->info;
    } else {
        file.reset(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
        if (!file.valid() || contour_readInfoFd(file.get(), &info) != 0) {
            obj_module().reports.keep(DOC_REPORT_SYMBOL_NOT_FOUND, 0, path_baseName(*path));
            return;
        }
    }
    // Set before the test for an empty file, so that an object whose file has no points shows 0
    // and not an older count.
    obj->statPoints = info.pointCount;
    // The width and height are divisors for the scale further down.
    if (info.pointCount == 0 || info.width == 0 || info.height == 0) return;
    // The pass is given the descriptor and a point count but no offset, so the file must already
    // stand at the first point record.
    if (!points && !fio_seek(file.get(), info.dataOffset)) return;
    const bool compact = info.header.version == CFILE_VERSION_COMPACT;

    OutlinePass pass{};
    pass.flags = compact ? OUTLINE_F_POINTS10 : 0;
    pass.pointCount = info.pointCount;
    if (points) {
        pass.flags |= OUTLINE_F_IN_MEMORY;
        // The pass borrows these records; the shared pointer held in this function keeps them
        // alive until it returns.
        pass.buffer = const_cast<uint8_t*>(points->records.data());  // only read
        pass.capacity = info.pointCount;
    } else {
        pass.flags |= OUTLINE_F_BUFFER;
        pass.sourceFile = file.get();
    }
    if (obj->extraContours && (doc->viewFlags & VIEW_F_EXTRA_CONTOURS)) {
        pass.flags |= OUTLINE_F_CONTOUR_DRAW | OUTLINE_F_CONTOUR;
        pass.contourCapacity = info.pointCount + 1;
    }

    // A shape or path that holds a text gathers its outline as the text's boundary.
    const bool holdsShape = obj->flags & OBJ_F_HOLDS_SHAPE_TEXT;
    const bool holdsPath = obj->flags & OBJ_F_HOLDS_PATH_TEXT;
    bool collecting = false;
    if (holdsShape || holdsPath) {
        // If collecting cannot begin, the object is drawn as a plain outline and the function
        // returns before the text is handled.
        collecting = contour_beginCollect(doc, obj, &pass) == OUTLINE_OK;
        if (collecting && holdsPath) doc->screenCacheMode = 0;
    }

    const Box& box = obj->rawBounds;
    pass.mirrorWidth = box.right - box.left;
    pass.mirrorHeight = box.top - box.bottom;
    // A straight horizontal or vertical line has a box without height or width; the small value
    // keeps a zero measure out of the pass.
    if (pass.mirrorWidth == 0) pass.mirrorWidth = 0.001;
    if (pass.mirrorHeight == 0) pass.mirrorHeight = 0.001;
    pass.slantFactor = 0;

    // Object units per file unit: an object 100 wide with a width factor of 1 and a file width of
    // 50 gives a scale of 2.
    pass.scaleX = obj->width * obj->widthFactor / info.width;
    pass.scaleY = obj->height / info.height;
    if (compact) {
        // Compact points need an offset only when mirrored: with a scale of 2 and an origin of 5
        // it is -20.
        pass.offsetX = obj->mirrorX ? -2 * pass.scaleX * info.originX : 0;
        pass.offsetY = obj->mirrorY ? -2 * pass.scaleY * info.originY : 0;
    } else {
        // Points in 1/40 mm, measured from the file's minimum.
        pass.scaleX /= 40;
        pass.scaleY /= 40;
        // With a scale of 2, divided to 0.05, and an origin of 5, the offset is -10. A stored
        // coordinate of 200, which is 5 mm, scales to 10 and so lands on 0, the file's minimum.
        pass.offsetX = -(pass.scaleX * info.originX * 40);
        pass.offsetY = -(pass.scaleY * info.originY * 40);
    }

    contour_beginOutlinePass(&pass, doc, obj);
    contour_runOutlinePass(&pass);
    contour_endOutlinePass(&pass);

    if (collecting) contour_endCollect(doc, obj, &pass, holdsShape ? 1 : 0);
    file.reset();
    // Restored before the text is handled, since the test for OUTLINE_MODE_ATTACHED_BOX below must
    // see the caller's mode and not the 0 set for collecting.
    doc->screenCacheMode = mode;
    if (!collecting) return;

    DocObject* text = obj->attached;
    if (holdsShape && text) {
        if (obj->shapeFitValue & 0x400) {
            // The shape is shown as well, as an ordinary outline.
            obj->flags &= ~OBJ_F_HOLDS_SHAPE_TEXT;
            // OBJ_F_OUTPUT works once here: if set, it suppresses this draw and is cleared, so the
            // next one goes ahead. The text's flag is treated the same way below.
            const bool skip = obj->flags & OBJ_F_OUTPUT;
            obj->flags &= ~OBJ_F_OUTPUT;
            if (!skip) obj_draw(doc, obj, 0);
            obj->flags |= OBJ_F_HOLDS_SHAPE_TEXT;
        }
        obj_updateBounds(doc, text);
        if (text->flags & OBJ_F_RECORD_OUTLINE) {
            text->flags &= ~OBJ_F_INTERNAL;
            obj_draw(doc, text, 0);
            text->flags |= OBJ_F_INTERNAL;
        }
        const bool skip = text->flags & OBJ_F_OUTPUT;
        text->flags &= ~OBJ_F_OUTPUT;
        if (!skip) docsvc_do<&DocTextServices::loadShapeBoundary>("loadShapeBoundary", doc, text);
    } else if (holdsPath && text) {
        if (doc->screenCacheMode != OUTLINE_MODE_ATTACHED_BOX) obj_updateBounds(doc, text);
        // The text's drawer lays it out along the collected path.
        docsvc_kindDo<&ObjectKindServices::draw>(OBJ_KIND_TEXT, "draw", doc, text, int16_t(0));
    }
    // Comes last because the text is fitted to the collected outline. It is also reached when no
    // text is attached, so a begun collection is released either way.
    contour_freeCollect(doc, obj, &pass);
}

void contour_drawRawObject(Document* doc, DocObject* obj, int32_t textLine) {
    if (!doc || !obj || !obj->tempFile[0]) return;
    UniqueFd file;
    // The name is a fixed array, so a terminating zero must be found in it before it is read as a
    // string.
    if (memchr(obj->tempFile, 0, sizeof obj->tempFile) && path_isPlainName(obj->tempFile))
        file.reset(::open(path_join(sys_kindDirectory(FILE_KIND_TEMP), obj->tempFile).c_str(),
                          O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        obj_module().reports.keep(DOC_REPORT_NO_TEMPFILE);
        return;
    }
    uint8_t raw[CFILE_STREAM_HEADER_SIZE];
    if (!fio_readAt(file.get(), 0, raw, sizeof raw) || !fio_seek(file.get(), sizeof raw)) return;
    const PointStreamHeader header = cfile_decodeStreamHeader(raw);

    OutlinePass pass{};
    pass.flags = OUTLINE_F_BUFFER | OUTLINE_F_POINTS20 | OUTLINE_F_NO_SCREEN |
                 OUTLINE_F_NO_OBJECT_SLOTS | OUTLINE_F_ADD_STATS | OUTLINE_F_NO_SEGMENT_SKIP;
    if (doc->flags & DOC_F_OUTPUT) pass.flags |= OUTLINE_F_NO_TRANSFORM;
    pass.sourceFile = file.get();
    pass.pointCount = header.pointCount;
    pass.mirrorHeight = obj->height;
    pass.mirrorWidth = obj->width;
    pass.textLine = textLine;

    // The contours are drawn where the object lies, never mapped into a shape again.
    const uint32_t shapeText = obj->flags & OBJ_F_SHAPE_TEXT;
    obj->flags &= ~OBJ_F_SHAPE_TEXT;
    contour_beginOutlinePass(&pass, doc, obj);
    pass.flags |= OUTLINE_F_DRAW;
    contour_runOutlinePass(&pass);
    contour_endOutlinePass(&pass);
    // Puts back just the saved bit: a flag that was clear stays clear, and changes the pass made
    // to other flags survive.
    obj->flags |= shapeText;
}

// The caller owns the returned path. Null means no usable file, no points or no memory; a file
// that ends early gives the loops read up to there.
Path* contour_readObjectLoops(Document*, DocObject* obj) {
    std::optional<std::string> path = contour_filePath(obj, nullptr);
    if (!path) return nullptr;
    UniqueFd file(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
    ContourFileInfo info;
    if (!file.valid() || contour_readInfoFd(file.get(), &info) != 0) return nullptr;
    obj->statPoints = info.pointCount;
    if (info.pointCount <= 0) return nullptr;

    const int16_t version = info.header.version;
    const size_t size = pointSize(version);
    // The reader's range ends after the last counted record, so bytes behind the points are not
    // taken for points.
    FioReader reader(file.get(), info.dataOffset,
                     info.dataOffset + int64_t(info.pointCount) * int64_t(size));
    Path* loops = path_create(5);
    if (!loops) return nullptr;
    Contour* loop = nullptr;
    for (int32_t i = 0; i < info.pointCount; ++i) {
        const uint8_t* p = reader.next(size);
        if (!p) break;
        ContourPoint point;
        if (version == CFILE_VERSION_COMPACT) {
            const CompactPoint c = cfile_decodeCompactPoint(p);
            point = ContourPoint{c.code, c.x, c.y};
        } else if (version == CFILE_VERSION_RAW) {
            point = cfile_decodeRawPoint(p);
        } else {
            // Measured from the file's minimum, as the drawer measures them.
            const LegacyPoint c = cfile_decodeLegacyPoint(p);
            // 0.025 is 1/40: a stored 200 becomes 5, and with an origin of 5 the result is 0.
            point = ContourPoint{c.code, c.x * 0.025 - info.originX, c.y * 0.025 - info.originY};
        }
        // Only the low four bits tell the point's type; the loops returned here carry nothing else
        // in their codes.
        point.code &= 0xF;
        if (point.code == PT_START) {
            addLoop(loops, loop);
            loop = contour_create(100);
            if (!loop) break;  // the loops read so far
        }
        // Points ahead of the first start point belong to no loop and are dropped.
        if (loop) contour_addPoint(loop, &point);
    }
    addLoop(loops, loop);
    return loops;
}

// The early failures destroy the path here, so a caller must not use it after an error.
int contour_loadObjectExtent(Document*, DocObject* obj, Path* path, int32_t flags,
                             ProgressBox* progress) {
    if (!obj || !path) {
        path_destroy(path);
        return CFILE_E_OPEN;
    }
    if ((!obj->partFiles || obj->partFileCount < 1) && contour_initFileSlots(nullptr, obj) != 0) {
        path_destroy(path);
        return CFILE_E_MEMORY;
    }
    ContourFileHeader header;
    contour_initHeader(&header);
    uint32_t keep = 0;
    if (flags & CONTOUR_EXTENT_KEEP_SIZE) {
        header.refWidth = float(obj->width);
        header.refHeight = float(obj->height);
        keep = CFILE_KEEP_REF_SIZE;
    }
    PartFileSlot& slot = obj->partFiles[0];
    // The writer works on a copy of the name, so a failed write leaves the slot's own name
    // unchanged. The length is bounded in case the array has no terminating zero.
    char name[sizeof slot.name];
    text_copy(name, sizeof name, std::string_view(slot.name, strnlen(slot.name, sizeof slot.name)));
    const int rc = contour_writeFromPath(path, name, sizeof name, nullptr, CFILE_DEST_TEMP, &header,
                                         progress, keep);
    if (rc != 0) return rc;
    text_copy(slot.name, sizeof slot.name, name);
    obj->flags |= OBJ_F_DIALOG_EDITED;
    cfile_takeHeader(obj, header);
    return 0;
}

Path* contour_readRawFile(const char* name, PointStreamHeader* header) {
    std::optional<std::string> path = streamPath(name);
    if (!path) return nullptr;
    UniqueFd file(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
    uint8_t raw[CFILE_STREAM_HEADER_SIZE];
    if (!file.valid() || !fio_readAt(file.get(), 0, raw, sizeof raw)) return nullptr;
    const PointStreamHeader stream = cfile_decodeStreamHeader(raw);
    Path* loops = path_create(5);
    if (!loops) return nullptr;

    const int64_t end = fio_size(file.get());
    // If the size comes out below the header's length, the range is empty instead of reversed.
    FioReader reader(file.get(), int64_t(sizeof raw), std::max<int64_t>(end, sizeof raw));
    Contour* loop = nullptr;
    for (int32_t i = 0; i < stream.pointCount; ++i) {
        const uint8_t* p = reader.next(CFILE_RAW_POINT_SIZE);
        if (!p) break;  // the file ends before its count
        ContourPoint point = cfile_decodeRawPoint(p);
        // Forcing a start on the first point guarantees a loop to add to, so no point is dropped
        // and contour_addPoint below needs no null check.
        if (i == 0) point.code = PT_START;
        if (i == 0 || (point.code & 0xF) == PT_START) {
            addLoop(loops, loop);
            loop = contour_create(100);
            if (!loop) break;
        }
        contour_addPoint(loop, &point);
    }
    addLoop(loops, loop);
    // This is the header as stored; its count can exceed the points read when the file ends early.
    if (header) *header = stream;
    return loops;
}

int contour_writeRawFile(const char* name, const PointStreamHeader* header, Path* path,
                         uint32_t flags) {
    if (!path) return -1;
    // With CONTOUR_RAW_DESTROY the caller has handed the path over, whatever happens.
    auto done = [&](int rc) {
        if (flags & CONTOUR_RAW_DESTROY) path_destroy(path);
        return rc;
    };
    std::optional<std::string> target = streamPath(name);
    // Opened without creating or truncating: the file must already exist, and older bytes may
    // remain behind the new points, where the header's count marks the end.
    UniqueFd file(target ? ::open(target->c_str(), O_RDWR | O_CLOEXEC) : -1);
    if (!file.valid()) return done(-1);

    PointStreamHeader h;
    if (header) {
        h = *header;
    } else {
        double box[4];  // top, left, bottom, right
        path_query(path, PATH_Q_BOUNDS, box);
        h = cfile_makeStreamHeader(path_query(path, PATH_Q_POINTS, nullptr), box[1], box[2], box[3],
                                   box[0]);
    }
    uint8_t raw[CFILE_STREAM_HEADER_SIZE];
    cfile_encodeStreamHeader(h, raw);
    bool ok = fio_writeAt(file.get(), 0, raw, sizeof raw);

    FioWriter out(file.get(), int64_t(sizeof raw));
    int32_t written = 0;
    const int32_t loopCount = path_query(path, PATH_Q_LOOPS, nullptr);
    for (int32_t l = 0; l < loopCount && ok; ++l) {
        Contour* loop = nullptr;
        if (path_getLoop(path, l, &loop) != 0 || !loop) continue;
        double tolerance = 0.001;
        // Asked before the fillers go, because removing one can open a loop that was closed.
        const bool closed = contour_query(loop, CONTOUR_Q_CLOSED, &tolerance) == 1;
        // Normalising changes the loops themselves, so a caller that keeps the path gets it back
        // altered.
        if (flags & CONTOUR_RAW_NORMALISE) {
            // Runs backwards so that a deletion does not shift points still to be visited: with
            // fillers at 2 and 3, 3 goes first and 2 stays in place.
            for (int32_t i = contour_query(loop, CONTOUR_Q_COUNT, nullptr) - 1; i >= 0; --i) {
                ContourPoint p;
                if (contour_getPoint(loop, i, &p) == 0 && (p.code & 0xF) == PT_FILLER)
                    contour_deletePoints(loop, i, 1);
            }
            const int32_t n = contour_query(loop, CONTOUR_Q_COUNT, nullptr);
            if (n > 0) {
                ContourPoint first;
                contour_getPoint(loop, 0, &first);
                first.code = PT_START;
                contour_setPoint(loop, 0, &first);
                if (closed && contour_query(loop, CONTOUR_Q_CLOSED, &tolerance) != 1) {
                    ContourPoint again{PT_LINE, first.x, first.y};
                    contour_addPoint(loop, &again);
                }
                const int32_t lastIndex = contour_query(loop, CONTOUR_Q_COUNT, nullptr) - 1;
                ContourPoint last;
                contour_getPoint(loop, lastIndex, &last);
                // In a loop of a single point this overwrites the start code too; the record
                // written below gets PT_START again.
                last.code = PT_LINE;
                contour_setPoint(loop, lastIndex, &last);
            }
        }
        // Counted afresh, since normalising may have removed or added points.
        const int32_t n = contour_query(loop, CONTOUR_Q_COUNT, nullptr);
        const ContourPoint* points = contour_getPointData(loop);
        for (int32_t i = 0; i < n && points; ++i) {
            ContourPoint p = points[i];
            if (i == 0) p.code = PT_START;
            uint8_t* record = out.reserve(CFILE_RAW_POINT_SIZE);
            if (!record) break;
            cfile_encodeRawPoint(p, record);
            ++written;
        }
        ok = out.ok();
    }
    // The flush stands first so that it runs even after an earlier failure.
    ok = out.flush() && ok;
    // The header's count was fixed before the loops were normalised, or came from the caller. With
    // 10 announced, two fillers removed and one closing point added, 9 are written and the header
    // is stored again with 9; its other fields stay.
    if (ok && written != h.pointCount) {
        h.pointCount = written;
        cfile_encodeStreamHeader(h, raw);
        ok = fio_writeAt(file.get(), 0, raw, sizeof raw);
    }
    // Closing can still report a write error, so it counts towards the result.
    ok = file.close() == 0 && ok;
    return done(ok ? 0 : -1);
}
