// The node editor: its loop building and its point editing (the node editor fills it).
#pragma once

#include "document/doc_service_types.h"

constexpr int32_t DOC_NODE_EDIT_SERVICES_VERSION = 2;

struct DocNodeEditServices {
    int32_t version = DOC_NODE_EDIT_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(DocNodeEditServices));

    // The extent of the object being point-edited. Without: the stored bounds stand.
    void (*nodeUpdateExtent)(Document* doc);

    // While the node editor's point-setting tool is active: the points set that can still be
    // taken back, and the points in the tool's history. Without: none of either.
    void (*pointToolHistory)(Document* doc, int32_t* set, int32_t* recorded);

    // The node editor's loop building, through which loops are read from contour files: a point
    // (mm) into the loop being built, code 1 opening a new loop; the spline run first .. last of
    // the spline work arrays as curve points, its last knot with lastCode; the end of the loop
    // being built. Flags: 1 the finished loops go into the open undo step, 2 the points are
    // selected. Without: no loops are read.
    int (*nodeAddPoint)(Document* doc, DocObject* obj, int32_t code, double x, double y,
                        int32_t flags);
    int (*nodeAddCurveRun)(Document* doc, DocObject* obj, int32_t first, int32_t last,
                           int16_t closed, int32_t lastCode, int32_t flags);
    void (*nodeFinishLoop)(Document* doc, int32_t flags);

    // Point editing: selects (1) or deselects (0) the points of the loops that show markers;
    // opens and closes the undo step of loops added to the edited object, under the step code.
    // Without: the points stay as they are; no undo step.
    void (*nodeSelectAll)(Document* doc, int16_t select);
    void (*nodeUndoBeginAddLoops)(Document* doc, int32_t code);
    void (*nodeUndoEndAddLoops)(Document* doc);

    // Point-edit mode's loops written into the edited object before the document is saved (the
    // mode goes on), and the mode ended without a question, its changes dropped, before the
    // document goes. Without: nothing is point-edited.
    int (*nodeEditSave)(Document* doc);
    int (*nodeEditEnd)(Document* doc);

    // Around a repaint while point-edit mode is on: before it, the mode's marks are taken away;
    // after the other objects, the edited object's loops are drawn by the mode. Both do nothing
    // while the mode is off. Without: no marks are taken away and the loops are not drawn.
    void (*hideEditorMarks)(Document* doc);
    void (*drawEditedObject)(Document* doc, DocObject* obj, int16_t fullRepaint);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record
// of another version or size, which changes nothing.
int doc_installNodeEditServices(const DocNodeEditServices* services);
// The installed record; every entry is null before the first install.
const DocNodeEditServices& doc_nodeEditServices();
inline const DocNodeEditServices& docsvc_record(const DocNodeEditServices*) {
    return doc_nodeEditServices();
}
