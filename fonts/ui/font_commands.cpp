/*
 * Connects the lettering menu commands to the functions that do the work, through one table handed
 * to the program's command registry. The handlers written out here report UI_CMD_DONE even when
 * the user cancelled or the command was refused; the registry learns nothing of that.
 */
#include "fonts/ui/font_commands.h"

#include "core/ui/ui_commands.h"
#include "core/ui/ui_screen.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "fonts/text_path.h"
#include "fonts/text_shape.h"
#include "fonts/ui/spacing_editor.h"
#include "fonts/ui/text_options.h"
#include "platform/text.h"

namespace {

int kernEditor(const UiCommandCall& c) {
    // The font of the first selected object of the focus window's document, if any.
    char fontName[256] = "", dirName[76] = "";
    Document* doc = c.doc;
    // Without a selected object both names stay empty, and kern_openEditor then asks for a font.
    if (doc && (doc->mode & 0xF) && doc->selection) {
        text_copy(fontName, sizeof fontName, doc->selection->name);
        text_copy(dirName, sizeof dirName, doc->selection->dirName);
    }
    kern_openEditor(fontName, dirName);
    return UI_CMD_DONE;
}

// A refused shape command beeps.
int intoShape(const UiCommandCall& c) {
    if (text_fitIntoShapeCmd(c.doc) < 0) sys_beep();
    return UI_CMD_DONE;
}

int arc(const UiCommandCall& c) {
    Document* doc = c.doc;
    DocObject* first = doc->selection;
    if (text_arcDialogCmd(doc)) {
        // Invalidated before the rebuild and again after it, so that both the area the object
        // leaves and the one it now takes are repainted.
        obj_invalidate(doc, first, 1);
        obj_rebuild(first);
        obj_computeHandles(doc, first, &first->rawBounds, first->handles);
        obj_updateBounds(doc, first);
        obj_invalidate(doc, first, 1);
        doc_setModified(doc, 1);
        first->needsRebuild = 1;
    }
    return UI_CMD_DONE;
}

constexpr UiCommand kCommands[] = {
    {CMD_KERN_EDITOR, 0, kernEditor},
    {CMD_TEXT_ARC, UI_CMD_F_DOCUMENT, arc},
    {CMD_TEXT_INTO_SHAPE, UI_CMD_F_DOCUMENT, intoShape},
    {CMD_TEXT_ON_PATH, UI_CMD_F_DOCUMENT, ui_onDocument<text_onPathCmd>},
};

}  // namespace

int font_registerCommands() {
    return ui_registerCommands(kCommands, int(std::size(kCommands)));
}
