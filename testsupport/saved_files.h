// A document as the program's writer saves it, for tests that compare states of a document byte
// for byte.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "document/doc_file.h"
#include "kal_test.h"

namespace kaltest {

// The document saved in the binary form to path; the file's bytes.
inline std::string savedFile(Document* doc, const std::string& path) {
    EXPECT_EQ(docfile_save(doc, path, 0, DOCFILE_BINARY), DOCFILE_OK);
    return readFile(path);
}

// Two saved files byte for byte; a difference is told by its place, not printed whole.
inline ::testing::AssertionResult sameFile(const std::string& x, const std::string& y) {
    if (x == y) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < x.size() && at < y.size() && x[at] == y[at])
        ++at;
    return ::testing::AssertionFailure()
           << "files of " << x.size() << " and " << y.size() << " bytes differ from byte " << at;
}

}  // namespace kaltest
