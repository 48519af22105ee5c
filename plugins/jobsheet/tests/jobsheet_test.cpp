// The job sheet plug-in loaded by the host's real loader over test documents; its dialogs are
// answered by script.
#include <sys/resource.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/contour.h"
#include "core/list.h"
#include "core/path.h"
#include "document/document.h"
#include "document/objects.h"
#include "document/ui/documents.h"
#include "document/undo.h"
#include "output/print.h"
#include "platform/atomic_file.h"
#include "program_services.h"
#include "shell/tests/plug_fixture.h"

namespace {

// Runs the job sheet command over small documents and checks what comes out: the information file,
// the list, the printed PDF and the dialog's own fields. Each test starts the plug-in with a
// settings section, adds objects to doc_, queues scripts for the dialogs to come and then calls
// run, during which the scripts fire. A script must be queued before the press that opens its
// dialog. saveAs wraps this sequence for the file target, and the PDF helpers at the end turn a
// printed sheet back into text.
constexpr int32_t kJobSheetId = 0x1100000f;

std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\r\n";
    return out;
}

class JobSheetTest : public PlugDocumentTest {
  protected:
    // The base class goes first because doc_ is used right after it. The round sizes make the
    // expected heads easy to work out: 300 by 200 at scale 2 gives 150 and 100. The file name
    // supplies the title SIGN, without its extension.
    void SetUp() override {
        PlugDocumentTest::SetUp();
        doc_->pageHeight = 300;
        doc_->pageWidth = 200;
        doc_->unit = 0;
        std::strcpy(doc_->file.name, "SIGN.KAL");
    }

    // The settings file with the plug-in's section, the plug-in loaded and its item built.
    void start(const std::string& section = "") {
        load(KAL_JOBSHEET_PLUGIN, kJobSheetId, "Info...", section);
    }

    // The object's name carries an extension that the rows do not show: Beta.txt is listed as
    // Beta. Height and width go into rawBounds, from which the tests expect the row's sizes before
    // scaling.
    DocObject* text(const char* name, const char* letters, double height, double width,
                    const char* colour = "Rot") {
        DocObject* obj = obj_new(doc_.get(), 1);
        std::strcpy(obj->name, name);
        obj->kindData.text.text = strdup(letters);
        obj->rawBounds = Box{height, 0, 0, width};
        obj->width = width;
        std::strcpy(obj->colourEntry.name, colour);
        return obj;
    }
    // A frame has neither a name nor letters here. Its row still shows a short name such as R1,
    // the description Rahmen and a count of one in both columns.
    DocObject* frame(double height, double width) {
        DocObject* obj = obj_new(doc_.get(), 0);
        obj->rawBounds = Box{height, 0, 0, width};
        std::strcpy(obj->colourEntry.name, "Blau");
        return obj;
    }

    // Runs the command, chooses the file target and saves as name; the dialog is closed after.
    void saveAs(const std::string& name, const char* scale = nullptr, const char* copies = nullptr,
                bool replace = false) {
        // The outer script captures scale and copies by reference, which holds because run returns
        // only after the dialog is closed. The script for the file dialog is queued inside it,
        // just before control 1 is pressed and opens that dialog.
        xvt_test_on_next_modal([&, name, replace](WINDOW dlg) {
            if (scale) xvt_test_type(dlg, 1019, scale);
            if (copies) xvt_test_type(dlg, 1022, copies);
            xvt_test_press(dlg, 1025);
            xvt_test_on_next_modal([name](WINDOW fd) { xvt_test_choose_file(fd, name.c_str()); });
            // The file dialog asks before it names a file that exists.
            if (replace)
                xvt_test_on_next_modal([](WINDOW q) {
                    // The button is found by its label, so its place among the three ids does not
                    // matter.
                    for (int id = 1; id <= 3; ++id)
                        if (xvt_test_ctl_text(q, id) == "Ja") xvt_test_press(q, id);
                });
            xvt_test_press(dlg, 1);
            xvt_test_press(dlg, 2);
        });
        run();
    }
};

