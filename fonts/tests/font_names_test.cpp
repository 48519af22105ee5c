// Scanning the directory lists and finding, probing, registering and deleting names in them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "font_test_support.h"
#include "fonts/font_manager.h"
#include "fonts/font_services.h"

namespace {

using fonttest::FakeDriver;
using Names = std::vector<std::string>;

// Two file drivers with different filters and a TrueType double with names of its own fill the
// lists. A test starts the manager through startWithDirectories(), whose scan finds four fonts in
// "Werkstatt", one in "Kunde", three TrueType names and one logo.
class FontNames : public fonttest::FontFixture {
  protected:
    void SetUp() override {
        FontFixture::SetUp();
        fnt_.filter = "*.FNT,0x000F";
        logo_.filter = "*.LGO,0x0003";
        logo_.filterList = FONT_LIST_LOGOS;
        trueType_.priority = 9000;
        trueType_.sources = "TrueType-Fonts,TrueType";
        trueType_.pseudoPath = "TrueType-Fonts";
        // Unsorted, with leading blanks and empty items, to show that the manager trims, drops and
        // sorts what a driver delivers.
        trueType_.names = "  Times New Roman;Arial Bold;arial;;";
        add(logo_);
        add(fnt_);
        add(trueType_);
    }
    // Fonts in "Werkstatt" and "Kunde", logos in "Logos".
    void startWithDirectories() {
        std::string werkstatt =
            makeDir("werkstatt", {"Zeta.FNT", "arial.fnt", "ARIALN.FNT", "Block.FNT", ".HIDDEN.FNT",
                                  "notes.txt", std::string(60, 'L') + ".FNT"});
        // A directory whose name matches the font filter, so the name alone must not get it
        // listed.
        makeDir("werkstatt/SUB.FNT");
        std::string kunde = makeDir("kunde", {"KUNDE.FNT"});
        // ARIAL.FNT exists in the logo directory but does not match the logo driver's *.LGO
        // filter.
        std::string logos = makeDir("logos", {"FIRMA.LGO", "ARIAL.FNT"});
        start("FONTPATH_CNT=2\r\nFONTPATH_1=0,Werkstatt," + werkstatt + "\r\nFONTPATH_2=0,Kunde," +
              kunde + "\r\nLOGOPATH_CNT=1\r\nLOGOPATH_1=0,Logos," + logos + "\r\n");
    }
    FontFileEntry file(int32_t list, int dir, int i) {
        FontFileEntry f{};
        arr_get(entry(list, dir).fileList, i, &f);
        return f;
    }

