// The clipboard commands the menus call. Until the clipboard exists, each answers that nothing
// was done.
#pragma once

#include <cstdint>

struct Document;

// Copies the selected objects to the clipboard: 1 when they were copied, 0 when not (reported).
int16_t clip_copySelection(Document* doc);
// 1 when the clipboard holds something the document can paste in its mode.
int16_t clip_canPaste(Document* doc);
// Pastes the clipboard's objects or text as new selected objects: 1 when something was pasted.
int16_t paste_object(Document* doc);
