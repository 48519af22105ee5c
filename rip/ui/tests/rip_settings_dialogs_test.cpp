// The RIP's settings dialogs run on the GUI layer's toolkit table offscreen, answered by script;
// the host's questions and file dialogs are answered by the scripted host service function.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kal_test.h"
#include "platform/fsys.h"
#include "platform/text.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"
#include "shell/ui/plug_toolkit.h"
#include "ui_fixture.h"

namespace {

namespace fs = std::filesystem;

// The host as the dialogs see it: memory, settings, the toolkit, beeps, the three-button question
// and the file dialogs.
struct DialogHost {
    // Keyed by section and key. Reading through operator[] adds a missing entry as an empty
    // string, so an unset setting reads as "" or, as a number, 0.
    std::map<std::pair<std::string, std::string>, std::string> settings;
    // Allocations minus frees; TearDown expects 0 once the plug-in has exited.
    int blocks = 0;
    int beeps = 0;
    std::vector<std::string> questions;  // the name each save question named
    std::deque<int32_t> answers;         // to the save questions
    std::deque<std::string> files;       // chosen in the file dialogs, "" cancels
    std::vector<int32_t> fileDialogs;    // the services asked
};
// The service function receives no context pointer, so it finds the current test's host here. It
// is set before the plug-in starts and cleared after it has exited.
DialogHost* g_host = nullptr;

constexpr const char* kNoName = "without a name";

// What p1 and p2 hold depends on the code: a record, an address for the result, a size, a number
// or a string. The cases cast them accordingly, and a code without a case answers SVC_UNSERVED.
int32_t service(int32_t code, intptr_t p1, intptr_t p2) {
    DialogHost& h = *g_host;
    // The cast is made for every code but is meaningful for the settings codes alone; the other
    // cases must not read through b.
    auto* b = reinterpret_cast<ServiceSettingsBlock*>(p1);
    switch (code) {
        case SVC_SYS_HOST_INFO: {
            auto* info = reinterpret_cast<HostInfoRecord*>(p1);
            info->versionMajor = 4;
            info->versionMinor = 0;
            info->versionBuild = 23;
            return 0;
        }
        // p1 is where the block's address goes and p2 its size. calloc hands the block out zeroed.
        case SVC_MEM_ALLOC:
            *reinterpret_cast<void**>(p1) = std::calloc(1, size_t(p2));
            ++h.blocks;
            return 0;
        case SVC_MEM_FREE:
            std::free(reinterpret_cast<void*>(p1));
            --h.blocks;
            return 0;
        case SVC_SETTINGS_GET_STRING:
            std::snprintf(b->value.text, sizeof b->value.text, "%s",
                          h.settings[{b->section, b->key}].c_str());
            return 0;
        case SVC_SETTINGS_SET_STRING:
            h.settings[{b->section, b->key}] = b->value.text;
            return 0;
        // atoi gives 0 for a missing or non-numeric text, so these two codes never report an unset
        // value.
        case SVC_SETTINGS_GET_INT:
        case SVC_SETTINGS_GET_LONG:
            b->value.i32 = std::atoi(h.settings[{b->section, b->key}].c_str());
            return 0;
        case SVC_SETTINGS_SET_INT:
        case SVC_SETTINGS_SET_LONG:
            h.settings[{b->section, b->key}] = std::to_string(b->value.i32);
            return 0;
        case SVC_WIN_TOOLKIT:
            *reinterpret_cast<const PlugToolkit**>(p1) = plug_toolkit();
            return 0;
        case SVC_WIN_BEEP:
            ++h.beeps;
            return 0;
        case SVC_WIN_RESOURCE_STRING:
            std::snprintf(reinterpret_cast<char*>(p2), 254, "%s",
                          p1 == 2107   ? kNoName
                          : p1 == 2216 ? "All Files (*.*)|*.*|"
                                       : "");
            return 0;
        case SVC_SYS_SPLIT_PATH:
            return fsys_splitPath(reinterpret_cast<const char*>(p1),
                                  reinterpret_cast<FileSpec*>(p2));
        case SVC_DLG_ASK_BUTTONS: {
            auto* r = reinterpret_cast<const SvcButtonsRecord*>(p1);
            EXPECT_EQ(r->first, 2104);
            EXPECT_EQ(r->second, 2105);
            EXPECT_EQ(r->third, 2106);
            EXPECT_EQ(r->message, 2103);
            // insert holds either the string id 2107 or a pointer to a name. The id has to be
            // ruled out first, because the number is no address that can be read.
            h.questions.push_back(r->insert == 2107 ? kNoName
                                                    : reinterpret_cast<const char*>(r->insert));
            // With no answer scripted the question gets 2, which differs from the 0 (save) and 1
            // (discard) the tests use.
            if (h.answers.empty()) return 2;
            const int32_t a = h.answers.front();
            h.answers.pop_front();
            return a;
        }
        case SVC_DLG_OPEN_FILE:
        case SVC_DLG_SAVE_FILE: {
            auto* r = reinterpret_cast<SvcFileRecord*>(p1);
            h.fileDialogs.push_back(code);
            // The title id must fit the service, which catches a dialog that asks to open where it
            // should save.
            EXPECT_EQ(r->title, code == SVC_DLG_OPEN_FILE ? 2101 : 2102);
            // Both an empty queue and an empty entry count as cancelled, but only an entry is
            // taken off, so each dialog uses up one scripted file.
            if (h.files.empty() || h.files.front().empty()) {
                if (!h.files.empty()) h.files.pop_front();
                return 0;
            }
            std::snprintf(r->path, 256, "%s", h.files.front().c_str());
            h.files.pop_front();
            // A chosen file is reported as 2 and a cancelled dialog as 0.
            return 2;
        }
        default:
            return SVC_UNSERVED;
    }
}

// Starts the plug-in through its real entry point with the scripted service and stops it again
// after each test. The tests then call the dialog commands with records of their own or with the
// job's.
class SettingsDialogTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // Must come before the plug-in starts, since service() reads g_host on every call.
        g_host = &host_;
        dir_ = kaltest::makeScratchDir("kal-ripdlg");
        ASSERT_FALSE(dir_.empty());
        PlugInitRecord record{};
        record.languageSet = 2;
        ASSERT_EQ(plugin_entry(PLUG_OP_INIT, reinterpret_cast<intptr_t>(service),
                               reinterpret_cast<intptr_t>(&record)),
                  1);
        job_ = rip_job();
        ASSERT_NE(job_, nullptr);
    }
    void TearDown() override {
        // The hook is not part of the fixture, so one left set would still be called in the next
        // test.
        rip_testPrintHook() = nullptr;
        plugin_entry(PLUG_OP_EXIT, 0, 0);
        // Counted after the exit, when the plug-in has had its chance to free its memory.
        EXPECT_EQ(host_.blocks, 0);
        // A leftover answer or file means that a dialog asked less often than the test expects.
        EXPECT_TRUE(host_.answers.empty());
        EXPECT_TRUE(host_.files.empty());
        g_host = nullptr;
        fs::remove_all(dir_);
        UiTest::TearDown();
    }
    static bool focused(WINDOW dlg, int id) {
        return xvt_scr_get_focus_vobj() == xvt_win_get_ctl(dlg, id);
    }
    // The edit is focused with all of its text selected.
    static bool refused(WINDOW dlg, int id) {
        int first = -1, last = -1;
        // last > 0 rules out an empty edit, where a selection from 0 to 0 would pass for the whole
        // text.
        return focused(dlg, id) && xvt_test_text_sel(dlg, id, &first, &last) && first == 0 &&
               last == int(xvt_test_ctl_text(dlg, id).size()) && last > 0;
    }
    // Types each text; a refused one is tried with OK and must come back refused with a beep.
    struct EditStep {
        int edit;
        const char* text;
        bool accepted;
    };
    // Runs the steps in order in one open dialog. beeps starts from the current count, so each
    // refusal must add exactly one beep.
    void typeSteps(WINDOW dlg, std::initializer_list<EditStep> steps) {
        int beeps = host_.beeps;
        for (const EditStep& s : steps) {
            ASSERT_TRUE(xvt_test_type(dlg, s.edit, s.text));
            // OK on a good value could close the dialog, so accepted texts stay in the edit. They
            // are proven later: the next refusal has to name its own edit, and the last OK has to
            // succeed.
            if (s.accepted) continue;
            ASSERT_TRUE(xvt_test_press(dlg, 1));
            EXPECT_TRUE(refused(dlg, s.edit)) << s.text;
            EXPECT_EQ(host_.beeps, ++beeps) << s.text;
        }
    }
    static bool enabled(WINDOW dlg, int id) {
        return xvt_vobj_is_enabled(xvt_win_get_ctl(dlg, id));
    }
    static bool checked(WINDOW dlg, int id) { return xvt_ctl_is_checked(xvt_win_get_ctl(dlg, id)); }
    // A control that does not exist gives an empty list, which then fails the comparison.
    static std::vector<std::string> entries(WINDOW dlg, int id) {
        std::vector<std::string> out;
        WINDOW list = xvt_win_get_ctl(dlg, id);
        char text[256];
        for (int i = 0; list && i < xvt_list_count_all(list); ++i)
            out.push_back(xvt_list_get_elt(list, i, text, sizeof text));
        return out;
    }
    static int selected(WINDOW dlg, int id) {
        return xvt_list_get_sel_index(xvt_win_get_ctl(dlg, id));
    }

    DialogHost host_;
    JobContext* job_ = nullptr;
    std::string dir_;
};

