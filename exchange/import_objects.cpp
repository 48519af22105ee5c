/*
 * Turns imported outlines into document objects, either point data or symbols with a file in a
 * library, and places, colours and records them for undo. A file goes through imp_convertFile,
 * whose converter is handed imp_placeResult; that splits the result by colour and passes each path
 * to imp_importFile, which has imp_objectFromPath make the object. imp_importFile in turn starts a
 * conversion when its loops give no object. The document's selection links the steps: a new object
 * is left selected, and the callers pick it up or count it there.
 */
#include "exchange/import_objects.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/contour.h"
#include "core/contour_file.h"
#include "core/debug_trace.h"
#include "core/file_services.h"
#include "core/path.h"
#include "core/services_record.h"
#include "core/system.h"
#include "core/view_coords.h"
#include "document/clipboard.h"
#include "document/contour_object.h"
#include "document/doc_calls.h"
#include "document/doc_question_services.h"
#include "document/document.h"
#include "document/groups.h"
#include "document/object_contour_file.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo_records.h"
#include "exchange/colour.h"
#include "exchange/import.h"
#include "exchange/import_convert.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

// Initialised as a constant, so it is usable even while initialisers of other files are still
// running.
constinit ServicesSlot<ImportServices, IMP_SERVICES_VERSION> gSlot;

constexpr int kStrUnknownType = 2021;
constexpr int kStrSourceError = 2024;
constexpr int kStrTargetError = 2025;
constexpr int kStrImportTitle = 2132;
constexpr uint32_t kDefaultColour = 0x07000000;
constexpr uint32_t kTraceColour = 0x030000FF;

// The text is copied into the returned string before the local buffer goes.
std::string stringOf(int id) {
    char text[512];
    return res_getString(id, text, sizeof text);
}

void tell(std::string text) {
    imp_module().reports.keep(IMP_REPORT_MESSAGE, 0, std::move(text));
}

// The four values come in the order of Box's fields, and stay 0 if the query fills in nothing.
Box boundsOf(Path* path) {
    double b[4] = {};
    path_query(path, PATH_Q_BOUNDS, b);
    return Box{b[0], b[1], b[2], b[3]};
}

// The colour entry and value an object takes from an entry; an unnamed entry names the value.
void takeColour(DocObject* obj, const ColourEntry& entry) {
    obj->colourEntry = entry;
    uint32_t value = 0;
    col_cmykToRgb(&entry, &value);
    // Only the lower 24 bits are replaced. The top byte of the object's colour is kept, so
    // 0x07000000 with the value 0x123456 becomes 0x07123456.
    obj->colour = (obj->colour & 0xFF000000u) | (value & 0xFFFFFF);
    if (!entry.name[0]) {
        ColourEntry named{};
        col_rgbToCmyk(&value, &named);
        text_copy(obj->colourEntry.name, sizeof obj->colourEntry.name, named.name);
    }
}

// The new object leaves the document again.
void removeNew(Document* doc, DocObject* obj) {
    // Taken out of the selection before it is deleted, so that the selection does not keep an
    // object that is gone.
    sel_remove(doc, obj);
    obj_delete(doc, obj, 1, 1);
    doc->placementPending = 0;
}

// "library,name" into its parts (a third part is ignored).
void splitNamed(const char* text, std::string* library, std::string* name) {
    const std::string all = text ? text : "";
    const size_t comma = all.find(',');
    *library = all.substr(0, comma);
    if (comma == std::string::npos) {
        name->clear();
        return;
    }
    const size_t next = all.find(',', comma + 1);
    *name = all.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
}

}  // namespace

int imp_installServices(const ImportServices* services) {
    return gSlot.install(services, "ImportServices");
}

// The functions in the record may be null, so the code here tests one before calling it.
const ImportServices& imp_services() {
    return gSlot.get();
}