TEST_F(JobSheetTest, TheInfoFileListsTheSortedRowsAtTheScale) {
    // Info texts, texts and frames; symbols are not listed but keep their number.
    start("[JobSheet]\r\nFLAGS=134\r\nLASTDIR=" + scratch_ + "\r\n");
    doc_->infoTexts[0] = "Kunde Meier";
    doc_->infoTexts[2] = "Halle; Tor 3";
    text("Beta.txt", "ABCD EFG H", 40, 100);
    DocObject* logo = obj_new(doc_.get(), 2);
    std::strcpy(logo->name, "Logo.sym");
    frame(20, 10);
    DocObject* group = obj_new(doc_.get(), 6);
    // The members are frames of their own, yet the expected file has no row for them: a group
    // member must not be listed separately.
    for (int i = 0; i < 3; ++i) {
        DocObject* member = frame(5, 5);
        member->flags |= OBJ_F_GROUP_MEMBER;
        member->groupId = group->id;
    }
    text("Alpha.txt", "AB\r\n\xAEX Y\xAF", 10, 30, "Gelb;matt");
    std::filesystem::create_directories(scratch_ + "/out");
    saveAs(scratch_ + "/out/job", "2", "3");
    // Alpha was added last but comes first, since the rows are sorted. Beta's 40 by 100 at scale 2
    // gives 20 and 50; its ten characters, two of them spaces, count 30 and 24 for three copies.
    // The semicolons in the third info text and in Alpha's colour bring the quotation marks.
    EXPECT_EQ(kaltest::readFile(scratch_ + "/out/job.ZIF"),
              crlf({"JobSheet: Kalvio", "Version: 4.0.23", "SIGN;150;100;2;3",
                    "Info:", "1;Kunde Meier", "2;", "3;\"Halle; Tor 3\"", "4;", "5;", "6;", "7;",
                    "8;", "Objects:", "1;1;Alpha;5;15;\"Gelb;matt\";15;12;AB X Y",
                    "2;1;Beta;20;50;Rot;30;24;ABCD EFG H", "3;0;R1;10;5;Blau;3;3;Rahmen", "End:"}));

    // The dialog starts in the directory chosen last; a name with its own full stop keeps it.
    saveAs("again.txt");
    EXPECT_TRUE(std::filesystem::exists(scratch_ + "/out/again.txt"));
}

