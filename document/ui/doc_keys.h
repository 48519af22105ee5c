// The keyboard's modifier keys read into a document outside its mouse events.
#pragma once

#include <cstdint>

struct Document;

// Stores the Control, Shift and Alt keys held now into the document (0x8000 down, else 0) and
// answers the Alt state; 0 for a null document.
int16_t sys_readModifierKeys(Document* doc);