// Makes one object from the loops and leaves it in the selection, from where imp_importFile takes
// it. The caller's path is kept as it is, because the contour functions are given clones. When a
// name is cancelled or refused, no object has been made yet.
int imp_objectFromPath(Document* doc, Path* loops, const char* name, bool asSymbol,
                       int32_t outlineFlags, int32_t flags) {
    std::string library, symbol;
    if (asSymbol) {
        // With IMP_F_NAMED the name already holds "library,name" and nothing is asked. Otherwise
        // the user is asked, with the given name as the proposal.
        if (flags & IMP_F_NAMED) {
            splitNamed(name, &library, &symbol);
        } else {
            char asked[256] = {}, lib[32] = {};
            text_copy(asked, sizeof asked, name ? name : "");
            if (!imp_services().askSymbolName ||
                !imp_services().askSymbolName(asked, lib, stringOf(kStrImportTitle).c_str()))
                return IMP_NAME_CANCELLED;
            symbol = asked;
            library = lib;
        }
        // Names go into paths below the symbol directory: only plain names.
        if (!path_isPlainName(symbol) || !path_isPlainName(library)) {
            tell("'" + library + "," + symbol + "'");
            return IMP_NAME_REFUSED;
        }
    }
    DocObject* obj = obj_new(doc, asSymbol ? OBJ_KIND_SYMBOL : OBJ_KIND_POINTDATA);
    if (!obj) return IMP_NO_OBJECT_MEMORY;
    // With IMP_F_KEEP_SELECTION the new object joins those already selected, which lets several
    // imports be collected.
    if (!(flags & IMP_F_KEEP_SELECTION)) sel_clear(doc);
    sel_add(doc, obj, 1);
    const Box box = boundsOf(loops);
    int result = IMP_DONE;
    if (asSymbol) {
        text_copy(obj->name, sizeof obj->name, symbol.c_str());
        text_copy(obj->dirName, sizeof obj->dirName, library.c_str());
        char fileName[256];
        // The writer takes the name as a buffer with a size, so it is given a copy and symbol
        // stays unchanged for the calls below.
        text_copy(fileName, sizeof fileName, symbol.c_str());
        ContourFileHeader header{};
        result = contour_writeFromPath(path_clone(loops), fileName, sizeof fileName,
                                       library.c_str(), CFILE_DEST_LIBRARY, &header, nullptr, 0);
        if (result == 0) {
            if (imp_services().registerSymbolFile)
                imp_services().registerSymbolFile(symbol.c_str(), library.c_str());
            char path[1024];
            // The preview is an extra: if the path cannot be resolved or the service is absent,
            // the symbol is still complete.
            if (imp_services().resolveSymbolPath && imp_services().writeSymbolPreview &&
                imp_services().resolveSymbolPath(symbol.c_str(), library.c_str(), path,
                                                 sizeof path))
                imp_services().writeSymbolPreview(path, 150, 100);
        } else {
            // A symbol without its file goes again, as point data without an outline do.
            removeNew(doc, obj);
            // Negative error codes are passed on, while positive ones become IMP_NOT_COMPLETED.
            return result < 0 ? result : IMP_NOT_COMPLETED;
        }
    } else {
        // A flat outline such as a horizontal line has no height, so both sizes are kept to at
        // least 0.001.
        obj->height = std::max(box.top - box.bottom, 0.001);
        obj->width = std::max(box.right - box.left, 0.001);
        if (contour_loadObjectExtent(doc, obj, path_clone(loops), outlineFlags, nullptr) != 0)
            result = IMP_NOT_COMPLETED;
    }
    if (result == IMP_DONE) {
        double width = 0, height = 0;
        // The sizes held with the stored contour take precedence. If they cannot be read, the
        // object keeps the sizes it has.
        if (contour_readFileInfo(obj, nullptr, nullptr, nullptr, &width, &height, nullptr, nullptr,
                                 nullptr)) {
            obj->width = width;
            obj->height = height;
        }
    }
    // Reached for point data only, since a symbol that failed has been removed and left above.
    if (result == IMP_NOT_COMPLETED) removeNew(doc, obj);
    return result;
}

