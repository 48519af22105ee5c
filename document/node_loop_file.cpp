/*
 * Moves the loops of the point-edited object between its node store and contour files.
 * cfile_writeLoops locks one loop after another, takes the object's origin, rotation, slant and
 * mirroring out of each point, and stores the points through a LoopWriter; header and loop table
 * follow at the end, and the target is then committed. cfile_readLoops decodes the whole file
 * first, applies scale, mirroring, slant, rotation and position, and passes the points to the node
 * editing services. Spline runs are collected in the shared spline work arrays, which have to stay
 * allocated until the last run is passed on.
 */
#include "document/node_loop_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/contour_file.h"
#include "core/core_services.h"
#include "core/file_io.h"
#include "core/file_services.h"
#include "core/node_store.h"
#include "core/services_record.h"
#include "core/spline.h"
#include "core/system.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/object_contour_file.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace {

constexpr double kDegree = 0.017453292519;  // the factor the stored angles were made with

// Looked up at each use. The reader uses the arrays only between spline_allocWork and
// spline_freeWork.
SplineWork& work() {
    return spline_module().splineWork;
}

// The trigonometric terms of the object's rotation and slant, shared by both directions.
struct Turn {
    double s, c, t;
};

// The slant keeps its sign here. The writer uses this tangent and negates the sine; the reader
// uses the sine and takes the tangent of the negated slant instead.
Turn turnOf(const DocObject* obj) {
    double r = obj->rotation * kDegree;
    return Turn{std::sin(r), std::cos(r), std::tan(obj->slant * kDegree)};
}

// --- Writing -----------------------------------------------------------------------------------

bool openTarget(char* path, size_t pathSize, int32_t kind, WriteTarget* t, bool* overTemp) {
    // Three kinds of target: an empty temp path gets a fresh file whose name is stored in path, an
    // absolute path is used as it stands, and a plain name goes into the directory of its kind.
    // Except for the fresh file, the data are written aside until commitTarget.
    if (kind == FILE_KIND_TEMP && !path[0]) return t->openFresh(path, pathSize);
    if (path[0] == '/') return t->aside.openUnique(path);
    const char* dir = sys_kindDirectory(kind);
    // A name with a directory in it is refused, and so is a kind without a directory.
    if (!path_isPlainName(path) || !*dir) return false;
    std::string finalPath = path_join(dir, path);
    if (kind == FILE_KIND_TEMP) {
        *overTemp = file_exists(finalPath.c_str()) != 0;
        return file_openTempAside(&t->aside, finalPath);
    }
    return t->aside.openUnique(finalPath);
}

bool commitTarget(WriteTarget* t, int32_t kind, const char* path, bool overTemp) {
    // A fresh file was written under its own name, so there is nothing to rename.
    if (!t->aside.isOpen()) return true;
    if (!t->aside.commit(kind != FILE_KIND_TEMP)) return false;
    // The file written aside carries the old temp file's name now: one counted file less.
    if (overTemp) sys_handOverTempFile(path);
    return true;
}

// A box in 1/1000 mm, kept in doubles.
struct MicroBox {
    // Starts inside out, so the first point sets all four sides. A minimum above the maximum marks
    // a box without points.
    double minX = INT32_MAX, minY = INT32_MAX, maxX = -INT32_MAX, maxY = -INT32_MAX;
    void widen(double x, double y) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    void fold(const MicroBox& b) {
        // Folding in an empty box would pull the start values into the result.
        if (b.minX > b.maxX) return;
        widen(b.minX, b.minY);
        widen(b.maxX, b.maxY);
    }
};

// Writes the points of one loop; false when the file could not take them.
struct LoopWriter {
    FioWriter* out;
    bool raw;
    bool keepDoubles;
    bool havePrevious = false;
    double prevX = 0, prevY = 0;
    int32_t points = 0;
    int32_t starts = 0;

