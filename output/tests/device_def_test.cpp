/*
 * Checks how device definition text becomes a sorted device list and a device record, and how an
 * init file reaches the port. The value tests call the converters directly. The others write a
 * definition into a scratch directory, load the list and then a record, and compare fields,
 * reports and traces. List, record and output writers are shared module state, so the fixtures
 * reset or restore them after each test. Reports are collected by emptying the store, so a second
 * look shows only what came since.
 */
#include "output/device_def.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kal_test.h"
#include "output/device.h"
#include "output/output_report.h"
#include "output/output_writers.h"
#include "platform/bytes.h"
#include "platform/fsys.h"
#include "platform/numtext.h"
#include "resources/res_set.h"
#include "trace_capture.h"

namespace {

namespace fs = std::filesystem;

// The texts the output report kept for the user, oldest first; the report keeps none after.
std::vector<std::string> reported() {
    std::vector<std::string> texts;
    for (const UserReport& report : outrep_take())
        texts.push_back(outrep_text(report));
    return texts;
}

// The test device T of the output tests; tests append lines to its section.
std::string deviceT(const std::string& extra = "") {
    // Tests that append lines also rely on values the file sets already, such as a resolution of
    // 40, a width of 1000 and the strings IN; and SP0; for start and end.
    return kaltest::readFile(KAL_TEST_DATA_DIR "/plotter.def") + extra;
}

class DeviceDefTest : public ::testing::Test {
  protected:
    // The built-in resource set fixes the message texts that tests compare, and reports left by an
    // earlier test are thrown away.
    void SetUp() override {
        dir_ = kaltest::makeScratchDir("kal-def");
        ASSERT_FALSE(dir_.empty());
        res_useBuiltinSet();
        outrep_take();
    }
    void TearDown() override {
        outrep_take();
        dev_resetModule();
        fs::remove_all(dir_);
    }
    // Binary mode keeps CR, LF and zero bytes as given. The stream is a temporary, closed at the
    // end of its statement, so the file is complete before anyone reads it.
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Writes the definition file and reads the device list from it.
    int loadList(const std::string& text) {
        // Each call replaces the same scratch file, so only the latest text counts.
        dev_module().definitionFile = write("plotter.def", text);
        return dev_loadPlotterList();
    }
    // The record of the device with that id, read from the definition text.
    const DeviceRecord& loadDevice(const std::string& text, int id = 1) {
        // EXPECT is used because ASSERT cannot leave a function that returns a value. The result
        // refers to the module's own record, not to a copy, so use it before another list or
        // record is loaded.
        EXPECT_EQ(loadList(text), DEV_OK);
        EXPECT_GE(dev_loadDeviceRecord(id, 0), 0);
        return *dev_module().deviceRecord;
    }
    // Names come in list order, so comparing them also checks the sorting.
    std::vector<std::string> listNames() {
        std::vector<std::string> names;
        for (int i = 0; i < dev_module().plotterCount; ++i)
            names.push_back(dev_module().plotterList[i].name);
        return names;
    }