// Makes an object from the loops or, failing that, converts the file, then places, colours and
// records it. The flags decide what source points to: a DocObject for taking place or colour and
// for replacing, a ColourEntry for IMP_F_ENTRY_COLOUR. Flags that do not match the pointer would
// read the wrong type.
int imp_importFile(Document* doc, Path* loops, const char* name, int32_t flags, int32_t undoCode,
                   const FileSpec* file, int32_t outlineFlags, void* source) {
    if (!doc) return IMP_NOTHING;
    bool made = false;
    if (loops) {
        const int r =
            imp_objectFromPath(doc, loops, name, flags & IMP_F_SYMBOL, outlineFlags, flags);
        // Positive results and a refused name end the import. Other failures go on to the
        // conversion below, which needs a file.
        if (r > 0 || r == IMP_NAME_REFUSED) return r;
        made = r == IMP_DONE;
    }
    if (!made) {
        if (!file) return IMP_NOTHING;
        ImportRequest req{};
        req.type = 1;
        req.sourceFile = *file;
        // Detection has to read the file, so the wait state covers it and is ended before any of
        // the returns below.
        docsvc_do<&DocQuestionServices::beginWait>("beginWait");
        const int detected = imp_detectType(&req);
        docsvc_do<&DocQuestionServices::endWait>("endWait");
        // Memory that could not be had is told by its report, not as an unknown type.
        if (detected == IMP_ERR_MEMORY) return IMP_CONVERT_FAILED;
        if (detected != IMP_OK) return IMP_NOTHING;
        std::string base = name ? name : "";
        // Cut at the first dot, so "a.b.eps" gives "a".
        base = base.substr(0, base.find('.'));
        req.document = doc;
        return imp_convertFile(doc, &req, flags & IMP_F_SYMBOL, base.c_str()) ? IMP_CONVERTED
                                                                              : IMP_CONVERT_FAILED;
    }
    // imp_objectFromPath has just selected the new object, and it is taken from there.
    DocObject* obj = doc->selection;
    // The cast is made for every call, but the pointer is used only under flags that promise an
    // object.
    auto* sourceObject = static_cast<DocObject*>(source);
    bool placed = true;
    if ((flags & IMP_F_TAKE_PLACE) && sourceObject) {
        obj->posX = sourceObject->posX;
        obj->posY = sourceObject->posY;
        obj->width = sourceObject->width;
        obj->height = sourceObject->height;
        obj->widthFactor = sourceObject->widthFactor;
        obj_rebuild(obj);
    } else if (flags & IMP_F_NAMED) {
        // The zero position is a signal: further down it starts the placement drag.
        obj->posX = obj->posY = 0;
        obj->widthFactor = 1.0;
        obj_rebuild(obj);
    } else {
        doc->placementPending = 1;
        // Zero means that the user cancelled. This is acted on only after the colours, where the
        // object is removed again.
        placed = obj_editProperties(doc, obj) != 0;
    }
    if ((flags & IMP_F_SOURCE_COLOUR) && sourceObject) {
        obj->colourEntry = sourceObject->colourEntry;
        uint32_t value = 0;
        col_cmykToRgb(&sourceObject->colourEntry, &value);
        obj->colour = (obj->colour & 0xFF000000u) | value;
    } else if ((flags & IMP_F_ENTRY_COLOUR) && source) {
        takeColour(obj, *static_cast<const ColourEntry*>(source));
    }
    if (flags & IMP_F_MARK) obj->flags |= 0x4;
    if (!placed) {
        removeNew(doc, obj);
        return IMP_PLACEMENT_CANCELLED;
    }
    obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
    obj_updateBounds(doc, obj);
    // Position 0,0 is taken as not placed yet. An object that took its place from another is
    // exempt, since that one may really lie there.
    if (obj->posX == 0 && obj->posY == 0 && !(flags & IMP_F_TAKE_PLACE)) {
        // No position: the placement drag with the mouse takes over and records the step.
        doc->pressPoint = Point16{};
        // No undo step is written on this way out, so the code is left for the end of the drag.
        // placementPending is not cleared either.
        clip_module().pendingStepCode = undoCode;
        doc->mouseCaptured = 1;
        doc->hitHandle = 8;
        return IMP_DONE;
    }
    doc->placementPending = 0;
    obj_draw(doc, obj, 1);
    sel_drawHandles(doc, obj, nullptr);
    const bool replace = (flags & IMP_F_REPLACE) && sourceObject;
    // Deleting the old object and creating the new one form one compound, so a replacement is
    // undone as a whole.
    undo_beginCompound(doc, replace ? 2 : 1, undoCode);
    if (replace) {
        // The old object must be saved for undo while it still exists, so this comes before the
        // deletion.
        undo_saveObjects(doc, sourceObject, 0);
        obj_delete(doc, sourceObject, 1, 0);
    }
    undo_writeObject(doc, obj, undoKindMask[obj->kind] | UNDO_M_CREATED);
    undo_endCompound(doc);
    return IMP_DONE;
}

