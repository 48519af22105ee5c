/*
 * Converts between stored millimetres and the displayed unit: writing multiplies by the unit
 * factor, reading divides.
 */
#include "core/ui/dialog_kit.h"

#include "core/ui/ui_fields.h"

namespace dlgkit {

void setLength(WINDOW win, int id, double mm, int unit) {
    ui_setDoubleField(win, id, mm * ui_unitFactor(unit));
}

double getLength(WINDOW win, int id, int unit) {
    return ui_getDoubleField(win, id) / ui_unitFactor(unit);
}

}  // namespace dlgkit