    std::string dir_;
};

// Size of the pool block that holds a string: 2 + its bytes + 1.
int blockSize(const char* s) {
    // The size stands in the two bytes in front of the text and includes them: for "IN;" it is 2 +
    // 3 + 1 = 6.
    return bytes::getU16le(reinterpret_cast<const uint8_t*>(s - 2));
}

TEST(DeviceDefValues, NumbersConvertByTheirTagType) {
    struct Case {
        int type;
        const char* text;
        int result;
        double value;
    };
    // A leading 0 means octal and 0x hexadecimal; text after the number is ignored, while text
    // without any number is an error. Integers beyond the range stop at its limits, whereas a
    // character keeps its low 8 bits, so 273 gives 273 - 256 = 17.
    const Case cases[] = {
        {DEV_TAG_INT, "010", DEV_OK, 8},  // octal
        {DEV_TAG_INT, " 0x40 ", DEV_OK, 64},
        {DEV_TAG_INT, "-5", DEV_OK, -5},
        {DEV_TAG_INT, "12mm", DEV_OK, 12},
        {DEV_TAG_INT, "2147483648", DEV_OK, INT_MAX},
        {DEV_TAG_INT, "-99999999999", DEV_OK, INT_MIN},
        {DEV_TAG_INT, "00000000000000000001234", DEV_OK, 0},  // only 19 characters are read
        {DEV_TAG_INT, "twelve", DEV_ERR_INT, 0},
        {DEV_TAG_INT, "", DEV_ERR_INT, 0},
        {DEV_TAG_OPTIONS, "0x3", DEV_OK, 3},
        {DEV_TAG_OPTIONS, "x3", DEV_ERR_INT, 0},
        {DEV_TAG_FLAGS, "0x40", DEV_OK, 64},
        {DEV_TAG_FLAGS, "-", DEV_ERR_LONG, 0},
        {DEV_TAG_LONG, "450", DEV_OK, 450},
        {DEV_TAG_CHAR, "0x13", DEV_OK, 0x13},
        {DEV_TAG_CHAR, "273", DEV_OK, 17},  // the low 8 bits
        {DEV_TAG_CHAR, "q", DEV_ERR_CHAR, 0},
        {DEV_TAG_DOUBLE, "2.5", DEV_OK, 2.5},
        {DEV_TAG_DOUBLE, " 1e3mm", DEV_OK, 1000},
        {DEV_TAG_DOUBLE, "mm", DEV_ERR_DOUBLE, 0},
    };
    for (const Case& c : cases) {
        int len = int(std::strlen(c.text));
        // No case expects -7, so a field the converter failed to write shows up.
        int32_t number = -7;
        double real = -7;
        char byte = 0;
        // The converter writes through an untyped pointer, so the variable behind it has to have
        // the size that belongs to the tag type.
        void* field = c.type == DEV_TAG_DOUBLE ? static_cast<void*>(&real)
                      : c.type == DEV_TAG_CHAR ? static_cast<void*>(&byte)
                                               : static_cast<void*>(&number);
        // The type goes in the bits above the low byte, the same form dev_readTagLine returns; the
        // tag number in the low byte is 0 here.
        ASSERT_EQ(dev_convertTag(c.type * 256, c.text, &len, field), c.result) << c.text;
        if (c.result != DEV_OK) continue;
        if (c.type == DEV_TAG_DOUBLE)
            EXPECT_EQ(real, c.value) << c.text;
        else if (c.type == DEV_TAG_CHAR)
            EXPECT_EQ(uint8_t(byte), c.value) << c.text;
        else
            EXPECT_EQ(number, c.value) << c.text;
    }
}

TEST(DeviceDefValues, StringsAreUnquotedWithTheirEscapes) {
    struct Case {
        const char* text;
        int unquote;
        std::string bytes;
    };
    // Raw literals show the text as it stands in a definition file, backslashes included. An
    // escape lacking a hex digit counts as cut even when the closing quote follows it.
    const Case cases[] = {
        {R"("IN;")", DEV_OK, "IN;"},
        {R"( "SP0;" after)", DEV_OK, "SP0;"},
        {R"("\x0D\x0a")", DEV_OK, "\r\n"},
        {R"("\x1B\x00Z")", DEV_OK, std::string("\x1b\0Z", 3)},
        {R"("say \x22hi\x22")", DEV_OK, "say \"hi\""},
        {R"("\xZZ")", DEV_OK, std::string(1, '\0')},  // other characters count as 0
        {R"("C:\path")", DEV_OK, R"(C:\path)"},       // no other escape
        {R"("")", DEV_OK, ""},
        {R"(IN;)", DEV_UNQUOTE_NO_OPEN, ""},
        {R"("IN;)", DEV_UNQUOTE_NO_CLOSE, ""},
        {R"("AB\x1")", DEV_UNQUOTE_CUT_ESCAPE, ""},
        {R"("AB\x")", DEV_UNQUOTE_CUT_ESCAPE, ""},
        {R"("AB\x1)", DEV_UNQUOTE_CUT_ESCAPE, ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // Filled with '?' so that the final check for a terminator passes only if one was written.
        std::vector<char> out(text.size() + 1, '?');
        int len = int(text.size());
        ASSERT_EQ(dev_unquote(text.data(), &len, out.data()), c.unquote) << c.text;
        // The first call may have changed len, which goes in by address, so it is set again.
        len = int(text.size());
        int converted = dev_convertTag(DEV_TAG_STRING * 256, text.data(), &len, out.data());
        if (c.unquote != DEV_OK) {
            // The three unquoting failures become one and the same conversion error.
            EXPECT_EQ(converted, DEV_ERR_STRING) << c.text;
            continue;
        }
        ASSERT_EQ(converted, DEV_OK) << c.text;
        // Built with the returned length, because a value may hold zero bytes, as the three bytes
        // of the \x00 case do.
        EXPECT_EQ(std::string(out.data(), size_t(len)), c.bytes) << c.text;
        EXPECT_EQ(out[size_t(len)], '\0') << c.text;
    }
}

TEST_F(DeviceDefTest, LinesAreReadByTheirKeys) {
    // 1024 bytes stand before the STREND key. A reader that cut long lines at or before that size
    // could take the rest for a line of its own, and a STREND would turn up among the results.
    const std::string longComment = ";" + std::string(1023, 'x') + "STREND=\"XX\"";
    const std::string longValue = "\"" + std::string(2000, 'v') + "\"";
    write("lines.def",
          "; a comment\r\n"
          "  name = \"A\" ; after the value\r\n"
          "\r\n"
          " flags = 0x40\n"
          "this NAME=\"B\"\r\n"   // another word in front of the key
          "PENCOUNT 010\r\n"      // no '='
          "WIDTHS=3\r\n"          // no such tag
          "STRSETPEN[2]=\"x\"\r"  // a CR alone ends a line too
          "STRSETPEN[0]=\"y\"\r\n"
          "strsetpen[z]=\"z\"\r\n"
          "STRSETPEN[3=\"w\"\r\n"  // no ']': no index
          "Strspeed1 [12] =\"q\"\r\n"
          "STRINIT=\"a;b\" ; c;d\r\n" +  // a ';' inside quotes belongs to the value
              longComment +
              "\r\n" +  // one line, however long
              "STRPENUP=" + longValue + "\r\n" + "ID=7");
    struct Line {
        std::string tag;
        int index;
        std::string value;
    };
    // Indexes count from 1 in the file and from 0 here, so [12] gives 11. A line without an index
    // or without the closing bracket gives 0, and [0] and [z] give -1. Lines with another word
    // before the key, without '=' or with an unknown tag do not appear. Blanks in front of a value
    // are kept.
    const std::vector<Line> expected = {
        {"NAME", 0, " \"A\" "},     {"FLAGS", 0, " 0x40"},
        {"STRSETPEN", 1, "\"x\""},  {"STRSETPEN", -1, "\"y\""},
        {"STRSETPEN", -1, "\"z\""}, {"STRSETPEN", 0, "\"w\""},
        {"STRSPEED1", 11, "\"q\""}, {"STRINIT", 0, "\"a;b\" "},
        {"STRPENUP", 0, longValue}, {"ID", 0, "7"},
    };
    DefStream stream;
    ASSERT_EQ(defstream_open(&stream, (dir_ + "/lines.def").c_str()), DEV_OK);
    std::vector<Line> read;
    std::string value;
    int index = 99;
    int flagsCode = 0;
    // A negative code ends the reading; otherwise the low byte is the tag number and the bits
    // above it are the type.
    for (int code; (code = dev_readTagLine(&stream, &value, DEV_TAG_LAST, &index)) >= 0;) {
        read.push_back({dev_tagName(code & 0xFF), index, value});
        if (read.back().tag == "FLAGS") flagsCode = code;
    }
    // 5 is the tag number of FLAGS, so both halves of the code are checked.
    EXPECT_EQ(flagsCode, DEV_TAG_FLAGS * 256 + 5);
    ASSERT_EQ(read.size(), expected.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].tag, expected[i].tag) << i;
        EXPECT_EQ(read[i].index, expected[i].index) << i;
        EXPECT_EQ(read[i].value, expected[i].value) << i;
    }

    // Knowing only the head's tags, the rest is passed over.
    ASSERT_EQ(defstream_seek(&stream, 0), 0);
    std::vector<std::string> head;
    // With DEV_TAG_ID as the last tag, lines such as FLAGS and STRINIT are skipped although the
    // first pass read them.
    for (int code; (code = dev_readTagLine(&stream, &value, DEV_TAG_ID, &index)) >= 0;)
        head.push_back(dev_tagName(code & 0xFF));
    EXPECT_EQ(head, (std::vector<std::string>{"NAME", "ID"}));
}

