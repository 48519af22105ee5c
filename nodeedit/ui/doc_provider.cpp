/*
 * Adds point-edit mode's functions to the service record through which the document model reaches
 * the node editor: extent, selection, tool history, saving, leaving and drawing.
 */
#include "nodeedit/ui/doc_provider.h"

#include "document/doc_node_edit_services.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/node_select.h"
#include "nodeedit/ui/node_draw_tool.h"
#include "nodeedit/ui/node_mode.h"

void node_installDocUiServices() {
    // Starts from a copy of the installed record, so entries set earlier are kept.
    DocNodeEditServices node = doc_nodeEditServices();
    node.nodeUpdateExtent = node_updateExtent;
    node.nodeSelectAll = node_selectAll;
    node.pointToolHistory = node_drawHistory;
    node.nodeEditSave = [](Document* d) {
        DocObject* obj = cfile_editedObject(d);
        // 0 tells the caller that nothing was saved, as no object is in point-edit mode.
        if (!obj || !obj->nodeEdit) return 0;
        node_saveLoops(d, obj);
        obj->nodeEdit->flags |= NODE_EDIT_SAVED;
        obj->keepOriginal = (obj->nodeEdit->flags & NODE_EDIT_OUTLINE_OPTION) ? 2 : 0;
        return 1;
    };
    node.nodeEditEnd = [](Document* d) { return int(node_leaveMode(d, 1)); };
    // No marks of the mode's own yet: the tools that set them come with them.
    node.hideEditorMarks = [](Document*) {};
    node.drawEditedObject = [](Document* d, DocObject*, int16_t) { node_redrawVisible(d); };
    doc_installNodeEditServices(&node);
}