// ---- calibration ----

TEST_F(SettingsDialogTest, CalibrationRefusesBadValuesOnTheirEdit) {
    CalibrationRecord r;
    rip_resetCalibration(&r);
    // The edits 6 to 16 stand for 0 to 100 % in steps of ten, so 11 is density[ink][5] and 9 is
    // density[ink][3]. The buttons 18 to 21 choose the ink, from cyan to black.
    r.flags = 0;           // the inks one by one
    r.density[2][3] = -1;  // yellow, 30 %
    char name[128] = "";
    host_.answers = {1};  // discard
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, 22), kNoName);
        EXPECT_TRUE(checked(dlg, 18));
        // The two values lie just outside the range 0 to 100. The limit itself is accepted further
        // down, where 100 closes the dialog.
        for (const char* bad : {"101", "-1"}) {
            ASSERT_TRUE(xvt_test_type(dlg, 11, bad));
            ASSERT_TRUE(xvt_test_press(dlg, 1));
            EXPECT_TRUE(refused(dlg, 11)) << bad;
        }
        EXPECT_EQ(host_.beeps, 2);
        // The bad value of another ink: the dialog turns to that ink.
        ASSERT_TRUE(xvt_test_type(dlg, 11, "55"));
        ASSERT_TRUE(xvt_test_press(dlg, 1));
        // OK checks the whole table and not just the ink on show: cyan is good now, so yellow's -1
        // is found and its button is checked.
        EXPECT_TRUE(checked(dlg, 20));
        EXPECT_FALSE(checked(dlg, 18));
        EXPECT_EQ(xvt_test_ctl_text(dlg, 9), "-1");
        EXPECT_TRUE(refused(dlg, 9));
        EXPECT_EQ(host_.beeps, 3);
        ASSERT_TRUE(xvt_test_type(dlg, 9, "100"));
        ASSERT_TRUE(xvt_test_press(dlg, 1));
    });
    // Discard concerns the file alone: the command still returns 1 and the changed table is in the
    // record.
    EXPECT_EQ(rip_calibrationCommand(nullptr, &r, name, sizeof name), 1);
    EXPECT_EQ(host_.questions, std::vector<std::string>{kNoName});
    EXPECT_EQ(r.density[0][5], 55);
    EXPECT_EQ(r.density[2][3], 100);
    // Magenta still has its default of 50, so the 55 went to cyan alone.
    EXPECT_EQ(r.density[1][5], 50);
}