TEST_F(DeviceDefTest, TheListHoldsPlottermaxDevicesSortedByName) {
    struct Case {
        const char* head;
        int names;
        int listed;
    };
    // The limit is kept between 10 and 128, and a missing PLOTTERMAX gives 10 as well.
    const Case cases[] = {
        {"PLOTTERMAX=12", 15, 12},
        {"PLOTTERMAX=5", 15, 10},
        {"PLOTTERMAX=500", 130, 128},
        {"", 11, 10},
    };
    for (const Case& c : cases) {
        // Named backwards: the file's first devices are the last ones by name.
        std::string text = std::string(c.head) + "\r\n";
        for (int n = c.names; n >= 1; --n)
            text += num_format("NAME=\"D%03d\"\r\nID=%d\r\n", n, n);
        ASSERT_EQ(loadList(text), DEV_OK) << c.head;
        ASSERT_EQ(dev_module().plotterCount, c.listed) << c.head;
        for (int i = 0; i < c.listed; ++i) {
            // The kept devices are those read first, which here carry the highest numbers. With 15
            // names and 12 listed, the list starts at 15 - 12 + 1 = 4, so it runs from D004 to
            // D015.
            int n = c.names - c.listed + 1 + i;
            EXPECT_EQ(listNames()[size_t(i)], num_format("D%03d", n)) << c.head;
            EXPECT_EQ(dev_module().plotterList[i].id, n) << c.head;
        }
    }
    // Devices beyond the limit are dropped without a report.
    EXPECT_TRUE(reported().empty());
}

