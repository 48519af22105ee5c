// The scene the clipboard tests copy: an object, a path holding a text and a group of two, and a
// description of a document's objects that copying and pasting must keep; shared by the document
// tests, the clipboard command tests and the second program of the test between two programs.
// Texts held by shapes and paths are linked as the lettering links them.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/system.h"
#include "document/contour_object.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/groups.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/selection.h"
#include "kal_test.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "point_files.h"

namespace kaltest {

// The objects of the scene.
struct ClipScene {
    DocObject *frame, *path, *text, *member1, *member2, *group;
};

// Links the text to its holder with the flags of each.
inline void linkPartners(DocObject* holder, DocObject* text, uint32_t holderFlag,
                         uint32_t textFlags) {
    holder->flags |= holderFlag;
    text->flags |= textFlags;
    holder->attached = text;
    holder->attachedId = text->id;
    text->attached = holder;
    text->attachedId = holder->id;
}

// A new object of the kind at (x, y) with the size, its box, handles and bounds computed.
inline DocObject* sceneObject(Document* doc, int32_t kind, double x, double y, double w, double h) {
    DocObject* o = obj_new(doc, kind);
    o->posX = x;
    o->posY = y;
    o->width = w;
    o->height = h;
    obj_updateBox(o);
    obj_computeHandles(doc, o, &o->rawBounds, o->handles);
    obj_updateBounds(doc, o);
    return o;
}

// The object in clipboard order: its held text, itself, its members.
inline void sceneWalk(DocObject* o, std::vector<DocObject*>& out) {
    if ((o->flags & (OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT)) && o->attached)
        out.push_back(o->attached);
    out.push_back(o);
    if (o->kind == OBJ_KIND_GROUP)
        for (DocObject* m = o->kindData.group.firstMember; m; m = m->chainNext)
            sceneWalk(m, out);
}

inline Document* newDocument() {
    auto* doc = new Document{};
    doc_initRecord(doc, DOC_F_NEW);
    return doc;
}

inline void freeDocument(Document* doc) {
    obj_deleteAll(doc);
    delete doc;
}

inline void installPartnerLinks(DocServicesSnapshot& s) {
    s.text.attachToShape = [](Document*, DocObject* shape, DocObject* text, int16_t) {
        linkPartners(shape, text, OBJ_F_HOLDS_SHAPE_TEXT, OBJ_F_SHAPE_TEXT | OBJ_F_INTERNAL);
    };
    s.text.attachToPath = [](Document*, DocObject* path, DocObject* text, int16_t) {
        linkPartners(path, text, OBJ_F_HOLDS_PATH_TEXT, OBJ_F_PATH_TEXT | OBJ_F_INTERNAL);
    };
}

inline ClipScene buildClipScene(Document* doc) {
    DocObject* frame = sceneObject(doc, OBJ_KIND_FRAME, 10, 20, 5, 5);
    DocObject* path = sceneObject(doc, OBJ_KIND_POINTDATA, 30, 50, 10, 10);
    std::vector<uint8_t> f = kaltest::compactFile({{1, 0, 0}, {2, 10, 0}, {2, 10, 10}}, 10, 10);
    bytes::putU32le(f.data() + 18, uint32_t(f.size()));  // the empty loop table behind
    PartFileSlot& slot = path->partFiles[0];
    if (const UniqueFd fd(sys_createTempFile(slot.name, sizeof slot.name)); fd.valid())
        fio_writeAt(fd.get(), 0, f.data(), f.size());
    DocObject* text = sceneObject(doc, OBJ_KIND_TEXT, 30, 50, 20, 8);
    text->kindData.text.text = strdup("Schild");
    doc_textServices().attachToPath(doc, path, text, 0);
    DocObject* m1 = sceneObject(doc, OBJ_KIND_FRAME, 60, 20, 5, 5);
    DocObject* m2 = sceneObject(doc, OBJ_KIND_SYMBOL, 70, 30, 4, 6);
    text_copy(m2->name, sizeof m2->name, "STERN");
    sel_clear(doc);
    sel_add(doc, m1, 0);
    sel_add(doc, m2, 0);
    grp_groupSelection(doc, 0, -1);
    DocObject* group = doc->selection;
    sel_clear(doc);
    for (DocObject* o : {frame, path, group})
        sel_add(doc, o, 0);
    return ClipScene{frame, path, text, m1, m2, group};
}

inline std::string describeClipScene(Document* doc) {
    std::vector<DocObject*> order;
    for (DocObject* o = doc->firstObject; o; o = o->next)
        if (sel_isSelected(doc, o)) sceneWalk(o, order);
    std::map<const DocObject*, size_t> place;
    for (size_t i = 0; i < order.size(); ++i)
        place[order[i]] = i;
    std::string out;
    const DocObject* first = nullptr;
    for (const DocObject* o : order) {
        double x = o->posX, y = o->posY;
        if (sel_isSelected(doc, o)) {
            if (!first) first = o;
            x -= first->posX;
            y -= first->posY;
        }
        char line[512];
        std::snprintf(
            line, sizeof line, "%d %.3f %.3f %.3f %.3f '%s' '%s'", o->kind, x, y, o->width,
            o->height, o->name,
            o->kind == OBJ_KIND_TEXT && o->kindData.text.text ? o->kindData.text.text : "");
        out += line;
        if (o->attached) out += " partner " + std::to_string(place[o->attached]);
        if (o->kind == OBJ_KIND_GROUP)
            for (const DocObject* m = o->kindData.group.firstMember; m; m = m->chainNext)
                out += " member " + std::to_string(place[m]);
        if (o->kind == OBJ_KIND_POINTDATA && o->partFiles && o->partFiles[0].name[0]) {
            const std::string file = kaltest::readFile(
                path_join(sys_kindDirectory(FILE_KIND_TEMP), o->partFiles[0].name));
            out += " points " + std::to_string(kaltest::compactPoints(file).size());
        }
        out += "\n";
    }
    return out;
}

}  // namespace kaltest