TEST_F(SettingsDialogTest, CalibrationWithAllInksSavesUnderItsName) {
    CalibrationRecord r;
    rip_resetCalibration(&r);
    char name[128];
    text_copy(name, sizeof name, dir_ + "/lin.ZCA");
    host_.answers = {0};  // save
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, 22), dir_ + "/lin.ZCA");
        EXPECT_TRUE(checked(dlg, 17));
        // With one table for all inks there is no ink to choose, so the four buttons are neither
        // enabled nor checked.
        for (int radio = 18; radio <= 21; ++radio)
            EXPECT_FALSE(enabled(dlg, radio) || checked(dlg, radio));
        ASSERT_TRUE(xvt_test_type(dlg, 11, "47"));
        ASSERT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(rip_calibrationCommand(nullptr, &r, name, sizeof name), 1);
    // The question names the file without its directory, unlike the dialog, which shows the whole
    // path.
    EXPECT_EQ(host_.questions, std::vector<std::string>{"lin.ZCA"});
    for (const auto& ink : r.density)
        EXPECT_EQ(ink[5], 47);
    CalibrationRecord saved;
    ASSERT_EQ(rip_readCalibration(&saved, (dir_ + "/lin.ZCA").c_str()), 0);
    // Comparing the encoded forms covers all that is stored in a file, not just the densities.
    EXPECT_EQ(blk_encodeCalibration(saved), blk_encodeCalibration(r));

    // Unchanged: no question. Cancel leaves record and name as they were.
    xvt_test_answer_next(1);
    // OK on an unchanged table returns 1 as well; what tells it apart is that no second question
    // is asked.
    EXPECT_EQ(rip_calibrationCommand(nullptr, &r, name, sizeof name), 1);
    xvt_test_on_next_modal([&](WINDOW dlg) {
        ASSERT_TRUE(xvt_test_type(dlg, 6, "12"));
        ASSERT_TRUE(xvt_test_press(dlg, 2));
    });
    EXPECT_EQ(rip_calibrationCommand(nullptr, &r, name, sizeof name), 0);
    EXPECT_EQ(host_.questions.size(), 1u);
    // With all inks together the 12 would have reached black's 0 % too, so this value shows that
    // Cancel kept it out of the record.
    EXPECT_EQ(r.density[3][0], 0);
}