    FakeDriver logo_, fnt_, trueType_;
};

TEST_F(FontNames, AScanFindsTheFilteredFilesAndThePseudoDirectorysNamesSortedIgnoringCase) {
    startWithDirectories();
    // Directories, hidden files and other names stay out; a name too long for its field too.
    EXPECT_EQ(fileNames(FONT_LIST_FONTS, 0),
              (Names{"arial.fnt", "ARIALN.FNT", "Block.FNT", "Zeta.FNT"}));
    // The kind is the hexadecimal number behind the comma of the filter that matched.
    EXPECT_EQ(file(FONT_LIST_FONTS, 0, 0).kind, 0x000F);
    EXPECT_EQ(file(FONT_LIST_FONTS, 1, 0).dirIndex, 1);
    EXPECT_EQ(fileNames(FONT_LIST_FONTS, 2), (Names{"arial", "Arial Bold", "Times New Roman"}));
    EXPECT_EQ(file(FONT_LIST_FONTS, 2, 1).kind, FONT_KIND_PSEUDO);
    EXPECT_EQ(file(FONT_LIST_FONTS, 2, 1).dirIndex, 2);
    EXPECT_EQ(fileNames(FONT_LIST_LOGOS, 0), (Names{"FIRMA.LGO"}));
    EXPECT_EQ(file(FONT_LIST_LOGOS, 0, 0).kind, 0x0003);

    // Must start as an empty string, because the drivers append their items to the text already
    // there. logo_ adds nothing, since its filter belongs to the other list.
    char filter[256] = "";
    ASSERT_EQ(font_appendFileFilter(FONT_LIST_FONTS, filter), 0);
    EXPECT_STREQ(filter, "*.FNT,0x000F");
    EXPECT_EQ(font_appendFileFilter(FONT_LIST_FONTS, nullptr), FONT_E_ARGUMENT);
}

// In ordinary directories the beginning of a name is compared without regard to case and the first
// match in sorted order wins, so "ARIAL" gives arial.fnt although ARIALN.FNT begins with it too.
TEST_F(FontNames, ANameFindsTheFirstFileItBegins) {
    startWithDirectories();
    // Copies of the entries, whose fileList still points to the manager's own lists. They are good
    // only until the lists are built again.
    FontDirEntry werkstatt = entry(FONT_LIST_FONTS, 0), trueType = entry(FONT_LIST_FONTS, 2);
    struct Case {
        const FontDirEntry* dir;
        const char* name;
        int want;
        const char* found;
    } cases[] = {
        {&werkstatt, "ARIAL", 0, "arial.fnt"},  // the first of arial.fnt and ARIALN.FNT
        {&werkstatt, "ARIALN", 0, "ARIALN.FNT"},
        {&werkstatt, "zeta.fnt", 0, "Zeta.FNT"},
        {&werkstatt, "NOTES", FONT_E_NOT_FOUND, ""},
        {&werkstatt, "", FONT_E_EMPTY_NAME, ""},
        {nullptr, "ARIAL", FONT_E_NOT_FOUND, ""},
        // TrueType's full names are told apart by case.
        {&trueType, "Arial", 0, "Arial Bold"},
        {&trueType, "ARIAL", FONT_E_NOT_FOUND, ""},
    };
    for (const Case& c : cases) {
        FontFileEntry out;
        // Filled with a non-zero pattern so that the empty name expected on failure must have been
        // written by the call.
        std::memset(&out, 0x55, sizeof out);
        EXPECT_EQ(font_findFileInDir(c.dir, c.name, &out), c.want) << c.name;
        EXPECT_STREQ(out.name, c.found) << c.name;
    }

    char dirName[32] = "Werkstatt";
    // KUNDE lies in "Kunde", not in the directory named. With 0 as the last argument that counts
    // as found; with 1 the answer is 1 and the caller's buffer receives the other directory's
    // name, so it has to be writable.
    EXPECT_EQ(font_locateName(FONT_LIST_FONTS, "KUNDE", dirName, 0), 0);
    EXPECT_EQ(font_locateName(FONT_LIST_FONTS, "KUNDE", dirName, 1), 1);
    EXPECT_STREQ(dirName, "Kunde");  // the font moved to another directory
    EXPECT_EQ(font_locateName(FONT_LIST_FONTS, "BLOCK", dirName, 0), 0);
}

TEST_F(FontNames, NamesThatAreNotPlainFileNamesReachNoDriver) {
    startWithDirectories();
    for (const char* name : {"../ARIAL", "sub/ARIAL.FNT", "/etc/passwd", "..", "A\x01"}) {
        char text[64];
        // font_open() may change the text it is given, so each name is copied from its literal
        // first.
        std::snprintf(text, sizeof text, "%s", name);
        EXPECT_EQ(font_open(FONT_LIST_FONTS, text, "Werkstatt", 1), nullptr) << name;
        EXPECT_EQ(font_registerFile(FONT_LIST_FONTS, name, "Werkstatt", 0xF), FONT_E_BAD_NAME)
            << name;
        EXPECT_EQ(font_deleteFile(FONT_LIST_FONTS, name, "Werkstatt", 0), FONT_E_BAD_NAME) << name;
    }
    EXPECT_TRUE(fnt_.openPaths.empty());
    EXPECT_TRUE(fnt_.deleted.empty());
    // The refused registrations have added nothing and the refused deletions have removed nothing.
    EXPECT_EQ(fileNames(FONT_LIST_FONTS, 0).size(), 4u);
}

TEST_F(FontNames, ProbingAskedTheDriversOnlyForListedNames) {
    logo_.probeKind = 3;
    startWithDirectories();
    // An empty directory name still finds the logo, and the answer is the kind told by the driver.
    EXPECT_EQ(font_probeFile(FONT_LIST_LOGOS, "FIRMA", ""), 3);
    // The file is on disk in "Logos" but the scan did not list it, so the driver's kind of 3 does
    // not come through.
    EXPECT_EQ(font_probeFile(FONT_LIST_LOGOS, "ARIAL", "Logos"), FONT_E_NOT_FOUND);
    logo_.probeKind = 0;
    EXPECT_EQ(font_probeFile(FONT_LIST_LOGOS, "FIRMA", "Logos"), 0);
}

TEST_F(FontNames, RegisteredFilesJoinTheirDirectorysListInOrder) {
    startWithDirectories();
    // The name is stored in capitals and put at its sorted place, between Block.FNT and Zeta.FNT,
    // so the list needs no new scan.
    EXPECT_EQ(font_registerFile(FONT_LIST_FONTS, "Neu.fnt", "Werkstatt", 0x000F), 0);
    EXPECT_EQ(fileNames(FONT_LIST_FONTS, 0),
              (Names{"arial.fnt", "ARIALN.FNT", "Block.FNT", "NEU.FNT", "Zeta.FNT"}));
    EXPECT_EQ(file(FONT_LIST_FONTS, 0, 3).kind, 0x000F);
    // Only the whole name, compared without regard to case, counts as known.
    EXPECT_EQ(font_registerFile(FONT_LIST_FONTS, "ZETA.FNT", "Werkstatt", 0x000F),
              FONT_ALREADY_KNOWN);
    // A name that only begins another is a file of its own.
    EXPECT_EQ(font_registerFile(FONT_LIST_FONTS, "ZET.FNT", "Werkstatt", 0x000F), 0);
    EXPECT_EQ(fileNames(FONT_LIST_FONTS, 0).size(), 6u);
    // The directory name must match exactly here: "werkstatt" is not "Werkstatt", and no other
    // directory takes its place.
    EXPECT_EQ(font_registerFile(FONT_LIST_FONTS, "X.FNT", "werkstatt", 0x000F), FONT_E_NO_DIR);
    EXPECT_EQ(font_registerFile(5, "X.FNT", "Werkstatt", 0x000F), FONT_E_ARGUMENT);
    EXPECT_EQ(font_registerFile(FONT_LIST_FONTS, std::string(64, 'X').c_str(), "Werkstatt", 0xF),
              FONT_E_BAD_NAME);
}

TEST_F(FontNames, ADeletionTheDriverRefusesIsAnsweredAndKeepsTheName) {
    fonttest::ShownMessages shown;
    startWithDirectories();
    fnt_.deleteAnswer = -1;
    const int refused = font_deleteFile(FONT_LIST_FONTS, "BLOCK", "Werkstatt", 0);
    EXPECT_EQ(refused, FONT_E_NOT_DELETED);
    // The text is in a single-byte encoding: \xF6 is the o umlaut, and the escape ends at the "s"
    // because that is no hexadecimal digit.
    EXPECT_EQ(font_deleteFailureText(refused), "Datei konnte nicht gel\xF6scht werden!");
    EXPECT_EQ(fileNames(FONT_LIST_FONTS, 0).size(), 4u);

    fnt_.deleteAnswer = 1;
    EXPECT_EQ(font_deleteFile(FONT_LIST_FONTS, "BLOCK", "Werkstatt", 0), 0);
    // The driver was asked both times, with the name as the caller wrote it. Only its positive
    // answer takes Block.FNT out of the list.
    EXPECT_EQ(fnt_.deleted, (Names{"BLOCK", "BLOCK"}));
    EXPECT_EQ(fileNames(FONT_LIST_FONTS, 0), (Names{"arial.fnt", "ARIALN.FNT", "Zeta.FNT"}));
    // The list update has no fallback directory.
    const int unlisted = font_deleteFile(FONT_LIST_FONTS, "ZETA", "Unbekannt", 0);
    EXPECT_EQ(unlisted, FONT_E_NOT_LISTED);
    EXPECT_EQ(font_deleteFailureText(unlisted), "Fehler!");
    EXPECT_TRUE(shown.texts().empty());  // the delete command tells the user
    EXPECT_EQ(fileNames(FONT_LIST_FONTS, 0).size(), 3u);
}

TEST_F(FontNames, ANewDirectoryListIsStoredReadAgainAndScanned) {
    startWithDirectories();
    // The copy belongs to the caller, also after font_setDirList(), and is destroyed below.
    DynArray* copy = font_copyDirList(FONT_LIST_FONTS);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->count, 3);
    // The dialog drops "Werkstatt" and adds a new directory at the end.
    FontDirEntry added{};
    added.flags = FONT_DIR_COPY;
    std::snprintf(added.displayName, sizeof added.displayName, "Neu");
    std::snprintf(added.path, sizeof added.path, "%s", makeDir("neu", {"NEU.FNT"}).c_str());
    arr_delete(copy, 0, 1);
    arr_append(copy, &added);
    ASSERT_EQ(font_setDirList(FONT_LIST_FONTS, copy), 0);
    arr_destroy(copy);

