/*
 * Checks the colour list, the tool list and the tool list files against a real document and device
 * record, with the yes/no question and the save dialog replaced by stubs. The fixture points the
 * plot and device modules at its own document and record, so the tooltab functions, which work on
 * those modules, see exactly what a test has set up. A test adds frames, builds a list and then
 * reads the arrays in plotWindowData or the bytes of the saved file. The lists must be rebuilt
 * after the document or the chosen file changes, because they are snapshots.
 */
#include "output/tool_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/colour_entry.h"
#include "core/combo_item.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "file_size_limit.h"
#include "kal_test.h"
#include "output/device.h"
#include "output/output_services.h"
#include "output/plot_state.h"
#include "platform/fsys.h"
#include "platform/text.h"
#include "program_services.h"
#include "scratch_temp.h"

namespace {

// The stream is a temporary, so it is closed at the end of the statement and the bytes can be read
// back as soon as the function returns.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

int gAsked = 0;   // the question last asked
int gAnswer = 1;  // and the answer it gets
// The path that the save dialog stub hands back as the user's choice.
std::string gSaveAs;

class ToolTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(plot_initModule(), 1);
        OutputServices s = output_services();
        // The stub records which question was put, so a test can tell by gAsked being 0 that none
        // was.
        s.askYesNo = [](int textId, int) {
            gAsked = textId;
            return gAnswer;
        };
        // 2 is the result tooltab_saveList takes as a confirmed choice; a path that cannot be
        // split gives 1 and so counts as a cancel.
        s.saveFileDialog = [](FileSpec* file, int, int, const char*) {
            return fsys_splitPath(gSaveAs.c_str(), file) == 0 ? 2 : 1;
        };
        ASSERT_EQ(output_installServices(&s), 0);
        gAsked = 0;
        gAnswer = 1;
        // A device with numbered pens, the kind for which tool list files are read. The pen names
        // cover both cases: pens 1 and 3 have none, pen 2 refers to a string resource.
        record_.flags = 0x80000;
        record_.penCount = 3;
        record_.strPenName = {"", "#3013", ""};
        dev_.deviceRecord = &record_;
        // The id that saved lists carry on their second line; a file with another id leads to the
        // question.
        dev_.currentDeviceId = 7;
        obj_resetModule();
        doc_initRecord(doc.get(), DOC_F_NEW);
        // With the origin at 0 and one pixel per millimetre, frame positions from 0 to 200 lie
        // inside this rectangle, and 500 or -300 lie outside.
        doc->viewRect = Rect16{0, 0, 200, 200};
        doc->originX = doc->originY = 0;
        doc->pixelsPerMmX = doc->pixelsPerMmY = 1;
        plot().plotWindowData.plotDocument = doc.get();
    }
    void TearDown() override {
        // Deleting the first object moves firstObject on, so the loop ends when the document is
        // empty.
        while (DocObject* o = doc->firstObject)
            obj_delete(doc.get(), o, 0, 1);
        obj_resetModule();
        // Both lists are freed before the plot module that holds their pointers is cleaned up.
        tooltab_freeColourList();
        tooltab_freeToolList();
        plot_cleanupModule();
        dev_resetModule();
    }

    PlotModule& plot() { return plot_module(); }
    PlotWindowData& w() { return plot_module().plotWindowData; }

    // A 10 mm frame at (x, y) (window y grows downward from 200) of that colour.
    DocObject* frame(double x, double y, uint32_t colour, const char* name = "") {
        // The cyan and black values are the same for every frame, but they reach the colour list
        // only for a named one; they are the 40 and 5 in the saved line of "Blau".
        DocObject* obj = obj_new(doc.get(), OBJ_KIND_FRAME);
        obj->posX = x;
        obj->posY = y;
        obj->width = obj->height = 10;
        obj->colour = colour;
        text_copy(obj->colourEntry.name, sizeof obj->colourEntry.name, name);
        obj->colourEntry.cyan = 40;
        obj->colourEntry.black = 5;
        obj->rawBounds = Box{y + 10, x, y, x + 10};
        obj_computeHandles(doc.get(), obj, &obj->rawBounds, obj->handles);
        obj_updateBounds(doc.get(), obj);
        return obj;
    }
    // Starts at firstColour, which leaves out "Alle Objekte" and, with a selection, "Selektierte
    // Objekte".
    std::vector<std::string> colourTexts() {
        std::vector<std::string> out;
        for (int32_t i = w().firstColour; i < w().colourCount; ++i)
            out.emplace_back(w().colourEntries[i].text);
        return out;
    }
    int32_t entryOf(const std::string& text) {
        for (int32_t i = w().firstColour; i < w().colourCount; ++i)
            if (text == w().colourEntries[i].text) return i;
        return -1;
    }
    void useFile(const std::string& path) {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(fsys_splitPath(path.c_str(), &w().toolListFile), 0);
    }

    // Members are constructed in this order and destroyed in reverse, so the program services
    // exist before the document and outlast it.
    kaltest::ProgramServices services_;
    ScratchTemp scratch_;
    DeviceRecord record_;
    DeviceModule& dev_ = dev_module();
    std::unique_ptr<Document> doc = std::make_unique<Document>();
};