// Brings the converted paths to a common origin and imports them section by section. It returns 0
// in every case; imp_convertFile finds out what was made by counting the selection.
int imp_placeResult(ImportRequest* req, ImportConversion* c) {
    // The section still being filled has to be closed first, or it would be absent from the list
    // read below.
    imp_closeColourSection(*c);
    Document* doc = req->document;
    if (!doc) return 0;
    sel_clear(doc);
    std::vector<ImportColourSection> sections;
    const int32_t n = arr_query(c->colours, ARR_Q_COUNT);
    for (int32_t i = 0; i < n; ++i) {
        ImportColourSection s{};
        if (arr_get(c->colours, i, &s) == 0 && s.path) sections.push_back(s);
    }
    if (sections.empty()) return 0;
    // One box around all sections gives one common shift, so the coloured parts keep their places
    // relative to each other.
    Box all = boundsOf(sections[0].path);
    for (const ImportColourSection& s : sections)
        coord_unionBox(&all, all, boundsOf(s.path));
    // Moves the lower left corner to 0,0. A box from (20, 30) to (120, 80) gives dx = -20 and dy =
    // -30, and its new right and top are 100 and 50.
    const double dx = -all.left, dy = -all.bottom;
    if (dx != 0 || dy != 0) {
        const Box moved{all.top + dy, 0, 0, all.right + dx};
        for (const ImportColourSection& s : sections) {
            const int32_t loops = path_query(s.path, PATH_Q_LOOPS, nullptr);
            for (int32_t k = 0; k < loops; ++k) {
                Contour* loop = nullptr;
                if (path_getLoop(s.path, k, &loop) == 0 && loop) contour_translate(loop, dx, dy);
            }
            // Every path gets the common box instead of its own. imp_objectFromPath reads its
            // first width and height from these bounds.
            path_setBounds(s.path, &moved);
        }
    }
    if (req->oneObject && sections.size() > 1) {
        // The further paths' loops move into the first; the emptied paths stay in the list.
        for (size_t i = 1; i < sections.size(); ++i)
            path_appendLoops(sections[0].path, sections[i].path, 1);
        // Drops only the local copies of the entries; the list in the conversion is untouched.
        sections.resize(1);
    }
    const int32_t flags = 0x70 | (req->oneObject ? IMP_F_SYMBOL : 0);
    for (size_t i = 0; i < sections.size(); ++i) {
        ImportColourSection& s = sections[i];
        // With several sections, open loops are taken into a path of their own and imported as a
        // separate object that carries the mark. A single section or a symbol is left whole.
        Path* open =
            !req->oneObject && sections.size() > 1 ? path_extractOpenLoops(s.path, 0.001) : nullptr;
        // Nothing may be left here if all loops of the section were open.
        if (path_query(s.path, PATH_Q_LOOPS, nullptr) > 0)
            imp_importFile(doc, s.path, req->objectText, flags, 0, nullptr, 0, &s.colour);
        if (open && path_query(open, PATH_Q_LOOPS, nullptr) > 0)
            imp_importFile(doc, open, nullptr, flags | IMP_F_MARK, 0, nullptr, 0, &s.colour);
        // The extracted path was made for this round and is destroyed here, while s.path still
        // belongs to the conversion's list.
        if (open) path_destroy(open);
        dbg_trace("%d", int(i));
    }
    return 0;
}

