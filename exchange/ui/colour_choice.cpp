/*
 * Lets the user pick a colour and hands it to the object or the selection. The menu command enters
 * col_applyToSelection, which checks for refusal, asks through col_choose when no colour was
 * supplied, and passes the result to col_applyColour. Value and named entry travel as a pair and
 * are replaced together.
 */
#include "exchange/ui/colour_choice.h"

#include <cstring>

#include "core/message_bus.h"
#include "core/messages.h"
#include "core/ui/ui_commands.h"
#include "document/document.h"
#include "exchange/colour.h"
#include "exchange/ui/colour_table_dialog.h"
#include "platform/xvt/xvt.h"

int col_choose(Document* doc, uint32_t* colour, ColourEntry* entry) {
    if (!colour || !entry) return 0;
    if (!doc || !doc->controlDown) {
        // The dialog answers 0 for a confirmed choice, the reverse of this function's own result,
        // and replaces the pair itself.
        const int confirmed = col_tableDialog(colour, entry) == 0;
        // The current table may have changed in the dialog, confirmed or not.
        message_send(MSG_COLOUR_TABLE_CHANGED, 0, 0);
        return confirmed;
    }
    COLOR chosen = *colour & 0xFFFFFF;
    if (!xvt_dm_post_color_sel(&chosen)) return 0;
    const uint32_t value = chosen & 0xFFFFFF;
    // The entry is built apart because the conversion covers value and name only; the extra fields
    // come from the caller's entry before that is overwritten.
    ColourEntry made;
    col_rgbToCmyk(&value, &made);
    made.extra1 = entry->extra1;
    made.extra2 = entry->extra2;
    std::memcpy(made.entryText, entry->entryText, sizeof made.entryText);
    *colour = value;
    *entry = made;
    return 1;
}

void col_applyToSelection(Document* doc, DocObject* obj, int16_t withUndo, int16_t given,
                          const ColourEntry* entry, const uint32_t* colour) {
    if (!doc) return;
    DocObject* head = obj ? obj : doc->selection;
    if (!head) return;
    // Refusal is tested before asking, so the user does not choose a colour in vain.
    if (col_refusesColour(doc, obj) == COL_ERR_REFUSED) {
        xvt_scr_beep();
        return;
    }
    if (given && entry && colour) {
        col_applyColour(doc, obj, withUndo, entry, *colour);
        return;
    }
    const DocObject* target = col_colourTarget(head);
    // The dialog works on copies, so a cancelled choice leaves the object as it was.
    uint32_t chosen = target->colour & 0xFFFFFF;
    ColourEntry chosenEntry = target->colourEntry;
    if (!col_choose(doc, &chosen, &chosenEntry)) return;
    col_applyColour(doc, obj, withUndo, &chosenEntry, chosen);
}

int col_registerCommands() {
    static constexpr UiCommand kColour{CMD_COLOUR, UI_CMD_F_DOCUMENT, [](const UiCommandCall& c) {
                                           col_applyToSelection(c.doc, nullptr, 1, 0, nullptr,
                                                                nullptr);
                                           return UI_CMD_DONE;
                                       }};
    return ui_registerCommands(&kColour, 1);
}