TEST_F(DeviceDefTest, ListFailuresLeaveNeitherListNorRecord) {
    // A good load comes first, so that there is a list and a record for the failures to remove.
    // Loading the list also loads a record, as the next check shows.
    ASSERT_EQ(loadList(deviceT()), DEV_OK);
    ASSERT_NE(dev_module().deviceRecord, nullptr);

    dev_module().definitionFile = dir_ + "/missing.def";
    EXPECT_EQ(dev_loadPlotterList(), DEV_ERR_NO_FILE);
    EXPECT_EQ(dev_resultMessage(DEV_ERR_NO_FILE), RES_STR_NO_DEFINITION_FILE);
    EXPECT_TRUE(reported().empty());
    EXPECT_EQ(dev_module().plotterList, nullptr);
    EXPECT_EQ(dev_module().deviceRecord, nullptr);

    // ID and WIDTH without a NAME line make no device, so the list would be empty, and that counts
    // as an error.
    EXPECT_EQ(loadList("PLOTTERMAX=12\r\nID=3\r\nWIDTH=5\r\n"), DEV_ERR_NO_DEVICE);
    EXPECT_EQ(dev_module().plotterList, nullptr);
    EXPECT_EQ(dev_module().plotterCount, 0);
    EXPECT_EQ(dev_module().deviceRecord, nullptr);
    // Without a list even the fallback to the first device finds nothing.
    EXPECT_EQ(dev_loadDeviceRecord(3, 1), -1);
}