    bool write(int32_t code, double x, double y, MicroBox* box) {
        // Compact points are compared as they are stored.
        double cx = raw ? x : double(float(x)), cy = raw ? y : double(float(y));
        // A start is never dropped: the loop would run into the one before.
        bool differs = !havePrevious || cx != prevX || cy != prevY;
        // A dropped repeat also returns true; the caller sees it by the unchanged point count. In
        // compact form 10.00000001 after 10 is a repeat, because both give the same float; in raw
        // form it is stored.
        if (!differs && !keepDoubles && code != PT_START) return true;
        if (raw) {
            uint8_t* dst = out->reserve(CFILE_RAW_POINT_SIZE);
            if (!dst) return false;
            cfile_encodeRawPoint(ContourPoint{code, x, y}, dst);
        } else {
            uint8_t* dst = out->reserve(CFILE_COMPACT_POINT_SIZE);
            if (!dst) return false;
            cfile_encodeCompactPoint(CompactPoint{int16_t(code), float(x), float(y)}, dst);
        }
        havePrevious = true;
        prevX = cx, prevY = cy;
        // The box is cut to whole 1/1000 mm: 12.3456 widens it to 12345.
        box->widen(std::trunc(x * 1000), std::trunc(y * 1000));
        ++points;
        if (code == PT_START) ++starts;
        return true;
    }
};

// The selected bit of the next record that is not a filler; 0 at the end.
bool nextSelected(const NodePoint* p, int32_t i, int32_t n) {
    // Fillers are passed over, so they do not separate two selected points.
    for (int32_t k = i + 1; k < n; ++k)
        if ((p[k].code & 0xF) != PT_FILLER) return (p[k].code & NODE_POINT_SELECTED) != 0;
    return false;
}

// --- Reading -----------------------------------------------------------------------------------

// The point-edited object's frame for points read from a file.
struct ReadFrame {
    int16_t version;
    double sx = 1.0, sy = 1.0;
    double ox = 0, oy = 0;
    // False only for raw points taken as they are stored, without mirroring, slant, rotation or
    // position.
    bool transformed = true;
};

bool readPoints(int fd, const ContourFileInfo& info, std::vector<ContourPoint>* out) {
    int16_t version = info.header.version;
    // Any version other than compact and raw is read with the legacy record size; the decoding
    // below follows the same split.
    size_t size = version == CFILE_VERSION_COMPACT ? CFILE_COMPACT_POINT_SIZE
                  : version == CFILE_VERSION_RAW   ? CFILE_RAW_POINT_SIZE
                                                   : CFILE_LEGACY_POINT_SIZE;
    int64_t begin = info.dataOffset;
    // The reader is limited to the point records, so a loop table behind them is not taken for
    // points. The product is made in 64 bits.
    FioReader in(fd, begin, begin + int64_t(info.pointCount) * int64_t(size));
    out->reserve(size_t(info.pointCount));
    for (int32_t i = 0; i < info.pointCount; ++i) {
        const uint8_t* p = in.next(size);
        // A file that ends early fails as a whole instead of giving a part of its points.
        if (!p) return false;
        if (version == CFILE_VERSION_COMPACT) {
            CompactPoint c = cfile_decodeCompactPoint(p);
            out->push_back(ContourPoint{c.code, c.x, c.y});
        } else if (version == CFILE_VERSION_RAW) {
            out->push_back(cfile_decodeRawPoint(p));
        } else {
            LegacyPoint l = cfile_decodeLegacyPoint(p);
            out->push_back(ContourPoint{l.code, double(l.x), double(l.y)});
        }
    }
    return true;
}

}  // namespace

// The gate for both directions: the selection has to be a point-data object whose node loops are
// loaded.
DocObject* cfile_editedObject(Document* doc) {
    DocObject* obj = doc ? doc->selection : nullptr;
    if (!obj || obj->kind != OBJ_KIND_POINTDATA || !obj->kindData.pointData.nodeStore.nodeLoops)
        return nullptr;
    return obj;
}