// Of ten frames seven count, and they come down to four colours: two unnamed ones told apart by
// value and two named ones told apart by name.
TEST_F(ToolTableTest, EachColourOnceInTheOrderOfFirstUse) {
    frame(10, 10, 0xFF0000);
    frame(30, 10, 0x00FF00);
    frame(50, 10, 0xFF0000);
    frame(70, 10, 0x0000FF, "Blau");
    frame(90, 10, 0x0000FF, "Marine");
    frame(110, 10, 0x0000FF, "Blau");
    frame(130, 10, 0x00FF00, "Blau");  // the name decides, not the value
    frame(500, 10, 0x123456);          // outside the clip rectangle
    frame(-300, 10, 0x654321);
    DocObject* refused = frame(150, 10, 0xABCDEF);
    refused->restrictions |= OBJ_NO_COLOUR;
    ASSERT_EQ(tooltab_buildColourList(0), 1);
    EXPECT_EQ(w().firstColour, 1);
    EXPECT_EQ(colourTexts(),
              (std::vector<std::string>{"(100/0/0)", "(0/100/0)", "Blau", "Marine"}));
    // firstColour 1 plus four document colours gives 5; with a selection firstColour is 2 and the
    // end moves to 6.
    EXPECT_EQ(w().documentColoursEnd, 5);
    EXPECT_STREQ(w().colourEntries[0].text, "Alle Objekte");
    EXPECT_EQ(w().colourEntries[2].value, 0x00FF00);
    EXPECT_STREQ(w().colourRecords[3].name, "Blau");
    // An unnamed colour keeps an empty record name, which later makes it match and save by value.
    EXPECT_STREQ(w().colourRecords[1].name, "");
    // No tool list file is set, so no colour has a tool.
    for (int32_t i = 1; i < w().colourCount; ++i)
        EXPECT_EQ(w().colourTools[i], -1);

    // With a selection the selected objects come second.
    doc->selection = doc->firstObject;
    ASSERT_EQ(tooltab_buildColourList(0), 1);
    EXPECT_EQ(w().firstColour, 2);
    EXPECT_STREQ(w().colourEntries[1].text, "Selektierte Objekte");
    EXPECT_EQ(w().documentColoursEnd, 6);
    doc->selection = nullptr;
}

TEST_F(ToolTableTest, SavedAssignmentsComeBackAndFileColoursFollowTheDocument) {
    frame(10, 10, 0xFF0000);
    frame(30, 10, 0x0000FF, "Blau");
    ASSERT_EQ(tooltab_buildColourList(0), 1);
    w().colourTools[1] = 2;
    w().colourTools[2] = 0;
    gSaveAs = scratch_.base + "/farben.txt";
    ASSERT_EQ(tooltab_saveList(), 0);
    EXPECT_STREQ(w().toolListFile.name, "farben.ZTL");
    // The count line says 3 because it takes in the "Alle Objekte" entry, although two colour
    // lines follow. 16711680 is 0xFF0000, and the named colour adds its four ink values.
    EXPECT_EQ(kaltest::readFile(scratch_.base + "/farben.ZTL"),
              "TOOLLIST\n7\n3\n2,16711680,2,(100/0/0)\n1,255,0,Blau,40,0,0,5\n");

    // A second document with one of the colours and one of its own: the file's other colour is
    // appended after the document's.
    while (DocObject* o = doc->firstObject)
        obj_delete(doc.get(), o, 0, 1);
    frame(10, 10, 0x00FF00);
    frame(30, 10, 0x0000FF, "Blau");
    ASSERT_EQ(tooltab_buildColourList(0), 1);
    EXPECT_EQ(colourTexts(), (std::vector<std::string>{"(0/100/0)", "Blau", "(100/0/0)"}));
    // Entries 1 and 2 belong to the document; entry 3 comes from the file and lies at
    // documentColoursEnd.
    EXPECT_EQ(w().documentColoursEnd, 3);
    EXPECT_EQ(w().colourTools[1], -1);
    EXPECT_EQ(w().colourTools[2], 0);
    EXPECT_EQ(w().colourTools[3], 2);
    EXPECT_EQ(w().colourEntries[3].value, 0xFF0000);
    // The file carries id 7, the current device's, so it is read without a question.
    EXPECT_EQ(gAsked, 0);

    // Marked for tool 2: its colour '*', the other assigned one '>', the unassigned none.
    tooltab_markAssignments(2);
    EXPECT_EQ(w().colourEntries[1].flags & 0x4, 0);
    // The mask takes the marker bit together with the byte above it that holds the marker
    // character.
    EXPECT_EQ(w().colourEntries[2].flags & 0xFF04, 0x4 | ('>' << 8));
    EXPECT_EQ(w().colourEntries[3].flags & 0xFF04, 0x4 | ('*' << 8));
}