TEST_F(SettingsDialogTest, CalibrationFilesTakeTheirExtension) {
    CalibrationRecord r;
    rip_resetCalibration(&r);
    r.flags = 0;
    char name[128] = "";
    // An older file to load: its table comes, its colour management does not.
    CalibrationRecord older = r;
    older.density[1][10] = 90;
    // The flag is set on purpose: without it the unchecked switch 50 after loading would prove
    // nothing.
    older.flags = CAL_FLAG_COLOUR_MANAGEMENT;
    std::vector<uint8_t> body = blk_encodeCalibration(older);
    // Cuts the encoded record to the length of the older body; the header written below is that of
    // the older file.
    body.resize(348);
    const std::string v2 = dir_ + "/old.zca";
    std::ofstream(v2, std::ios::binary)
        << std::string("ACRZ\x02\0\0\0", 8) << std::string(body.begin(), body.end());
    // Used up in this order: two saves, then two loads, the first of which fails.
    host_.files = {dir_ + "/x.abc", dir_ + "/y", dir_ + "/bad", v2};
    // Four bytes are less than the eight of the header written above, so the file cannot be read.
    std::ofstream(dir_ + "/bad") << "ACRZ";
    xvt_test_on_next_modal([&](WINDOW dlg) {
        ASSERT_TRUE(xvt_test_press(dlg, 4));
        // A foreign extension is replaced, so x.abc becomes x.ZCA; a name without one gets it
        // added, so y becomes y.ZCA.
        EXPECT_EQ(xvt_test_ctl_text(dlg, 22), dir_ + "/x.ZCA");
        ASSERT_TRUE(xvt_test_press(dlg, 4));
        EXPECT_EQ(xvt_test_ctl_text(dlg, 22), dir_ + "/y.ZCA");
        // A file that cannot be read changes nothing.
        ASSERT_TRUE(xvt_test_press(dlg, 3));
        EXPECT_EQ(xvt_test_ctl_text(dlg, 22), dir_ + "/y.ZCA");
        ASSERT_TRUE(xvt_test_press(dlg, 3));
        EXPECT_EQ(xvt_test_ctl_text(dlg, 22), v2);
        EXPECT_TRUE(checked(dlg, 18));
        EXPECT_FALSE(checked(dlg, 50));
        ASSERT_TRUE(xvt_test_press(dlg, 19));
        // Button 19 shows magenta and edit 16 its 100 % value, where the older table has 90.
        EXPECT_EQ(xvt_test_ctl_text(dlg, 16), "90");
        ASSERT_TRUE(xvt_test_press(dlg, 2));
    });
    EXPECT_EQ(rip_calibrationCommand(nullptr, &r, name, sizeof name), 0);
    // Saving takes effect at once, so the files remain although the dialog is cancelled
    // afterwards.
    EXPECT_TRUE(fs::exists(dir_ + "/x.ZCA"));
    EXPECT_FALSE(fs::exists(dir_ + "/x.abc"));
    EXPECT_TRUE(fs::exists(dir_ + "/y.ZCA"));
    EXPECT_EQ(host_.fileDialogs, (std::vector<int32_t>{SVC_DLG_SAVE_FILE, SVC_DLG_SAVE_FILE,
                                                       SVC_DLG_OPEN_FILE, SVC_DLG_OPEN_FILE}));
    // The names shown in the dialog belong to its working copy, and Cancel leaves the caller's
    // name empty.
    EXPECT_STREQ(name, "");
}

TEST_F(SettingsDialogTest, CalibrationUseSwitchesToColourManagement) {
    CalibrationRecord r;
    rip_resetCalibration(&r);
    r.flags = 0;
    char name[128] = "";
    host_.answers = {1};
    // Called in place of printing the test page. It runs while the dialog is still open and looks
    // at the job, not at the dialog.
    rip_testPrintHook() = [](int32_t flags) {
        EXPECT_EQ(flags, 0x3A);
        // The record being edited is r, not the job's, so the 13 can be here only because the
        // dialog lends its table to the job for the print.
        EXPECT_EQ(rip_job()->calibration.density[0][1], 13);
        rip_job()->pageCounter = 7;  // seen from the test
        return int32_t(0);
    };
    const CalibrationRecord before = job_->calibration;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_FALSE(enabled(dlg, 52));
        EXPECT_TRUE(enabled(dlg, 24));
        ASSERT_TRUE(xvt_test_press(dlg, 50));
        EXPECT_TRUE(enabled(dlg, 52));
        // These belong to the density table, which is out of use while colour management is on.
        for (int id : {5, 6, 16, 17, 18, 21, 24})
            EXPECT_FALSE(enabled(dlg, id)) << id;
        // The press on 52 does not return until the inner dialog has closed, so its script must be
        // registered before that press.
        xvt_test_on_next_modal([](WINDOW cm) { ASSERT_TRUE(xvt_test_press(cm, 2)); });
        ASSERT_TRUE(xvt_test_press(dlg, 52));
        ASSERT_TRUE(xvt_test_press(dlg, 50));
        EXPECT_FALSE(enabled(dlg, 52));
        EXPECT_TRUE(enabled(dlg, 6) && enabled(dlg, 18));
        // The test page prints with the table as the dialog holds it.
        ASSERT_TRUE(xvt_test_type(dlg, 7, "13"));
        ASSERT_TRUE(xvt_test_press(dlg, 23));
        ASSERT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(rip_calibrationCommand(nullptr, &r, name, sizeof name), 1);
    EXPECT_EQ(job_->pageCounter, 7);
    // After the print the job has its own calibration back, byte for byte.
    EXPECT_EQ(blk_encodeCalibration(job_->calibration), blk_encodeCalibration(before));
    // Switch 50 was pressed twice, on and off again, so the flag ends as it began.
    EXPECT_EQ(r.flags & CAL_FLAG_COLOUR_MANAGEMENT, 0u);
}

