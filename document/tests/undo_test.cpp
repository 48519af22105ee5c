/*
 * Checks the undo stack itself: its limit of forty steps, the file its data lie in, hooks, menu
 * titles, nested states and failures. The tests open steps with record, which writes a value and a
 * pattern to the undo file, and payloadStep reads them back and logs direction and value in
 * gCalls. Comparing that log shows both the order of the calls and whether the data came back
 * unharmed. The log and the answer of the restore function are shared by the file and are set back
 * before each test.
 */
#include "document/undo.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/system.h"
#include "kal_test.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "trace_capture.h"
#include "undo_fixture.h"

namespace {

// The menu texts as the German set has them (Windows-1252).
const std::string kUndo =
    "~R\xFC"
    "ckg\xE4"
    "ngig";
const std::string kRedo = "~Wiederherstellen";

// Steps of the tests: their data are a value, a length and that many bytes of a pattern made
// from the value. The restore function logs the value it read back, or -1 when the pattern did
// not come back whole.
struct Call {
    int32_t direction;
    int32_t value;
    // Lets whole vectors of calls be compared in one expectation.
    bool operator==(const Call&) const = default;
};
std::vector<Call> gCalls;
// What payloadStep returns; a test sets it to 0 to make an undo or redo fail.
int16_t gAnswer = 1;

// The sum is cut to one byte: value 2 at index 250 gives 14 + 250 = 264, stored as 8. Neighbouring
// values start 7 apart, so data of another step do not match.
uint8_t patternByte(int32_t value, size_t i) {
    return uint8_t(value * 7 + int32_t(i));
}

int16_t payloadStep(Document* doc, UndoEntry*, int32_t direction) {
    uint8_t head[8];
    // Stays -2 when not even the head can be read, which tells that case from a damaged pattern,
    // logged as -1.
    int32_t value = -2;
    if (undo_read(doc, head, sizeof head)) {
        value = int32_t(bytes::getU32le(head));
        const uint32_t n = bytes::getU32le(head + 4);
        // The length comes from the file and may be wrong after a misplaced read. The cap limits
        // the allocation, and a length above it leaves the body shorter than n, so the step counts
        // as not whole.
        std::vector<uint8_t> body(std::min<uint32_t>(n, 1000000));
        bool whole = body.size() == n && (n == 0 || undo_read(doc, body.data(), n));
        for (size_t i = 0; whole && i < body.size(); ++i)
            whole = body[i] == patternByte(value, i);
        if (!whole) value = -1;
    }
    gCalls.push_back({direction, value});
    return gAnswer;
}

// Reads its data on undo only, as a step that has nothing to read for a redo.
int16_t undoOnlyStep(Document* doc, UndoEntry* e, int32_t direction) {
    if (direction == UNDO_DIR_UNDO) return payloadStep(doc, e, direction);
    gCalls.push_back({direction, 0});
    return 1;
}

int32_t gMarkDirection = 0;
// Asks for mark 4, which it never set, in one direction.
int16_t unsetMarkStep(Document* doc, UndoEntry*, int32_t direction) {
    gCalls.push_back({direction, 0});
    // The function still answers 1, so the error the test expects comes from the failed seek and
    // not from the answer.
    if (direction == gMarkDirection) undo_seek(doc, 4);
    return 1;
}

class UndoStack : public UndoTest {
  protected:
    void SetUp() override {
        UndoTest::SetUp();
        gCalls.clear();
        gAnswer = 1;
    }

