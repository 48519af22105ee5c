// The plot window's services for plug-ins (service group 16 of the host; the codes are in
// core/messages.h): the job bar's choices and combo texts, opening and closing the window,
// a changed device and running the job at once.
#pragma once

#include <cstdint>

struct OwnerCombo;

// The texts of the combo's entries from first on into buffer, one after the other with their
// zero bytes and then an empty text: their count, or -1 when they and two more bytes do not fit.
int32_t plot_getComboTexts(OwnerCombo* combo, int32_t first, char* buffer, int32_t size);

// The group's handler: -1 for a code outside the group, a null argument it needs, a closed plot
// window where it needs the window, and a job that the job hook refused.
int32_t svc_plot_dispatch(int32_t code, intptr_t p1, intptr_t p2);
