// The in-place editor's core: loading a copy of the text, keys, insertion and deletion with the
// line records and runs kept in step, storing back.
#include "fonts/text_edit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alloc_failure.h"
#include "fonts/text_object.h"

namespace {

// Drives the editor core on a bare text object, with no fonts, layout or document behind it.
// load() gives the object a text, counts its lines and begins an edit. The tests then move the
// caret or send keys and compare two places that must agree: the characters in the edit state, and
// the line records and runs, which belong to the object itself. TearDown ends the edit first, then
// frees the object's own text and arrays with std::free, and resets the module's shared state so
// that no test sees what another left.
struct TextEdit : ::testing::Test {
    DocObject obj{};
    void SetUp() override { obj_initRecord(&obj, OBJ_KIND_TEXT, 0); }
    void TearDown() override {
        text_editFree(&obj);
        std::free(obj.kindData.text.text);
        std::free(obj.kindData.text.lineRecords);
        std::free(obj.kindData.text.runs);
        textedit_resetModule();
    }
    // The text is a strdup copy because TearDown hands it to std::free. A failed ASSERT returns
    // from this helper but not from the calling test.
    void load(const std::string& text) {
        obj.kindData.text.text = strdup(text.c_str());
        text_updateLineCount(&obj);
        ASSERT_EQ(text_editLoad(&obj), TEXT_EDIT_DONE);
    }
    // Dereferences editState unchecked, so it may be used between a successful load and
    // text_editFree, not outside that span.
    TextEditState& s() { return *obj.kindData.text.editState; }
    // Built from the stored length and not from a NUL, so the trailing line end shows up in every
    // comparison.
    std::string buffer() { return std::string(s().buffer, static_cast<size_t>(s().length)); }
    // Counts leave out the line ends: "AB\rC\r" gives {2, 1}, and the trailing line end opens no
    // third line.
    std::vector<int32_t> lineCounts() {
        std::vector<int32_t> counts;
        for (int32_t k = 0; k < obj.kindData.text.lineCount; ++k)
            counts.push_back(obj.kindData.text.lineRecords[k].charCount);
        return counts;
    }
    // Shift and control hold for the whole list. The results are dropped, so a test that needs to
    // see a refusal calls text_editKey itself.
    void keys(std::initializer_list<int32_t> codes, bool shift = false, bool control = false) {
        for (int32_t k : codes)
            text_editKey(&obj, k, shift, control);
    }
};

TEST_F(TextEdit, LoadingConvertsACopyAndKeepsOneTrailingLineEnd) {
    load("AB\r\nC");
    // CR LF shrinks to one CR and a CR is added at the end, so five characters go in and five come
    // out.
    EXPECT_EQ(buffer(), "AB\rC\r");
    EXPECT_STREQ(obj.kindData.text.text, "AB\r\nC");  // the object's own text is untouched
    EXPECT_EQ(lineCounts(), (std::vector<int32_t>{2, 1}));
    ASSERT_EQ(obj.kindData.text.runCount, 1);  // a plain text gets one run of its own attributes
    EXPECT_EQ(obj.kindData.text.runs[0].colour, 0x7000000u);
    // A second load during an edit is refused, which keeps the running edit from being replaced.
    EXPECT_EQ(text_editLoad(&obj), TEXT_EDIT_ERR_BUSY);
}

// Every allocation of the load refused in turn: each refusal is the named result, with no edit
// begun and the object's text as it was, until the load goes through.
TEST_F(TextEdit, LoadingWithoutMemoryBeginsNoEdit) {
    obj.kindData.text.text = strdup("AB\r\nC");
    text_updateLineCount(&obj);
    TextEditResult result = TEXT_EDIT_ERR_NO_MEMORY;
    int refusals = 0;
    // n moves the refusal one allocation further on each round. The limit of 20 ends the loop even
    // if the load were refused every time.
    for (int64_t n = 0; n < 20 && result == TEXT_EDIT_ERR_NO_MEMORY; ++n) {
        kaltest::failAllocationAfter(n);
        result = text_editLoad(&obj);
        // Lifted straight after the load, since the checks below and the test framework allocate
        // memory too.
        kaltest::allowAllocations();
        if (result != TEXT_EDIT_ERR_NO_MEMORY) break;
        ++refusals;
        EXPECT_EQ(obj.kindData.text.editState, nullptr);
        EXPECT_STREQ(obj.kindData.text.text, "AB\r\nC");
    }
    EXPECT_GE(refusals, 3);  // the edit record, its boxes and its buffer
    // The same object loads in the end, so the refused attempts left nothing behind that would
    // make it count as busy.
    ASSERT_EQ(result, TEXT_EDIT_DONE);
    EXPECT_EQ(buffer(), "AB\rC\r");
}

TEST_F(TextEdit, ATextLongerThanTheBufferIsRefusedAndLeftAsItWas) {
    // With the line end and the NUL this text needs two bytes more than the buffer has.
    const std::string longText(TEXT_EDIT_BUFFER_SIZE, 'x');
    obj.kindData.text.text = strdup(longText.c_str());
    EXPECT_EQ(text_editLoad(&obj), TEXT_EDIT_ERR_TOO_LONG);
    EXPECT_EQ(obj.kindData.text.editState, nullptr);
    // A char pointer against a std::string compares the characters, not the addresses.
    EXPECT_EQ(obj.kindData.text.text, longText);
    EXPECT_EQ(obj.kindData.text.runCount, 0);
    // The longest text that fits: its characters, the trailing line end and the NUL.
    std::free(obj.kindData.text.text);
    // Two characters fewer: size - 2, plus the line end and the NUL, fills the buffer exactly.
    obj.kindData.text.text = strdup(longText.substr(2).c_str());
    EXPECT_EQ(text_editLoad(&obj), TEXT_EDIT_DONE);
}

TEST_F(TextEdit, TypingIsRefusedAtTheBuffersEnd) {
    load(std::string(TEXT_EDIT_BUFFER_SIZE - 4, 'x'));  // length 10201 with the line end
    keys({TEXT_KEY_TEXT_END});
    EXPECT_EQ(text_editKey(&obj, 'a', false, false), 1);
    EXPECT_EQ(s().length, TEXT_EDIT_BUFFER_SIZE - 2);
    // This character would bring the length to size - 1. A loaded text may be that long, but
    // typing stops one short of it.
    EXPECT_EQ(text_editKey(&obj, 'b', false, false), TEXT_EDIT_ERR_FULL);  // the editor beeps
    EXPECT_EQ(s().length, TEXT_EDIT_BUFFER_SIZE - 2);
    // A selection being replaced counts as freed space.
    keys({TEXT_KEY_LEFT}, true);
    // Shift and Left selected the 'a', so one character goes as one comes and the length stays at
    // size - 2.
    EXPECT_EQ(text_editKey(&obj, 'c', false, false), 1);
    EXPECT_EQ(buffer().substr(buffer().size() - 2), "c\r");
}

TEST_F(TextEdit, DeletionAtTheEndsChangesNothing) {
    load("AB");
    keys({TEXT_KEY_BACKSPACE});
    // The text end lies before the trailing line end, so both Delete keys have just that line end
    // ahead of them, and it has to stay.
    keys({TEXT_KEY_TEXT_END, TEXT_KEY_DELETE, TEXT_KEY_DELETE_KEYPAD});
    EXPECT_EQ(buffer(), "AB\r");
    // A deletion that removes nothing must not mark the text as changed.
    EXPECT_FALSE(s().flags & TEXT_EDIT_CHANGED);
}

TEST_F(TextEdit, InsertedLineEndsOpenLinesAndDeletionJoinsThem) {
    load("ABCD\rEF");
    text_editSetCaret(&obj, 2);
    // Two line ends inside the five characters turn two lines into four. The first keeps "AB" plus
    // "x", and the rest of the split line, "CD", moves behind "z".
    ASSERT_EQ(text_editInsert(&obj, "x\ry\rz", 5), TEXT_EDIT_DONE);
    EXPECT_EQ(buffer(), "ABx\ry\rzCD\rEF\r");
    EXPECT_EQ(lineCounts(), (std::vector<int32_t>{3, 1, 3, 2}));
    EXPECT_EQ(s().line, 2);
    EXPECT_EQ(s().column, 1);
    // Backspace at a line start joins the line with the one above.
    keys({TEXT_KEY_DOWN, TEXT_KEY_LINE_START, TEXT_KEY_BACKSPACE});
    EXPECT_EQ(buffer(), "ABx\ry\rzCDEF\r");
    // The joined line holds 3 + 2 characters, and the record of the line below is gone.
    EXPECT_EQ(lineCounts(), (std::vector<int32_t>{3, 1, 5}));
    // A selection over two line ends becomes one line.
    text_editSetCaret(&obj, 1);
    keys({TEXT_KEY_DOWN, TEXT_KEY_DOWN}, true);
    keys({TEXT_KEY_DELETE});
    EXPECT_EQ(buffer(), "ACDEF\r");
    EXPECT_EQ(lineCounts(), (std::vector<int32_t>{5}));
}

TEST_F(TextEdit, KeysMoveTheCaretAndPageAndFunctionKeysInsertNothing) {
    load("ABC\rDE");
    struct Case {
        int32_t key;
        int32_t from, to;
    } cases[] = {
        {TEXT_KEY_RIGHT, 0, 1},      {TEXT_KEY_RIGHT, 6, 6},  // not past the trailing line end
        {TEXT_KEY_LEFT, 0, 0},       {TEXT_KEY_DOWN, 2, 6},         {TEXT_KEY_UP, 6, 2},
        {TEXT_KEY_UP, 1, 1},         {TEXT_KEY_LINE_START, 5, 4},   {TEXT_KEY_LINE_END, 1, 3},
        {TEXT_KEY_TEXT_START, 5, 0}, {TEXT_KEY_TEXT_END, 0, 6},     {TEXT_KEY_PAGE_DOWN, 2, 2},
        {TEXT_KEY_PAGE_UP, 2, 2},    {TEXT_KEY_FUNCTION + 4, 2, 2},  // F5
        {TEXT_KEY_INSERT, 2, 2},
    };
    for (const Case& c : cases) {
        // The caret is set anew for each row, so no row depends on the one before.
        text_editSetCaret(&obj, c.from);
        keys({c.key});
        EXPECT_EQ(s().index, c.to) << c.key << " from " << c.from;
    }
    EXPECT_EQ(buffer(), "ABC\rDE\r");
}

TEST_F(TextEdit, ControlArrowsInsertGuillemetsAndCharactersArriveInTheOemCodePage) {
    load("");
    // In the text's code page the guillemets are the pen's forward and back steps.
    keys({TEXT_KEY_RIGHT, TEXT_KEY_LEFT}, false, true);
    // The byte changes on its way in: 0xE4 is typed and 0x84 is stored.
    keys({0xE4, 0x1B});  // ANSI a-umlaut; Escape inserts nothing
    const std::string typed = {static_cast<char>(TEXT_CHAR_FORWARD),
                               static_cast<char>(TEXT_CHAR_BACK), '\x84', '\r'};
    EXPECT_EQ(buffer(), typed);
}

TEST_F(TextEdit, ShiftExtendsASelectionThatTypingReplaces) {
    load("Hello");
    // The anchor stays at 0 while the caret moves to 2, so "He" is what the next character
    // replaces.
    keys({TEXT_KEY_RIGHT, TEXT_KEY_RIGHT}, true);
    int32_t start = 0, end = 0;
    ASSERT_TRUE(text_editSelection(&obj, &start, &end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 2);
    keys({'J'});
    EXPECT_EQ(buffer(), "Jllo\r");
    EXPECT_FALSE(text_editSelection(&obj, &start, &end));
    text_editSelectAll(&obj, true);
    // With a selection Backspace removes the selection, not the character before the caret.
    keys({TEXT_KEY_BACKSPACE});
    EXPECT_TRUE(text_editIsEmpty(&obj));
}

TEST_F(TextEdit, RunsFollowInsertionAndDeletion) {
    load("ABCDEF");
    // Refers to the text part and not to the run array, so t.runs stays right even if growing
    // moves the array.
    TextPart& t = obj.kindData.text;
    ASSERT_TRUE(text_growRunArray(&obj));
    t.runs[1] = t.runs[0];
    // The slant sets run 1 apart. Runs 0 and 2 differ in firstChar alone, which is what lets them
    // merge later.
    t.runs[1].slantAngle = 12;
    t.runs[1].firstChar = 3;
    t.runs[2] = t.runs[0];
    t.runs[2].firstChar = 5;
    t.runCount = 3;
    text_editSetCaret(&obj, 1);
    // Two characters inserted at 1 push the later run starts from 3 to 5 and from 5 to 7.
    keys({'x', 'y'});
    EXPECT_EQ(t.runs[1].firstChar, 5);
    EXPECT_EQ(t.runs[2].firstChar, 7);
    // Deleting the slanted run whole: the runs around it are equal and become one.
    text_editSetCaret(&obj, 5);
    // In "AxyBCDEF" the slanted run covers 5 and 6, "DE". Without it the last run starts at 5,
    // directly behind its equal.
    keys({TEXT_KEY_RIGHT, TEXT_KEY_RIGHT}, true);
    keys({TEXT_KEY_DELETE});
    EXPECT_EQ(buffer(), "AxyBCF\r");
    EXPECT_EQ(t.runCount, 1);
}

TEST_F(TextEdit, StoringStripsTheLineEndsAndTheEditGoesOn) {
    load("A");
    keys({TEXT_KEY_TEXT_END, TEXT_KEY_RETURN, 'B', TEXT_KEY_RETURN});
    ASSERT_EQ(text_editStore(&obj), 1);
    // Both line ends at the end are dropped, the typed one and the editor's own, while the one
    // between the lines stays.
    EXPECT_STREQ(obj.kindData.text.text, "A\rB");
    EXPECT_EQ(buffer(), "A\rB\r\r");
    text_editSelectAll(&obj, true);
    keys({TEXT_KEY_DELETE});
    EXPECT_EQ(text_editStore(&obj), 0);
    // An empty text is stored as a null pointer, not as an empty string, and the result is 0.
    EXPECT_EQ(obj.kindData.text.text, nullptr);
    keys({'C'});
    ASSERT_EQ(text_editStore(&obj), 1);
    // The edit is freed before the check to show that the stored text belongs to the object and
    // outlives the edit.
    text_editFree(&obj);
    EXPECT_STREQ(obj.kindData.text.text, "C");
    EXPECT_EQ(obj.kindData.text.lineCount, 1);
}

TEST_F(TextEdit, ADoubleClickSelectsTheWordAroundTheCaret) {
    load("ab, cd");
    struct Case {
        int32_t caret;
        bool selected;
        int32_t anchor, end;
    } cases[] = {{4, true, 4, 6}, {5, true, 4, 6}, {2, true, 0, 2}, {3, false, 3, 3}};
    // In "ab, cd" caret 2 touches "ab" from behind and 4 touches "cd" from the front. Caret 3
    // stands between the comma and the blank and touches no word.
    for (const Case& c : cases) {
        text_editSelectAll(&obj, false);
        text_editSetCaret(&obj, c.caret);
        // The anchor is put on the caret by hand, so the row that selects nothing can expect both
        // to be 3 still.
        s().anchor = c.caret;
        EXPECT_EQ(text_editSelectWord(&obj), c.selected) << c.caret;
        EXPECT_EQ(s().anchor, c.anchor) << c.caret;
        EXPECT_EQ(s().index, c.end) << c.caret;
    }
}

TEST_F(TextEdit, TheDamageOfAChangeReachesToTheLineOrTextEnd) {
    load("AB\rCD");
    text_editSetCaret(&obj, 1);
    struct Case {
        int32_t alignment, flags, from, to;
    } cases[] = {
        {0, TEXT_DAMAGE_BEFORE, 1, 2},
        {0, TEXT_DAMAGE_BEFORE | TEXT_DAMAGE_LINES, 1, -1},
        {0, TEXT_DAMAGE_AFTER, 1, 2},
        {0, TEXT_DAMAGE_AFTER | TEXT_DAMAGE_LINES, 0, -1},
        {1, TEXT_DAMAGE_BEFORE, 0, 2},
        {2, TEXT_DAMAGE_AFTER | TEXT_DAMAGE_LINES, 0, -1},
        {0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        // Written straight into the edit state, so that just the range calculation sees the
        // alignment and nothing is laid out again.
        s().alignment = c.alignment;
        int32_t from = 0, to = 0;
        text_editDamageRange(&obj, c.flags, &from, &to);
        EXPECT_EQ(from, c.from) << c.alignment << " " << c.flags;
        EXPECT_EQ(to, c.to) << c.alignment << " " << c.flags;
    }
}

TEST(TextLineEnds, ConvertBothWaysWithinTheSize) {
    char text[16] = "A\rB\r\nC\r";
    text_convertLineEnds(text, 1, sizeof text);
    // The CR LF already there is not doubled. The result takes nine characters and the NUL of the
    // 16 bytes.
    EXPECT_STREQ(text, "A\r\nB\r\nC\r\n");
    text_convertLineEnds(text, 0, sizeof text);
    EXPECT_STREQ(text, "A\rB\rC\r");
    char small[6] = "A\rB\r";
    // "A\r\nB\r" and its NUL fill the six bytes. The last line feed would need a seventh, so that
    // CR stays alone.
    text_convertLineEnds(small, 1, sizeof small);
    EXPECT_STREQ(small, "A\r\nB\r");
}

}  // namespace