    // Opens a step and writes its data: value, length, filler bytes.
    void record(int32_t code, int32_t value, size_t filler = 0, UndoFn fn = payloadStep) {
        // The step must be open before its data are written. A step takes 8 bytes for value and
        // length plus its filler, and the file positions in the tests are worked out from that.
        ASSERT_EQ(undo_push(doc.get(), code, fn), 1);
        std::vector<uint8_t> data(8 + filler);
        bytes::putU32le(data.data(), uint32_t(value));
        bytes::putU32le(data.data() + 4, uint32_t(filler));
        for (size_t i = 0; i < filler; ++i)
            data[8 + i] = patternByte(value, i);
        ASSERT_TRUE(undo_write(doc.get(), data.data(), data.size()));
    }
    void undoTimes(int n) {
        for (int i = 0; i < n; ++i)
            undo_undo(doc.get());
    }
    void redoTimes(int n) {
        for (int i = 0; i < n; ++i)
            undo_redo(doc.get());
    }
    std::string undoTitle() { return ulog.titles[UNDO_MENU_UNDO]; }
    std::string redoTitle() { return ulog.titles[UNDO_MENU_REDO]; }
};

TEST_F(UndoStack, FortyOneStepsLeaveFortyAndUndoNewestFirst) {
    for (int32_t i = 1; i <= 41; ++i)
        record(i, 100 + i);
    EXPECT_EQ(state()->top, 40);
    EXPECT_EQ(state()->redoLimit, 40);
    // The first step is gone; small steps leave the file as it grew.
    EXPECT_EQ(state()->stack[0].name, 2);
    // Each step here is 8 bytes long without filler, so the second one begins at 8 and keeps that
    // place when the first is dropped.
    EXPECT_EQ(state()->stack[0].fPtr[0], 8);
    EXPECT_EQ(undoTitle(), kUndo + ": Rahmen einf\xFCgen\tStrg+Z");

    // One undo more than there are steps: the values run from 141 down to 102, and the last call
    // finds nothing and logs nothing.
    undoTimes(41);
    ASSERT_EQ(gCalls.size(), 40u);
    for (int32_t i = 0; i < 40; ++i)
        EXPECT_EQ(gCalls[size_t(i)], (Call{UNDO_DIR_UNDO, 141 - i}));
    EXPECT_EQ(state()->top, 0);
    EXPECT_EQ(undoTitle(), kUndo + "\tStrg+Z");

    gCalls.clear();
    redoTimes(41);
    ASSERT_EQ(gCalls.size(), 40u);
    for (int32_t i = 0; i < 40; ++i)
        EXPECT_EQ(gCalls[size_t(i)], (Call{UNDO_DIR_REDO, 102 + i}));
    EXPECT_EQ(state()->top, 40);
}

TEST_F(UndoStack, CompactionPastBothThresholdsKeepsTheOldestStepWhole) {
    struct Case {
        int32_t firstStep;  // bytes of the first step's data
        size_t filler;      // of each later step's
        bool compacted;
    };
    // After 41 steps the second one's data start behind the first's; 39 steps are live before
    // the 41st is recorded.
    const Case cases[] = {
        {500000, 3000, true},   // 500000 dead bytes, 39 x 3008 = 117312 live
        {499999, 3000, false},  // too little dead data
        {500000, 2500, false},  // 39 x 2508 = 97812: too little would move
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstStep);
        SCOPED_TRACE(c.filler);
        undo_destroy(doc.get());
        ASSERT_EQ(undo_create(doc.get()), UNDO_OK);
        gCalls.clear();
        // The head takes 8 bytes, so the filler is shortened by 8 and the first step's data fill
        // exactly firstStep bytes.
        record(1, 1, size_t(c.firstStep - 8));
        for (int32_t i = 2; i <= 40; ++i)
            record(i, i, c.filler);
        // Only the 41st step is traced, because recording it drops the first step and is the
        // moment when the file may be compacted.
        const std::string trace = kaltest::traceOf([&] { record(41, 41, c.filler); });
        const int32_t live = int32_t(39 * (8 + c.filler));
        EXPECT_EQ(trace.find("***  undo_cleanTempfile\r\n") != std::string::npos, c.compacted);
        if (c.compacted) {
            // The 117312 live bytes are more than one buffer of 65000, and the pattern check after
            // the undos covers the moved data in full.
            EXPECT_NE(trace.find("     stack[0].fPtr: 500000\r\n"), std::string::npos);
            EXPECT_NE(trace.find("     bytes2copy: " + std::to_string(live) + "\r\n"),
                      std::string::npos);
            EXPECT_NE(trace.find("     bufferSize: 65000\r\n"), std::string::npos);
        }
        EXPECT_EQ(state()->stack[0].fPtr[0], c.compacted ? 0 : c.firstStep);
        // The newest step follows the moved data.
        EXPECT_EQ(state()->stack[39].fPtr[0], (c.compacted ? 0 : c.firstStep) + live);

        undoTimes(40);
        ASSERT_EQ(gCalls.size(), 40u);
        for (int32_t i = 0; i < 40; ++i)
            EXPECT_EQ(gCalls[size_t(i)], (Call{UNDO_DIR_UNDO, 41 - i}));
    }
}

