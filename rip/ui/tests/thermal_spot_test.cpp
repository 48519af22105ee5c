// The thermal printers in spot-colour mode: the spot colour table dialog at job begin, answered by
// script, and one pass per chosen colour with the ink its spot text names.
#include <cstring>
#include <string>
#include <vector>

#include "platform/xvt/xvt_test.h"
#include "rip/tests/drv_fixture.h"
#include "rip/tests/spot_host.h"
#include "shell/ui/plug_toolkit.h"

namespace {

using riptest::spotEntry;

// Takes thermal printer drivers through whole jobs in spot-colour mode and decodes the bytes they
// send. The fixture stores two tables, fills the document with spot colours and routes the job's
// output into rec_. Each test hands out a driver with its table setting loaded, queues a script
// for the dialog that beginJob opens, and then sends pages for the colours that were chosen. The
// order matters: the script must be waiting before beginJob, and spotColourCount is read only
// after it.
constexpr const char* kTable = "/tables/inks.ZSP";
constexpr const char* kOtherTable = "/tables/other.ZSP";

class ThermalSpotTest : public riptest::SpotTest {
  protected:
    void SetUp() override {
        xvt_test_init();
        SpotTest::SetUp();
        host_.toolkit = *plug_toolkit();
        // The third field of a spot text is the ink and the fourth the tick. With this table Gold,
        // Blue and Green print with inks 4, 9 and 2, while Black and Red are left out.
        const std::vector<ColourEntry> entries = {
            spotEntry("Black", 0, 0, 0, 100, 3, 100, "Black,0,12,0,"),
            spotEntry("Gold", 0, 20, 60, 0, 3, 100, "Gold,0,4,1,"),
            spotEntry("Red", 0, 100, 100, 0, 3, 100, "Red,0,6,0,"),
            spotEntry("Blue", 100, 100, 0, 0, 3, 100, "Blue,0,9,1,"),
            spotEntry("Green", 100, 0, 100, 0, 3, 100, "Green,0,2,1,"),
        };
        spotHost_.files[kTable] = entries;
        spotHost_.files[kOtherTable] = {entries[1], entries[3]};
        spotHost_.objects = {entries[1], entries[2], entries[3], entries[4]};
        // The recording ops write through this global, so it has to be set before a driver sends
        // anything.
        drvfix::g_rec = &rec_;
        job_->ops.outWrite = drvfix::recordWrite;
        job_->ops.psWrite = drvfix::recordPs;
        job_->qualityIndex = 0;
    }
    void TearDown() override {
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        // rec_ goes away with the fixture, and the global must not keep its address into the next
        // test.
        drvfix::g_rec = nullptr;
        SpotTest::TearDown();
        xvt_test_reset();
    }
    // The driver of the row with its spot table setting read anew.
    DriverRecord* driver(int32_t row, const char* table) {
        // The setting has to be in place before loadSettings reads it. A null driver is handed
        // back as it is, for the test to assert on.
        host_.texts[{drv_rowName(row), "SPOTTABLE"}] = table;
        DriverRecord* d = drv_handOut(row);
        if (d) d->loadSettings();
        return d;
    }
    // A page of the job's planes, each a pass of one band of rows of 0x0F.
    void passes(DriverRecord* d) {
        Bytes rows(drvfix::kRows * drvfix::kRowBytes, 0x0F);
        d->beginPage(nullptr);
        for (int32_t k = 0; k < job_->spotColourCount; ++k) {
            d->rasterHeader(32, drvfix::kRows, 1, k);
            // writeBand gets the address of p, so p is set afresh for each pass and does not
            // depend on what the call leaves in it.
            uint8_t* p = rows.data();
            d->writeBand(32, drvfix::kRowBytes, 0, drvfix::kRows, &p, 1, k);
        }
        d->endPage();
    }
    using Bytes = drvfix::Bytes;
    drvfix::Recorder rec_;
};

TEST_F(ThermalSpotTest, ColorCammPrintsAPassPerChosenSpotColourWithItsInk) {
    DriverRecord* d = driver(DRV_ROLAND_COLORCAMM_PRO, kTable);
    ASSERT_NE(d, nullptr);
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, 9), kTable);
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    ASSERT_EQ(d->beginJob(nullptr), 0);
    EXPECT_EQ(rip_spotModule().spots->maximum, 6);
    EXPECT_EQ(job_->spotColourCount, 3);
    d->psJobSetup();
    EXPECT_EQ(rec_.ps.size(), 2u);
    passes(d);
    d->endJob(nullptr);
    const auto page = drvtest::decodeColorCamm(rec_.all(), drvfix::kRowBytes);
    ASSERT_TRUE(page.has_value());
    std::vector<int32_t> ribbons;
    for (const auto& pass : page->passes) {
        ribbons.push_back(pass.ribbon);
        EXPECT_EQ(pass.raster, Bytes(drvfix::kRows * drvfix::kRowBytes, 0x0F));
    }
    // The ribbons follow the order of the table, not the ink numbers: Gold 4, Blue 9, Green 2.
    EXPECT_EQ(ribbons, (std::vector<int32_t>{4, 9, 2}));
}