// Returns the number of points written, which is less than the nodes visited when repeats or
// single points are dropped; 0 on failure.
int32_t cfile_writeLoops(Document* doc, char* path, size_t pathSize, int32_t kind, int32_t value,
                         double* scale, uint32_t flags) {
    if (scale) *scale = 1.0;
    DocObject* obj = cfile_editedObject(doc);
    // The path has to end within pathSize, since it is read as a string and may be written to.
    if (!obj || !path || pathSize == 0 || !memchr(path, 0, pathSize)) return 0;
    // Marked loops are written whole, so the selection of single points is ignored for them.
    if (flags & CFILE_LOOPS_MARKED) flags &= ~CFILE_LOOPS_SELECTED;
    PointDataPart& part = obj->kindData.pointData;
    NodeStore* store = &part.nodeStore;
    bool raw = (flags & CFILE_LOOPS_RAW) != 0;
    bool selection = (flags & CFILE_LOOPS_SELECTED) != 0;

    WriteTarget target;
    bool overTemp = false;
    if (!openTarget(path, pathSize, kind, &target, &overTemp)) return 0;
    // Whether the file was a fresh one is asked before discard, which gives the target up. Its
    // name is then cleared, so that the caller is not left with the name of a file that was thrown
    // away.
    auto fail = [&]() {
        bool fresh = target.fresh.valid();
        target.discard();
        if (fresh) path[0] = 0;
        return 0;
    };

    FioWriter out(target.fd(), 0);
    // Only keeps the place: counts and box are known after the last loop, and the header is
    // written then.
    out.reserve(raw ? CFILE_STREAM_HEADER_SIZE : CFILE_HEADER_SIZE);  // zeros for now
    double ox = 0, oy = 0;
    // nodeRefBox holds y before x: [0] and [1] are the low corner, [2] and [3] the high one.
    if (!(flags & CFILE_LOOPS_NO_ORIGIN)) ox = part.nodeRefBox[1], oy = part.nodeRefBox[0];
    Turn turn = turnOf(obj);
    double s = -turn.s, c = turn.c, t = turn.t;

    LoopWriter lw{&out, raw, dc_module().writeDoublePoints != 0};
    MicroBox fileBox;
    for (int32_t L = 0; L < store->nodeLoopCount; ++L) {
        if ((flags & CFILE_LOOPS_MARKED) && !(store->nodeLoops[L].flags & NODE_LOOP_MARKERS))
            continue;
        NodePoint* p = nullptr;
        // Each locked loop has to be unlocked before the function returns, which is why a failed
        // write is looked at only after dc_unlockLoop.
        int32_t slot = dc_lockLoop(store, L, &p);
        if (slot < 0) return fail();
        int32_t n = store->nodeLoops[L].pointSlots;
        int32_t w = 0;  // code last written in this loop; 0: the next point starts a loop
        MicroBox loopBox;
        bool ok = true;
        for (int32_t i = 0; i < n && ok; ++i) {
            int32_t code = p[i].code & 0xF;
            bool selected = (p[i].code & NODE_POINT_SELECTED) != 0;
            if (selection && !selected) {
                // An unselected point ends the selected run, and the next selected point starts a
                // new loop. A filler does not end it.
                if (code != PT_FILLER) w = 0;
                continue;
            }
            if (code == PT_FILLER) continue;
            // Nodes are kept in 1/1000 mm: 12500 becomes 12.5 before the origin is taken off.
            double X = p[i].x * 0.001 - ox, Y = p[i].y * 0.001 - oy;
            // Turned back by the object's rotation, then sheared back by its slant.
            double x = X * (c + t * s) + Y * (t * c - s);
            double y = X * s + Y * c;
            if (obj->mirrorX) x = obj->width - x;
            if (obj->mirrorY) y = obj->height - y;
            bool last = i == n - 1;
            bool next = nextSelected(p, i, n);
            bool keep = true;
            if (selection) {
                if (code == PT_START && !next) keep = false;
                // A run of one point makes no loop. With B, C and E selected out of A to E, B
                // becomes a start, C follows it, D ends the run, and E alone is dropped.
                if (w == 0 && (!next || last)) keep = false;
                if (w == 0) code = PT_START;
                if ((flags & CFILE_LOOPS_RUN_ENDS) && (last || !next)) code = PT_LINE;
            } else if (last) {
                // A start in the last slot has nothing after it and is dropped; any other last
                // point is stored as a line.
                if (code == PT_START) keep = false;
                code = PT_LINE;
            }
            if (!keep) continue;
            int32_t before = lw.points;
            ok = lw.write(code, x, y, &loopBox);
            // Only a point really stored counts as the last code; a dropped repeat leaves w as it
            // was.
            if (lw.points != before) w = code;
        }
        fileBox.fold(loopBox);
        dc_unlockLoop(store, slot, 0);
        if (!ok) return fail();
    }
    // The buffered points have to be in the file before the header and the loop table are written
    // directly to the descriptor.
    if (!out.flush()) return fail();

    double refW = part.nodeRefBox[3] - part.nodeRefBox[1];
    double refH = part.nodeRefBox[2] - part.nodeRefBox[0];
    ContourFileHeader h;
    contour_initHeader(&h);
    if (raw) {
        // The box was gathered relative to the origin in 1/1000 mm, so it is turned back into mm
        // and the origin is added again.
        PointStreamHeader sh =
            cfile_makeStreamHeader(lw.points, fileBox.minX * 0.001 + ox, fileBox.minY * 0.001 + oy,
                                   fileBox.maxX * 0.001 + ox, fileBox.maxY * 0.001 + oy);
        sh.frameMinX = 0, sh.frameMaxX = refW, sh.frameMinY = 0, sh.frameMaxY = refH;
        uint8_t bytes[CFILE_STREAM_HEADER_SIZE];
        cfile_encodeStreamHeader(sh, bytes);
        if (!fio_writeAt(target.fd(), 0, bytes, sizeof bytes)) return fail();
    } else {
        h.pointCount = lw.points;
        // The header field has 16 bits, so the count stops at 65535.
        h.loopCount = uint16_t(std::min(lw.starts, 0xFFFF));
        // The table starts directly behind the last point.
        h.loopTableOffset =
            int32_t(CFILE_HEADER_SIZE) + lw.points * int32_t(CFILE_COMPACT_POINT_SIZE);
        h.refWidth = float(refW);
        h.refHeight = float(refH);
        // This is where h gets to the file, so counts, offset and reference size have to be set
        // before. The box is read from h afterwards.
        if (contour_writeLoopTable(target.fd(), &h, 0) != 0) return fail();
    }
    if (!commitTarget(&target, kind, path, overTemp)) return fail();

    // Done after the commit, so a failed write leaves the object's size and position unchanged.
    // Raw output does not fill h and is left out.
    if ((flags & CFILE_LOOPS_TAKE_SIZE) && value != CFILE_LOOPS_KEEP_SIZE && !raw) {
        part.naturalWidth = obj->width = h.refWidth;
        part.naturalHeight = obj->height = h.refHeight;
        obj->posX = part.nodeRefBox[1];
        obj->posY = part.nodeRefBox[0];
        part.extentBox[0] = h.minX;
        part.extentBox[1] = h.minY;
        part.extentBox[2] = h.maxX;
        part.extentBox[3] = h.maxY;
        // The object's width is now its natural width, so no extra factor may remain.
        obj->widthFactor = 1.0;
    }
    return lw.points;
}

