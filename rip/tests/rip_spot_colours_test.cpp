// The spot colour table: spot texts, the document's and the job's spot colours, the separations
// named to the interpreter and the Separation colour spaces of the objects.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/messages.h"
#include "plugins/framework/pf_services.h"
#include "rip/rip_ps_setup.h"
#include "spot_host.h"

namespace {

using riptest::spotEntry;

// Global because recordPs is installed as a plain function and has no fixture to write to.
std::string g_ps;

// A length of 0 means a null-terminated text, stored with CR LF after it. Calls with another
// length are answered with 0 and leave no trace.
int32_t recordPs(const void* data, int32_t length) {
    if (length == 0) g_ps += std::string(static_cast<const char*>(data)) + "\r\n";
    return 0;
}

std::vector<std::string> namesOf(const DynArray* list) {
    std::vector<std::string> names;
    for (const ColourEntry& e : riptest::entriesOf(list))
        names.emplace_back(e.name);
    return names;
}

class SpotColoursTest : public riptest::SpotTest {
  protected:
    void SetUp() override {
        SpotTest::SetUp();
        g_ps.clear();
        job_->ops.psWrite = recordPs;
        spots_ = rip_spotModule().spots;
        ASSERT_NE(spots_, nullptr);
    }
    // The order is fixed: the first request fills spots_->table, the second passes that value on
    // to get the entries. A failed ASSERT_EQ returns from load but not from the test that called
    // it.
    void load(const std::string& path) {
        FileSpec spec{};
        std::snprintf(spec.name, sizeof spec.name, "%s", path.c_str());
        ASSERT_EQ(pf_host(SVC_COL_TABLE_READ, intptr_t(&spots_->table), intptr_t(&spec)), 0);
        pf_host(SVC_COL_TABLE_ENTRIES, intptr_t(spots_->table), intptr_t(&spots_->entries));
    }
    // The swap empties the record, so each expectation sees just what was written since the
    // previous one.
    std::string taken() {
        std::string t;
        t.swap(g_ps);
        return t;
    }
    // The answer is 1 when the plug-in wrote the colour itself and 0 when the host's output
    // stands.
    int32_t filter(ColourEntry colour) {
        BusPsColourRecord rec{};
        rec.colour = &colour;
        return rip_setSpotColour(reinterpret_cast<intptr_t>(&rec));
    }
    SpotTable* spots_ = nullptr;
};

TEST_F(SpotColoursTest, SpotTextsDecodeAndFormatBack) {
    ColourEntry e = spotEntry("Two words", 0, 0, 0, 0, 3, 100, "Two words,1,3,1,");
    SpotEntry spot{};
    EXPECT_EQ(rip_parseSpotEntry(&e, &spot), 0);
    EXPECT_STREQ(spot.name, "Two-words");
    EXPECT_EQ(spot.overprint, 1);
    EXPECT_EQ(spot.ink, 3);
    EXPECT_EQ(spot.flags, SPOT_ENTRY_SELECTED);
    // Parsing has already put the hyphen in, so the space is restored here; the hyphen expected
    // below must then come from formatting.
    std::snprintf(spot.name, sizeof spot.name, "Two words");
    EXPECT_EQ(rip_formatSpotEntry(&e, &spot), 0);
    EXPECT_STREQ(e.entryText, "Two-words,1,3,1,");

    struct Case {
        const char* text;
        int32_t result;
        const char* name;
        int32_t overprint;
    };
    const Case cases[] = {
        {"Name,1,", SPOT_E_NO_INK, "Name", 1},    {"", SPOT_E_NO_NAME, "", 0},
        {"Name", SPOT_E_NO_OVERPRINT, "Name", 0}, {"Name,0,2", SPOT_E_NO_FLAGS, "Name", 0},
        {"Name,,1,,2,0,", 0, "Name", 1},  // empty fields are skipped
    };
    // One spot serves all cases. After "Name,1," it holds overprint 1, yet the empty text must
    // give an empty name and 0, so parsing has to clear old values even when it fails.
    for (const Case& c : cases) {
        ColourEntry entry = spotEntry("x", 0, 0, 0, 0, 3, 100, c.text);
        EXPECT_EQ(rip_parseSpotEntry(&entry, &spot), c.result) << c.text;
        EXPECT_STREQ(spot.name, c.name) << c.text;
        EXPECT_EQ(spot.overprint, c.overprint) << c.text;
    }
}

TEST_F(SpotColoursTest, DocumentAndJobListsAndWhatTheInterpreterHears) {
    writeTable("/tables/job.ZSP");
    load("/tables/job.ZSP");
    // The document uses Gold only as a 50 % tint, and Silver.
    spotHost_.objects = {spotEntry("Gold 50", 0, 10, 30, 0, 3, 50, "Gold,0,4,1,"),
                         spotEntry("Silver", 0, 0, 0, 30, 3, 100, "Silver,1,5,1,"),
                         spotEntry("Silver", 0, 0, 0, 30, 3, 100, "Silver,1,5,1,")};
    // The four process colours head the list though no object uses them. The tint is listed as
    // Gold, the name in its text, and the two Silver objects give one entry.
    EXPECT_EQ(rip_collectDocumentSpots(), 0);
    EXPECT_EQ(namesOf(spots_->documentList),
              (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Gold", "Silver"}));
    // Selected and in the document; the tint entry adds no second separation.
    EXPECT_EQ(rip_collectSpotColours(), 0);
    EXPECT_EQ(namesOf(spots_->jobList), (std::vector<std::string>{"Gold", "Silver"}));

    EXPECT_EQ(rip_emitSpotSeparations(), 0);
    EXPECT_EQ(taken(),
              "<</SeparationColorNames [/Gold /Silver ] >>setpagedevice\r\n"
              "<</SeparationOrder [/Gold /Silver ] >>setpagedevice\r\n");

    // Percentages become fractions: 0, 20, 60, 0 give 0.000 0.200 0.600 0.000, and the tint of 50
    // gives 0.500 setcolor.
    EXPECT_EQ(filter(spotEntry("Gold", 0, 20, 60, 0, 3, 50, "Gold,0,4,1,")), 1);
    EXPECT_EQ(taken(),
              "[/Separation /Gold /DeviceCMYK {0.000 0.200 0.600 0.000}]setcolorspace\r\n"
              "0.500 setcolor\r\nfalse setoverprint\r\n");
    EXPECT_EQ(rip_isSpotColour(0), 1);
    // The job list's entry decides the overprint.
    EXPECT_EQ(filter(spotEntry("Silver", 0, 0, 0, 30, 3, 100, "Silver,0,5,1,")), 1);
    EXPECT_NE(taken().find("true setoverprint"), std::string::npos);

    // A spot colour outside the job list and a plain colour keep the host's output.
    EXPECT_EQ(filter(spotEntry("Red", 0, 100, 100, 0, 3, 100, "Red,0,6,1,")), 0);
    EXPECT_EQ(rip_isSpotColour(0), 0);
    EXPECT_EQ(filter(spotEntry("Gold", 0, 20, 60, 0, 0, 100, "Gold,0,4,1,")), 0);
    // With a separation mode set, a Gold that the job list holds is refused too, and emitting
    // succeeds without writing.
    job_->separationMode = 1;
    EXPECT_EQ(filter(spotEntry("Gold", 0, 20, 60, 0, 3, 100, "Gold,0,4,1,")), 0);
    EXPECT_EQ(rip_emitSpotSeparations(), 0);
    EXPECT_EQ(taken(), "");

    EXPECT_EQ(rip_releaseSpotLists(), 0);
    EXPECT_EQ(spots_->documentList, nullptr);
    EXPECT_EQ(spots_->jobList, nullptr);
    EXPECT_EQ(spots_->entries, nullptr);
}

TEST_F(SpotColoursTest, ListsNeedEntriesAndDocumentColours) {
    EXPECT_EQ(rip_collectDocumentSpots(), SPOT_E_NO_ENTRIES);
    EXPECT_EQ(rip_collectSpotColours(), SPOT_E_NO_ENTRIES);
    writeTable("/tables/job.ZSP");
    load("/tables/job.ZSP");
    // The entries are there now but the host has no objects, so the second precondition fails, and
    // no half-built list may remain.
    EXPECT_EQ(rip_collectDocumentSpots(), SPOT_E_NO_DOCUMENT_COLOURS);
    EXPECT_EQ(spots_->documentList, nullptr);
}

// A name with PostScript's delimiters names its separation as it is.
TEST_F(SpotColoursTest, NamesWithDelimitersReachTheInterpreterWhole) {
    spotHost_.files["/t.ZSP"] = {spotEntry("Black", 0, 0, 0, 100, 3, 100, "Black,0,3,1,"),
                                 spotEntry("x(y", 10, 0, 0, 0, 3, 100, "x(y,0,1,1,")};
    load("/t.ZSP");
    spotHost_.objects = {spotEntry("x(y", 10, 0, 0, 0, 3, 100, "x(y,0,1,1,")};
    ASSERT_EQ(rip_collectDocumentSpots(), 0);
    ASSERT_EQ(rip_collectSpotColours(), 0);
    rip_emitSpotSeparations();
    EXPECT_EQ(filter(spotHost_.objects[0]), 1);
    const std::string transcript = taken();
    // A bare /x(y would end at the parenthesis, so this name is written as an escaped string
    // turned into a name by cvn; Black stays a plain literal. Black is listed because it is
    // selected, although no object uses it.
    EXPECT_NE(transcript.find("<</SeparationColorNames [/Black (x\\(y) cvn ] >>setpagedevice"),
              std::string::npos);
    EXPECT_NE(transcript.find("[/Separation (x\\(y) cvn /DeviceCMYK"), std::string::npos);
    if (std::system("gs --version >/dev/null 2>&1") != 0) return;
    const std::string path = host_.dir + "/spots.ps";
    {
        std::ofstream out(path, std::ios::binary);
        // The prologue drops the page device dictionaries and prints element 1 of each colour
        // space array, the separation name, between "sep:" and "|". bind ties the inner
        // setcolorspace to the operator before the new definition exists, otherwise the procedure
        // would call itself.
        out << "/setpagedevice {pop} bind def\n"
               "/setcolorspace {dup 1 get 100 string cvs (sep:) print print (|) print "
               "setcolorspace} bind def\n"
            << transcript << "0 0 moveto 10 10 lineto stroke\n";
    }
    const std::string command =
        "gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=nullpage " + path + " >" + path + ".out 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::string out = kaltest::readFile(path + ".out");
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    // The bar straight after the y shows that the name was neither cut nor lengthened.
    EXPECT_NE(out.find("sep:x(y|"), std::string::npos) << out;
}

}  // namespace