// ---- colour management ----

TEST_F(SettingsDialogTest, ColourManagementListsProfilesByColourSpace) {
    const std::string in = dir_ + "/in/", out = dir_ + "/out/", lin = dir_ + "/lin/";
    for (const std::string& d : {in, out, lin})
        fs::create_directories(d);
    // These profiles come from the system. copy_file throws if one is missing, which fails the
    // test at this point.
    fs::copy_file("/usr/share/color/icc/sRGB.icc", in + "sRGB.icc");
    fs::copy_file("/usr/share/color/icc/ghostscript/default_cmyk.icc", in + "cmyk.icc");
    fs::copy_file("/usr/share/color/icc/Gray.icc", in + "Gray.icc");
    // An ICC header names its colour space at byte 16, hence the sixteen filler bytes. The small
    // letters and the .ICM ending must both be recognised for the file to be listed.
    std::ofstream(in + "lower.ICM", std::ios::binary) << std::string(16, 'x') << "rgb xxxx";
    // The text has RGB at byte 16 too, so it is the extension that keeps this file out.
    std::ofstream(in + "notes.txt") << "RGB RGB RGB RGB RGB";
    for (const char* f : {"b.icc", "a.ICC"})
        std::ofstream(out + f) << "x";
    // l3.zco has the wrong extension for a linearisation and must be missing from the lists.
    for (const char* f : {"l1.zca", "L2.ZCA", "l3.zco"})
        std::ofstream(lin + f) << "x";
    host_.settings[{"Settings", "InputProfiles"}] = in;
    host_.settings[{"Settings", "OutputProfiles"}] = out;
    host_.settings[{"Settings", "Linearisation"}] = lin;

    CalibrationRecord r;
    rip_resetCalibration(&r);
    r.flags = CAL_FLAG_RGB_ICC_BITMAP;
    // Spelt differently from sRGB.icc on disk: it must be found regardless of case, and OK stores
    // the spelling of the list.
    r.rgbIccBitmap = "srgb.icc";
    r.cmykIccBitmap = "Default";
    r.outputProfile = "gone.icc";
    const std::vector<uint8_t> before = blk_encodeCalibration(r);
    // "Default" comes first and then the files that fit the list's colour space. Gray.icc fits
    // neither list.
    const std::vector<std::string> rgb = {"Default", "lower.ICM", "sRGB.icc"};
    const std::vector<std::string> cmyk = {"Default", "cmyk.icc"};
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_EQ(entries(dlg, 1205), rgb);
        EXPECT_EQ(entries(dlg, 1210), rgb);
        EXPECT_EQ(entries(dlg, 1211), cmyk);
        EXPECT_EQ(entries(dlg, 1213), cmyk);
        // These files hold a single x, so output profiles are listed by extension without a look
        // at their contents.
        EXPECT_EQ(entries(dlg, 1208), (std::vector<std::string>{"a.ICC", "b.icc"}));
        for (int id : {1206, 1215, 1216, 1217})
            EXPECT_EQ(entries(dlg, id), (std::vector<std::string>{"L2.ZCA", "l1.zca"}));
        EXPECT_EQ(selected(dlg, 1205), 2);
        EXPECT_EQ(selected(dlg, 1211), 0);
        EXPECT_EQ(selected(dlg, 1208), 0);  // the stored profile is gone
        EXPECT_TRUE(enabled(dlg, 1205) && enabled(dlg, 1208));
        EXPECT_FALSE(enabled(dlg, 1210) || enabled(dlg, 1206));
        ASSERT_TRUE(xvt_test_press(dlg, 1236));
        // The ICC bitmap use was the one in force. Without it the output profile has no user
        // either, so 1208 goes off together with the input list.
        EXPECT_FALSE(enabled(dlg, 1205) || enabled(dlg, 1208));
        ASSERT_TRUE(xvt_test_press(dlg, 1243));
        EXPECT_TRUE(enabled(dlg, 1217));
        ASSERT_TRUE(xvt_test_press(dlg, 2));
    });
    EXPECT_EQ(rip_colourManagementDialog(nullptr, &r), 0);
    // The stale output profile was shown as entry 0, but Cancel must not write that substitute
    // into the record.
    EXPECT_EQ(blk_encodeCalibration(r), before);

    xvt_test_on_next_modal([&](WINDOW dlg) {
        ASSERT_TRUE(xvt_test_press(dlg, 1244));
        ASSERT_TRUE(xvt_test_select(dlg, 1213, 1, false));
        // Index 1 is b.icc, so the stored result cannot be mistaken for the fallback to index 0.
        ASSERT_TRUE(xvt_test_select(dlg, 1208, 1, false));
        ASSERT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(rip_colourManagementDialog(nullptr, &r), 1);
    EXPECT_EQ(r.flags, uint32_t(CAL_FLAG_RGB_ICC_BITMAP | CAL_FLAG_CMYK_ICC_VECTOR));
    EXPECT_EQ(r.rgbIccBitmap, "sRGB.icc");
    EXPECT_EQ(r.cmykIccVector, "cmyk.icc");
    EXPECT_EQ(r.outputProfile, "b.icc");
}

// ---- colour correction ----

TEST_F(SettingsDialogTest, ColourCorrectionChecksItsRanges) {
    ColourCorrectionRecord r;
    rip_resetColourCorrection(&r);
    char name[128] = "";
    host_.answers = {1};
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, 1042), "1.000");
        EXPECT_FALSE(xvt_test_press(dlg, 3));  // hidden
        // Edit 1042 is gamma, 16 black generation, 15 under-colour removal, 1041 contrast and 1040
        // brightness. Limits are tried on both sides where possible: gamma 10 is taken and 10.001
        // refused, contrast -100 is taken and 101 refused.
        typeSteps(dlg, {{1042, "0.01", false},
                        {1042, "10.001", false},
                        {1042, "10", true},
                        {16, "-1", false},
                        {16, "0", true},
                        {15, "-100", true},
                        {1041, "101", false},
                        {1041, "-100", true},
                        {1040, "20", true}});
        ASSERT_TRUE(xvt_test_press(dlg, 1141));
        ASSERT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(rip_colourCorrectionCommand(nullptr, &r, name, sizeof name), 1);
    // The reset record treats the inks together, so one typed value must arrive in all four
    // places.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.brightness[i], 20);
        EXPECT_EQ(r.contrast[i], -100);
        EXPECT_EQ(r.gamma[i], 10.0f);
    }
    EXPECT_EQ(r.underColourRemoval, -100);
    EXPECT_EQ(r.blackGeneration, 0);
    // The reset record has the flags 0x7; the press on 1141 added the fourth one.
    EXPECT_EQ(r.flags, 0xFu);
}