TEST_F(DeviceDefTest, TheRecordComesFromTheDevicesOwnSection) {
    // Two devices share an id; "Beta" has no ID line, so its lines end Zeta's section.
    ASSERT_EQ(loadList("NAME=\"Zeta\"\r\nID=5\r\nWIDTH=1\r\n"
                       "NAME=\"Beta\"\r\nWIDTH=2\r\n"
                       "NAME=\"Alpha\"\r\nID=5\r\nWIDTH=3\r\nNAME=\"Gamma\"\r\nID=9\r\n"),
              DEV_OK);
    // The file order is Zeta, Beta, Alpha, Gamma; positions returned below refer to this sorted
    // list, with Alpha at 0 and Zeta at 3.
    EXPECT_EQ(listNames(), (std::vector<std::string>{"Alpha", "Beta", "Gamma", "Zeta"}));
    // Alpha and Zeta both have id 5. The search goes by list order, so Alpha is found although
    // Zeta comes first in the file.
    std::string trace = kaltest::traceOf([] { EXPECT_EQ(dev_loadDeviceRecord(5, 0), 0); });
    EXPECT_EQ(trace, "load plotter-driver  id: 5 (#0): Alpha\r\n");
    EXPECT_EQ(dev_module().deviceRecord->width, 3.0);

    // Changing the list entry alone redirects the search. The width of 1 shows that Zeta's section
    // was read and that Beta's WIDTH=2 did not run into it.
    dev_module().plotterList[0].id = 6;  // Zeta is now the only device with id 5
    EXPECT_EQ(dev_loadDeviceRecord(5, 0), 3);
    EXPECT_EQ(dev_module().deviceRecord->width, 1.0);

    trace = kaltest::traceOf([] { EXPECT_EQ(dev_loadDeviceRecord(77, 0), -1); });
    EXPECT_EQ(trace, "load plotter-driver  id: 77 (#-1): error\r\n");
    EXPECT_EQ(dev_module().deviceRecord->width, 1.0);  // left as it was
    // A second argument other than 0 turns an unknown id into the list's first device, here Alpha
    // with width 3.
    EXPECT_EQ(dev_loadDeviceRecord(77, 1), 0);         // the list's first device
    EXPECT_EQ(dev_module().deviceRecord->width, 3.0);
}

TEST_F(DeviceDefTest, ValuesLandInTheirFieldsAndArrays) {
    // The order of the lines matters: arrays exist only after their count has been read, and a
    // later line for the same entry replaces the earlier one.
    const DeviceRecord& d =
        loadDevice(deviceT("STRINIT=\"IN;\" ; note\r\n"
                           "flags = 0x40\r\n"
                           "PENCOUNT=010\r\n"
                           "STRSETPEN=\"SP1;\"\r\n"
                           "STRSETPEN[8]=\"SP8;\"\r\n"
                           "STRSETPEN[9]=\"SP9;\"\r\n"
                           "STRPENNAME[2]=\"Messer\"\r\n"
                           "STRSPEED1[0]=\"VS10;\"\r\n"
                           "STRSPEED3[2]=\"VS30;\"\r\n"
                           "STRSPEED2DRAW=\"d2\"\r\n"
                           "STRSPEED3CUT=\"c3\"\r\n"
                           "STRACCEL2[9]=\"a9\"\r\n"
                           "STRACCEL1[-1]=\"no\"\r\n"
                           "STRSPECIAL[1]=\"early\"\r\n"
                           "CNTSPECIAL=2\r\n"
                           "STRSPECIAL[2]=\"S2\"\r\n"
                           "STRSPECIAL[3]=\"S3\"\r\n"
                           "STRABORT=\"\\x0D\\x0A\"\r\n"
                           "XONCHAR=0x91\r\n"
                           "RINT6=66\r\n"
                           "TIMEOUT=20\r\n"
                           "PLOTOFFSETZ=-1.5\r\n"));
    EXPECT_TRUE(reported().empty());
    EXPECT_STREQ(d.strInit, "IN;");
    // The block fits the new string exactly: two size bytes, three characters and the terminator.
    EXPECT_EQ(blockSize(d.strInit), 2 + 3 + 1);
    EXPECT_EQ(d.flags, 64);
    EXPECT_EQ(d.resolution, 40.0);
    EXPECT_EQ(d.penCount, 8);
    // PENCOUNT=010 is octal, so there are 8 tools; entry [8] is the last one and [9] is dropped.
    ASSERT_EQ(d.strSetPen.size(), 8u);
    EXPECT_STREQ(d.strSetPen[0], "SP1;");
    EXPECT_STREQ(d.strSetPen[7], "SP8;");
    EXPECT_EQ(d.strSetPen[1], nullptr);
    EXPECT_STREQ(d.strPenName[1], "Messer");
    // Three speeds for each of 8 tools and one default row make (8 + 1) * 3 = 27 entries.
    ASSERT_EQ(d.speedStrings.size(), 27u);
    // Index 0 addresses the default row, which comes after the tools: row 8, first column, entry
    // 24.
    EXPECT_STREQ(d.speedStrings[8 * 3], "VS10;");  // the default row
    // The DRAW and CUT forms address the rows of the first and the second tool.
    EXPECT_STREQ(d.speedStrings[1], "d2");
    EXPECT_STREQ(d.speedStrings[1 * 3 + 2], "c3");  // the entry of STRSPEED3[2], given later
    // Index 9, one past the last tool, also reaches the default row.
    EXPECT_STREQ(d.accelStrings[8 * 3 + 1], "a9");
    EXPECT_EQ(std::count_if(d.accelStrings.begin(), d.accelStrings.end(),
                            [](const char* s) { return s != nullptr; }),
              1);  // [-1] went nowhere
    EXPECT_EQ(d.cntSpecial, 2);
    // STRSPECIAL[1] came before CNTSPECIAL, when there was no array to take it, and so stays null;
    // [3] lies beyond the count.
    ASSERT_EQ(d.strSpecial.size(), 2u);
    EXPECT_EQ(d.strSpecial[0], nullptr);
    EXPECT_STREQ(d.strSpecial[1], "S2");
    EXPECT_STREQ(d.strAbort, "\r\n");
    // The cast makes the comparison hold whether char is signed or not.
    EXPECT_EQ(d.xonChar, char(0x91));
    EXPECT_EQ(d.rint[5], 66);
    EXPECT_EQ(d.timeout, 20);
    EXPECT_EQ(d.plotOffsetZ, -1.5);
}