TEST_F(JobSheetTest, FlagsChooseTheKindsAndTheInfoBlock) {
    text("Alpha.txt", "A", 10, 30);
    frame(20, 10);
    // The first three lines are the same in each case, so a case holds only what follows them.
    // Under the default flags the text is left out but keeps number 1, and so the frame is number
    // 2.
    const struct {
        const char* flags;
        std::vector<std::string> tail;  // from the fourth line on
    } cases[] = {
        // Missing or 0: 1002, the info texts and every kind but texts.
        {"",
         {"Info:", "1;", "2;", "3;", "4;", "5;", "6;", "7;", "8;",
          "Objects:", "2;0;R1;20;10;Blau;1;1;Rahmen", "End:"}},
        {"FLAGS=0\r\n",
         {"Info:", "1;", "2;", "3;", "4;", "5;", "6;", "7;", "8;",
          "Objects:", "2;0;R1;20;10;Blau;1;1;Rahmen", "End:"}},
        {"FLAGS=4\r\n", {"Objects:", "1;1;Alpha;10;30;Rot;1;1;A", "End:"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A name per case keeps the file dialog from asking whether to replace the file of the
        // case before.
        const std::string name = "list" + std::to_string(n++);
        start(std::string("[JobSheet]\r\n") + c.flags + "LASTDIR=" + scratch_ + "\r\n");
        saveAs(name);
        std::vector<std::string> lines = {"JobSheet: Kalvio", "Version: 4.0.23",
                                          "SIGN;300;200;1;1"};
        lines.insert(lines.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(kaltest::readFile(scratch_ + "/" + name + ".ZIF"), crlf(lines)) << c.flags;
        // Closed first, so that what the plug-in writes at its exit stays out of the next case.
        cfg_closeSettings();
        // The plug-in is unloaded before its file is removed, and the next case starts it afresh
        // with its own settings.
        plugModule_cleanup();
        std::filesystem::remove(scratch_ + "/modules/jobsheet.so");
    }
}

TEST_F(JobSheetTest, NumbersAreWrittenAlikeUnderAGermanLocale) {
    start("[JobSheet]\r\nFLAGS=4\r\nLASTDIR=" + scratch_ + "\r\n");
    text("Tafel.txt", "Na;me\rX", 45, 101, "Rot\r\nmatt");
    // The locale holds for the whole process. If it is not installed, setlocale answers null and
    // the test stops here with nothing changed.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    saveAs("de", "2,5");
    // Set back before the comparison, so that later tests run under the C locale again.
    std::setlocale(LC_ALL, "C");
    // The scale typed with a comma is read as 2.5: 300 by 200 gives 120 and 80, and 45 by 101
    // gives 18 and 40. The head shows the scale itself without decimals, as 2. The carriage return
    // in the letters becomes a space but is not counted, which leaves 6; the CR LF in the colour
    // leaves two spaces.
    EXPECT_EQ(kaltest::readFile(scratch_ + "/de.ZIF"),
              crlf({"JobSheet: Kalvio", "Version: 4.0.23", "SIGN;120;80;2;1",
                    "Objects:", "1;1;Tafel;18;40;Rot  matt;6;6;\"Na;me X\"", "End:"}));
}

TEST_F(JobSheetTest, TheDialogKeepsScaleAndSizesTogether) {
    start("[JobSheet]\r\nOUTPUT=1\r\n");
    text("A.txt", "A", 10, 10);
    std::vector<std::string> seen;
    std::vector<bool> kindsEnabled;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        // Reads the scale, then the height, then the width, the order of the expected strings.
        auto fields = [&] {
            seen.push_back(xvt_test_ctl_text(dlg, 1019) + " " + xvt_test_ctl_text(dlg, 1021) + " " +
                           xvt_test_ctl_text(dlg, 1020));
        };
        fields();
        xvt_test_type(dlg, 1019, "2");
        fields();
        xvt_test_type(dlg, 1021, "0.5");
        fields();
        xvt_test_type(dlg, 1020, "50");
        fields();
        xvt_test_type(dlg, 1021, "100,5");
        fields();
        // The loop only serves to press control 1002 twice. The first press disables 1003 and 1033
        // and leaves 1001 enabled; the second enables them again.
        for (bool all : {true, false}) {
            xvt_test_press(dlg, 1002);
            kindsEnabled.push_back(xvt_vobj_is_enabled(xvt_win_get_ctl(dlg, 1003)));
            kindsEnabled.push_back(xvt_vobj_is_enabled(xvt_win_get_ctl(dlg, 1033)));
            kindsEnabled.push_back(xvt_vobj_is_enabled(xvt_win_get_ctl(dlg, 1001)));
            (void)all;
        }
        seen.push_back(xvt_test_ctl_text(dlg, 1));
        for (int radio : {1023, 1025, 1024}) {
            xvt_test_press(dlg, radio);
            seen.push_back(xvt_test_ctl_text(dlg, 1));
        }
        xvt_test_press(dlg, 2);
    });
    run();
    // A typed size sets the scale, and the other size follows: width 50 gives 200 / 50 = 4 and
    // height 75, and height 100.5 gives 300 / 100.5 = 2.985 and width 67. A height of 0.5 changes
    // neither of the other fields. The field typed into keeps its text as typed, comma included.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"1.000 300.000 200.000", "2 150.000 100.000",
                                        "2 0.5 100.000", "4.000 75.000 50", "2.985 100,5 67.000",
                                        "Anzeigen", "Drucken", "Speichern", "Anzeigen"}));
    EXPECT_EQ(kindsEnabled, (std::vector<bool>{false, false, true, true, true, true}));
}

