// Document files in every form the reader recognises, read as a probe and whole, and signs of the
// 2.x program imported; what was read whole is written again in both current forms and must read
// back with as many objects.
#include <memory>
#include <vector>

#include "document/doc_file.h"
#include "document/document.h"
#include "document/legacy_import.h"
#include "document/objects.h"
#include "fuzz/fuzz_support.h"

namespace {

struct FreshDocument {
    std::unique_ptr<Document> doc = std::make_unique<Document>();
    FreshDocument() { doc_initRecord(doc.get(), DOC_F_NEW); }
    ~FreshDocument() { obj_deleteAll(doc.get()); }
};

void checkWrittenAgain(Document* doc) {
    FUZZ_CHECK(doc->objectCount >= 0);
    for (int32_t mode : {DOCFILE_BINARY, DOCFILE_TEXT}) {
        std::vector<uint8_t> out;
        FUZZ_CHECK(docfile_encode(doc, 0, mode, out) == DOCFILE_OK);
        FreshDocument back;
        FUZZ_CHECK(docfile_read(out.data(), out.size(), back.doc.get(), 0) == DOCFILE_OK);
        FUZZ_CHECK(back.doc->objectCount == doc->objectCount);
    }
}

}  // namespace

void fuzz_documentFile(const uint8_t* data, size_t size) {
    {
        FreshDocument probe;
        const int rc = docfile_read(data, size, probe.doc.get(), DOCFILE_R_PROBE);
        FUZZ_CHECK(rc == DOCFILE_OK || rc == DOCFILE_E_NOT_A_DOCUMENT ||
                   rc == DOCFILE_E_CANNOT_READ);
        FUZZ_CHECK(probe.doc->objectCount == 0);  // a probe reads the document block alone
    }
    FreshDocument d;
    if (docfile_read(data, size, d.doc.get(), 0) == DOCFILE_OK) checkWrittenAgain(d.doc.get());
}

void fuzz_legacySign(const uint8_t* data, size_t size) {
    FreshDocument d;
    const int rc = docfile_importLegacy(data, size, d.doc.get(), "/signs");
    if (rc == DOCFILE_OK || rc == DOCFILE_OK_NOT_CONVERTED) checkWrittenAgain(d.doc.get());
}