TEST_F(DeviceDefTest, ASectionWithoutKeysGivesTheDefaults) {
    // "Bare" sorts before the test device, so id 2 is at position 0 and id 1 at position 1.
    const std::string text = deviceT("PENCOUNT=4\r\nSTRSETPEN=\"SP1;\"\r\n") +
                             "NAME=\"Bare\"\r\nID=2\r\nSTRSETPEN=\"SP1;\"\r\n";
    ASSERT_EQ(loadList(text), DEV_OK);
    const DeviceRecord& d = *dev_module().deviceRecord;
    // Device 1 with its four tools is loaded first, so anything that survived into the next record
    // would show. The reference d is expected to stay valid across both loads.
    ASSERT_EQ(dev_loadDeviceRecord(1, 0), 1);
    ASSERT_EQ(d.penCount, 4);
    ASSERT_EQ(dev_loadDeviceRecord(2, 0), 0);
    EXPECT_EQ(d.width, 0.0);
    EXPECT_EQ(d.xOffset, 10.0);
    EXPECT_EQ(d.yOffset, 10.0);
    EXPECT_EQ(d.timeout, 450);
    EXPECT_EQ(d.xonChar, 17);
    EXPECT_EQ(d.xoffChar, 19);
    EXPECT_EQ(d.flags, 0);
    EXPECT_EQ(d.penCount, 0);
    // Without PENCOUNT there are no tool arrays to take STRSETPEN.
    EXPECT_TRUE(d.strSetPen.empty());
    EXPECT_TRUE(d.speedStrings.empty());
    // Just the shared empty string: two size bytes and a terminator.
    EXPECT_EQ(d.poolUsed, 3);
    EXPECT_STREQ(d.strInit, "");
    // The pointers are compared, not the texts: both fields point to the same empty string.
    EXPECT_EQ(d.strInit, d.strEnd);  // the shared empty string
    EXPECT_EQ(d.dblValues, nullptr);
}