TEST_F(SettingsDialogTest, ColourCorrectionStoresUcrAgainAndTakesACommaInGamma) {
    ColourCorrectionRecord r;
    rip_resetColourCorrection(&r);
    r.flags = CC_FLAG_BLACK_GENERATION;  // inks one by one, no under-colour removal
    char name[128] = "";
    host_.answers = {1};
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_FALSE(enabled(dlg, 15));
        EXPECT_TRUE(enabled(dlg, 16));
        // Button 1038 is the ink with index 2. Pressing 1036 leaves that ink, which stores the
        // typed gamma and shows that of index 0.
        ASSERT_TRUE(xvt_test_press(dlg, 1038));
        ASSERT_TRUE(xvt_test_type(dlg, 1042, "2,5"));
        ASSERT_TRUE(xvt_test_press(dlg, 1036));
        EXPECT_EQ(xvt_test_ctl_text(dlg, 1042), "1.000");
        ASSERT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(rip_colourCorrectionCommand(nullptr, &r, name, sizeof name), 1);
    // "2,5" is read as 2.5; a reader that stopped at the comma would give 2.
    EXPECT_EQ(r.gamma[2], 2.5f);
    EXPECT_EQ(r.gamma[0], 1.0f);
    // No under-colour control was touched, yet its flag is set: OK stores it again even when the
    // dialog opened without it.
    EXPECT_EQ(r.flags, uint32_t(CC_FLAG_UCR | CC_FLAG_BLACK_GENERATION));
}

// ---- raster ----

