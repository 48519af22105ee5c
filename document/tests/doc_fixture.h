// A document to put objects into, with a double of the document model's services that records
// what the model asks of the window and the kinds' owners.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/message_bus.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/objects.h"

// What the double saw, in order.
struct ServiceLog {
    std::vector<Rect16> invalidated;
    std::vector<Rect16> handleMarks;
    std::vector<bool> filledMarks;
    std::vector<const DocObject*> staleCaches;
    std::vector<const DocObject*> drawn;  // by the kinds' drawers
    std::vector<std::string> outline;     // "M x y" / "L x y" of the outline preview
    int windowUpdates = 0;
    int32_t cursor = -1;  // the handle cursor set last, 0 for the tool's
    int menuUpdates = 0;
    int statusUpdates = 0;
    int dialogs = 0;
    std::vector<std::string> messages;
    // Answers of the double.
    int editAnswer = 1;
    void (*onEdit)(Document* doc, DocObject* obj) = nullptr;
    MultipleCopyValues dialogValues{3, 2, 10.0, 10.0};
    int dialogAnswer = 1;
    std::vector<std::string> missingFonts;
    std::vector<std::string> questions;  // "first|second|text" of the two-button questions
    int twoAnswer = 1;
};

ServiceLog& serviceLog();

class DocTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A new object of the kind at (x, y) with the size, its box, handles and bounds computed.
    DocObject* add(int32_t kind, double x, double y, double width, double height);
    // The object's box, handles and bounds computed again.
    void place(DocObject* obj);
    std::vector<DocObject*> list() const;
    std::vector<DocObject*> selected() const;

    std::unique_ptr<Document> doc;
    ServiceLog& log = serviceLog();
};