TEST_F(DeviceDefTest, AFaultyValueIsReportedAndSkipped) {
    // The bad lines are an open quote, a number without digits and a cut escape. The good lines
    // behind them show that reading goes on after an error.
    const DeviceRecord& d =
        loadDevice(deviceT("STRINIT=\"PA;\r\n"
                           "WIDTH=wide\r\n"
                           "STREND=\"\\x0\"\r\n"
                           "STRABORT=\"\\x1B\"\r\n"
                           "HEIGHT=700\r\n"));
    // One report for each bad line, in file order.
    EXPECT_EQ(reported(), (std::vector<std::string>{"error converting tag 'STRINIT'",
                                                    "error converting tag 'WIDTH'",
                                                    "error converting tag 'STREND'"}));
    // A failed conversion keeps the value set earlier in the section, here the one from the test
    // device's own lines.
    EXPECT_STREQ(d.strInit, "IN;");
    EXPECT_STREQ(d.strEnd, "SP0;");
    EXPECT_EQ(d.width, 1000.0);
    EXPECT_STREQ(d.strAbort, "\x1b");
    EXPECT_EQ(d.height, 700.0);
}

TEST_F(DeviceDefTest, APoolWithoutRoomLeavesTheStringAbsent) {
    // The shared empty string takes 3 bytes and the first string 2 + 10 + 1 = 13, which fills the
    // 16 exactly. The second string needs another 13 and finds no room.
    const DeviceRecord& d = loadDevice(
        "POOLLEN=16\r\nNAME=\"P\"\r\nID=1\r\n"
        "STRINIT=\"0123456789\"\r\nSTREND=\"abcdefghij\"\r\nSTRABORT=\"\"\r\n");
    EXPECT_EQ(d.poolLen, 16);
    EXPECT_STREQ(d.strInit, "0123456789");
    // Null means absent, which differs from the empty string checked next, so code that uses these
    // fields has to test for it.
    EXPECT_EQ(d.strEnd, nullptr);
    EXPECT_STREQ(d.strAbort, "");  // the empty string takes no room
    EXPECT_EQ(d.poolUsed, 16);
}

TEST_F(DeviceDefTest, CountsFromTheFileAreClamped) {
    const DeviceRecord& d = loadDevice(
        "POOLLEN=2147483648\r\nNAME=\"C\"\r\nID=1\r\n"
        "PENCOUNT=-1\r\nSTRSETPEN=\"SP1;\"\r\nSTRSPEED1[0]=\"VS;\"\r\nSTRSPEED2[2]=\"no\"\r\n"
        "CNTSPECIAL=-5\r\nSTRSPECIAL=\"no\"\r\n"
        "DBLCNT=99999\r\nDBLVAL[256]=2.5\r\nDBLVAL[257]=9\r\nDBLVAL[0]=9\r\n");
    // 2147483648 first stops at the largest integer and is then cut to the pool limit.
    EXPECT_EQ(d.poolLen, DEV_POOL_MAX);
    EXPECT_EQ(d.pool.size(), size_t(DEV_POOL_MAX));
    EXPECT_EQ(d.penCount, 0);
    EXPECT_TRUE(d.strSetPen.empty());
    // A negative tool count becomes 0, which leaves (0 + 1) * 3 entries. STRSPEED2[2] has no row
    // there and is dropped.
    ASSERT_EQ(d.speedStrings.size(), 3u);  // only the default row
    EXPECT_STREQ(d.speedStrings[0], "VS;");
    EXPECT_EQ(d.speedStrings[1], nullptr);
    EXPECT_EQ(d.cntSpecial, 0);
    EXPECT_TRUE(d.strSpecial.empty());
    EXPECT_EQ(d.dblCount, DEV_COUNT_MAX);
    ASSERT_NE(d.dblValues, nullptr);
    // DBLVAL[256] is the last entry allowed; [257] and [0] fall outside and change nothing.
    EXPECT_EQ(d.dblValues[DEV_COUNT_MAX - 1], 2.5);
    EXPECT_EQ(d.dblValues[0], 0.0);
    ASSERT_NE(dev_module().plotterSettings.userDoubles, nullptr);
    // The user's doubles are a block of their own and start at zero, not at the device's values.
    EXPECT_EQ(dev_module().plotterSettings.userDoubles[DEV_COUNT_MAX - 1], 0.0);

    // A count given again takes new blocks; a pool too small for them leaves the doubles absent.
    const DeviceRecord& e = loadDevice(
        "POOLLEN=64\r\nNAME=\"C\"\r\nID=1\r\nDBLCNT=2\r\nDBLVAL[1]=1.25\r\nDBLCNT=8\r\n"
        "DBLVAL[1]=7\r\n");
    // Eight doubles alone need 64 bytes, the whole pool, part of which is already taken. The count
    // still says 8, so the pointer has to be tested before the entries are read.
    EXPECT_EQ(e.dblCount, 8);
    EXPECT_EQ(e.dblValues, nullptr);
    EXPECT_EQ(dev_module().plotterSettings.userDoubles, nullptr);
}