TEST_F(SettingsDialogTest, RasterMethodsFixWhatTheyScreen) {
    job_->driverRecord = drv_handOut(DRV_CANON_BJC800);
    // The list of resolutions below rests on this number: 360 divided by 1 to 8, so 360/7 gives
    // 51.43.
    ASSERT_EQ(job_->driverRecord->dpi, 360);
    RasterSettingsRecord r;
    RasterMethod method{};
    rip_resetRasterSettings(&r, &method);
    r.methodIndex = 1;
    // The reduction is an index into that list, so 6 stands for the divisor 7 and selects 51.43.
    r.resolutionReduction = 6;
    // The method record has to match methodIndex, as the dialog is handed both.
    rmeth_fetch(1, &method);
    char name[128] = "";
    host_.answers = {1};
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_EQ(entries(dlg, 1057),
                  (std::vector<std::string>{"PostScript", "TintorelRaster", "Tintorel-Smooth",
                                            "Floyd-Steinberg", "Ordered Dither", "FM-Screen"}));
        EXPECT_EQ(entries(dlg, 1058),
                  (std::vector<std::string>{"360.00", "180.00", "120.00", "90.00", "72.00", "60.00",
                                            "51.43", "45.00"}));
        EXPECT_EQ(selected(dlg, 1057), 1);
        EXPECT_EQ(selected(dlg, 1058), 6);
        // This method uses no frequency, angle or spot function, so these controls are disabled
        // and the spot list has nothing selected.
        EXPECT_EQ(selected(dlg, 1045), -1);
        for (int id : {1048, 1049, 1045, 1051, 1050})
            EXPECT_FALSE(enabled(dlg, id)) << id;
        EXPECT_TRUE(enabled(dlg, 1058));
        EXPECT_EQ(xvt_test_ctl_text(dlg, 1048), "");

        // PostScript screening with all inks: the angle stays, a frequency goes into all four.
        ASSERT_TRUE(xvt_test_select(dlg, 1057, 0, false));
        // The angle is locked because one angle for all inks would overwrite the four different
        // ones; the resolution is locked because this method does not use it.
        EXPECT_FALSE(enabled(dlg, 1049) || enabled(dlg, 1058));
        EXPECT_TRUE(enabled(dlg, 1048) && enabled(dlg, 1045) && enabled(dlg, 1051));
        EXPECT_EQ(selected(dlg, 1045), 0);
        EXPECT_EQ(xvt_test_ctl_text(dlg, 1048), "60.000");
        ASSERT_TRUE(xvt_test_type(dlg, 1048, "85"));
        ASSERT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(rip_rasterCommand(nullptr, &r, &method, name, sizeof name), 1);
    EXPECT_EQ(r.methodIndex, 0);
    EXPECT_STREQ(method.name, "PostScript");
    EXPECT_EQ(r.frequency, (std::array<float, 4>{85, 85, 85, 85}));
    // The four default angles come through unchanged, although the frequency was set for all inks
    // together.
    EXPECT_EQ(r.angle, (std::array<float, 4>{15, 75, 90, 45}));
    // The reduction of 6 belonged to the former method and is cleared with the change to
    // PostScript.
    EXPECT_EQ(r.resolutionReduction, 0);
    EXPECT_EQ(r.spotName, "Default");
}

TEST_F(SettingsDialogTest, RasterAnglesAndFrequenciesHaveTheirRanges) {
    RasterSettingsRecord r;
    RasterMethod method{};
    rip_resetRasterSettings(&r, &method);
    // Leaving out the flag for all inks makes the angle editable, which the steps below need.
    r.flags = RS_FLAG_INTERPOLATE;  // inks one by one
    char name[128] = "";
    host_.answers = {1};
    const RasterSettingsRecord jobBefore = job_->raster;
    rip_testPrintHook() = [](int32_t) {
        // The page prints with the dialog's values, so the job must hold the 30 that was typed a
        // moment before and is not yet confirmed.
        EXPECT_EQ(rip_job()->raster.angle[1], 30.0f);
        rip_job()->pageCounter = 3;
        return int32_t(0);
    };
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_TRUE(enabled(dlg, 1049) && enabled(dlg, 1052));
        // Edit 1049 is the angle, where -1 is refused and 360 is still taken. Edit 1048 is the
        // frequency, where 3 is taken and both 2.9 and 300.5 are refused.
        typeSteps(dlg, {{1049, "-1", false},
                        {1049, "360", true},
                        {1048, "2.9", false},
                        {1048, "300.5", false},
                        {1048, "3", true}});
        // Changing to the second ink stores the first one's 360 and 3, which are checked in the
        // record at the end.
        ASSERT_TRUE(xvt_test_press(dlg, 1053));
        ASSERT_TRUE(xvt_test_type(dlg, 1049, "30"));
        ASSERT_TRUE(xvt_test_press(dlg, 3));
        ASSERT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(rip_rasterCommand(nullptr, &r, &method, name, sizeof name), 1);
    EXPECT_EQ(job_->pageCounter, 3);
    // The job's raster was borrowed for the print alone and has its angles back.
    EXPECT_EQ(job_->raster.angle, jobBefore.angle);
    EXPECT_EQ(r.angle[0], 360.0f);
    EXPECT_EQ(r.frequency[0], 3.0f);
    EXPECT_EQ(r.angle[1], 30.0f);
    EXPECT_EQ(r.flags, uint32_t(RS_FLAG_INTERPOLATE));
}

// ---- layout ----

TEST_F(SettingsDialogTest, EveryDialogShowsItsControlsWholeAndApart) {
    // Registers a script for one dialog, so each call must be followed by the one command that
    // opens it.
    auto check = [](const char* which) {
        // The script runs after check() has returned, so the name is captured by value; a
        // reference would refer to a parameter that is gone.
        xvt_test_on_next_modal([which](WINDOW dlg) {
            for (const std::string& fault : xvt_test_layout_faults(dlg))
                ADD_FAILURE() << which << ": " << fault;
            // Cancel keeps the job's records as they are and lets the next command run.
            ASSERT_TRUE(xvt_test_press(dlg, 2));
        });
    };
    char name[128] = "";
    check("calibration");
    rip_calibrationCommand(nullptr, &job_->calibration, name, sizeof name);
    check("colour management");
    rip_colourManagementDialog(nullptr, &job_->calibration);
    check("colour correction");
    rip_colourCorrectionCommand(nullptr, &job_->colourCorrection, name, sizeof name);
    check("raster");
    rip_rasterCommand(nullptr, &job_->raster, &job_->rasterMethod, name, sizeof name);
    check("job information");
    rip_jobInfoCommand(nullptr, &job_->jobInfoFlags, job_->jobInfoText, sizeof job_->jobInfoText);
}

