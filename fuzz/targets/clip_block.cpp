// Object blocks of the clipboard pasted into a document with a side file of their own: the input's
// first four bytes give the block's size, the bytes after the block are the side file. What was
// pasted is copied again and pastes as the same objects. Besides, the points block and plain text
// as the clipboard hands them over.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "document/clipboard.h"
#include "document/document.h"
#include "document/objects.h"
#include "fuzz/fuzz_support.h"
#include "platform/bytes.h"

namespace {

// A document that frees its objects when it goes.
struct ScratchDocument {
    Document doc{};
    ScratchDocument() { doc_initRecord(&doc, DOC_F_NEW); }
    ~ScratchDocument() { obj_deleteAll(&doc); }
};

// Each object's kind, and each text read whole.
void checkObjects(Document* doc) {
    for (DocObject* o = doc->firstObject; o; o = o->next) {
        FUZZ_CHECK(o->kind >= 0 && o->kind < OBJ_KIND_COUNT);
        if (o->kind == OBJ_KIND_TEXT && o->kindData.text.text)
            FUZZ_CHECK(std::strlen(o->kindData.text.text) < (size_t(1) << 31));
    }
}

}  // namespace

void fuzz_clipBlock(const uint8_t* data, size_t size) {
    if (size < 4) return;
    const size_t n = std::min(size_t(bytes::getU32le(data)), size - 4);
    const std::vector<uint8_t> block(data + 4, data + 4 + n);
    std::ofstream(clip_sideFilePath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 4 + n), std::streamsize(size - 4 - n));

    ScratchDocument first;
    const int32_t selected = clip_pasteBlock(&first.doc, block.data(), block.size());
    FUZZ_CHECK(size_t(first.doc.objectCount) <= n / size_t(CLIP_RECORD_SIZE));
    checkObjects(&first.doc);
    if (selected <= 0) return;

    std::vector<uint8_t> again(clip_measureSelection(&first.doc));
    FUZZ_CHECK(clip_writeSelection(&first.doc, again.data(), again.size()) == 1);
    ScratchDocument second;
    FUZZ_CHECK(clip_pasteBlock(&second.doc, again.data(), again.size()) == selected);
    FUZZ_CHECK(second.doc.objectCount == first.doc.objectCount);
}

void fuzz_clipText(const uint8_t* data, size_t size) {
    double scale = 0;
    clip_decodeNodeBlock(data, size, &scale);
    const char* text = reinterpret_cast<const char*>(data);
    const std::string insert = clip_editTextFromPlain(text, size);
    FUZZ_CHECK(insert.size() <= size);
    FUZZ_CHECK(insert.find('\n') == std::string::npos);
    FUZZ_CHECK(insert.empty() || insert.back() != '\r');
    ScratchDocument d;
    DocObject* obj = clip_newTextObject(&d.doc, text, size);
    FUZZ_CHECK(obj && obj->kindData.text.text);
    FUZZ_CHECK(std::strlen(obj->kindData.text.text) <= size_t(CLIP_TEXT_LIMIT));
}