TEST_F(UndoStack, EmptyUndoTellsOnlyTheHookAndRedoNothing) {
    undo_setHook(doc.get(), undoTest_logHook);
    const int menus = log.menuUpdates;
    undo_undo(doc.get());
    EXPECT_EQ(ulog.hookEvents, std::vector<int32_t>{UNDO_EV_REQUEST});
    // The request is told even with nothing to undo, and it gets the entry at the top of the
    // stack, which is stack[0] here.
    EXPECT_EQ(ulog.hookEntries, std::vector<const UndoEntry*>{&state()->stack[0]});
    EXPECT_FALSE(doc->flags & DOC_F_MODIFIED);
    EXPECT_EQ(log.menuUpdates, menus);
    undo_redo(doc.get());
    EXPECT_EQ(ulog.hookEvents.size(), 1u);
    EXPECT_TRUE(gCalls.empty());

    // Around a step the hook hears of it before and after; the request gets the free entry.
    record(1, 5);
    record(2, 6);
    ulog.hookEvents.clear();
    ulog.hookEntries.clear();
    undo_undo(doc.get());
    EXPECT_EQ(ulog.hookEvents,
              (std::vector<int32_t>{UNDO_EV_REQUEST, UNDO_EV_BEFORE_UNDO, UNDO_EV_AFTER_UNDO}));
    // With two steps recorded stack[2] is the free entry, while stack[1] is the step being undone.
    EXPECT_EQ(ulog.hookEntries[0], &state()->stack[2]);
    EXPECT_EQ(ulog.hookEntries[1], &state()->stack[1]);
    EXPECT_TRUE(doc->flags & DOC_F_MODIFIED);
    ulog.hookEvents.clear();
    undo_redo(doc.get());
    // A redo sends no request event, only the pair around the step.
    EXPECT_EQ(ulog.hookEvents, (std::vector<int32_t>{UNDO_EV_BEFORE_REDO, UNDO_EV_AFTER_REDO}));
    EXPECT_EQ(gCalls, (std::vector<Call>{{UNDO_DIR_UNDO, 6}, {UNDO_DIR_REDO, 6}}));
}

TEST_F(UndoStack, AnUndoAskedForDuringAStepIsIgnored) {
    record(1, 1);
    record(2, 2);
    // Each nested call comes while a step is being restored. If it were obeyed, the undo would
    // take both steps back and leave top at 0 instead of 1.
    undo_setHook(doc.get(), [](Document* d, int32_t event, UndoEntry*) {
        if (event == UNDO_EV_BEFORE_UNDO) undo_undo(d);
        if (event == UNDO_EV_BEFORE_REDO) undo_redo(d);
    });
    undo_undo(doc.get());
    EXPECT_EQ(state()->top, 1);
    undo_redo(doc.get());
    EXPECT_EQ(state()->top, 2);
    EXPECT_EQ(gCalls, (std::vector<Call>{{UNDO_DIR_UNDO, 2}, {UNDO_DIR_REDO, 2}}));
}

