// Job texts: the codes of a legend document's texts replaced by the data of the job's document.
#include "output/job_texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "document/doc_services.h"
#include "document/document.h"
#include "document/objects.h"
#include "document/text_records.h"
#include "output/plot_state.h"
#include "platform/text.h"

namespace {

class JobTextsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(plot_initModule(), 1);
        source = std::make_unique<Document>();
        doc_initRecord(source.get(), DOC_F_NEW);
        text_copy(source->file.name, sizeof source->file.name, "SIGN01.KAL");
        text_copy(source->editor, sizeof source->editor, "Meier");
        text_copy(source->date, sizeof source->date, "01.02.2026");
        source->infoTexts[0] = "a@1";
        source->infoTexts[1] = "Kunde @N";
        plot_state()->sourceDocument = source.get();
        plot_state()->scale = 2.0;
    }
    void TearDown() override {
        plot_cleanupModule();
        source.reset();
    }
    std::unique_ptr<Document> source;
};

TEST_F(JobTextsTest, CodesGiveTheJobsDataAndInsertedDataIsNeverExpanded) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Job @N, scale @M", "Job SIGN01.KAL, scale 2.00"},
        {"@b/@B", "Meier/Meier"},
        {"@n @D", "SIGN01.KAL 01.02.2026"},
        {"100@@", "100@"},
        // After "@@" the rest of the text stands as it is.
        {"@N @@ @D", "SIGN01.KAL @ @D"},
        // Text1 holds a code of its own: it is inserted once, not expanded again.
        {"<@1>", "<a@1>"},
        {"@2 @M", "Kunde @N 2.00"},
        // Missing data, unknown codes and a last "@" leave nothing behind.
        {"[@I][@3][@x]", "[][][]"},
        {"end@", "end"},
        {"no codes", "no codes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plot_expandJobText(c.text, source.get(), 2.0), c.expected) << c.text;
}

TEST_F(JobTextsTest, ALongReplacementGrowsTheText) {
    source->remarks = std::string(3000, 'r');
    EXPECT_EQ(plot_expandJobText("<@I>", source.get(), 1.0), "<" + std::string(3000, 'r') + ">");
}

TEST_F(JobTextsTest, TheTextsOfADocumentAreReplacedAndTheirLinesAndRunsFollow) {
    Document legend{};
    doc_initRecord(&legend, DOC_F_NEW);
    DocObject* plain = obj_new(&legend, OBJ_KIND_TEXT);
    DocObject* laidOut = obj_new(&legend, OBJ_KIND_TEXT);
    ASSERT_TRUE(plain && laidOut);
    plain->kindData.text.text = strdup("Job @N");
    // Two lines, the second starting with a run of its own behind the code.
    laidOut->kindData.text.text = strdup("x@M\r\nab");
    TextPart& t = laidOut->kindData.text;
    t.lineRecordCount = 2;
    t.lineRecords = static_cast<TextLine*>(std::calloc(2, sizeof(TextLine)));
    t.lineRecords[0].charCount = 3;
    t.lineRecords[1].charCount = 2;
    t.runCount = 2;
    t.runs = static_cast<TextRun*>(std::calloc(2, sizeof(TextRun)));
    t.runs[1].firstChar = 5;

    EXPECT_EQ(plot_expandJobTexts(&legend), PLOT_TEXTS_DONE);
    EXPECT_STREQ(plain->kindData.text.text, "Job SIGN01.KAL");
    EXPECT_STREQ(t.text, "x2.00\r\nab");
    EXPECT_EQ(t.lineRecords[0].charCount, 5);
    EXPECT_EQ(t.lineRecords[1].charCount, 2);
    EXPECT_EQ(t.runs[0].firstChar, 0);
    EXPECT_EQ(t.runs[1].firstChar, 7);
    while (legend.firstObject)
        obj_delete(&legend, legend.firstObject, 0, 1);
}

}  // namespace
