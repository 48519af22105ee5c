/*
 * Maps the menu command numbers of the shape operations to functions in one table and registers
 * it. Commands that work on the document go in directly; the others pass through adapters that
 * take their objects from the head of the selection chain.
 */
#include "shapes/ui/shape_commands.h"

#include "core/ui/ui_commands.h"
#include "document/document.h"
#include "shapes/ui/contour_dialog.h"
#include "shapes/ui/distortion_dialog.h"
#include "shapes/ui/outer_contour_dialog.h"
#include "shapes/ui/overlap_dialog.h"
#include "shapes/ui/shadow_dialog.h"
#include "shapes/ui/slice_dialog.h"

namespace {

// The operations on the first selected object (and the second).
template <auto F>
int onFirst(const UiCommandCall& c) {
    // The operation's own result is dropped, and an empty selection arrives as null, which the
    // commands used here refuse.
    F(c.doc, c.doc->selection);
    return UI_CMD_DONE;
}

int overlap(const UiCommandCall& c) {
    DocObject* first = c.doc->selection;
    overlap_cmd(c.doc, first, first ? first->chainNext : nullptr);
    return UI_CMD_DONE;
}

constexpr int32_t kDoc = UI_CMD_F_DOCUMENT;

constexpr UiCommand kCommands[] = {
    {CMD_CONTOUR, kDoc, ui_onDocument<contour_dialogCmd>},
    {CMD_OUTER_CONTOUR, kDoc, ui_onDocument<contour_outerContourCmd>},
    {CMD_SPHERE, kDoc, ui_onDocument<sphere_effectCmd>},
    {CMD_OVERLAP, kDoc, overlap},
    {CMD_SHADOW, kDoc, onFirst<shadow_cmd>},
    {CMD_SLICE, kDoc, onFirst<slice_cmd>},
};

}  // namespace

int shape_registerCommands() {
    return ui_registerCommands(kCommands, int(std::size(kCommands)));
}