TEST_F(JobSheetTest, TheListShowsTheRowsInColumns) {
    start("[JobSheet]\r\nFLAGS=7\r\nOUTPUT=1\r\n");
    doc_->infoTexts[1] = "Zweite Zeile";
    text("Beta.txt", "ABCD EFG H", 40, 100);
    // With style 2 the row is named R2, where an untouched frame gives R1.
    frame(20, 10)->kindData.frame.frameStyle = 2;
    std::vector<std::string> lines;
    int selected = 0;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        xvt_test_type(dlg, 1019, "2");
        xvt_test_type(dlg, 1022, "3");
        xvt_test_on_next_modal([&](WINDOW list) {
            WINDOW box = xvt_win_get_ctl(list, 1030);
            char line[256];
            for (int i = 0; i < xvt_list_count_all(box); ++i)
                lines.push_back(xvt_list_get_elt(box, i, line, sizeof line));
            // Starts from a selected of 0, so the -1 expected below can only come from the list:
            // its lines cannot be selected.
            xvt_test_select(list, 1030, 1, false);
            selected = xvt_list_get_sel_index(box);
            xvt_test_press(list, 1);
        });
        xvt_test_press(dlg, 1);
        xvt_test_press(dlg, 2);
    });
    run();
    // Unlike the file, the list shows only the info texts that are filled in. The umlaut is a
    // single byte here, whereas the text taken from the PDF has it as UTF-8.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Info", " ", "Zweite Zeile", " ",
                         "Nr.\tName\t H\xF6he\tBreite\tMaterial\tAnz.m\tAnz.o\tZusatzinfo",
                         "  1\tBeta\t   20\t   50\tRot\t  30\t  24\tABCD EFG H",
                         "  2\tR2\t   10\t    5\tBlau\t   3\t   3\tRahmen"}));
    EXPECT_EQ(selected, -1);
}

TEST_F(JobSheetTest, NothingToListWritesNoFile) {
    start("[JobSheet]\r\nLASTDIR=" + scratch_ + "\r\n");
    // An empty document: no dialog opens.
    run();
    EXPECT_EQ(xvt_test_modal_count(), 0);
    // Only a group: the dialog opens, but there is nothing to write.
    obj_new(doc_.get(), 6);
    saveAs("group");
    EXPECT_FALSE(std::filesystem::exists(scratch_ + "/group.ZIF"));
}

TEST_F(JobSheetTest, AWriteThatFailsLeavesTheOlderFile) {
    start("[JobSheet]\r\nLASTDIR=" + scratch_ + "\r\n");
    // Forty rows of about 30 bytes each make some 1200 bytes, well past the limit set below.
    for (int i = 0; i < 40; ++i)
        frame(20, 10);
    const std::string path = scratch_ + "/full.ZIF";
    std::ofstream(path, std::ios::binary) << "older";
    // The device fills up after 200 bytes.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error the plug-in can report.
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, since an unprivileged process could not raise the hard one
    // again.
    small.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    saveAs("full", nullptr, nullptr, true);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(kaltest::readFile(path), "older");
    // One match means that the older file is there and that the failed write left no partial file
    // with that name beside it.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(scratch_))
        files += e.path().filename().string().find("full") != std::string::npos;
    EXPECT_EQ(files, 1);
}

