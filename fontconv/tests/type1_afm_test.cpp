// The AFM file of a Type 1 font found elsewhere through the converter's open dialog, and the
// spacings alone when the dialog is cancelled.
#include "conv_fixture.h"
#include "fontconv/type1.h"

namespace {

int kerning(const std::string& fnt, int first, int second) {
    const std::string bytes = kaltest::readFile(fnt);
    return int8_t(bytes.at(FNT_HEADER_SIZE + FNT_CHAR_TABLE_SIZE + size_t(first) * 145 + second));
}

}  // namespace

TEST_F(ConvTest, AfmFileLocatedElsewhereServesTheNextFontsAndCancelLeavesTheSpacings) {
    const std::string fixture = KAL_TEST_DATA_DIR "/type1/KTEST.PFB";
    for (const char* name : {"ONE.PFB", "TWO.PFB"})
        std::filesystem::copy_file(fixture, srcDir() + name);
    std::filesystem::create_directories(base + "/metrics");
    std::filesystem::copy_file(KAL_TEST_DATA_DIR "/type1/ktest.afm", base + "/metrics/one.afm");
    std::filesystem::copy_file(KAL_TEST_DATA_DIR "/type1/ktest.afm", base + "/metrics/TWO.AFM");
    writeIni(folders(0));
    conv_resetType1();  // the first Type 1 conversion of the program's life
    start();
    xvt_test_on_next_modal([&](WINDOW d) {
        EXPECT_TRUE(xvt_test_choose_file(d, (base + "/metrics/one.afm").c_str()));
    });
    ASSERT_EQ(conv_convertFile(srcDir().c_str(), fontsDir().c_str(), "ONE.PFB", "ONE",
                               CONV_TYPE_TYPE1, nullptr, nullptr),
              CONV_OK);
    EXPECT_EQ(xvt_test_last_modal().title, "Please locate AFM-File:");
    EXPECT_EQ(conv_afmDir(), base + "/metrics");
    EXPECT_LT(kerning(fontsDir() + "ONE.FNT", 33, 54), 0);  // A V from the AFM file

    // The next font's AFM file is found in that directory without asking.
    const int modals = xvt_test_modal_count();
    ASSERT_EQ(conv_convertFile(srcDir().c_str(), fontsDir().c_str(), "TWO.PFB", "TWO",
                               CONV_TYPE_TYPE1, nullptr, nullptr),
              CONV_OK);
    EXPECT_EQ(xvt_test_modal_count(), modals);
    EXPECT_LT(kerning(fontsDir() + "TWO.FNT", 33, 54), 0);

    // Cancelled: the spacings alone.
    std::filesystem::copy_file(fixture, srcDir() + "THREE.PFB");
    xvt_test_on_next_modal([](WINDOW d) { EXPECT_TRUE(xvt_test_cancel(d)); });
    ASSERT_EQ(conv_convertFile(srcDir().c_str(), fontsDir().c_str(), "THREE.PFB", "THREE",
                               CONV_TYPE_TYPE1, nullptr, nullptr),
              CONV_OK);
    EXPECT_GE(kerning(fontsDir() + "THREE.FNT", 33, 54), 0);
    stop();
}
