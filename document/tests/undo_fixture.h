// A document with an undo stack in a scratch temp directory, and doubles of what the undo code
// asks of the layers above: the menu refresh (which sets the undo titles, as the shell's does),
// the menu item titles, the texts' partners, the plug-in data's copy format and owners, and the
// point-setting tool's history.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "doc_fixture.h"
#include "document/undo.h"
#include "scratch_temp.h"

struct UndoLog {
    std::map<int32_t, std::string> titles;  // menu item: the title set last
    std::vector<int32_t> hookEvents;
    std::vector<const UndoEntry*> hookEntries;
    int32_t pointsSet = 0, pointsRecorded = 0;
    std::vector<std::pair<const DocObject*, const DocObject*>> attached;  // holder, text
};

UndoLog& undoLog();

class UndoTest : public DocTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    UndoState* state() const { return doc->undo; }
    // The undo file's current position.
    int64_t filePosition() const;
    // Makes the shape hold the text, flagged as the text code does.
    void setIntoShape(DocObject* shape, DocObject* text);
    // The ids of the object list, back to front.
    std::vector<int32_t> listIds() const;

    ScratchTemp scratch;
    UndoLog& ulog = undoLog();
};

// An undo hook that logs what it is told.
void undoTest_logHook(Document* doc, int32_t event, UndoEntry* entry);
