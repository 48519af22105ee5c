/*
 * All three commands ignore their document and always return 0.
 */
#include "document/doc_commands.h"

int16_t clip_copySelection(Document*) {
    return 0;
}

int16_t clip_canPaste(Document*) {
    return 0;
}

int16_t paste_object(Document*) {
    return 0;
}
