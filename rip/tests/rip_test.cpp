// The RIP's start-up, settings and driver protocol against a scripted host service function that
// keeps the settings file in memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/colour_entry.h"
#include "core/contour.h"
#include "core/list.h"
#include "core/messages.h"
#include "core/path.h"
#include "platform/dirs.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"
#include "rip/rip_ps_setup.h"

namespace {

// The parameters are kept as bare numbers. A pointer among them may lead to a caller's local that
// is gone by the time a test looks, so the tests compare the values and do not follow them.
struct FakeCall {
    int32_t code;
    intptr_t p1, p2;
};

// The three members are independent: a key stored as text reads as 0 through the integer and
// double services. Int and long settings share i32.
struct Value {
    std::string text;
    int32_t i32 = 0;
    double d = 0;
};

// The scripted host: settings by section and key, memory, the host information.
struct ScriptHost {
    // Survives stop() and start(), so a restarted plug-in finds what the previous run wrote back.
    std::map<std::pair<std::string, std::string>, Value> settings;
    std::vector<std::pair<std::string, std::string>> written;  // in order
    // Allocations less frees; TearDown expects it to be back at 0.
    int blocks = 0;
    std::string programDir;
    std::vector<FakeCall> calls;  // every service but memory and settings
    std::string colourName;       // of every object asked
    // The other services' answers; unserved when unset.
    std::function<int32_t(int32_t code, intptr_t p1, intptr_t p2)> script;
    // Counts from the log, so the services that service() answers without logging, such as memory,
    // settings and the program directory, give 0 here.
    int32_t countOf(int32_t code) const {
        int32_t n = 0;
        for (const FakeCall& c : calls)
            n += c.code == code;
        return n;
    }
};
// The plug-in receives service() as a bare function address without a context, so the current
// test's host has to be reachable from here. It is set from SetUp to the end of TearDown.
ScriptHost* g_host = nullptr;

// The codes named in the switch are answered from ScriptHost. Any other code is logged first and
// then passed to the test's script, so the log also holds the calls that nobody served.
int32_t service(int32_t code, intptr_t p1, intptr_t p2) {
    ScriptHost& h = *g_host;
    // Just a cast, as p1 is a settings block for the settings codes alone. key() reads through it
    // when called, which the other cases must not do.
    auto* b = reinterpret_cast<ServiceSettingsBlock*>(p1);
    auto key = [&] { return std::make_pair(std::string(b->section), std::string(b->key)); };
    switch (code) {
        case SVC_SYS_HOST_INFO: {
            auto* info = reinterpret_cast<HostInfoRecord*>(p1);
            info->versionMajor = 4;
            info->versionMinor = 0;
            info->versionBuild = 23;
            return 0;
        }
        case SVC_SYS_PROGRAM_DIR:
            std::snprintf(reinterpret_cast<char*>(p1), 256, "%s", h.programDir.c_str());
            return 0;
        // Blocks come zeroed from calloc. The counter moves with each request, so the balance
        // shows a missing or a doubled free.
        case SVC_MEM_ALLOC:
            *reinterpret_cast<void**>(p1) = std::calloc(1, size_t(p2));
            ++h.blocks;
            return 0;
        case SVC_MEM_FREE:
            std::free(reinterpret_cast<void*>(p1));
            --h.blocks;
            return 0;
        // An absent key is no error: it gives an empty text, and 0 from the numeric services
        // below, just as in a new settings file. The plug-in's defaults have to come from that.
        case SVC_SETTINGS_GET_STRING: {
            auto it = h.settings.find(key());
            std::snprintf(b->value.text, sizeof b->value.text, "%s",
                          it == h.settings.end() ? "" : it->second.text.c_str());
            return 0;
        }
        case SVC_SETTINGS_GET_INT:
        case SVC_SETTINGS_GET_LONG: {
            auto it = h.settings.find(key());
            b->value.i32 = it == h.settings.end() ? 0 : it->second.i32;
            return 0;
        }
        case SVC_SETTINGS_GET_DOUBLE: {
            auto it = h.settings.find(key());
            b->value.d = it == h.settings.end() ? 0 : it->second.d;
            return 0;
        }
        case SVC_SETTINGS_SET_STRING:
            h.settings[key()].text = b->value.text;
            h.written.push_back(key());
            return 0;
        case SVC_SETTINGS_SET_INT:
        case SVC_SETTINGS_SET_LONG:
            h.settings[key()].i32 = b->value.i32;
            h.written.push_back(key());
            return 0;
        case SVC_SETTINGS_SET_DOUBLE:
            h.settings[key()].d = b->value.d;
            h.written.push_back(key());
            return 0;
        // Every object gets the same colour name, cut to 34 characters and the terminator. The
        // call is logged so that tests can see which object was asked about.
        case SVC_ATTR_GET_COLOUR:
            h.calls.push_back({code, p1, p2});
            std::snprintf(reinterpret_cast<ColourEntry*>(p2)->name, 35, "%s", h.colourName.c_str());
            return 0;
        default:
            h.calls.push_back({code, p1, p2});
            return h.script ? h.script(code, p1, p2) : SVC_UNSERVED;
    }
}

class RipTest : public ::testing::Test {
  protected:
    void SetUp() override { g_host = &host_; }
    // The plug-in is stopped first because it frees its blocks and writes its settings through
    // service(), which needs g_host. Tests that stopped it themselves cause a second exit here, so
    // an exit without a running plug-in must do no harm.
    void TearDown() override {
        stop();
        EXPECT_EQ(host_.blocks, 0);
        g_host = nullptr;
    }
    // The plug-in started as the host does: plugin_entry's answer.
    int32_t start(int32_t languageSet = 2) {
        // Clearing the record keeps answers of an earlier start from passing for new ones.
        // Language set 2 gives the English texts and 1 the German ones; a successful start answers
        // 1.
        record_ = {};
        record_.languageSet = languageSet;
        return plugin_entry(PLUG_OP_INIT, reinterpret_cast<intptr_t>(service),
                            reinterpret_cast<intptr_t>(&record_));
    }
    void stop() { plugin_entry(PLUG_OP_EXIT, 0, 0); }
    // Stopped (which writes the settings back), the settings changed, started again.
    template <typename Change>
    void restartWith(Change change) {
        // The stop has to come before the change, since its write-back would overwrite the changed
        // values. It may also be the first call of a test, with nothing started yet. Clearing the
        // log afterwards leaves wasWritten() with the new start's writes.
        stop();
        change();
        host_.written.clear();
        ASSERT_EQ(start(), 1);
    }
    // Tells whether a write took place, even one that left the value as it was, which the settings
    // map alone cannot show.
    bool wasWritten(const std::string& section, const std::string& key) const {
        for (const auto& w : host_.written)
            if (w.first == section && w.second == key) return true;
        return false;
    }
    // Looking up a missing key creates it with an empty text and zeros. Use wasWritten() to check
    // that the plug-in left a key alone.
    Value& setting(const std::string& section, const std::string& key) {
        return host_.settings[{section, key}];
    }
    ScriptHost host_;
    PlugInitRecord record_{};
};

TEST_F(RipTest, RegistersAndStartsWithAnEmptySection) {
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(record_.id, PLUGIN_ID_COLOUR_RIP);
    EXPECT_EQ(record_.flags, 2);
    // The two trailing spaces belong to the name. The settings section is spelled the same way, so
    // a key looked up under "Tintorel" without them would not be found.
    EXPECT_STREQ(record_.name, "Tintorel  ");
    EXPECT_EQ(record_.version, 1025);
    // Bit 31 is set, so the mask is compared as unsigned; as a signed number it would be negative.
    EXPECT_EQ(uint32_t(record_.mask), 0xBCA40000u);
    EXPECT_EQ(record_.priority, 6000);

    const JobContext* job = rip_job();
    ASSERT_NE(job, nullptr);
    const std::string ripPath = dir_userData() + "/TINTOREL";
    EXPECT_EQ(std::string(job->ripPath), ripPath);
    EXPECT_EQ(std::string(job->logPath), ripPath + "/TINTOREL.LOG");
    EXPECT_EQ(std::string(job->ttFontPath), "/usr/share/fonts");
    EXPECT_EQ(std::string(job->atmFontPath), "/usr/share/fonts/type1");
    EXPECT_EQ(job->memory, 8);
    EXPECT_EQ(job->totalSize, 4000000);
    EXPECT_EQ(job->maxLog, 32000);
    EXPECT_DOUBLE_EQ(job->resolutionX, 11.811023622047244);
    EXPECT_DOUBLE_EQ(job->resolutionY, 11.811023622047244);
    EXPECT_EQ(job->driverCount, 22);
    EXPECT_EQ(job->driverIndex, 0);
    EXPECT_EQ(job->queueTimer, -1);
    EXPECT_STREQ(job->caption, "Tintorel - ENCAD NovaJET");
    EXPECT_STREQ(job->testPageItem.text, "Print Testpage");

    // Written at once: the profile path and the colour library's five keys, nothing else yet.
    const std::string profiles = ripPath + "/PROFILES";
    // PROFILE_PATH has no slash at its end, while the colour library's folders below it do end in
    // one.
    EXPECT_EQ(setting("Tintorel  ", "PROFILE_PATH").text, profiles);
    EXPECT_EQ(setting("Settings", "InputProfiles").text, profiles + "/InputProfiles/");
    EXPECT_EQ(setting("Settings", "Linearisation").text, profiles + "/Linearisation/");
    EXPECT_TRUE(wasWritten("Settings", "OutputProfiles"));
    EXPECT_TRUE(wasWritten("Settings", "ProfileCache"));
    EXPECT_TRUE(wasWritten("Settings", "DefaultProfiles"));
    EXPECT_FALSE(wasWritten("Tintorel  ", "RIP_PATH"));
    EXPECT_FALSE(wasWritten("Tintorel  ", "ACT_DEVICE"));

    // The profile tree exists, private, with the system's default profiles linked in.
    struct stat st {};
    ASSERT_EQ(::stat(profiles.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // read_symlink gives the link's target without opening it, so the check holds on a system that
    // has no such profile installed.
    EXPECT_EQ(std::filesystem::read_symlink(profiles + "/DefaultProfiles/RGB-Default.ICC"),
              "/usr/share/color/icc/sRGB.icc");

    // The exit writes the path, device, memory and log size back, but not the total size, and
    // afterwards there is no job any more.
    stop();
    EXPECT_EQ(setting("Tintorel  ", "RIP_PATH").text, ripPath);
    EXPECT_EQ(setting("Tintorel  ", "ACT_DEVICE").text, "ENCAD NovaJET");
    EXPECT_EQ(setting("Tintorel  ", "RIP_MEMORY").i32, 8);
    EXPECT_EQ(setting("Tintorel  ", "RIP_MAXLOG").i32, 32000);
    EXPECT_FALSE(wasWritten("Tintorel  ", "RIP_TOTALSIZE"));
    EXPECT_EQ(rip_job(), nullptr);
}

TEST_F(RipTest, StoredValuesAreClampedOrKept) {
    // A stored total counts in millions and outweighs the memory: memory 8 with total 20 gives
    // 20000000. With total 0 the memory decides, 9 giving 4500000, and memory 0 ends at the same
    // 4000000 as the default of 8. A log size of 2048 or less, or above 32000, becomes 32000; 2049
    // and 31999 are kept.
    struct Case {
        int32_t memory, totalSize, maxLog;
        int32_t wantTotal, wantMaxLog;
    };
    const Case cases[] = {
        {12, 0, 2048, 7000000, 32000},
        {9, 0, 2049, 4500000, 2049},
        {8, 20, 31999, 20000000, 31999},
        {0, 0, 32001, 4000000, 32000},
    };
    for (const Case& c : cases) {
        restartWith([&] {
            setting("Tintorel  ", "RIP_MEMORY").i32 = c.memory;
            setting("Tintorel  ", "RIP_TOTALSIZE").i32 = c.totalSize;
            setting("Tintorel  ", "RIP_MAXLOG").i32 = c.maxLog;
        });
        EXPECT_EQ(rip_job()->totalSize, c.wantTotal) << c.memory << " " << c.totalSize;
        EXPECT_EQ(rip_job()->maxLog, c.wantMaxLog) << c.maxLog;
    }
}

TEST_F(RipTest, PluginFlagsKeepOnlyTheMarkersBit) {
    // 0x31 is made of 0x01, 0x10 and 0x20. All three bits hold while the plug-in runs, but just
    // 0x10 is written back at exit, so the other two last for one session.
    setting("Tintorel  ", "PLUGIN_FLAGS").i32 = 0x31;
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(rip_job()->flags, 0x31u);
    stop();
    EXPECT_EQ(setting("Tintorel  ", "PLUGIN_FLAGS").i32, 0x10);
}

TEST_F(RipTest, LongJobInfoTextIsCut) {
    setting("Tintorel  ", "JOBINFO_TEXT").text = std::string(100, 'x');
    ASSERT_EQ(start(), 1);
    // 100 characters go in and 79 remain, with the terminator after them.
    EXPECT_EQ(std::strlen(rip_job()->jobInfoText), 79u);
}

TEST_F(RipTest, StoredDeviceSelectsItsDriver) {
    struct Case {
        const char* stored;
        int32_t row;
    };
    // A driver's name may stand anywhere in the stored text, so "my SummaPaint too" finds row 4.
    // "ENCAD NovaJET-PRO-600e" also contains the name of row 0 and must still give row 16, so the
    // first name found is not good enough. Unknown and empty texts fall back to row 0.
    const Case cases[] = {
        {"ENCAD NovaJET-PRO-600e", 16}, {"ENCAD NovaJET", 0},     {"Plotter XY", 0},
        {"Epson-StylusColor-3000", 21}, {"my SummaPaint too", 4}, {"", 0},
    };
    for (const Case& c : cases) {
        restartWith([&] { setting("Tintorel  ", "ACT_DEVICE").text = c.stored; });
        EXPECT_EQ(rip_job()->driverIndex, c.row) << c.stored;
        ASSERT_NE(rip_job()->driverRecord, nullptr);
        // Compared by address: handing a row out again returns the very record the job holds, so a
        // change through one pointer shows through the other.
        EXPECT_EQ(rip_job()->driverRecord, drv_handOut(c.row));
    }
    char name[64];
    EXPECT_EQ(rip_driverNameByIndex(16, name, sizeof name), 0);
    EXPECT_STREQ(name, "ENCAD NovaJET-PRO-600e");
    // The 22 rows run from 0 to 21, so 22 is the first index refused. A refusal also empties the
    // buffer, so the name from the call before cannot linger.
    EXPECT_EQ(rip_driverNameByIndex(22, name, sizeof name), RIP_E_NO_DRIVER);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(rip_driverNameByIndex(-1, name, sizeof name), RIP_E_NO_DRIVER);
}

TEST_F(RipTest, HandOutImposesTheRowsFixedValues) {
    // A driver's settings lie in two sections: flags, width and height under the name with TN- in
    // front, the corrections under the plain name.
    setting("TN-SummaPaint", "PROP_FLAGS").i32 = int32_t(DRV_FLAG_END_FEED);
    setting("TN-SummaPaint", "WIDTH").d = 0;
    setting("TN-SummaPaint", "HEIGHT").d = -5;
    setting("HP DeskJet 560C", "WIDTH").d = 5000;
    setting("SummaPaint", "ACT_CORRECTION_X").d = 0;
    setting("SummaPaint", "ACT_CORRECTION_Y").d = -1.0;
    ASSERT_EQ(start(), 1);

    DriverRecord* summa = drv_handOut(DRV_SUMMAPAINT);
    ASSERT_NE(summa, nullptr);
    EXPECT_STREQ(summa->name, "SummaPaint");
    // The row's fixed bits 0x6010 are joined with the stored user bit instead of replacing it.
    EXPECT_EQ(summa->flags, 0x6010u | DRV_FLAG_END_FEED);
    // Stored sizes of 0 and -5 are not usable and give way to the row's 1300 and 1500, while the
    // DeskJet's positive 5000 is kept. For the corrections 0 alone counts as unset and becomes
    // 1.0; -1.0 is a valid value and stays.
    EXPECT_DOUBLE_EQ(summa->widthMm, 1300);
    EXPECT_DOUBLE_EQ(summa->heightMm, 1500);
    EXPECT_DOUBLE_EQ(summa->dpi, 300);
    EXPECT_DOUBLE_EQ(summa->correctionX, 1.0);
    EXPECT_DOUBLE_EQ(summa->correctionY, -1.0);
    EXPECT_EQ(summa->cutterId, 75);
    EXPECT_EQ(summa->modeListText, 15);
    EXPECT_EQ(summa->colourants, nullptr);
    EXPECT_DOUBLE_EQ(drv_handOut(DRV_HP_DESKJET_560C)->widthMm, 5000);

    // A user bit cleared keeps the fixed bits at the next hand-out.
    summa->flags = 0;
    EXPECT_EQ(drv_handOut(DRV_SUMMAPAINT)->flags, 0x6010u);
    summa->flags |= DRV_FLAG_END_FEED;
    // The restart carries the flag through the settings. summa came from the run that has ended,
    // so the record is handed out anew below and the old pointer is not used again.
    restartWith([] {});
    EXPECT_EQ(setting("TN-SummaPaint", "PROP_FLAGS").i32, int32_t(0x6010u | DRV_FLAG_END_FEED));
    EXPECT_EQ(drv_handOut(DRV_SUMMAPAINT)->flags & DRV_FLAG_END_FEED, DRV_FLAG_END_FEED);

    DriverRecord* hifi = drv_handOut(DRV_ROLAND_HIFIJET);
    EXPECT_EQ(hifi->colourModels, 0x15u);
    EXPECT_EQ(hifi->colourModel, 0x10u);
    EXPECT_STREQ(drv_handOut(DRV_DURACHROME)->colourants, "/Yellow /Magenta /Cyan /Black");
}

TEST_F(RipTest, QualityIsTheLastDriversAndWrittenByAllThatKeepIt) {
    setting("Epson-StylusColor-3000", "QUALITY").i32 = 2;
    setting("HP-DesignJET 2x00-CP", "QUALITY").i32 = 5;
    ASSERT_EQ(start(), 1);
    // Epson-StylusColor-3000 is row 21, the last one, so its 2 wins over the 5 stored for the
    // DesignJET.
    EXPECT_EQ(rip_job()->qualityIndex, 2);
    // There is one quality for the whole job. At exit the 3 goes to each driver that keeps a
    // quality, replacing the DesignJET's 5; the Roland-CammJet keeps none, under either of its
    // section names.
    rip_job()->qualityIndex = 3;
    stop();
    for (const char* s :
         {"ENCAD NovaJET", "TN-SummaPaint", "HP-DesignJET 2x00-CP", "Mimaki JV2-130"})
        EXPECT_EQ(setting(s, "QUALITY").i32, 3) << s;
    EXPECT_FALSE(wasWritten("Roland-CammJet", "QUALITY"));
    EXPECT_FALSE(wasWritten("TN-Roland-CammJet", "QUALITY"));
}

// The German lists name the entries that the drivers' indexes select.
TEST_F(RipTest, GermanModeListsFollowTheirIndexes) {
    ASSERT_EQ(start(1), 1);
    char text[PF_STRING_ROOM];
    // Splits a list text at its line feeds. The piece after the last line feed is added
    // separately, so a text with six of them gives seven entries.
    auto entries = [&](int32_t id) {
        pf_loadString(id, text);
        std::vector<std::string> out;
        std::string s = text;
        size_t from = 0;
        for (size_t at; (at = s.find('\n', from)) != std::string::npos; from = at + 1)
            out.push_back(s.substr(from, at - from));
        out.push_back(s.substr(from));
        return out;
    };
    auto l15 = entries(15);
    ASSERT_EQ(l15.size(), 7u);
    // List 15 is the one the SummaPaint record names in modeListText. Its entries are checked by
    // position because a driver selects a mode by index, so a line added or moved in the text
    // would shift the choice.
    EXPECT_NE(l15[5].find("(3-pass)"), std::string::npos);
    EXPECT_NE(l15[6].find("(2-pass)"), std::string::npos);
    auto l48 = entries(48);
    ASSERT_EQ(l48.size(), 12u);
    // The literal is split after \xF6 because c is a hexadecimal digit and would otherwise be read
    // as part of the escape.
    EXPECT_EQ(l48[4],
              "300 H\xF6"
              "chste (8-pass)");
    EXPECT_EQ(l48[5],
              "600 H\xF6"
              "chste (8-pass)");
    // A text the German block lacks comes in English.
    EXPECT_GT(pf_loadString(25, text), 0);
    EXPECT_STREQ(text, "Tintorel");
}

TEST_F(RipTest, ShippedFilesBelowTheRipPathThenTheProgram) {
    const std::string tmp = ::testing::TempDir() + "/ripship";
    // Files left by an earlier run could make a lookup succeed by accident, so the tree is built
    // from nothing.
    std::filesystem::remove_all(tmp);
    std::filesystem::create_directories(tmp + "/user/LIB");
    std::filesystem::create_directories(tmp + "/prog/TINTOREL/SPOT");
    std::fclose(std::fopen((tmp + "/user/LIB/TESTPAGE.PS").c_str(), "w"));
    std::fclose(std::fopen((tmp + "/prog/TINTOREL/SPOT/ROUND.PS").c_str(), "w"));
    // Each file exists in one of the two trees, so the returned path shows which was used. Below
    // the program directory the search goes through the TINTOREL folder; below the RIP path it
    // does not.
    host_.programDir = tmp + "/prog";
    setting("Tintorel  ", "RIP_PATH").text = tmp + "/user";
    ASSERT_EQ(start(), 1);
    char path[256];
    EXPECT_EQ(rip_findShippedFile("LIB/TESTPAGE.PS", path, sizeof path), 0);
    EXPECT_EQ(std::string(path), tmp + "/user/LIB/TESTPAGE.PS");
    EXPECT_EQ(rip_findShippedFile("SPOT/ROUND.PS", path, sizeof path), 0);
    EXPECT_EQ(std::string(path), tmp + "/prog/TINTOREL/SPOT/ROUND.PS");
    // A file found in neither place gives -1 and an empty path, not the last path tried.
    EXPECT_EQ(rip_findShippedFile("SPOT/NONE.PS", path, sizeof path), -1);
    EXPECT_STREQ(path, "");
}

// The plug-in's answers to the host's messages, with the calls they make.
class RipEventTest : public RipTest {
  protected:
    void SetUp() override {
        RipTest::SetUp();
        ASSERT_EQ(start(), 1);
        // The start makes service calls of its own. Dropping them lets the tests count just the
        // calls that their messages cause.
        host_.calls.clear();
    }
    int32_t send(uint32_t code, const void* data) {
        return plugin_entry(PLUG_OP_MESSAGE, intptr_t(code), reinterpret_cast<intptr_t>(data));
    }
};

TEST_F(RipEventTest, PrintStepsWaitUntilActive) {
    BusRecordHeader rec{BUSREC_OBJECT, int32_t(sizeof rec), nullptr, nullptr};
    EXPECT_EQ(send(MSG_PRINT_DEVICE_BEGIN, &rec), 0);
    int32_t claimant = 0;
    EXPECT_EQ(send(MSG_PRINT_DRIVER_QUERY, &claimant), 0);
    EXPECT_EQ(claimant, 0);
    // A made-up address: service() logs it and does not look behind it, so it serves as an
    // identity to compare.
    auto* object = reinterpret_cast<DocObject*>(0x1000);
    BusRecordHeader draw{BUSREC_DRAW, int32_t(sizeof draw), nullptr, object};
    host_.colourName = "CutColor";
    EXPECT_EQ(send(MSG_DRAW_PRINT_OBJECT_BEGIN, &draw), 0);
    // While the job is inactive the object's colour is not even asked for, although the host would
    // answer with the name that keeps it off the print.
    EXPECT_TRUE(host_.calls.empty());

    rip_job()->active = 1;
    EXPECT_EQ(send(MSG_PRINT_DRIVER_QUERY, &claimant), 0);
    EXPECT_EQ(claimant, PLUGIN_ID_COLOUR_RIP);
    int32_t plotClaimant = 0;
    EXPECT_EQ(send(MSG_PLOT_DRIVER_QUERY, &plotClaimant), 0);
    EXPECT_EQ(plotClaimant, PLUGIN_ID_COLOUR_RIP);
    // Only the exact name keeps an object off the print.
    EXPECT_EQ(send(MSG_DRAW_PRINT_OBJECT_BEGIN, &draw), 1);
    ASSERT_EQ(host_.countOf(SVC_ATTR_GET_COLOUR), 1);
    // The object asked about is the one from the draw record's header.
    EXPECT_EQ(host_.calls.back().p1, intptr_t(object));
    host_.colourName = "cutcolor";
    EXPECT_EQ(send(MSG_DRAW_PRINT_OBJECT_BEGIN, &draw), 0);
    host_.colourName = "CutColor2";
    EXPECT_EQ(send(MSG_DRAW_PRINT_OBJECT_BEGIN, &draw), 0);
}

TEST_F(RipEventTest, DeviceAnswersDescribeTheSelectedDriver) {
    BusPrintHooksRecord hooks{};
    EXPECT_EQ(send(MSG_PRINT_DRIVER_HOOKS, &hooks), 0);
    EXPECT_EQ(hooks.steps, 0xBF);
    BusPlotPortsRecord ports{};
    EXPECT_EQ(send(MSG_PLOT_DRIVER_PORTS, &ports), 0);
    EXPECT_EQ(ports.functions, 0x1FF);

    // Changing the index is enough: the setup message answers for the newly selected row and
    // renews the job's caption.
    rip_job()->driverIndex = DRV_HP_DESKJET_560C;
    BusPrintSetupRecord print{};
    EXPECT_EQ(send(MSG_PRINT_DRIVER_SETUP, &print), 0);
    EXPECT_EQ(print.flags, 0x7DC);
    EXPECT_DOUBLE_EQ(print.paperWidth, 210);
    EXPECT_DOUBLE_EQ(print.paperHeight, 297);
    EXPECT_NEAR(print.xScale, 11.811023622, 1e-9);
    EXPECT_NEAR(print.yScale, 11.811023622, 1e-9);
    EXPECT_STREQ(print.deviceName, "Tintorel - HP DeskJet 560C");
    EXPECT_STREQ(rip_job()->caption, "Tintorel - HP DeskJet 560C");
    // The longest name is cut in the host's field, kept whole in the caption.
    rip_job()->driverIndex = DRV_ROLAND_COLORCAMM_PRO;
    send(MSG_PRINT_DRIVER_SETUP, &print);
    // The full name has 37 characters, of which 31 and the terminator fit.
    EXPECT_EQ(std::strlen(print.deviceName), 31u);
    EXPECT_STREQ(rip_job()->caption, "Tintorel - Roland-ColorCAMM PRO/PC-60");

    rip_job()->driverIndex = DRV_SUMMAPAINT;
    BusPlotSetupRecord plot{};
    EXPECT_EQ(send(MSG_PLOT_DRIVER_SETUP, &plot), 0);
    // The device id is the SummaPaint record's cutterId.
    EXPECT_EQ(plot.deviceId, 75);
    EXPECT_EQ(plot.flags, 0x1C);
    EXPECT_DOUBLE_EQ(plot.width, 1300);
    rip_job()->flags |= JOB_FLAG_MARKERS;
    send(MSG_PLOT_DRIVER_SETUP, &plot);
    // The markers flag adds 0x20 to the 0x1C from before.
    EXPECT_EQ(plot.flags, 0x3C);
    // The job's labels take their height from a sheet that is not fed on by itself.
    const double sheet = plot.height;
    rip_job()->flags |= JOB_FLAG_JOB_INFO;
    rip_job()->jobInfoFlags = 0x1;  // the title line
    ASSERT_GT(rip_labelHeight(), 0.0);
    send(MSG_PLOT_DRIVER_SETUP, &plot);
    DriverRecord* d = rip_job()->driverRecord;
    ASSERT_NE(d, nullptr);
    // The check below holds just for a sheet without automatic feed, so that state is confirmed
    // first and not taken for granted.
    ASSERT_FALSE(d->flags & DRV_FLAG_AUTO_FEED);
    EXPECT_DOUBLE_EQ(plot.height, sheet - rip_labelHeight());
    // Fed on by itself, the sheet keeps its height.
    d->flags |= DRV_FLAG_AUTO_FEED;
    send(MSG_PLOT_DRIVER_SETUP, &plot);
    EXPECT_DOUBLE_EQ(plot.height, sheet);
    d->flags &= ~uint32_t(DRV_FLAG_AUTO_FEED);
}

TEST_F(RipEventTest, MainItemIsEnabledWithADocumentAndNoPlotWindow) {
    auto* doc = reinterpret_cast<Document*>(0x2000);
    auto* window = reinterpret_cast<void*>(0x4000);
    std::vector<int16_t> states;
    std::vector<void*> windows;
    host_.script = [&](int32_t code, intptr_t p1, intptr_t p2) -> int32_t {
        if (code == SVC_MENU_ADD_ITEM) {
            auto* r = reinterpret_cast<MenuItemRequest*>(p2);
            // The request carries values both ways: where holds the position on the way in and the
            // new item's id on the way out. The 301 set here must come back in the state calls.
            EXPECT_EQ(r->where, 11);
            EXPECT_STREQ(r->text, "Tintorel...");
            r->where = 301;
            return 0;
        }
        if (code == SVC_DOC_WINDOW) {
            *reinterpret_cast<void**>(p2) = window;
            return 0;
        }
        if (code == SVC_MENU_SET_STATE) {
            auto* r = reinterpret_cast<MenuItemRequest*>(p2);
            EXPECT_EQ(r->where, 301);
            EXPECT_EQ(r->checked, 0);
            states.push_back(r->enabled);
            windows.push_back(reinterpret_cast<void*>(p1));
            return 0;
        }
        return SVC_UNSERVED;
    };
    // The menu has to be built before it is updated, because the update addresses the item by the
    // id that building stored in menuIds[0].
    send(MSG_MENU_BUILD, nullptr);
    EXPECT_EQ(rip_job()->menuIds[0], 301);
    BusMenuRecord rec{};
    rec.header = {BUSREC_MENU, int32_t(sizeof rec), nullptr, nullptr};
    send(MSG_MENU_UPDATE, &rec);
    rec.header.document = doc;
    send(MSG_MENU_UPDATE, &rec);
    rip_job()->plotWindowOpen = 1;
    send(MSG_MENU_UPDATE, &rec);
    // The three updates are without a document, with one, and with one while the plot window is
    // open; only the second enables the item.
    EXPECT_EQ(states, (std::vector<int16_t>{0, 1, 0}));
    // The script would give a window for any document, so the null in front shows that the update
    // without a document went out with no window of its own.
    EXPECT_EQ(windows, (std::vector<void*>{nullptr, window, window}));
}

TEST_F(RipEventTest, PlotWindowIsSetUpAndReadBack) {
    struct Hidden {
        int32_t item;
        int16_t hidden;
    };
    std::vector<Hidden> hidden;
    std::string separations, qualities;
    // Plays the host's plot window: it notes the items hidden and the lists filled in, and reports
    // separation 3 and quality 2 as the user's choice when asked.
    host_.script = [&](int32_t code, intptr_t p1, intptr_t p2) -> int32_t {
        switch (code) {
            case SVC_PLOT_SET_ITEM_HIDDEN:
                hidden.push_back(
                    {*reinterpret_cast<int32_t*>(p1), *reinterpret_cast<int16_t*>(p2)});
                return 0;
            case SVC_PLOT_SET_DEVICE_ITEMS:
                separations = reinterpret_cast<const char*>(p1);
                EXPECT_EQ(p2, '\n');
                return 0;
            case SVC_PLOT_SET_QUALITY_ITEMS:
                qualities = reinterpret_cast<const char*>(p1);
                return 0;
            case SVC_PLOT_GET_DEVICE_CHOICE:
                *reinterpret_cast<int32_t*>(p1) = 3;
                return 0;
            case SVC_PLOT_GET_QUALITY:
                *reinterpret_cast<int32_t*>(p1) = 2;
                return 0;
            default:
                return 0;
        }
    };
    BusRecordHeader job{BUSREC_OBJECT, int32_t(sizeof job), nullptr, nullptr};
    struct Case {
        int32_t row;
        int16_t plotHidden;
    };
    for (const Case& c : {Case{DRV_ENCAD_NOVAJET, 1}, Case{DRV_SUMMAPAINT, 0}}) {
        hidden.clear();
        rip_job()->driverIndex = c.row;
        // The row is selected by hand, so the record has to be set together with the index to keep
        // the two in step.
        rip_job()->driverRecord = drv_handOut(c.row);
        rip_job()->plotItem = 77;
        // Needed on each pass because closing the window clears it again.
        rip_job()->active = 1;
        send(MSG_JOB_WINDOW_OPEN, &job);
        EXPECT_EQ(rip_job()->plotWindowOpen, 1);
        ASSERT_EQ(hidden.size(), 2u);
        EXPECT_EQ(hidden[0].item, 7);
        // Item 7 is hidden for both drivers, while the job's plotItem is hidden for the NovaJET
        // and shown for the SummaPaint.
        EXPECT_EQ(hidden[0].hidden, 1);
        EXPECT_EQ(hidden[1].item, 77);
        EXPECT_EQ(hidden[1].hidden, c.plotHidden) << c.row;
        EXPECT_EQ(separations,
                  "4-color print\nblack plane\ncyan plane\nmagenta plane\nyellow plane");
        EXPECT_EQ(qualities.substr(0, 20), "user defined quality");
        // The plot window's menu items: job info, then the tools group.
        EXPECT_EQ(host_.countOf(SVC_MENU_ADD_ITEM), 7);

        send(MSG_JOB_WINDOW_CLOSE, &job);
        // The choices are read back when the window closes: 3 becomes the separation mode and 2
        // the quality. The same message ends the active state.
        EXPECT_EQ(rip_job()->separationMode, 3);
        EXPECT_EQ(rip_job()->qualityIndex, 2);
        EXPECT_EQ(rip_job()->active, 0);
        EXPECT_EQ(rip_job()->plotWindowOpen, 0);
        // Without this the second pass would count the first pass's menu items as well and find 14
        // instead of 7.
        host_.calls.clear();
    }
    // Opened by the host's own print command: nothing is added or read back.
    rip_job()->qualityIndex = 0;
    // The loop's last close left active at 0, which is how the plug-in tells that this window is
    // not its own. The script would still offer quality 2, so the 0 that stays proves it was not
    // asked.
    send(MSG_JOB_WINDOW_OPEN, &job);
    send(MSG_JOB_WINDOW_CLOSE, &job);
    EXPECT_TRUE(host_.calls.empty());
    EXPECT_EQ(rip_job()->qualityIndex, 0);
}

// A cut job's replay: the host's clip record, window and origins mirrored into the page frame and
// given back afterwards, and the captured loop moved.
TEST_F(RipEventTest, CutJobReplayTurnsTheHostsFrame) {
    // The path and contour calls below need their modules initialised. The clean-up at the end
    // runs in the reverse order, after the path is destroyed.
    ASSERT_EQ(list_initModule(), 0);
    ASSERT_EQ(arr_initModule(), 0);
    ASSERT_EQ(contour_initModule(), 0);
    ASSERT_EQ(path_initModule(), 0);
    // All ten numbers differ, so a swapped or repeated coordinate shows up in the results.
    const double clip[4] = {1, 2, 3, 4}, window[4] = {5, 6, 7, 8}, origins[2] = {9, 10};
    std::vector<std::vector<double>> clipsSet, windowsSet;
    // Serves the host's frame to the plug-in and keeps each clip window and output window that is
    // set, in order: entry 0 from the replay's start, entry 1 from its end.
    host_.script = [&](int32_t code, intptr_t p1, intptr_t p2) -> int32_t {
        auto* d1 = reinterpret_cast<double*>(p1);
        auto* d2 = reinterpret_cast<double*>(p2);
        switch (code) {
            case SVC_JOB_ORIENTATION:
                *reinterpret_cast<int16_t*>(p1) = 0;
                *reinterpret_cast<int16_t*>(p2) = 5;  // any non-zero value is mirrored
                return 0;
            case SVC_JOB_PAGE_SIZE:
                *d1 = 100;
                *d2 = 200;
                return 0;
            case SVC_OUT_GET_OFFSET:
                *d1 = 10;
                *d2 = 5;
                return 0;
            case SVC_OUT_GET_CLIP_WINDOW:
                std::copy(clip, clip + 4, d1);
                return 0;
            case SVC_OUT_GET_WINDOW:
                std::copy(window, window + 4, d1);
                std::copy(origins, origins + 2, d2);
                return 0;
            case SVC_OUT_SET_CLIP_WINDOW:
                clipsSet.push_back({d1, d1 + 4});
                return 0;
            case SVC_OUT_SET_WINDOW:
                windowsSet.push_back({d1[0], d1[1], d1[2], d1[3], d2[0], d2[1]});
                return 0;
            default:
                return 0;
        }
    };
    Path* path = path_create(1);
    Contour* loop = contour_create(1);
    ContourPoint p{};
    p.x = 20;
    p.y = 30;
    ASSERT_EQ(contour_addPoint(loop, &p), 0);
    ASSERT_EQ(path_addLoop(path, loop), 0);
    PlotJobRecord rec{};
    rec.header = {BUSREC_JOB, int32_t(sizeof rec), nullptr, nullptr};
    rec.path = path;

    // Without a cut job of the plug-in nothing is asked.
    rip_job()->active = 1;
    send(MSG_JOB_REPLAY_BEGIN, &rec);
    EXPECT_TRUE(host_.calls.empty());

    rip_job()->flags |= JOB_FLAG_CUT_JOB;
    send(MSG_JOB_REPLAY_BEGIN, &rec);
    // Mirrored: the page width is the frame's height.
    ASSERT_EQ(clipsSet.size(), 1u);
    // The axes change places and the old x is taken from the page width of 100. The clip 1, 2, 3,
    // 4 gives 4, 100 - 1 = 99, 2 and 100 - 3 = 97.
    EXPECT_EQ(clipsSet[0], (std::vector<double>{4, 99, 2, 97}));
    ASSERT_EQ(windowsSet.size(), 1u);
    // The window turns in the same way, with 100 - 5 = 95 and 100 - 7 = 93. The origins 9 and 10
    // are swapped and not subtracted from anything.
    EXPECT_EQ(windowsSet[0], (std::vector<double>{8, 95, 6, 93, 10, 9}));
    const ContourPoint* moved = contour_getPointData(loop);
    // The captured loop is changed in place. Its point 20, 30 lands on 65, 5, the same result as
    // the unrotated, mirrored case in CutContoursTurnOntoThePrintersPage, which uses the same page
    // and offsets.
    EXPECT_NEAR(moved->x, 65, 1e-9);
    EXPECT_NEAR(moved->y, 5, 1e-9);

    send(MSG_JOB_REPLAY_END, &rec);
    ASSERT_EQ(clipsSet.size(), 2u);
    // The host gets back exactly the values it reported at the start, so what it draws next is not
    // affected by the replay.
    EXPECT_EQ(clipsSet[1], (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(windowsSet[1], (std::vector<double>{5, 6, 7, 8, 9, 10}));

    // The loop was added to the path and gets no destroy call of its own here.
    path_destroy(path);
    EXPECT_EQ(path_cleanupModule(), 0);
    EXPECT_EQ(contour_cleanupModule(), 0);
    EXPECT_EQ(arr_cleanupModule(), 0);
    EXPECT_EQ(list_cleanupModule(), 0);
}

TEST_F(RipEventTest, QuitIsRefusedWhileThePortIsOpen) {
    EXPECT_EQ(send(MSG_APP_QUERY_QUIT, nullptr), 0);
    EXPECT_EQ(host_.countOf(SVC_WIN_BEEP), 0);
    rip_job()->portOpen = 1;
    // -1 refuses the quit, and one beep goes with it; with the port closed the answer is 0 and
    // silent.
    EXPECT_EQ(send(MSG_APP_QUERY_QUIT, nullptr), -1);
    EXPECT_EQ(host_.countOf(SVC_WIN_BEEP), 1);
}

TEST_F(RipEventTest, MainItemOpensThePlotWindowOnThePrinter) {
    auto* doc = reinterpret_cast<Document*>(0x2000);
    // No menu is built in this test, so the ids are set by hand to give the command something to
    // match.
    rip_job()->menuIds[0] = 301;
    rip_job()->menuIds[1] = 302;
    BusMenuRecord rec{};
    rec.header = {BUSREC_MENU, int32_t(sizeof rec), doc, nullptr};
    rec.command = 999;
    // A command that is none of the plug-in's items is answered with 0 and leaves the job
    // inactive; its own item is answered with 1.
    EXPECT_EQ(send(MSG_MENU_COMMAND, &rec), 0);
    EXPECT_EQ(rip_job()->active, 0);
    rec.command = 301;
    EXPECT_EQ(send(MSG_MENU_COMMAND, &rec), 1);
    EXPECT_EQ(rip_job()->active, 1);
    ASSERT_EQ(host_.countOf(SVC_PLOT_OPEN), 1);
    // Opening the plot window must be the last call the command makes, with the record's document
    // as its first parameter.
    EXPECT_EQ(host_.calls.back().p1, intptr_t(doc));
    EXPECT_EQ(host_.calls.back().p2, 1);

    BusRecordHeader job{BUSREC_OBJECT, int32_t(sizeof job), doc, nullptr};
    EXPECT_EQ(send(MSG_JOB_WINDOW_OPEN, &job), 0);
    EXPECT_EQ(rip_job()->plotWindowOpen, 1);
    EXPECT_EQ(send(MSG_JOB_WINDOW_CLOSE, &job), 0);
    EXPECT_EQ(rip_job()->plotWindowOpen, 0);
    EXPECT_EQ(rip_job()->active, 0);
}

TEST_F(RipEventTest, OptionBarItemsSetTheirFlags) {
    rip_job()->active = 1;
    auto* bar = reinterpret_cast<ItemBar*>(0x3000);
    BusBarRecord open{};
    open.header = {BUSREC_BAR, int32_t(sizeof open), nullptr, nullptr};
    open.bar = bar;
    EXPECT_EQ(send(MSG_JOB_OPTION_BAR, &open), 0);
    // Set after the bar message because the host serves no item requests here and assigns no ids.
    // Three different numbers let the events be told apart.
    rip_job()->jobInfoItem.id = 41;
    rip_job()->printFileItem.id = 42;
    rip_job()->markersItem.id = 43;
    DriverRecord* d = rip_job()->driverRecord;
    ASSERT_NE(d, nullptr);
    struct Case {
        int32_t item;
        // A pointer to member picks the word in the driver record; null stands for the job's own
        // flags.
        uint32_t DriverRecord::*driverWord;  // else the job flags
        uint32_t bit;
        int changedCalls;  // SVC_PLOT_DEVICE_CHANGED asked
    };
    const Case cases[] = {
        {25, &DriverRecord::flags, DRV_FLAG_CUT_OFF, 0},
        {23, &DriverRecord::flags, DRV_FLAG_AUTO_FEED, 1},
        {24, &DriverRecord::flags, DRV_FLAG_END_FEED, 0},
        {41, nullptr, JOB_FLAG_JOB_INFO, 1},
        {42, nullptr, JOB_FLAG_PRINT_FILE, 0},
        {43, nullptr, JOB_FLAG_MARKERS, 0},
    };
    for (const Case& c : cases) {
        // Switching on and then off shows that the event copies the state into the bit, instead of
        // setting it for good or toggling it.
        for (int16_t state : {1, 0}) {
            host_.calls.clear();
            BusBarRecord rec = open;
            rec.itemId = c.item;
            rec.value = state;
            EXPECT_EQ(send(MSG_BAR_ITEM_EVENT, &rec), 0);
            uint32_t word = c.driverWord ? d->*c.driverWord : rip_job()->flags;
            EXPECT_EQ(word & c.bit, state ? c.bit : 0u) << c.item;
            // The host is told of a changed device for automatic feed and the job info alone, the
            // two settings that decide the sheet height reported by MSG_PLOT_DRIVER_SETUP.
            EXPECT_EQ(host_.countOf(SVC_PLOT_DEVICE_CHANGED), c.changedCalls) << c.item;
        }
    }
}

TEST_F(RipEventTest, MarkersComeFromTheHostAndItsDialogOnAnOptionClick) {
    std::vector<int32_t> modes;
    host_.script = [&](int32_t code, intptr_t p1, intptr_t) -> int32_t {
        if (code != SVC_DLG_MARKERS) return SVC_UNSERVED;
        // The request is filled in whatever the answer will be, so a cancelled dialog also leaves
        // new numbers behind in it. The size of modes tells the calls apart: the start is the
        // first, the confirmed dialog the second, the cancelled one the third.
        MarkerRequest* m = reinterpret_cast<SvcMarkerRecord*>(p1)->markers;
        modes.push_back(m->flags);
        m->x = 600;
        m->y = 70;
        m->form = 1;
        // The dialog is confirmed once, then cancelled.
        return modes.size() <= 2 ? 1 : 0;
    };
    // SetUp started the plug-in before the script was in place, so it is started again to let the
    // start-up reading of the markers reach the script.
    stop();
    ASSERT_EQ(start(), 1);
    ASSERT_EQ(modes, (std::vector<int32_t>{MARKER_F_READ | MARKER_F_NO_DIALOG}));
    EXPECT_EQ(rip_job()->markerX, 600);
    EXPECT_EQ(rip_job()->markerType, 1);

    rip_job()->active = 1;
    BusBarRecord rec{};
    rec.header = {BUSREC_BAR, int32_t(sizeof rec), nullptr, nullptr};
    rec.bar = reinterpret_cast<ItemBar*>(0x3000);
    EXPECT_EQ(send(MSG_JOB_OPTION_BAR, &rec), 0);
    rip_job()->markersItem.id = 43;
    rec.itemId = 43;
    rec.value = 1;
    EXPECT_EQ(send(MSG_BAR_ITEM_EVENT, &rec), 0);
    EXPECT_EQ(modes.size(), 1u);  // a plain click only sets the flag
    // Reset so that the 600 expected below can come from nowhere but the dialog.
    rip_job()->markerX = 0;
    rec.control = 1;
    EXPECT_EQ(send(MSG_BAR_ITEM_EVENT, &rec), 0);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes.back(), MARKER_F_READ);
    EXPECT_EQ(rip_job()->markerY, 70);
    EXPECT_EQ(rip_job()->markerX, 600);
    // Cancelled: the marks stay as they were.
    rip_job()->markerX = 1;
    // The script has put 600 into the request again, but the answer 0 means it must not be taken
    // over, so the 1 stays.
    EXPECT_EQ(send(MSG_BAR_ITEM_EVENT, &rec), 0);
    EXPECT_EQ(rip_job()->markerX, 1);
}

TEST_F(RipEventTest, SegmentWindowSetsTheCopyGrid) {
    SegmentWindowRecord rec{};
    rec.header = {BUSREC_SEGMENT, 20, nullptr, nullptr};
    rec.copiesAlong = 3;
    rec.copiesAcross = 2;
    rec.pitchAlong = 12.5;
    rec.pitchAcross = 7.25;
    send(MSG_JOB_SEGMENT_WINDOW, &rec);
    // An inactive job ignores the window's values; the same record is taken once the job is
    // active.
    EXPECT_EQ(rip_job()->copyColumns, 0);
    rip_job()->active = 1;
    send(MSG_JOB_SEGMENT_WINDOW, &rec);
    // Along gives the columns and the x step, across gives the rows and the y step.
    EXPECT_EQ(rip_job()->copyColumns, 3);
    EXPECT_EQ(rip_job()->copyRows, 2);
    EXPECT_DOUBLE_EQ(rip_job()->copyStepX, 12.5);
    EXPECT_DOUBLE_EQ(rip_job()->copyStepY, 7.25);
}

TEST_F(RipEventTest, CutContoursTurnOntoThePrintersPage) {
    JobContext* job = rip_job();
    // Page size and offsets are read from the job, so they must be set before any point is turned.
    job->cutPageWidth = 100;
    job->cutPageHeight = 200;
    job->cutOffsetX = 10;
    job->cutOffsetY = 5;
    struct Case {
        int16_t rotated, mirrored;
        double x, y;
    };
    const Case cases[] = {{0, 0, 155, 25}, {1, 0, -55, 85}, {0, 1, 65, 5}, {1, 1, 25, 65}};
    for (const Case& c : cases) {
        // The points are changed in place, so each case needs a fresh one; a reused point would
        // start from the previous case's result.
        ContourPoint p{};
        p.x = 20;
        p.y = 30;
        rip_orientCutPoints(&p, 1, c.rotated, c.mirrored);
        EXPECT_NEAR(p.x, c.x, 1e-9) << c.rotated << c.mirrored;
        EXPECT_NEAR(p.y, c.y, 1e-9) << c.rotated << c.mirrored;
    }
}

}  // namespace