// ---- start-up ----

TEST_F(SettingsDialogTest, TheNamedFilesAreLoadedAtStartOrForgotten) {
    CalibrationRecord cal;
    rip_resetCalibration(&cal);
    cal.density[1][4] = 44;
    ASSERT_EQ(rip_writeCalibration(&cal, (dir_ + "/c.ZCA").c_str()), 0);
    RasterSettingsRecord ras;
    RasterMethod method{};
    rip_resetRasterSettings(&ras, &method);
    // Index 9 lies beyond the six methods of the table, so the file can be written but must not be
    // accepted on loading.
    ras.methodIndex = 9;
    ASSERT_EQ(rip_writeRasterSettings(&ras, (dir_ + "/r.ZRA").c_str()), 0);
    // The files are read at start-up, so the plug-in is stopped and started again with the
    // settings in place. TearDown stops the second run.
    plugin_entry(PLUG_OP_EXIT, 0, 0);
    // The two spaces at the end of the section name are part of the key; without them the lookup
    // would find nothing.
    host_.settings[{"Tintorel  ", "CALIB_FILE"}] = dir_ + "/c.ZCA";
    host_.settings[{"Tintorel  ", "COLCOR_FILE"}] = dir_ + "/missing.ZCO";
    host_.settings[{"Tintorel  ", "RASTER_FILE"}] = dir_ + "/r.ZRA";
    PlugInitRecord record{};
    record.languageSet = 2;
    ASSERT_EQ(plugin_entry(PLUG_OP_INIT, reinterpret_cast<intptr_t>(service),
                           reinterpret_cast<intptr_t>(&record)),
              1);
    // Fetched again after the restart; job_ was set by SetUp from the first run.
    const JobContext* job = rip_job();
    EXPECT_EQ(std::string(job->calibrationFile), dir_ + "/c.ZCA");
    EXPECT_EQ(job->calibration.density[1][4], 44);
    // A file that is missing leaves no name behind, and the correction has the flags of a reset
    // record.
    EXPECT_STREQ(job->colourCorrectionFile, "");
    EXPECT_EQ(job->colourCorrection.flags, 0x7u);
    // A method beyond the table: the defaults, and the name is not kept.
    EXPECT_STREQ(job->rasterFile, "");
    EXPECT_EQ(job->raster.methodIndex, 0);
    EXPECT_EQ(job->raster.flags, 0x3u);
    EXPECT_STREQ(job->rasterMethod.name, "PostScript");
    EXPECT_EQ(job->spotFunctionCount, 1);
    EXPECT_EQ(job->rasterMethodCount, 6);
}

// ---- job information and the menu ----

TEST_F(SettingsDialogTest, JobInfoRebuildsItsFlagsAndCutsTheText) {
    // The boxes 1057, 1058, 1059 and 1061 stand for the bits 0 to 3, so 0x5 checks the first and
    // the third.
    job_->jobInfoFlags = 0x5;
    text_copy(job_->jobInfoText, sizeof job_->jobInfoText, "old");
    // The slot decides which dialog a menu command opens: with 301 here, the command sent below
    // leads to the job information.
    job_->menuIds[2] = 301;
    const std::string longText(100, 'x');
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_TRUE(checked(dlg, 1057) && checked(dlg, 1059));
        EXPECT_FALSE(checked(dlg, 1058) || checked(dlg, 1061));
        // The text can be edited while box 1061 is checked, so the script has to press that box
        // before typing.
        EXPECT_FALSE(enabled(dlg, 1060));
        ASSERT_TRUE(xvt_test_press(dlg, 1061));
        EXPECT_TRUE(enabled(dlg, 1060));
        ASSERT_TRUE(xvt_test_press(dlg, 1057));
        ASSERT_TRUE(xvt_test_type(dlg, 1060, longText.c_str()));
        ASSERT_TRUE(xvt_test_press(dlg, 1));
    });
    BusMenuRecord rec{};
    rec.header = {BUSREC_MENU, int32_t(sizeof rec), nullptr, nullptr};
    rec.command = 301;
    EXPECT_EQ(rip_handleEvent(int32_t(MSG_MENU_COMMAND), reinterpret_cast<intptr_t>(&rec)), 1);
    // Bit 0 was switched off and bit 3 on: 0x5 becomes 0x4 + 0x8 = 0xC.
    EXPECT_EQ(job_->jobInfoFlags, 0xC);
    // Of the 100 characters 79 are kept, followed by the terminating zero.
    EXPECT_EQ(std::string(job_->jobInfoText), longText.substr(0, 79));
}

}  // namespace