// Runs a whole conversion with its dialogs and returns nonzero only if the user kept the result.
// For a symbol, the name is asked and checked before any work is done, so cancelling leaves
// nothing to clean up.
int imp_convertFile(Document* doc, ImportRequest* req, bool asSymbol, const char* baseName) {
    req->oneObject = 0;
    if (asSymbol) {
        char name[256] = {}, library[32] = {};
        text_copy(name, sizeof name, baseName ? baseName : "");
        if (!imp_services().askSymbolName ||
            !imp_services().askSymbolName(name, library, stringOf(kStrImportTitle).c_str()))
            return 0;
        if (!path_isPlainName(name) || !path_isPlainName(library)) {
            tell(std::string("'") + library + "," + name + "'");
            return 0;
        }
        char path[1024];
        // Only the success matters here: a symbol whose path cannot be resolved is given up before
        // the conversion. The path itself is not used further.
        if (!imp_services().resolveSymbolPath ||
            !imp_services().resolveSymbolPath(name, library, path, sizeof path))
            return 0;
        // Joined in the form that splitNamed takes apart again.
        text_copy(req->objectText, sizeof req->objectText,
                  (std::string(library) + "," + name).c_str());
        req->oneObject = 1;
    }
    char temp[64];
    // Creating the file reserves its name. The descriptor is closed at once because the converter
    // is given the name, not the open file.
    const int fd = sys_createTempFile(temp, sizeof temp);
    if (fd < 0) {
        tell(stringOf(kStrTargetError));
        return 0;
    }
    ::close(fd);
    std::string tempPath = std::string(sys_kindDirectory(FILE_KIND_TEMP)) + "/" + temp;
    fsys_splitPath(tempPath.c_str(), &req->outputFile);
    req->progress = imp_services().progress;
    std::string title;
    switch (req->type) {
        case IMP_TYPE_EPS:
            title = stringOf(kStrImportTitle);
            break;
        case IMP_TYPE_HPGL:
            title = "HP/GL - IMPORT";
            break;
        case IMP_TYPE_DXF:
            title = "DXF - IMPORT";
            break;
        case IMP_TYPE_SALI:
            title = "FDS - IMPORT";
            break;
        default:
            title = " ";
            break;
    }
    std::string subtext = req->sourceFile.name;
    if (req->type == IMP_TYPE_EPS && req->creatorName)
        subtext = std::string(req->creatorName) + ": " + req->sourceFile.name;
    // The box is null when no service opens one, which is why closing it is tested below.
    ProgressBox* box = docsvc_call<&DocQuestionServices::openProgress>(
        "openProgress", static_cast<ProgressBox*>(nullptr), title.c_str(), subtext.c_str());
    docsvc_do<&DocQuestionServices::beginWait>("beginWait");
    const int r = convert_it(req, box, imp_placeResult);
    docsvc_do<&DocQuestionServices::endWait>("endWait");
    if (box) docsvc_do<&DocQuestionServices::closeProgress>("closeProgress", box);
    // Deleted before the result is looked at, so the file goes on success, failure and cancelling
    // alike.
    file_deleteTemp(temp);
    if (r == IMP_RESULT_CANCELLED) return 0;
    if (r != 0) {
        // A cancelled import ends silently, and a lack of memory has its own report. Other errors
        // are told as a source or a target error.
        if (r != IMP_ERR_MEMORY)
            tell(stringOf(r == IMP_ERR_SOURCE ? kStrSourceError : kStrTargetError));
        return 0;
    }
    // The imported objects are the selection now. Several are grouped and edited as a group, while
    // a single one gets the properties dialog.
    const int32_t count = sel_count(doc, 0);
    if (count <= 0) return 0;
    doc->placementPending = 1;
    int result = 0;
    DocObject* made = nullptr;
    if (count > 1) {
        grp_groupSelection(doc, 0, -1);
        made = doc->selection;
        result = made ? grp_editGroup(doc, made) : 0;
    } else {
        made = doc->selection;
        result = obj_editProperties(doc, made);
        if (result) {
            obj_computeHandles(doc, made, &made->rawBounds, made->handles);
            obj_updateBounds(doc, made);
            // A single object does not keep the colour of its section but takes the default, or
            // the trace colour while tracing is on.
            const uint32_t colour = dbg_switches().traceOn ? kTraceColour : kDefaultColour;
            made->colour = colour;
            col_rgbToCmyk(&colour, &made->colourEntry);
        }
    }
    // The user declined, so the object or group is removed. The mouse capture is released as well,
    // because imp_importFile may have set it for a placement drag that now has nothing to place.
    if (!result && made) {
        sel_remove(doc, made);
        obj_delete(doc, made, 1, 1);
        doc->placementPending = 0;
        doc->mouseCaptured = 0;
    }
    return result;
}