// A list that cannot be written whole is a failed save: the file keeps the list it held and
// nothing is left beside it.
TEST_F(ToolTableTest, AFailedWriteKeepsTheOldListAndIsReported) {
    frame(10, 10, 0xFF0000);
    ASSERT_EQ(tooltab_buildColourList(0), 1);
    const std::string dir = scratch_.base + "/lists";
    std::filesystem::create_directory(dir);
    const std::string path = dir + "/farben.ZTL";
    writeFile(path, "TOOLLIST\n7\n1\n");
    gSaveAs = path;
    {
        // The list is longer than 8 bytes, so writing it fails part way; the limit ends with this
        // block and the save below succeeds.
        kaltest::FileSizeLimit full(8);
        EXPECT_EQ(tooltab_saveList(), -1);
        EXPECT_EQ(tooltab_writeList(path.c_str()), -1);
    }
    EXPECT_EQ(kaltest::readFile(path), "TOOLLIST\n7\n1\n");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // No temporary file may remain in the directory after the two failed writes.
    EXPECT_EQ(names, std::vector<std::string>{"farben.ZTL"});
    ASSERT_EQ(tooltab_saveList(), 0);
    // Count 2 is "Alle Objekte" plus the one colour, and -1 is a colour without a tool.
    EXPECT_EQ(kaltest::readFile(path), "TOOLLIST\n7\n2\n2,16711680,-1,(100/0/0)\n");
}

TEST_F(ToolTableTest, AnotherDevicesFileNeedsTheQuestionsYes) {
    frame(10, 10, 0xFF0000);
    const std::string path = scratch_.base + "/OTHER.ZTL";
    // The comment and the blank line do not count towards the 3, and the file ends after two
    // colours, which is accepted.
    writeFile(path, "TOOLLIST\n8\n3\n; a comment\n\n2,16711680,1,rot\n2,255,2,blau\n");
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        gAnswer = answer;
        gAsked = 0;
        // Set again on each pass, because a refused file has its name cleared.
        useFile(path);
        ASSERT_EQ(tooltab_buildColourList(0), 1);
        EXPECT_EQ(gAsked, TOOLTAB_STR_OTHER_DEVICE);
        EXPECT_EQ(w().toolListFile.name[0] != 0, answer == 1);
        // The line "rot" is matched by its value 16711680 and gives the red frame tool 1; "blau"
        // is not in the document and becomes the third entry.
        EXPECT_EQ(w().colourTools[1], answer ? 1 : -1);
        EXPECT_EQ(w().colourCount, answer ? 3 : 2);
    }

    // Not a tool list, or one without colours: forgotten without a question.
    for (const char* bytes : {"TOOLLISTE?\n7\n0\n", "LIST\n7\n1\n2,1,1,x\n"}) {
        writeFile(path, bytes);
        gAsked = 0;
        useFile(path);
        ASSERT_EQ(tooltab_buildColourList(0), 1);
        EXPECT_EQ(w().toolListFile.name[0], 0) << bytes;
        EXPECT_EQ(gAsked, 0);
    }
}

TEST_F(ToolTableTest, ToolNamesResolveStringReferences) {
    ASSERT_EQ(tooltab_buildToolList(), 1);
    // The automatic choice at entry 0 plus three pens.
    ASSERT_EQ(w().toolCount, 4);
    EXPECT_STREQ(w().toolEntries[0].text, "Autom. Werkzeugwahl");
    EXPECT_STREQ(w().toolEntries[1].text, "Stift 1");
    // "#3013" resolves to the plain pen string, which has no number in it; the unnamed pens get
    // the numbered string filled with 1 and 3.
    EXPECT_STREQ(w().toolEntries[2].text, "Stift");
    EXPECT_STREQ(w().toolEntries[3].text, "Stift 3");

    tooltab_markDefault(1);
    EXPECT_EQ(w().toolEntries[1].flags & 0x4, 0);
    EXPECT_EQ(w().toolEntries[2].flags & 0x4, 0x4);
    // Tool 5 would be entry 6 of 4, so the old mark goes and no new one is set.
    tooltab_markDefault(5);
    EXPECT_EQ(w().toolEntries[2].flags & 0x4, 0);
}

}  // namespace
