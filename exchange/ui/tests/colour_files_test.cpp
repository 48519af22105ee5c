/*
 * Checks how col_askWriteTable saves a colour table to a scratch directory, with and without
 * asking first. The result, the text of the question and the presence of the file on disk are
 * compared together. A refused question and a failed write both answer COL_ERR_NONE, while saving
 * and discarding answer 0.
 */
#include "exchange/ui/colour_files.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/array.h"
#include "core/list.h"
#include "exchange/colour.h"
#include "kal_test.h"
#include "ui_fixture.h"

namespace {

class ColourFiles : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_EQ(list_initModule(), 0);
        ASSERT_EQ(arr_initModule(), 0);
        ASSERT_EQ(col_initTable(&table), 0);
        std::strcpy(table.name, "Haus");
        dir = kaltest::makeScratchDir("colfiles");
        std::snprintf(spec.dir.path, sizeof spec.dir.path, "%s", dir.c_str());
        std::strcpy(spec.name, "haus.ctb");
    }
    void TearDown() override {
        // One test destroys the table itself, so this call has to cope with a table that is
        // already destroyed.
        col_destroyTable(&table);
        arr_cleanupModule();
        list_cleanupModule();
        UiTest::TearDown();
    }
    bool written() const { return std::filesystem::exists(dir + "/haus.ctb"); }
    ColourTable table{};
    FileSpec spec{};
    std::string dir;
};

TEST_F(ColourFiles, TheQuestionBeforeSavingNamesTheFileAndEachButtonDoesItsPart) {
    struct Case {
        int button;  // 1 "Sichern", 2 "Verwerfen", 4 "Abbrechen"
        int result;
        bool written;
    } cases[] = {{4, COL_ERR_NONE, false}, {2, 0, false}, {1, 0, true}};
    for (const Case& c : cases) {
        xvt_test_answer_next(c.button);
        EXPECT_EQ(col_askWriteTable(&table, &spec, 1), c.result) << c.button;
        const XvtModalRecord& box = xvt_test_last_modal();
        EXPECT_EQ(box.texts.at(5), "Soll die Datei 'haus.ctb' erst gesichert werden ?");
        EXPECT_EQ(box.texts.at(4), "Abbrechen");
        EXPECT_EQ(written(), c.written) << c.button;
    }
}

TEST_F(ColourFiles, WithoutAskingTheTableIsWrittenOrTheFailureAnswered) {
    EXPECT_EQ(col_askWriteTable(&table, &spec, 0), 0);
    EXPECT_TRUE(written());
    std::strcpy(spec.name, "fehlt/haus.ctb");
    EXPECT_EQ(col_askWriteTable(&table, &spec, 0), COL_ERR_NONE);
    // A file without a name is not made up without asking.
    FileSpec unnamed{};
    const int modals = xvt_test_modal_count();
    EXPECT_EQ(col_askWriteTable(&table, &unnamed, 0), COL_ERR_NONE);
    // The unchanged count shows that the missing name was not asked for in a dialog either.
    EXPECT_EQ(xvt_test_modal_count(), modals);
    col_destroyTable(&table);
    // The destroyed table is answered with its own code, although spec still names the path that
    // cannot be written.
    EXPECT_EQ(col_askWriteTable(&table, &spec, 0), COL_ERR_FILLED);
}

}  // namespace
