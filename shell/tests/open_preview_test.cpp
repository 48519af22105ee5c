// The open dialog's preview while the user types a name: only a whole name of a file is looked
// at, and nothing it finds interrupts the typing with a message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "doc_window_fixture.h"
#include "document/doc_file.h"
#include "platform/xvt/xvt_test.h"
#include "scratch_temp.h"
#include "exchange/ui/file_preview.h"

namespace {

TEST(OpenPreview, TypingANameShowsNoMessageAndLooksOnlyAtFiles) {
    ScratchTemp temp;
    startProgram(temp.base);
    const std::string dir = temp.base + "/docs";
    std::filesystem::create_directories(dir);
    Document doc{};
    doc_initRecord(&doc, DOC_F_NEW);
    ASSERT_EQ(docfile_save(&doc, dir + "/Plan.KAL", 0, DOC_FORMAT_BINARY), DOCFILE_OK);
    std::ofstream(dir + "/Kaputt.KAL", std::ios::binary) << "KAL?" << std::string(40, '\x7F');

    doc_module().settings.showPreview = 1;
    FileSpec spec{};
    ASSERT_TRUE(xvt_fsys_convert_str_to_dir(dir.c_str(), &spec.dir));
    int shown = 0;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        for (const char* typed : {"P", "Pl", "Plan.K", "Kaputt.KAL", "Plan.KAL", "Pla"}) {
            EXPECT_TRUE(xvt_test_point_at_file(dlg, typed));
            shown = xvt_test_modal_count();
        }
        EXPECT_TRUE(xvt_test_cancel(dlg));
    });
    EXPECT_FALSE(doc_openFileDialog(&spec, 0));
    EXPECT_EQ(shown, 1);  // the open dialog alone
    endProgram();
}

}  // namespace
