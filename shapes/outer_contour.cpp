/*
 * Surrounds the selected objects with one new contour object. Each object's outline is flattened
 * through a temporary file and reduced to its closed outer boundaries; these are offset together,
 * united through a second file, reduced again, rounded if the settings ask for it, and inserted
 * behind the rest. The settings live in gModule between contour_initOuterSettings and
 * contour_saveOuterSettings; outside that span contour_computeOuter works with built-in defaults.
 * Paths change hands on the way: contour_buildOuterOutline leaves its source to the caller, while
 * unionOf consumes what it is given.
 */
#include "shapes/outer_contour.h"

#include <fcntl.h>
#include <unistd.h>

#include <new>
#include <string>

#include "core/app_identity.h"
#include "core/contour.h"
#include "core/file_services.h"
#include "core/path.h"
#include "core/settings_access.h"
#include "core/spline.h"
#include "core/system.h"
#include "document/contour_object.h"
#include "document/doc_services.h"
#include "document/object_contour_file.h"
#include "document/object_flatten.h"
#include "document/object_geometry.h"
#include "document/object_order.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo_records.h"
#include "exchange/colour.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "shapes/corner_round.h"
#include "shapes/offset.h"
#include "shapes/overlap.h"
#include "shapes/overlap_files.h"

namespace {

constexpr double kDefaultLimit = 0.52359877557;  // 30 degrees
constexpr double kClosing = 1.0;
// Serves both as the tolerance for sorting the loops and as the one for judging whether a loop is
// closed.
constexpr double kNesting = 0.05;
// A rounding radius up to this value counts as no rounding.
constexpr double kLeastRadius = 0.01;
constexpr uint32_t kDefaultColour = 0x0400FFFF;

OuterContourModule gModule;

const char* section() {
    return cfg_iniSection();
}

// Leaves only the closed outer boundaries of the path, oriented and sorted by nesting.
void keepOuterBoundaries(Path* path) {
    PathNormaliseRequest rq{PATH_NORM_SORT | PATH_NORM_ORIENT, path};
    path_normaliseLoops(&rq, kNesting);
    const double tolerance = kNesting;
    // Runs from the last loop down, so that a removal does not shift the indexes still to be
    // visited.
    for (int32_t i = path_query(path, PATH_Q_LOOPS, nullptr) - 1; i >= 0; --i) {
        Contour* loop = nullptr;
        if (path_getLoop(path, i, &loop) != 0 || !loop) continue;
        if (loop->userWord > 0 || contour_isClosed(loop, &tolerance) <= 0)
            path_removeLoops(path, i, 1);
    }
}

// The outline of the object as loops in drawing coordinates; null when it has none.
Path* outlineOf(Document* doc, DocObject* obj) {
    // The object is put back from this copy whether or not the flattening succeeds, so whatever
    // the call changes in its fields does not stay.
    DocObject saved = *obj;
    const int16_t done = cfile_flattenObjects(doc, obj, nullptr, 0, 1, 1, 1, 0);
    *obj = saved;
    if (!done) return nullptr;
    // Copied, because the name is needed twice more: to read the file and then to delete it. The
    // file goes even when reading it gives null.
    const std::string name = cfile_flattenModule().lastFile;
    Path* path = contour_readRawFile(name.c_str(), nullptr);
    file_deleteTemp(name.c_str());
    return path;
}

// The union of the path's loops (consumed) through a loop file; null on failure.
Path* unionOf(Path* path) {
    char name[256] = "";
    UniqueFd fd(sys_createTempFile(name, sizeof name));
    if (!fd.valid()) {
        path_destroy(path);
        return nullptr;
    }
    // Stays null unless writing, reopening, merging and reading back all succeed; the temporary
    // file is deleted in either case.
    Path* result = nullptr;
    if (contour_writeRawFile(name, nullptr, path, CONTOUR_RAW_DESTROY | CONTOUR_RAW_NORMALISE) ==
        0) {
        UniqueFd file(::open(path_join(sys_kindDirectory(FILE_KIND_TEMP), name).c_str(),
                             O_RDWR | O_CLOEXEC | O_NOFOLLOW));
        const int merged = file.valid() ? overlap_mergeLoops(file.get(), name, -1, 0) : -1;
        if (merged >= 0) {
            if (merged != file.get()) file.release();  // closed by the merge
            UniqueFd done(merged);
            result = contour_readRawFile(name, nullptr);
        }
    }
    fd.reset();
    file_deleteTemp(name);
    return result;
}

}  // namespace

OuterContourModule& contour_outerModule() {
    return gModule;
}