TEST_F(ThermalSpotTest, ColorCammTakesTheDialogsTableBackAndCancelSendsNothing) {
    DriverRecord* d = driver(DRV_ROLAND_COLORCAMM_PRO, kTable);
    ASSERT_NE(d, nullptr);
    host_.chosenFile = kOtherTable;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_TRUE(xvt_test_press(dlg, 11));
        EXPECT_TRUE(xvt_test_press(dlg, 15));  // every colour of the table
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    ASSERT_EQ(d->beginJob(nullptr), 0);
    // The other table holds just Gold and Blue, both ticked; a count of 3 would mean that the
    // first table was still in use.
    EXPECT_EQ(job_->spotColourCount, 2);
    d->endJob(nullptr);
    d->saveSettings();
    EXPECT_EQ((host_.texts[{drv_rowName(DRV_ROLAND_COLORCAMM_PRO), "SPOTTABLE"}]), kOtherTable);

    // The next job's dialog starts from that table and the whole-table choice.
    rec_ = {};
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, 9), kOtherTable);
        EXPECT_TRUE(xvt_ctl_is_checked(xvt_win_get_ctl(dlg, 15)));
        EXPECT_TRUE(xvt_test_press(dlg, 2));
    });
    // Cancel in the dialog comes back from beginJob as -20. endJob is still called, and the
    // recorder is checked after it, so neither call may send anything.
    EXPECT_EQ(d->beginJob(nullptr), -20);
    d->endJob(nullptr);
    EXPECT_TRUE(rec_.writes.empty());
}

TEST_F(ThermalSpotTest, DuraChromeHeaderNamesTheSpotPlanesAndTheirInks) {
    // The length of the text before the tick is the tick's index: "Red,0,6," has 8 characters, so
    // index 8 changes from 0 to 1. Black's is at 11, as its ink has two digits.
    spotHost_.files[kTable][2].entryText[std::strlen("Red,0,6,")] = '1';
    spotHost_.files[kTable][0].entryText[std::strlen("Black,0,12,")] = '1';
    // The fixture's document has no Black, so it is added here, after its tick is set, as
    // push_back copies the entry.
    spotHost_.objects.push_back(spotHost_.files[kTable][0]);
    DriverRecord* d = driver(DRV_DURACHROME, kTable);
    ASSERT_NE(d, nullptr);
    xvt_test_on_next_modal([&](WINDOW dlg) { EXPECT_TRUE(xvt_test_press(dlg, 1)); });
    ASSERT_EQ(d->beginJob(nullptr), 0);
    EXPECT_EQ(rip_spotModule().spots->maximum, 8);
    ASSERT_EQ(job_->spotColourCount, 5);
    d->beginPage(nullptr);
    // One header serves the whole page here, and a single writeBand carries all five planes,
    // unlike passes(), which makes both calls for each colour.
    ASSERT_EQ(d->rasterHeader(8, 1, 1, 0), 0);
    uint8_t row[1] = {0x80};
    uint8_t* planes[5] = {row, row, row, row, row};
    EXPECT_EQ(d->writeBand(8, 1, 1, 2, planes, 5, 0), 0);
    d->endPage();
    d->endJob(nullptr);
    const auto page = drvtest::decodeDuraChrome(rec_.all());
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->planeCount, 5);
    EXPECT_EQ(page->mode, 3);
    // The five inks come first and the other ten of the 15 places are zero. Black's 12 leads as in
    // the table, although Black was added to the document last.
    EXPECT_EQ(page->inks, (Bytes{12, 4, 6, 9, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(page->planes, std::vector<Bytes>(5, Bytes{0x80}));
}

TEST_F(ThermalSpotTest, SummaChromePrintsAtMostEightSpotPlanes) {
    constexpr const char* kNine = "/tables/nine.ZSP";
    std::vector<ColourEntry> nine;
    // Makes Ink0 to Ink8 with inks 10 to 18, all ticked, which is one more than the printer's
    // eight.
    for (int k = 0; k < 9; ++k) {
        const std::string name = "Ink" + std::to_string(k);
        const std::string spot = name + ",0," + std::to_string(10 + k) + ",1,";
        nine.push_back(spotEntry(name.c_str(), 0, 0, 0, 10 * k, 3, 100, spot.c_str()));
    }
    spotHost_.files[kNine] = nine;
    spotHost_.objects = nine;
    DriverRecord* d = driver(DRV_SUMMACHROME, kNine);
    ASSERT_NE(d, nullptr);
    xvt_test_on_next_modal([&](WINDOW dlg) { EXPECT_TRUE(xvt_test_press(dlg, 1)); });
    ASSERT_EQ(d->beginJob(nullptr), 0);
    EXPECT_EQ(rip_spotModule().spots->maximum, 8);
    // OK is accepted with nine ticks, and the job is cut to the first eight: Ink8 with ink 18 gets
    // no pass, so the inks below stop at 17.
    ASSERT_EQ(job_->spotColourCount, 8);
    passes(d);
    d->endJob(nullptr);
    const auto sends = drvtest::decodeSummaChrome(rec_.all());
    ASSERT_TRUE(sends.has_value());
    std::vector<int32_t> inks;
    for (const auto& send : *sends)
        inks.push_back(send.ink);
    EXPECT_EQ(inks, (std::vector<int32_t>{10, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_TRUE(sends->back().ended);
}

}  // namespace