// Returns the number of points in the file, not the number of nodes made; 0 when nothing was read.
int32_t cfile_readLoops(Document* doc, const char* path, double height, double width, double scale,
                        uint32_t flags) {
    DocObject* obj = cfile_editedObject(doc);
    if (!obj || !path) return 0;
    const DocNodeEditServices& services = doc_nodeEditServices();
    // All three services are tested before the first point is added, so the object is not left
    // with half a loop.
    if (!services.nodeAddPoint || !services.nodeAddCurveRun || !services.nodeFinishLoop) {
        core_traceMissingService("nodeAddPoint");
        return 0;
    }
    std::optional<std::string> full = contour_filePath(obj, path);
    if (!full) return 0;
    UniqueFd fd(::open(full->c_str(), O_RDONLY | O_CLOEXEC));
    ContourFileInfo info;
    if (!fd.valid() || contour_readInfoFd(fd.get(), &info) != 0 || info.pointCount == 0) return 0;
    std::vector<ContourPoint> points;
    // All points are decoded before the first one reaches the node store, so a file that ends
    // early changes nothing.
    if (!readPoints(fd.get(), info, &points)) return 0;
    fd.reset();

    const ContourFileHeader& h = info.header;
    // With this flag width and height are a shift added to each point; without it they are the
    // size to scale to.
    bool offsets = (flags & CFILE_READ_OFFSETS) != 0;
    ReadFrame f{h.version};
    if (h.version == CFILE_VERSION_COMPACT) {
        if (height != 0 && !offsets) {
            // A file 100 wide read with width 200 gets a factor of 2. Without a size, scale
            // divides: 2 gives 0.5, and 0 leaves the points unscaled.
            f.sx = width / info.width;
            f.sy = height / info.height;
        } else if (scale != 0) {
            f.sx = f.sy = 1.0 / scale;
        }
    } else if (h.version != CFILE_VERSION_RAW) {
        if (height != 0 && !offsets) {
            // Stored points count 1/40 mm while info.width is in mm. For width 100 and info.width
            // 50 the factor is 100 / 2000 = 0.05, and a stored 2000 becomes 100.
            f.sx = width / (info.width * 40);
            f.sy = height / (info.height * 40);
        } else {
            f.sx = f.sy = scale != 0 ? 1.0 / scale : 0.025;
        }
        // The smallest stored point (in 1/40 mm) goes to the object's corner, as with the
        // other forms.
        f.ox = info.originX * 40 * f.sx;
        f.oy = info.originY * 40 * f.sy;
    } else {
        // Raw points are taken as final positions unless the flag asks for them relative to the
        // object; only then is the origin below used.
        f.transformed = (flags & CFILE_READ_RAW_RELATIVE) != 0;
        f.ox = info.originX;
        f.oy = info.originY;
    }
    Turn turn = turnOf(obj);
    double s = turn.s, c = turn.c, t = std::tan(-obj->slant * kDegree);

    // The spline runs of the file go through the work arrays; a run that would outgrow them is
    // ended where they end.
    bool haveSplines = spline_allocWork(SPLINE_WORK_ENTRIES) != 0;
    // Read after the allocation, because it depends on the size of the arrays. A run is ended as
    // soon as it reaches this index, so no knot is stored beyond it.
    int32_t runEnd = work().entries - 3;
    int32_t buildFlags = int32_t(flags & (CFILE_READ_UNDO | CFILE_READ_SELECTED));
    NodeStore* store = &obj->kindData.pointData.nodeStore;
    auto addPoint = [&](int32_t code, double x, double y) {
        services.nodeAddPoint(doc, obj, code, x, y, buildFlags);
    };
    bool inRun = false, closedRun = false, breakAsked = false;
    int32_t runLast = 0;
    double prevX = 0, prevY = 0;
    int32_t prevCode = PT_START;
    // Passes only the index range of the knots; the coordinates stay in the work arrays, so they
    // may be overwritten only after this call.
    auto finishRun = [&](int32_t lastCode) {
        services.nodeAddCurveRun(doc, obj, SPLINE_FIRST_KNOT, runLast, closedRun ? 1 : 0, lastCode,
                                 buildFlags);
        inRun = false;
    };
    auto appendKnot = [&](double x, double y) {
        work().knotX[++runLast] = x;
        work().knotY[runLast] = y;
    };

    int32_t count = int32_t(points.size());
    for (int32_t i = 0; i < count; ++i) {
        const ContourPoint& pt = points[size_t(i)];
        double X, Y;
        if (f.version == CFILE_VERSION_RAW) {
            X = pt.x - f.ox, Y = pt.y - f.oy;
        } else {
            X = pt.x * f.sx - f.ox, Y = pt.y * f.sy - f.oy;
        }
        if (obj->mirrorX) X = obj->width - X;
        if (obj->mirrorY) Y = obj->height - Y;
        // The stored position is the default, so untransformed raw points skip the mirroring
        // worked out above as well.
        double x = pt.x, y = pt.y;
        if (f.transformed) {
            // Sheared by the slant, turned by the rotation, moved to the position.
            x = X * c + Y * (t * c - s) + obj->posX;
            y = X * s + Y * (t * s + c) + obj->posY;
        }
        if (offsets) x += width, y += height;

        int32_t code = pt.code & 0xF;
        // Second reading of the point that ended a loop: it now starts the next one, so both loops
        // share that position.
        if (breakAsked) {
            code = PT_START;
            breakAsked = false;
        }
        if (code != PT_START && store->nodeLoopCount > 0) {
            int32_t held = store->nodeLoops[store->nodeLoopCount - 1].pointSlots;
            // The newest loop is split when it holds too many slots. Line points have a limit of
            // their own, apart from the one for all codes.
            if (held > CFILE_LOOP_SPLIT || (held > CFILE_LOOP_SPLIT_LINE && code == PT_LINE)) {
                // This point ends the loop and is read again to start the next one.
                code = PT_LINE;
                breakAsked = true;
                --i;
            }
        }
        // Codes 0 and 6 are taken as line points.
        if (code == 0 || code == 6) code = PT_LINE;

        if (code == PT_START) {
            if (inRun) {
                // The run ends at the point before; the start is read again afterwards.
                finishRun(prevCode);
                --i;
                // Skips the update of the previous point. On the second reading inRun is false, so
                // the start is added normally and the loop moves on.
                continue;
            }
            addPoint(code, x, y);
        } else if (code == PT_SPLINE_CLOSED || code == PT_SPLINE) {
            // Without the work arrays the spline points are still added, as single nodes and not
            // as a curve run.
            if (!haveSplines) {
                addPoint(code, x, y);
            } else if (!inRun) {
                inRun = true;
                // The first spline point decides for the whole run whether it is closed. The knots
                // begin with the point before it, so the curve joins what is already there.
                closedRun = code == PT_SPLINE_CLOSED;
                runLast = SPLINE_FIRST_KNOT;
                work().knotX[runLast] = prevX;
                work().knotY[runLast] = prevY;
                appendKnot(x, y);
            } else {
                appendKnot(x, y);
                if (runLast >= runEnd) {
                    // The next spline point opens a new run from this one.
                    finishRun(code);
                }
            }
        } else if (inRun) {
            // The point that ends the run is its last knot, and its code is passed on as the last
            // code.
            appendKnot(x, y);
            finishRun(code);
        } else {
            addPoint(code, x, y);
        }
        prevX = x, prevY = y;
        prevCode = code;
    }
    // A file may end inside a run; its knots would otherwise be lost.
    if (inRun) finishRun(prevCode);
    services.nodeFinishLoop(doc, buildFlags);
    // Comes after the last finishRun, which still needs the knots.
    spline_freeWork();

    if (flags & CFILE_READ_REF_BOX) {
        PointDataPart& part = obj->kindData.pointData;
        part.nodeRefBox[0] = obj->posY;
        part.nodeRefBox[1] = obj->posX;
        // The reference size is scaled like the points and set off from the object's position, in
        // the y before x order of the box.
        part.nodeRefBox[2] = h.refHeight * f.sy + obj->posY;
        part.nodeRefBox[3] = h.refWidth * f.sx + obj->posX;
    }
    return info.pointCount;
}