int contour_buildOuterOutline(OuterOutlineRequest* rq) {
    if (!rq) return OUTER_E_MEMORY;
    Path* source = rq->path;
    // The work arrays are needed for the whole loop below and are released on each way out, here
    // too after an allocation that failed.
    if (!spline_allocWork(SPLINE_WORK_ENTRIES)) {
        spline_freeWork();
        ovl_report(OVL_MSG_NO_CONTOUR_SPLINES);
        rq->path = nullptr;
        return OUTER_E_SPLINES;
    }
    const bool cut = rq->flags & OUTER_CUT_CORNERS;
    // Without OUTER_CUT_CORNERS the limit is 0 and limitAngle is ignored; with it, a limitAngle of
    // 0 selects the default.
    const double limit = !cut ? 0 : rq->limitAngle != 0 ? rq->limitAngle : kDefaultLimit;
    // 1 for a positive distance, 0 for a negative or zero one; it tells the crossing removal which
    // way the loop was offset.
    const int16_t side = rq->distance > 0;
    Path* result = path_create(5);
    bool ok = result != nullptr;
    // A null source counts as having no loops and yields an empty path with OUTER_OK, so callers
    // must still check for loops.
    const int32_t loops = source ? path_query(source, PATH_Q_LOOPS, nullptr) : 0;
    for (int32_t l = 0; ok && l < loops; ++l) {
        Contour* loop = nullptr;
        if (path_getLoop(source, l, &loop) != 0 || !loop) continue;
        const int32_t n = contour_query(loop, CONTOUR_Q_COUNT, nullptr);
        Contour* out = contour_create(n > 0 ? n : 1);
        OffsetLoopInfo info{};
        if (!out || !contour_offsetLoop(contour_getPointData(loop), n, rq->distance, cut, limit,
                                        kClosing, out, &info)) {
            if (out) contour_destroy(out);
            ok = false;
            break;
        }
        // An offset that leaves fewer than two points is dropped without failing the request.
        if (contour_query(out, CONTOUR_Q_COUNT, nullptr) < 2) {
            contour_destroy(out);
            continue;
        }
        if (rq->flags & OUTER_KEEP_CROSSINGS) {
            // Once added, the loop belongs to result; it is destroyed here only when adding it
            // fails. The pieces further down are different: their path is destroyed after the
            // append in both cases.
            if (path_addLoop(result, out) != 0) {
                contour_destroy(out);
                ok = false;
            }
            continue;
        }
        Path* pieces = contour_removeSelfCrossings(out, &info, side);
        contour_destroy(out);
        if (!pieces || path_appendLoops(result, pieces, 1) != 0) ok = false;
        if (pieces) path_destroy(pieces);
    }
    spline_freeWork();
    // A failure in any loop discards the offsets already made, and OUTER_E_MEMORY stands for all
    // of these failures, not just for a lack of memory.
    if (!ok) {
        if (result) path_destroy(result);
        rq->path = nullptr;
        return OUTER_E_MEMORY;
    }
    rq->path = result;
    return OUTER_OK;
}

int contour_initOuterSettings() {
    // A second call keeps the settings already loaded and reports success.
    if (gModule.settings) return 0;
    OuterContourSettings* s = new (std::nothrow) OuterContourSettings();
    if (!s) return -10;
    int32_t flags = 0;
    ini_getLong(section(), "KONTOUTS_FLAGS", &flags, 0);
    s->flags = flags;
    ini_getDouble(section(), "KONTOUTS_VALUE", &s->distance, 5.0);
    ini_getDouble(section(), "KONTOUTS_RVALUE", &s->radius, 0);
    ini_getString(section(), "KONTOUTS_PCOLOR_NAME", s->colour.name, sizeof s->colour.name, "");
    // The stored inks count only when the colour has a name; otherwise the default colour is taken
    // and the inks are derived from it.
    if (s->colour.name[0]) {
        char text[64];
        ini_getString(section(), "KONTOUTS_PCOLOR", text, sizeof text, "0 0 0 100");
        int32_t* inks[4] = {&s->colour.cyan, &s->colour.magenta, &s->colour.yellow,
                            &s->colour.black};
        const char* at = text;
        for (int32_t* ink : inks) {
            char* end = nullptr;
            const long v = num_strtol(at, &end, 10);
            // Text without a further number ends the reading, and the remaining inks keep their
            // values. The fallback "0 0 0 100" gives black 100 and the others 0.
            if (end == at) break;
            *ink = int32_t(v);
            at = end;
        }
        uint32_t rgb = 0;
        col_cmykToRgb(&s->colour, &rgb);
        s->colourValue = int32_t(rgb);
    } else {
        const uint32_t rgb = kDefaultColour;
        s->colourValue = int32_t(rgb);
        col_rgbToCmyk(&rgb, &s->colour);
    }
    gModule.settings = s;
    return 0;
}