    // The copy still held the TrueType entry, yet only "Kunde" and "Neu" are stored. Reading the
    // list again adds the pseudo directory once more from the driver.
    EXPECT_EQ(setting("FONTPATH_CNT"), "2");
    EXPECT_EQ(setting("FONTPATH_2"), "2,Neu," + dir_ + "/neu");
    ASSERT_EQ(font_getDirList(FONT_LIST_FONTS)->count, 3);
    EXPECT_STREQ(entry(FONT_LIST_FONTS, 0).displayName, "Kunde");
    EXPECT_EQ(fileNames(FONT_LIST_FONTS, 1), (Names{"NEU.FNT"}));
    // The index follows the entry's new position in the list.
    EXPECT_EQ(file(FONT_LIST_FONTS, 1, 0).dirIndex, 1);
    EXPECT_STREQ(entry(FONT_LIST_FONTS, 2).displayName, "TrueType");  // read again, once
    EXPECT_EQ(fileNames(FONT_LIST_FONTS, 2).size(), 3u);

    char name[32];
    EXPECT_EQ(font_getDefaultDirName(FONT_LIST_FONTS, name), 0);
    EXPECT_STREQ(name, "Kunde");
    EXPECT_EQ(font_setDirList(FONT_LIST_FONTS, nullptr), FONT_E_ARGUMENT);
    EXPECT_EQ(font_setDirList(2, font_getDirList(FONT_LIST_FONTS)), FONT_E_NO_LIST);
}