// The pages of a PDF as pdftotext lays them out.
std::vector<std::string> pdfPages(const std::string& pdf) {
    const std::string txt = pdf + ".txt";
    const std::string command = "pdftotext -layout '" + pdf + "' '" + txt + "'";
    // A failed conversion gives no pages, which the callers' check of the page count turns into a
    // test failure.
    if (std::system(command.c_str()) != 0) return {};
    std::vector<std::string> pages;
    std::istringstream in(kaltest::readFile(txt));
    // pdftotext ends each page with a form feed; the blank piece that may follow the last one is
    // dropped.
    for (std::string page; std::getline(in, page, '\f');)
        if (page.find_first_not_of(" \n") != std::string::npos) pages.push_back(page);
    return pages;
}

// The first line holding part, with its trailing spaces cut so that a caller can check how the
// line ends; empty when no line holds it.
std::string lineWith(const std::string& page, const std::string& part) {
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos)
            return line.substr(0, line.find_last_not_of(' ') + 1);
    return "";
}

TEST_F(JobSheetTest, ThePrintedSheetRepeatsItsHeadOnEveryPageAndCountsPagesFromOne) {
    kaltest::ProgramServices services;
    // The objects go before the services that made their screen caches.
    struct AtEnd {
        // Declared after services and therefore destroyed before it, so doc_ is released while the
        // services still exist, even when an ASSERT leaves the test early.
        std::function<void()> run;
        ~AtEnd() { run(); }
    } dropObjects{[this] { doc_.reset(); }};
    const std::string pdf = scratch_ + "/sheet.pdf";
    prn_module().targetKind = PRN_TARGET_PDF_FILE;
    prn_module().targetPath = pdf;
    start("[JobSheet]\r\nFLAGS=1006\r\n");
    doc_->infoTexts[0] = "Kunde Meier";
    text("Leer.txt", "", 10, 10);
    for (int i = 0; i < 70; ++i)
        frame(20, 10);
    std::vector<std::string> first, second;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        xvt_test_type(dlg, 1019, "2");
        xvt_test_press(dlg, 1023);
        // Both sheets are printed from one open dialog to the same path, so the pages of the first
        // must be read before the second print.
        for (auto* pages : {&first, &second}) {
            xvt_test_on_next_modal([](WINDOW setup) { xvt_test_press(setup, 1); });
            xvt_test_press(dlg, 1);
            *pages = pdfPages(pdf);
        }
        xvt_test_press(dlg, 2);
    });
    run();
    // The print target is module state. It is reset ahead of the ASSERTs, which could otherwise
    // leave the test with the PDF target still set.
    prn_resetModule();
    ASSERT_EQ(first.size(), 2u);
    for (size_t n = 0; n < first.size(); ++n) {
        const std::string& page = first[n];
        EXPECT_NE(lineWith(page, "SIGN").find("H\xC3\xB6he: 150 Breite: 100"), std::string::npos)
            << page;
        EXPECT_NE(page.find("Seite " + std::to_string(n + 1)), std::string::npos) << page;
        for (const char* title : {"Nr.", "Name", "Material", "Anz.m", "Anz.o", "Zusatzinfo"})
            EXPECT_NE(page.find(title), std::string::npos) << title;
        // The info texts stand on the first page only, while the head and the column titles are on
        // both.
        EXPECT_EQ(page.find("Kunde Meier") != std::string::npos, n == 0);
    }
    // No count where the row has no letters; the frames count one each, times the copies.
    const std::string empty = lineWith(first[0], "Leer");
    // Guards the subtraction below, which would wrap around for a line shorter than three
    // characters.
    ASSERT_GE(empty.size(), 3u);
    EXPECT_EQ(empty.substr(empty.size() - 3), "Rot") << empty;
    EXPECT_NE(lineWith(first[0], " R1 ").find("Blau         1    1   Rahmen"), std::string::npos);
    ASSERT_EQ(second.size(), 2u);
    // Had the count run on from the first sheet's two pages, the second would begin at Seite 3.
    EXPECT_NE(second[0].find("Seite 1"), std::string::npos);
    EXPECT_EQ(second[1].find("Seite 3"), std::string::npos);
}

}  // namespace
