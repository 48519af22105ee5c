#include "document/doc_commands.h"

Document* doc_create(const FileSpec*, uint32_t) {
    return nullptr;
}

int16_t doc_close(Document*) {
    return 0;
}

int32_t doc_save(Document*, int16_t, const FileSpec*, int32_t, int32_t*) {
    return 0;
}

int16_t doc_openRecentFile(XvtWinHandle*, int32_t) {
    return 0;
}

XvtWinHandle* doc_firstWindow() {
    return nullptr;
}

XvtWinHandle* doc_nextWindow() {
    return nullptr;
}

int16_t clip_copySelection(Document*) {
    return 0;
}

int16_t clip_canPaste(Document*) {
    return 0;
}

int16_t paste_object(Document*) {
    return 0;
}
