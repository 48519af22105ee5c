// Text object records: line splitting and counting with the trailing line ends cut, the growth
// and freeing of the run and line arrays.
#include "fonts/text_object.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct TextObject : ::testing::Test {
    DocObject obj{};
    void SetUp() override { obj_initRecord(&obj, OBJ_KIND_TEXT, 0); }
    void TearDown() override {
        std::free(obj.kindData.text.text);
        std::free(obj.kindData.text.lineRecords);
        std::free(obj.kindData.text.runs);
        text_resetModule();
    }
    void setText(const std::string& text) {
        std::free(obj.kindData.text.text);
        obj.kindData.text.text = strdup(text.c_str());
    }
};

TEST(TextSplit, LinesEndAtCrLfOrASingleCr) {
    struct Case {
        const char* text;
        size_t at;
        TextLineSpan line;
    } cases[] = {
        {"AB\r\nC", 0, {0, 2, 2}}, {"AB\r\nC", 4, {4, 1, 0}}, {"AB\rC", 0, {0, 2, 1}},
        {"AB\r", 3, {3, 0, 0}},  // after a final line end: an empty last line
        {"A\nB", 0, {0, 3, 0}},  // a lone LF is a character of the line
    };
    for (const Case& c : cases) {
        const TextLineSpan line = text_splitLine(c.text, c.at);
        EXPECT_EQ(line.start, c.line.start) << c.text;
        EXPECT_EQ(line.length, c.line.length) << c.text;
        EXPECT_EQ(line.endLength, c.line.endLength) << c.text;
    }
}

TEST_F(TextObject, CountingCutsTrailingLineEndsEachByItsOwnLength) {
    struct Case {
        const char* text;
        int32_t chars, lines;
        const char* after;
    } cases[] = {
        {"A\r\nB", 2, 2, "A\r\nB"},
        {"A\r\n\r\n", 1, 1, "A"},
        {"\r\n", 0, 0, ""},
        {"", 0, 0, ""},
        {"A B\r\nC", 3, 2, "A B\r\nC"},
        {"A\r\n\r\nB\r\n", 2, 3, "A\r\n\r\nB"},
        {"A\r\n \r\n", 1, 2, "A\r\n "},  // a line of a blank is not empty
        // Single CRs are cut by one character each: no character of a line goes with them.
        {"A\r\r", 1, 1, "A"},
        {"AB\rC\r", 3, 2, "AB\rC"},
        {"A\r\n\r", 1, 1, "A"},
        {"\r\r\n\r", 0, 0, ""},
    };
    for (const Case& c : cases) {
        setText(c.text);
        int32_t chars = -1, lines = -1;
        ASSERT_EQ(text_countLines(&obj, &chars, &lines), 0) << c.text;
        EXPECT_EQ(chars, c.chars) << c.text;
        EXPECT_EQ(lines, c.lines) << c.text;
        EXPECT_STREQ(obj.kindData.text.text, c.after);
    }
    setText("A\r\nB\r\n");
    obj.kindData.text.lineCount = 7;
    EXPECT_EQ(text_updateLineCount(&obj), 0);
    EXPECT_EQ(obj.kindData.text.lineCount, 2);
}

TEST_F(TextObject, CountingRefusesWhatItCannotCountAndChangesNothing) {
    int32_t lines = 5;
    EXPECT_EQ(text_countLines(nullptr, nullptr, &lines), TEXT_ERR_NO_OBJECT);
    EXPECT_EQ(text_countLines(&obj, nullptr, &lines), TEXT_ERR_NO_TEXT);
    setText("A\r\n");
    EXPECT_EQ(text_countLines(&obj, nullptr, nullptr), TEXT_ERR_NO_OUTPUT);
    EXPECT_STREQ(obj.kindData.text.text, "A\r\n");
    DocObject frame{};
    obj_initRecord(&frame, OBJ_KIND_FRAME, 0);
    EXPECT_EQ(text_countLines(&frame, nullptr, &lines), TEXT_ERR_NOT_TEXT);
    EXPECT_EQ(lines, 5);
}

TEST_F(TextObject, ArraysGrowByTheirStepsWithNewRecordsZeroed) {
    TextPart& t = obj.kindData.text;
    // No arrays yet: lines for the line count and those asked for, runs for the run count.
    t.lineCount = 4;
    ASSERT_EQ(text_growLineArray(&obj, 3), 1);
    EXPECT_EQ(t.lineRecordCount, 12);
    ASSERT_EQ(text_growRunArray(&obj), 1);
    EXPECT_EQ(t.runCapacity, 5);

    // Existing arrays: capacity 10 grows by 3 + 5, a full array of 5 runs by 5.
    t.lineRecords[9].charCount = 42;
    t.lineRecordCount = 10;
    ASSERT_EQ(text_growLineArray(&obj, 3), 1);
    EXPECT_EQ(t.lineRecordCount, 18);
    EXPECT_EQ(t.lineRecords[9].charCount, 42);
    for (int i = 10; i < 18; ++i)
        EXPECT_EQ(t.lineRecords[i].charCount, 0);
    t.runCount = 5;
    t.runs[4].firstChar = 17;
    ASSERT_EQ(text_growRunArray(&obj), 1);
    EXPECT_EQ(t.runCapacity, 10);
    EXPECT_EQ(t.runs[4].firstChar, 17);
    EXPECT_EQ(t.runs[9].sizeFactor, 0.0);
}

TEST_F(TextObject, GrowingWithoutMemoryKeepsTheArrays) {
    TextPart& t = obj.kindData.text;
    ASSERT_EQ(text_growRunArray(&obj), 1);
    TextRun* runs = t.runs;
    text_module().allocate = [](size_t, size_t) -> void* { return nullptr; };
    text_module().reallocate = [](void*, size_t) -> void* { return nullptr; };
    EXPECT_EQ(text_growRunArray(&obj), 0);
    EXPECT_EQ(t.runs, runs);
    EXPECT_EQ(t.runCapacity, 5);
    EXPECT_EQ(text_growLineArray(&obj, 1), 0);
    EXPECT_EQ(t.lineRecords, nullptr);
    EXPECT_EQ(t.lineRecordCount, 0);
}

TEST_F(TextObject, FreeingTheArraysKeepsTheLineCount) {
    TextPart& t = obj.kindData.text;
    t.lineCount = 3;
    ASSERT_EQ(text_growLineArray(&obj, 0), 1);
    ASSERT_EQ(text_growRunArray(&obj), 1);
    t.runCount = 2;
    text_freeRunArrays(&obj);
    EXPECT_EQ(t.runs, nullptr);
    EXPECT_EQ(t.lineRecords, nullptr);
    EXPECT_EQ(t.runCount, 0);
    EXPECT_EQ(t.runCapacity, 0);
    EXPECT_EQ(t.lineRecordCount, 0);
    EXPECT_EQ(t.lineCount, 3);
}

}  // namespace