TEST_F(UndoStack, MenuItemsNameTheStepsAroundTheUndoneOne) {
    record(UNDO_GROUP, 1);
    record(UNDO_MOVE, 2);
    EXPECT_EQ(undoTitle(), kUndo + ": Verschieben\tStrg+Z");
    EXPECT_EQ(redoTitle(), kRedo + "\tStrg+Y");
    EXPECT_EQ(doc->flags & (DOC_F_UNDO | DOC_F_REDO), DOC_F_UNDO);

    undo_undo(doc.get());
    EXPECT_EQ(undoTitle(), kUndo + ": Gruppieren\tStrg+Z");
    EXPECT_EQ(redoTitle(), kRedo + ": Verschieben\tStrg+Y");
    EXPECT_EQ(doc->flags & (DOC_F_UNDO | DOC_F_REDO), DOC_F_UNDO | DOC_F_REDO);

    // A new step ends every redo.
    record(UNDO_ROTATE, 3);
    EXPECT_EQ(undoTitle(), kUndo + ": Drehen\tStrg+Z");
    EXPECT_EQ(redoTitle(), kRedo + "\tStrg+Y");
    EXPECT_EQ(doc->flags & DOC_F_REDO, 0u);

    // A step named by a text shows it, cut to 63 characters; it is never a format.
    const std::string longName = "%s%n " + std::string(70, 'x');
    ASSERT_EQ(undo_push(doc.get(), undo_textName(longName.c_str()), payloadStep), 1);
    EXPECT_EQ(undoTitle(), kUndo + ": " + longName.substr(0, 63) + "\tStrg+Z");

    undo_reset(doc.get());
    EXPECT_EQ(undoTitle(), kUndo + "\tStrg+Z");
    EXPECT_EQ(doc->flags & (DOC_F_UNDO | DOC_F_REDO), 0u);
}