// Replaces the port writer with one that records its calls, so a test can see what would go to the
// device.
class SendInitFileTest : public DeviceDefTest {
  protected:
    struct Write {
        PortSettings* port;
        std::string bytes;
        int32_t length;
    };
    static std::vector<Write>& writes() {
        // Static, because the recording lambda has no captures and cannot reach the fixture
        // object; SetUp therefore empties it for each test.
        static std::vector<Write> w;
        return w;
    }
    void SetUp() override {
        DeviceDefTest::SetUp();
        // Copied before the writer is replaced, so that TearDown can put the former state back.
        saved_ = output_module();
        writes().clear();
        output_writers().portWrite = [](PortSettings* port, const void* data, int32_t length) {
            // Only the first byte is copied; the length is kept beside it, so a longer write would
            // be noticed. Returning the length reports a complete write.
            writes().push_back({port, std::string(static_cast<const char*>(data), 1), length});
            return length;
        };
    }
    void TearDown() override {
        output_module() = saved_;
        DeviceDefTest::TearDown();
    }
    FileSpec spec(const std::string& name) {
        FileSpec f{};
        EXPECT_EQ(fsys_splitPath((dir_ + "/" + name).c_str(), &f), 0);
        return f;
    }

    OutputModule saved_{};
    PortSettings port_;
};

TEST_F(SendInitFileTest, EveryByteGoesThroughThePortSlotAlone) {
    // The length is given explicitly because the zero byte would otherwise end the string; it has
    // to reach the port like any other byte.
    write("init.txt", std::string("I\0;", 3));
    EXPECT_EQ(dev_sendInitFile(&port_, spec("init.txt")), 1);
    ASSERT_EQ(writes().size(), 3u);
    const char expected[] = {'I', '\0', ';'};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(writes()[i].port, &port_);
        EXPECT_EQ(writes()[i].bytes, std::string(1, expected[i]));
        EXPECT_EQ(writes()[i].length, 1);
    }
    write("empty.txt", "");
    writes().clear();
    // An empty file counts as sent, with no write and no report.
    EXPECT_EQ(dev_sendInitFile(&port_, spec("empty.txt")), 1);
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(reported().empty());
}

TEST_F(SendInitFileTest, AFileThatCannotBeSentIsReported) {
    fs::create_directory(dir_ + "/folder");
    write("init.txt", "IN;");
    struct Case {
        const char* name;
        bool unbound;
    };
    // The case without a writer has to come last, since the slot stays null for the rest of the
    // test.
    const Case cases[] = {{"missing.txt", false}, {"folder", false}, {"init.txt", true}};
    for (const Case& c : cases) {
        // Clears the reports, so that the comparison below sees those of this case alone.
        outrep_take();
        if (c.unbound) output_writers().portWrite = nullptr;
        EXPECT_EQ(dev_sendInitFile(&port_, spec(c.name)), 0) << c.name;
        // The same single message covers a missing file, a folder and a missing writer.
        EXPECT_EQ(reported(), std::vector<std::string>{"Kann Init-Datei nicht senden !"}) << c.name;
        EXPECT_TRUE(writes().empty()) << c.name;
    }
}

}  // namespace
