// The stored forms of a text's runs and lines, against golden records made from their layouts
// (tests/data/make_text_records.py).
#include "document/text_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kal_test.h"
#include "text_sample.h"

namespace {

// Copies by iterator range, so zero bytes inside a record are kept.
std::vector<uint8_t> golden(const char* name) {
    const std::string text = kaltest::readFile(std::string(KAL_TEST_DATA_DIR) + "/" + name);
    return std::vector<uint8_t>(text.begin(), text.end());
}

TextLine sampleLine() {
    return textSample_line();
}

TextRun sampleRun() {
    TextRun run = textSample_run();
    // The stored colour record ends in an int16 and a byte behind its 61-character text.
    run.colourRecord.entryText[61] = 0x02;
    // The three bytes differ from one another, so a swapped or lost one shows up when sameRun
    // compares all 64 bytes.
    run.colourRecord.entryText[62] = 0x01;
    run.colourRecord.entryText[63] = 0x7F;
    return run;
}

// Compares field by field, because a memcmp of whole structs would also see padding. Font name and
// directory count up to their terminator only, while the colour record's name and entry text are
// compared over their full 35 and 64 bytes. Numbers must be equal without tolerance, since storing
// them may not change a value.
bool sameRun(const TextRun& a, const TextRun& b) {
    return std::strcmp(a.fontName, b.fontName) == 0 && std::strcmp(a.fontDir, b.fontDir) == 0 &&
           a.sizeFactor == b.sizeFactor && a.widthFactor == b.widthFactor &&
           a.spacing == b.spacing && a.spacingMode == b.spacingMode &&
           a.slantAngle == b.slantAngle && a.reserved == b.reserved && a.shiftX == b.shiftX &&
           a.shiftY == b.shiftY && a.colour == b.colour && a.firstChar == b.firstChar &&
           std::memcmp(a.colourRecord.name, b.colourRecord.name, 35) == 0 &&
           a.colourRecord.cyan == b.colourRecord.cyan &&
           a.colourRecord.magenta == b.colourRecord.magenta &&
           a.colourRecord.yellow == b.colourRecord.yellow &&
           a.colourRecord.black == b.colourRecord.black &&
           a.colourRecord.extra1 == b.colourRecord.extra1 &&
           a.colourRecord.extra2 == b.colourRecord.extra2 &&
           std::memcmp(a.colourRecord.entryText, b.colourRecord.entryText, 64) == 0;
}

bool sameLine(const TextLine& a, const TextLine& b) {
    return a.width == b.width && a.spacing == b.spacing && a.baseline == b.baseline &&
           a.inkLeft == b.inkLeft && a.inkRight == b.inkRight && a.inkBottom == b.inkBottom &&
           a.inkTop == b.inkTop && a.charCount == b.charCount && a.reserved == b.reserved;
}

TEST(TextRecords, RunsAndLinesAreStoredInTheirPackedLayouts) {
    const std::vector<uint8_t> line = golden("text_line.bin");
    const std::vector<uint8_t> run = golden("text_run.bin");
    // The decode functions get a bare pointer without a length, so the sizes must be right before
    // they read the golden data.
    ASSERT_EQ(line.size(), TEXT_LINE_SIZE);
    ASSERT_EQ(run.size(), TEXT_RUN_SIZE);

    // One buffer serves both records, which requires a line record to be no longer than a run
    // record; for the line only the first TEXT_LINE_SIZE bytes are compared.
    uint8_t out[TEXT_RUN_SIZE];
    textrec_encodeLine(sampleLine(), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + TEXT_LINE_SIZE), line);
    textrec_encodeRun(sampleRun(), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + TEXT_RUN_SIZE), run);

    // Decoding starts from the golden bytes, not from the bytes just encoded, so an error made
    // alike in both directions cannot cancel out.
    EXPECT_TRUE(sameLine(textrec_decodeLine(line.data()), sampleLine()));
    EXPECT_TRUE(sameRun(textrec_decodeRun(run.data()), sampleRun()));
}

TEST(TextRecords, ArraysGoRecordAfterRecordAndShortDataReadNothing) {
    // The empty records beside the filled ones show up a value carried over from one record to the
    // next.
    const TextRun runs[2] = {sampleRun(), TextRun{}};
    const TextLine lines[3] = {sampleLine(), TextLine{}, sampleLine()};
    bytes::Writer w;
    textrec_writeRuns(w, runs);
    textrec_writeLines(w, lines);
    // The exact sum shows that the arrays are stored without a count, a separator or padding. The
    // reader has to know both lengths, and here it takes them from the target arrays.
    ASSERT_EQ(w.size(), 2 * TEXT_RUN_SIZE + 3 * TEXT_LINE_SIZE);

    bytes::Reader r(w.data());
    TextRun readRuns[2];
    TextLine readLines[3];
    // The data do not say where the runs end, so they must be read in the order of writing: the
    // lines begin where the second run stops.
    ASSERT_TRUE(textrec_readRuns(r, readRuns));
    ASSERT_TRUE(textrec_readLines(r, readLines));
    EXPECT_TRUE(sameRun(readRuns[0], runs[0]));
    EXPECT_TRUE(sameRun(readRuns[1], runs[1]));
    // The third line matches only if the two records before it took up exactly their size.
    EXPECT_TRUE(sameLine(readLines[2], lines[2]));

    // One byte short of two runs: nothing is taken and the reader stays failed.
    bytes::Reader shortReader(w.data().data(), 2 * TEXT_RUN_SIZE - 1);
    EXPECT_FALSE(textrec_readRuns(shortReader, readRuns));
    // The first run's record is complete in the short data, and the array was filled by the read
    // above, yet the first run must come back empty: a failed read delivers no partial result.
    EXPECT_EQ(readRuns[0].fontName[0], 0);
    EXPECT_FALSE(shortReader.ok());
}

}  // namespace
