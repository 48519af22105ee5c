// The font list file that plug-ins read.
#include "fonts/font_list_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "font_test_support.h"

namespace {

class FontListFile : public fonttest::FontFixture {
  protected:
    void SetUp() override {
        FontFixture::SetUp();
        fnt_.filter = "*.FNT,0x000F";
        trueType_.priority = 9000;
        trueType_.sources = "TrueType-Fonts,TrueType";
        // Has to equal the path part of sources, since the double claims a path only on an exact
        // match and its names are listed through that claim.
        trueType_.pseudoPath = "TrueType-Fonts";
        trueType_.names = "DejaVu Sans;Free.Mono";
        add(fnt_);
        add(trueType_);
    }
    // Binary mode keeps the \r\n line ends as written, so they can be compared on any platform.
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    fonttest::FakeDriver fnt_, trueType_;
};

// The flags, display name and path of the directory are repeated on each line. No scan is called
// for here: start() has already filled the file lists.
TEST_F(FontListFile, OneLinePerFileDirectoryByDirectory) {
    const std::string werkstatt = makeDir("werkstatt", {"ARIAL.FNT", "SCHRIFT.V2.FNT"});
    const std::string kunde = makeDir("kunde", {"KUNDE.FNT"});
    start("FONTPATH_CNT=2\r\nFONTPATH_1=2,Werkstatt," + werkstatt + "\r\nFONTPATH_2=0,Kunde," +
          kunde + "\r\n");
    // A directory of its own keeps the list file out of the directories being listed.
    const std::string path = makeDir("out") + "/FONTS.TXT";
    ASSERT_EQ(font_writeDirListFile(FONT_LIST_FONTS, path.c_str()), 0);
    // Names of ordinary directories end at their first dot; a pseudo directory's stay whole.
    EXPECT_EQ(read(path), "2,Werkstatt," + werkstatt + ",ARIAL\r\n" + "2,Werkstatt," + werkstatt +
                              ",SCHRIFT\r\n" + "0,Kunde," + kunde + ",KUNDE\r\n" +
                              "1,TrueType,TrueType-Fonts,DejaVu Sans\r\n" +
                              "1,TrueType,TrueType-Fonts,Free.Mono\r\n");

    EXPECT_EQ(font_writeDirListFile(7, path.c_str()), FONT_LISTFILE_E_LIST);
    // FONTS.TXT is an ordinary file, so nothing can be created below it.
    EXPECT_EQ(font_writeDirListFile(FONT_LIST_FONTS, (path + "/missing/X.TXT").c_str()),
              FONT_LISTFILE_E_CREATE);
}

}  // namespace