// The busy cursor and the please-wait box of a scan.
struct WaitLog {
    // The services are plain function pointers and carry no object, so the log they write to has
    // to be static. The constructor empties it for each test.
    static std::vector<std::string>& calls() {
        static std::vector<std::string> c;
        return c;
    }
    WaitLog() {
        calls().clear();
        FontServices s{};
        s.version = FONT_SERVICES_VERSION;
        s.size = sizeof s;
        s.beginWait = [] { calls().push_back("begin"); };
        s.endWait = [] { calls().push_back("end"); };
        s.openWaitBox = [](int id) -> void* {
            calls().push_back("open " + std::to_string(id));
            // The log's address serves as the box handle, so closeWaitBox can tell whether it gets
            // back what openWaitBox returned.
            return &calls();
        };
        s.closeWaitBox = [](void* box) { calls().push_back(box == &calls() ? "close" : "?"); };
        font_installServices(&s);
    }
    // Takes the callbacks out again before the fixture's TearDown() ends the manager.
    ~WaitLog() { font_installServices(nullptr); }
};

TEST_F(FontNames, ADirectoryOfMoreThan500NamesShowsThePleaseWaitBox) {
    Names many;
    // 501 files, one more than the limit of 500.
    for (int i = 0; i < 501; ++i)
        many.push_back("F" + std::to_string(i) + ".FNT");
    std::string big = makeDir("big", many), small = makeDir("small", {"A.FNT"});
    start("FONTPATH_CNT=2\r\nFONTPATH_1=0,Klein," + small + "\r\nFONTPATH_2=0,Gross," + big +
          "\r\n");
    // Installed after start(), so the scan made there does not appear in the log.
    WaitLog log;
    ASSERT_EQ(font_scanDirList(FONT_LIST_FONTS), 0);
    // The busy cursor is set again after the box has opened, and a single end closes the scan. The
    // small directory opens no box.
    EXPECT_EQ(log.calls(), (Names{"begin", "open 2200", "begin", "close", "end"}));
    EXPECT_EQ(fileNames(FONT_LIST_FONTS, 1).size(), 501u);

    log.calls().clear();
    ASSERT_EQ(font_scanDirList(FONT_LIST_LOGOS), 0);
    EXPECT_EQ(log.calls(), (Names{"begin", "end"}));
    EXPECT_EQ(font_scanDirList(3), FONT_E_ARGUMENT);
}

}  // namespace