int contour_saveOuterSettings() {
    OuterContourSettings* s = gModule.settings;
    if (!s) return -10;
    ini_putDouble(section(), "KONTOUTS_VALUE", s->distance);
    ini_putDouble(section(), "KONTOUTS_RVALUE", s->radius);
    ini_putLong(section(), "KONTOUTS_FLAGS", s->flags);
    // colourValue is not written, since contour_initOuterSettings works it out again from the inks
    // or the default colour.
    ini_putString(section(), "KONTOUTS_PCOLOR_NAME", s->colour.name);
    char text[64];
    num_snprintf(text, sizeof text, "%i %i %i %i", int(s->colour.cyan), int(s->colour.magenta),
                 int(s->colour.yellow), int(s->colour.black));
    ini_putString(section(), "KONTOUTS_PCOLOR", text);
    delete s;
    gModule.settings = nullptr;
    return 0;
}

int contour_computeOuter(Document* doc) {
    if (!doc || !doc->selection) return OUTER_E_NO_SELECTION;
    static const OuterContourSettings kDefaults{};
    // A reference into the module, so the settings must not be saved and freed while this function
    // runs.
    const OuterContourSettings& s = gModule.settings ? *gModule.settings : kDefaults;
    Path* all = path_create(5);
    if (!all) return OUTER_E_READ;
    for (DocObject* o = doc->selection; o; o = o->chainNext) {
        Path* loops = outlineOf(doc, o);
        if (!loops) continue;  // nothing to surround there
        keepOuterBoundaries(loops);
        path_appendLoops(all, loops, 1);
        path_destroy(loops);
    }
    // Objects without an outline were skipped above, so this also catches a selection in which
    // none had one.
    if (path_query(all, PATH_Q_LOOPS, nullptr) <= 0) {
        path_destroy(all);
        return OUTER_E_EMPTY;
    }
    // The limit angle of 0 selects 30 degrees. The build replaces rq.path, which is why all is
    // kept separately and destroyed after the call.
    OuterOutlineRequest rq{OUTER_CUT_CORNERS, all, s.distance, 0};
    const int built = contour_buildOuterOutline(&rq);
    path_destroy(all);
    if (built != OUTER_OK || !rq.path) return OUTER_E_OFFSET;
    Path* merged = unionOf(rq.path);
    if (!merged) return OUTER_E_UNION;
    // The union can enclose holes between the offsets; this second pass leaves only its outer
    // boundaries.
    keepOuterBoundaries(merged);
    const int32_t loops = path_query(merged, PATH_Q_LOOPS, nullptr);
    if (loops <= 0) {
        path_destroy(merged);
        return OUTER_E_EMPTY;
    }
    if ((s.flags & OUTER_F_ROUND) && s.radius > kLeastRadius) {
        for (int32_t i = 0; i < loops; ++i) {
            Contour* loop = nullptr;
            if (path_getLoop(merged, i, &loop) != 0 || !loop) continue;
            Contour* rounded =
                round_roundCorners(loop, &s.radius, ROUND_OUTER | ROUND_INNER | ROUND_CONSUME);
            if (rounded != loop) path_setLoop(merged, i, rounded);
        }
    }
    double box[4];  // top, left, bottom, right
    // Measured after the rounding, so that position and size fit the final loops.
    path_query(merged, PATH_Q_BOUNDS, box);
    // The object's file holds its points from its lower-left corner, where the object stands.
    Path* placed = path_create(loops);
    // With top 40, left 10, bottom 15 and right 70, the points move by -10 and -15 and run from 0,
    // 0 to 60, 25, while the object stands at 10, 15 with width 60 and height 25.
    if (!placed || path_appendLoopsOffset(placed, merged, 1, -box[1], -box[2]) != 0) {
        path_destroy(placed);
        path_destroy(merged);
        return OUTER_E_UNION;
    }
    path_destroy(merged);
    merged = placed;

    if (contour_newObject(doc) != 1) {
        path_destroy(merged);
        return OUTER_E_READ;
    }
    // The new object is now the selection, so the objects selected before can no longer be reached
    // from here.
    DocObject* obj = doc->selection;
    obj->posX = box[1];
    obj->posY = box[2];
    obj->width = box[3] - box[1];
    obj->height = box[0] - box[2];
    if (contour_loadObjectExtent(doc, obj, merged, 0, nullptr) != 0) {
        obj_delete(doc, obj, 1, 0);
        return OUTER_E_LOAD;
    }
    obj_sendToBack(doc, obj, 0);
    obj_resetAttributes(doc, obj);
    // Set after obj_resetAttributes so that the colour from the settings is the one that stays.
    obj->colourEntry = s.colour;
    obj->colour = uint32_t(s.colourValue);
    // Recorded only after the steps that can fail, so a failed load just deletes the object.
    undo_recordNewObject(doc, obj, UNDO_CONTOUR);
    if (auto stale = doc_cacheServices().invalidateObjectCache) stale(doc, obj);
    // The new object counts its points, takes its place and shows at once.
    contour_readFileInfo(obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr);
    // From here on no result is checked; the object is already in the document and the function
    // reports success.
    obj_rebuild(obj);
    obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
    obj_updateBounds(doc, obj);
    obj_invalidate(doc, obj, 1);
    return OUTER_DONE;
}