TEST_F(UndoStack, ThePointSettingToolOffersItsOwnHistory) {
    record(UNDO_MOVE, 1);
    // While this operation runs, the titles follow the tool's two counters. The recorded move is
    // not offered: the case with both at 0 shows the plain items.
    doc->dragOperation = 14;
    struct Case {
        int32_t set, recorded;
        const char* undo;  // the step name shown, or null for the plain item
        const char* redo;
    };
    // Undo is offered when at least one point is set, and redo when more points are recorded than
    // set; 1 of 2 offers both.
    const Case cases[] = {
        {0, 0, nullptr, nullptr},
        {1, 1, "Punkt setzen", nullptr},
        {0, 1, nullptr, "Punkt setzen"},
        {1, 2, "Punkt setzen", "Punkt setzen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        SCOPED_TRACE(c.recorded);
        ulog.pointsSet = c.set;
        ulog.pointsRecorded = c.recorded;
        undo_updateMenuTitles(doc.get());
        EXPECT_EQ(undoTitle(), kUndo + (c.undo ? std::string(": ") + c.undo : "") + "\tStrg+Z");
        EXPECT_EQ(redoTitle(), kRedo + (c.redo ? std::string(": ") + c.redo : "") + "\tStrg+Y");
        EXPECT_EQ((doc->flags & DOC_F_UNDO) != 0, c.undo != nullptr);
        EXPECT_EQ((doc->flags & DOC_F_REDO) != 0, c.redo != nullptr);
    }
}

TEST_F(UndoStack, AFailedUndoKeepsItsStepAndAFailedRedoEndsRedo) {
    record(1, 1);
    record(2, 2);
    const int64_t end = filePosition();
    gAnswer = 0;
    EXPECT_EQ(undo_undo(doc.get()), UNDO_ERR_UNDO_FAILED);
    EXPECT_EQ(state()->top, 2);
    // The restore function has read from the step's data by now, so the position must be put back
    // to their end, or the next step would be written over them.
    EXPECT_EQ(filePosition(), end);
    EXPECT_EQ(undo_resultMessage(UNDO_ERR_UNDO_FAILED), RES_STR_UNDO_FAILED);
    EXPECT_TRUE(doc->flags & DOC_F_MODIFIED);

    gAnswer = 1;
    // The step that failed is still on the stack and is undone at the second try, followed by the
    // one below it.
    undoTimes(2);
    EXPECT_EQ(state()->top, 0);
    gAnswer = 0;
    EXPECT_EQ(undo_redo(doc.get()), UNDO_ERR_REDO_FAILED);
    EXPECT_EQ(undo_resultMessage(UNDO_ERR_REDO_FAILED), RES_STR_REDO_FAILED);
    EXPECT_TRUE(log.messages.empty());  // the command tells the user
    // The redo limit falls to the value of top, so neither of the two steps can be redone, even
    // though only the first of them failed.
    EXPECT_EQ(state()->redoLimit, 0);
    EXPECT_EQ(doc->flags & DOC_F_REDO, 0u);
    gCalls.clear();
    undo_redo(doc.get());
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(UndoStack, AMarkNeverSetEmptiesTheStack) {
    for (int32_t direction : {UNDO_DIR_UNDO, UNDO_DIR_REDO}) {
        SCOPED_TRACE(direction);
        // The stack has to be empty at the start of each round, as the same two steps are recorded
        // again.
        undo_reset(doc.get());
        log.messages.clear();
        gMarkDirection = direction;
        record(1, 1);
        record(2, 2, 0, unsetMarkStep);
        const int undone = undo_undo(doc.get());
        // The step asks for the mark in one direction only. In the round for redo its undo
        // therefore succeeds, and the error comes with the redo that follows.
        EXPECT_EQ(undone, direction == UNDO_DIR_UNDO ? UNDO_ERR_SEEK : UNDO_OK);
        if (direction == UNDO_DIR_REDO) {
            EXPECT_EQ(undo_redo(doc.get()), UNDO_ERR_SEEK);
        }
        EXPECT_TRUE(log.messages.empty());
        // Nothing is left to undo or to redo, not even the step that asked.
        EXPECT_EQ(state()->top, 0);
        EXPECT_EQ(state()->redoLimit, 0);
        // Back at the start of the file, so the next step is written from byte 0.
        EXPECT_EQ(filePosition(), 0);
        EXPECT_EQ(doc->flags & (DOC_F_UNDO | DOC_F_REDO), 0u);
    }
}

TEST_F(UndoStack, ARedoneStepKeepsItsDataWhatEverItsRestoreRead) {
    record(1, 11, 100, undoOnlyStep);
    record(2, 12, 100, undoOnlyStep);
    undoTimes(2);
    // Step 1 holds bytes 0 to 107, and its redo reads none of them. The stack itself must move on
    // to 108; written at 0, step 3 would cover step 1, and the later undo of step 1 would not log
    // 11.
    redoTimes(1);
    // The new step goes behind the redone one's data, not over them.
    record(3, 13, 100);
    undoTimes(2);
    redoTimes(2);
    undoTimes(2);
    EXPECT_EQ(gCalls, (std::vector<Call>{{UNDO_DIR_UNDO, 12},
                                         {UNDO_DIR_UNDO, 11},
                                         {UNDO_DIR_REDO, 0},
                                         {UNDO_DIR_UNDO, 13},
                                         {UNDO_DIR_UNDO, 11},
                                         {UNDO_DIR_REDO, 0},
                                         {UNDO_DIR_REDO, 13},
                                         {UNDO_DIR_UNDO, 13},
                                         {UNDO_DIR_UNDO, 11}}));
}

TEST_F(UndoStack, DropLastTakesBackTheStepJustOpened) {
    record(1, 1);
    const int64_t start = filePosition();
    record(2, 2, 50);
    undo_dropLast(doc.get());
    EXPECT_EQ(state()->top, 1);
    EXPECT_EQ(filePosition(), start);
    record(3, 3);
    // The first step ends at 8. The dropped one took 58 bytes from there, and the new one starts
    // at 8 again.
    EXPECT_EQ(state()->stack[1].fPtr[0], start);
    undoTimes(2);
    EXPECT_EQ(gCalls, (std::vector<Call>{{UNDO_DIR_UNDO, 3}, {UNDO_DIR_UNDO, 1}}));
}

TEST_F(UndoStack, ANestedStateHasItsOwnFileAndLeavesTheOuterSteps) {
    record(UNDO_MOVE, 1);
    UndoState* outer = state();
    const std::string outerFile = path_join(scratch.tempDir(), outer->fileName);
    undo_pushContext(doc.get());
    ASSERT_NE(state(), outer);
    EXPECT_EQ(state()->outer, outer);
    // The path is noted while the nested state exists, because its name goes with it when the
    // state is popped.
    const std::string innerFile = path_join(scratch.tempDir(), state()->fileName);
    EXPECT_NE(innerFile, outerFile);
    EXPECT_TRUE(std::filesystem::exists(innerFile));
    record(UNDO_SET_POINT, 2);
    undo_undo(doc.get());
    EXPECT_EQ(redoTitle(), kRedo + ": Punkt setzen\tStrg+Y");

    undo_popContext(doc.get());
    EXPECT_EQ(state(), outer);
    EXPECT_FALSE(std::filesystem::exists(innerFile));
    EXPECT_EQ(outer->top, 1);
    // The outer step still reads its value 1 from its own file, untouched by what was written and
    // undone in the nested one.
    undo_undo(doc.get());
    EXPECT_EQ(gCalls, (std::vector<Call>{{UNDO_DIR_UNDO, 2}, {UNDO_DIR_UNDO, 1}}));
    // The document's own state is never popped.
    undo_popContext(doc.get());
    EXPECT_EQ(state(), outer);
}

TEST_F(UndoStack, DestroyDeletesTheUndoFile) {
    const int32_t files = sys_module().tempFileCount;
    const std::string file = path_join(scratch.tempDir(), state()->fileName);
    EXPECT_TRUE(std::filesystem::exists(file));
    undo_destroy(doc.get());
    EXPECT_EQ(doc->undo, nullptr);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(sys_module().tempFileCount, files - 1);
}

TEST_F(UndoStack, WithoutAnUndoFileUndoIsOff) {
    undo_destroy(doc.get());
    // A file stands where the temp directory should be.
    const std::string blocker = scratch.base + "/blocker";
    std::ofstream(blocker) << "x";
    sys_setKindDirectory(FILE_KIND_TEMP, (blocker + "/tmp").c_str());
    int rc = 0;
    const std::string trace = kaltest::traceOf([&] { rc = undo_create(doc.get()); });
    EXPECT_EQ(rc, UNDO_ERR_FILE);
    EXPECT_NE(trace.find("undo off: no undo file\r\n"), std::string::npos);
    // A state exists even without a file, so code that reaches for doc->undo finds one. Whether
    // undo works shows in the file alone.
    ASSERT_NE(state(), nullptr);
    EXPECT_FALSE(state()->file.valid());

    EXPECT_EQ(undo_push(doc.get(), UNDO_MOVE, payloadStep), 0);
    const uint8_t data[4] = {};
    EXPECT_FALSE(undo_write(doc.get(), data, sizeof data));
    EXPECT_EQ(undo_tell(doc.get(), 1), -1);
    undo_setHook(doc.get(), undoTest_logHook);
    undo_undo(doc.get());
    undo_redo(doc.get());
    // The hook still hears of the request, but no step is restored and the redo tells it nothing.
    EXPECT_EQ(ulog.hookEvents, std::vector<int32_t>{UNDO_EV_REQUEST});
    EXPECT_TRUE(gCalls.empty());
    undo_updateMenuTitles(doc.get());
    EXPECT_EQ(undoTitle(), kUndo + "\tStrg+Z");
}

TEST_F(UndoStack, AFailedWriteSwitchesUndoOffAndDeletesTheFile) {
    record(UNDO_MOVE, 1);
    const std::string file = path_join(scratch.tempDir(), state()->fileName);
    // The disk is full from now on.
    const UniqueFd full(::open("/dev/full", O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(full.valid());
    const int fd = state()->file.get();
    // The exchange happens under the descriptor the state already holds, so writes fail from here
    // on without the state having been told.
    ASSERT_EQ(::dup2(full.get(), fd), fd);

    // Opening a step still succeeds; the failure only shows when its data are written.
    ASSERT_EQ(undo_push(doc.get(), UNDO_ROTATE, payloadStep), 1);
    bool written = true;
    const uint8_t data[8] = {};
    const std::string trace =
        kaltest::traceOf([&] { written = undo_write(doc.get(), data, sizeof data); });
    EXPECT_FALSE(written);
    EXPECT_NE(trace.find("undo off: write failed on "), std::string::npos);
    EXPECT_FALSE(state()->file.valid());
    // The move recorded before the disk filled up is given up as well, not just the step that
    // could not be written.
    EXPECT_EQ(state()->top, 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(undoTitle(), kUndo + "\tStrg+Z");
    // Nothing is read back from the broken file.
    undo_undo(doc.get());
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(undo_push(doc.get(), UNDO_MOVE, payloadStep), 0);
}

}  // namespace
