// Type detection: the creator table, the order of the tests, and what each test takes a file for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "import_support.h"
#include "platform/bytes.h"

namespace {

using imptest::ImportTest;

TEST(ImportCreators, TheTableHoldsItsTextsAndNumbersAsStored) {
    // Rows run from 0 to 10, so 11 and -1 are the nearest ids outside the table on either side.
    // Both must give null, not a neighbouring row.
    EXPECT_EQ(imp_creatorRow(11), nullptr);
    EXPECT_EQ(imp_creatorRow(-1), nullptr);
    for (int32_t id = 0; id < EPS_CREATOR_ROWS; ++id) {
        const EpsCreatorRow* row = imp_creatorRow(id);
        ASSERT_NE(row, nullptr);
        // Cells 1 to 6 and 7 to 12 are parallel columns: cell j belongs with cell 6 + j, as
        // "GenericEPS" in cell 5 of row 5 does with "Generic EPS" in cell 11. Only the first
        // patternCount pairs are set. With a count of 2, cells 1, 2, 7 and 8 hold text and the
        // other eight are null.
        for (int32_t j = 1; j <= 6; ++j) {
            EXPECT_EQ(row->cell[j] != nullptr, j <= row->patternCount) << id << " " << j;
            EXPECT_EQ(row->cell[6 + j] != nullptr, j <= row->patternCount) << id << " " << j;
        }
        // Unlike the pattern cells, these are filled in every row; a cell without a text holds an
        // empty string, not null.
        for (int32_t k = EPS_CELL_BEGIN; k <= 36; ++k)
            ASSERT_NE(row->cell[k], nullptr) << id << " " << k;
        for (int32_t k : {31, 33, 34, 36})
            EXPECT_STREQ(row->cell[k], "");
        EXPECT_EQ(row->m[1], 0);
        EXPECT_EQ(row->m[2], 0);
    }
    struct Cell {
        int32_t row, cell;
        const char* text;
    } cells[] = {
        {0, 1, "KAL.VIO"},
        {0, 9, "Adobe Illustrator"},
        {2, 15, "SHOWPAGE"},
        {3, 26, "q"},
        {3, 27, "Q"},
        {3, 12, "FreeHand 7.x"},
        {4, 28, "V"},
        {5, 5, "GenericEPS"},
        {5, 11, "Generic EPS"},
        {5, 17, "X"},
        {5, 30, ")`"},
        {6, 14, "%%ENDDOCUMENT"},
        {7, 32, "WTL"},
        {7, 35, "WSTM"},
        {7, 22, "WE"},
        {8, 2, "A&L-"},
        {9, 30, "%SETUP"},
        {9, 23, "CLOSEPATH"},
        {10, 20, "BZ"},
        {10, 35, "D"},
        {10, 13, "%%ENDPAGESETUP"},
    };
    for (const Cell& c : cells)
        EXPECT_STREQ(imp_creatorRow(c.row)->cell[c.cell], c.text) << c.row << " " << c.cell;
    // The factors are compared exactly, so the stored digits matter. Row 10 has 0.3527778 for x
    // but -0.352778 for y: a point at 10 10 lands at 3.527778 and -3.52778.
    EXPECT_EQ(imp_creatorRow(0)->m[0], 0.3527778);
    EXPECT_EQ(imp_creatorRow(2)->m[3], 1.0);
    EXPECT_EQ(imp_creatorRow(7)->m[0], 0.0254);
    EXPECT_EQ(imp_creatorRow(10)->m[0], 0.3527778);
    EXPECT_EQ(imp_creatorRow(10)->m[3], -0.352778);
}

// One file text and what detection must leave behind. A text no test accepts gives result -1, type
// 1 and creator -1; a null name means that the name is not compared.
struct DetectCase {
    const char* what;
    std::string text;
    int result;
    int32_t type, creator;
    const char* name;
};

// Eleven empty lines and whatever comes after them.
std::string lines(int n, const std::string& line) {
    // The line is repeated as given, so the caller supplies its line end; this lets the cases mix
    // LF and CRLF.
    std::string s;
    for (int i = 0; i < n; ++i)
        s += line;
    return s;
}

TEST_F(ImportTest, DetectionTakesTheFirstTestThatMatches) {
    const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n";
    // A FreeHand 5 match is provisional: a later header line naming Illustrator turns row 3 into
    // row 5, and one naming just FreeHand turns it into row 9. The SCANVEC texts pass a length of
    // 10 because the string would otherwise stop before its zero byte; with 64 more bytes they
    // reach 74, the header size the dialect tests use.
    const DetectCase cases[] = {
        {"FreeHand 5 then Illustrator",
         eps + "%%Creator: FreeHand 5.0\n%%For: x\n%%Title: Illustrator copy\n%%EndSetup\n", 0,
         IMP_TYPE_EPS, 5, "Adobe Illustrator"},
        {"FreeHand 5 alone", eps + "%%Creator: FreeHand 5.0\n%%EndSetup\n10 10 m\n", 0,
         IMP_TYPE_EPS, 3, "FreeHand 5.x"},
        {"one line with both", eps + "%%Creator: FreeHand 8 and Illustrator\n%%EndSetup\n", 0,
         IMP_TYPE_EPS, 5, "Adobe Illustrator"},
        {"FreeHand 5 then FreeHand",
         eps + "%%Creator: FreeHand 5.0\n%%Title: FreeHand drawing\n%%EndSetup\n", 0, IMP_TYPE_EPS,
         9, "Aldus FreeHand"},
        {"FreeHand 3 without its markers", eps + "%%Creator: FreeHand 3.1\n%%EOF\n", 0,
         IMP_TYPE_EPS, 5, "Generic EPS"},
        {"naming no creator", "%!PS-Adobe-2.0\n%%Creator: somebody\n", 0, IMP_TYPE_EPS, 5,
         "Generic EPS"},
        {"begin marker missing, not PostScript", "%%Creator: Adobe Illustrator\n", -1, 1, -1,
         nullptr},
        {"HP-GL", "IN;SP1;PU0,0;", 0, IMP_TYPE_HPGL, -1, nullptr},
        {"HP-GL in lower case", "in;sp1;pu0,0;", -1, 1, -1, nullptr},
        {"DXF", "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n", 0, IMP_TYPE_DXF, -1, nullptr},
        // Three hits, but in lines 0 and 100 of the first block and 0 of the second.
        {"DXF words where no line is examined",
         "SECTION\n" + lines(99, "x\n") + "HEADER\n" + "EOF\n" + lines(500, "y\n"), -1, 1, -1,
         nullptr},
        {"SALI", lines(3, "\n") + lines(11, "Kopf\n") + "-- Daten\n1 2\n", 0, IMP_TYPE_SALI, -1,
         nullptr},
        {"SALI with seven dashes", lines(11, "a\r\n") + "x-------x\r\n", 0, IMP_TYPE_SALI, -1,
         nullptr},
        {"dashes in the eleventh line", lines(10, "a\n") + "-- \nb\n", -1, 1, -1, nullptr},
        {"SCANVEC", std::string("SCANVEC!!\0", 10) + std::string(64, 'x'), 0, IMP_TYPE_SCANVEC, -1,
         nullptr},
        {"SCANVEC!! and a byte other than zero", "SCANVEC!!x" + std::string(64, '\0'), -1, 1, -1,
         nullptr},
        {"SCANVEC too short", std::string("SCANVEC!!\0", 10), -1, 1, -1, nullptr},
    };
    for (const DetectCase& c : cases) {
        // Every case is written under the same .eps name, so the HP-GL, DXF, SALI and SCANVEC
        // results can come only from the content.
        const std::string path = write("detect.eps", c.text);
        ImportRequest req = request(path);
        EXPECT_EQ(imp_detectType(&req), c.result) << c.what;
        EXPECT_EQ(req.type, c.type) << c.what;
        EXPECT_EQ(req.creatorId, c.creator) << c.what;
        // The module's state outlives each request, so a creator left from the case before would
        // show up here.
        EXPECT_EQ(imp_module().creatorId, c.creator) << c.what;
        if (c.name) {
            EXPECT_STREQ(req.creatorName, c.name) << c.what;
        }
    }
}

TEST_F(ImportTest, DxfNeedsThreeWordsWithinTheLinesItExamines) {
    // Three hits in the first 99 examined lines; lines 0 and 100 of each block are not examined.
    std::string three =
        "0\n" + lines(40, "x\n") + "SECTION\n" + lines(40, "x\n") + "ENTITIES\n" + "3DLINE\n";
    ImportRequest req = request(write("a.dxf", three));
    EXPECT_EQ(imp_detectType(&req), 0);
    EXPECT_EQ(req.type, IMP_TYPE_DXF);
    // Two hits in 600 lines.
    req = request(write("b.dxf", lines(200, "x\n") + "SECTION\n" + lines(200, "x\n") + "BLOCKS\n" +
                                     lines(200, "x\n")));
    EXPECT_EQ(imp_detectType(&req), -1);
}

TEST_F(ImportTest, TheDataStartAfterTheBeginMarkerAndADosHeaderLimitsThePostScript) {
    const std::string ps =
        "%!PS-Adobe-3.0\r\n%%Creator: Adobe Illustrator 8\r\n%%EndSetup\r\n"
        "0 0 m\r\n";
    ImportRequest req = request(write("plain.eps", ps));
    ASSERT_EQ(imp_detectType(&req), 0);
    // The position is a byte offset just past the marker's line end: 16 + 32 + 12 bytes of header
    // lines give 60.
    EXPECT_EQ(imp_module().startPosition, int64_t(ps.find("0 0 m")));
    EXPECT_EQ(imp_module().psLength, 0);

    // A DOS EPS: 30-byte header, the PostScript at 40, a preview after it.
    std::string dos(40, '\0');
    const uint8_t magic[4] = {0xC5, 0xD0, 0xD3, 0xC6};
    std::memcpy(dos.data(), magic, 4);
    // Writes into the header in place. The data pointer is fetched on each call because appending
    // to the string may move its buffer.
    auto put32 = [&](size_t at, uint32_t v) {
        bytes::putU32le(reinterpret_cast<uint8_t*>(dos.data()) + at, v);
    };
    // The header holds the section's offset at byte 4 and its length at byte 8, both
    // little-endian.
    put32(4, 40);
    put32(8, uint32_t(ps.size()));
    dos += ps + std::string(100, '\xFF');
    req = request(write("dos.eps", dos));
    ASSERT_EQ(imp_detectType(&req), 0);
    EXPECT_EQ(req.creatorId, 5);
    EXPECT_EQ(imp_module().startPosition, int64_t(40 + ps.find("0 0 m")));
    // The length is what remains of the section after the marker, here 7 bytes, not the whole
    // section; the preview bytes stay outside it.
    EXPECT_EQ(imp_module().psLength, int64_t(std::string("0 0 m\r\n").size()));

    // A begin marker behind the PostScript section does not count: the file reads as plain
    // PostScript from its offset.
    put32(8, uint32_t(ps.find("%%EndSetup")));
    req = request(write("short.eps", dos));
    ASSERT_EQ(imp_detectType(&req), 0);
    EXPECT_STREQ(req.creatorName, "Generic EPS");
    EXPECT_EQ(imp_module().startPosition, 40);
    EXPECT_EQ(imp_module().psLength, int64_t(ps.find("%%EndSetup")));

    // An offset and a length beyond the file are kept within it: nothing is read.
    put32(4, 0x7FFFFFF0);
    // Added together, the two values exceed 32 bits, so the limit must hold even where such a sum
    // would wrap.
    put32(8, 0xFFFFFFFF);
    req = request(write("far.eps", dos));
    EXPECT_EQ(imp_detectType(&req), -1);
}

TEST_F(ImportTest, AMissingFileOrDirectoryIsToldBeforeAnyTest) {
    ImportRequest req = request(scratch.base + "/none.eps");
    EXPECT_EQ(imp_detectType(&req), IMP_ERR_SOURCE_OPEN);
    EXPECT_EQ(req.creatorId, -1);
    req = request(scratch.base + "/nodir/none.eps");
    // A missing directory has its own code, distinct from a missing file in a directory that
    // exists.
    EXPECT_EQ(imp_detectType(&req), IMP_ERR_SOURCE_DIR);
    EXPECT_EQ(req.type, 1);
}

TEST_F(ImportTest, EveryCreatorFixtureIsDetectedAsItsRow) {
    // Both arrays are indexed by creator id. A new table row needs an entry in each, in the same
    // position, or the loop below reads past their ends.
    const char* names[] = {"row00_own.eps",         "row01_catia.eps",      "row02_cadstudio.eps",
                           "row03_freehand5.eps",   "row04_streamline.eps", "row05_illustrator.eps",
                           "row06_letrastudio.eps", "row07_corel.eps",      "row08_artsletters.eps",
                           "row09_freehand.eps",    "row10_micrografx.eps"};
    const char* shown[] = {"kal.vio",
                           "CATIA",
                           "CADstudio",
                           "FreeHand 5.x",
                           "Adobe Streamline",
                           "Adobe Illustrator",
                           "LetraStudio",
                           "Corel Draw!",
                           "Arts & Letters",
                           "Aldus FreeHand",
                           "Micrografx Designer"};
    for (int32_t id = 0; id < EPS_CREATOR_ROWS; ++id) {
        ImportRequest req = request(std::string(KAL_TEST_DATA_DIR) + "/eps/" + names[id]);
        EXPECT_EQ(imp_detectType(&req), 0) << names[id];
        EXPECT_EQ(req.type, IMP_TYPE_EPS) << names[id];
        EXPECT_EQ(req.creatorId, id) << names[id];
        EXPECT_STREQ(req.creatorName, shown[id]) << names[id];
    }
}

TEST(ImportLines, LineEndsFollowTheTextRulesAndTokensSplitByKind) {
    ScratchTemp scratch;
    const std::string path = scratch.base + "/lines.txt";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the reader opens the file. Binary mode keeps the CR bytes as written.
    std::ofstream(path, std::ios::binary) << "ab\r\ncd\ref\n\ngh";
    ImportReader file;
    ASSERT_TRUE(file.open(path.c_str()));
    // Room for three characters and the terminating zero, just enough for "ab\n".
    char buf[4];
    std::vector<std::string> got;
    while (imp_readLine(buf, sizeof buf, file))
        got.push_back(buf);
    EXPECT_EQ(got, (std::vector<std::string>{"ab\n", "cd\n", "ef\n", "\n", "gh"}));
    ASSERT_TRUE(file.seek(0));
    // With room for two characters, the line comes in two calls: the text first, then its line
    // end. A result without a line feed is therefore not necessarily the file's last line.
    char small[3];
    EXPECT_STREQ(imp_readLine(small, sizeof small, file), "ab");
    EXPECT_STREQ(imp_readLine(small, sizeof small, file), "\n");

    struct Split {
        const char* text;
        std::vector<std::string> tokens;
        // 1 if the text ends in a comma or semicolon. At 0 the last number is still open, which is
        // how "PD1 5,7" comes to mean 15 and 7.
        int16_t separator;
    } splits[] = {
        {"PA100,200;PD", {"PA", "100", "200", "PD"}, 0},
        {"-5.5E3", {"-5.5", "E", "3"}, 0},
        {";;IN;SP1;", {"IN", "SP", "1"}, 1},
        {"  ", {}, 0},
        {"PU10,", {"PU", "10"}, 1},
    };
    TokenRing ring{};
    for (const Split& s : splits) {
        const int32_t n = hpgl_splitTokens(s.text, &ring);
        std::vector<std::string> tokens;
        // Slots count from 1, and the returned count is also the last slot filled by this call.
        for (int32_t i = 1; i <= n; ++i)
            tokens.push_back(ring.slot[i]);
        EXPECT_EQ(tokens, s.tokens) << s.text;
        EXPECT_EQ(imp_module().separator, s.separator) << s.text;
    }
    // More tokens than slots: the ring's 100 are kept, each cut to 100 characters.
    std::string many = std::string(150, 'A') + ",";
    for (int i = 0; i < 150; ++i)
        many += "1,";
    // The text has 151 tokens. Slot 1 still holds the run of letters, so the surplus is dropped
    // and does not wrap round over the first slots.
    EXPECT_EQ(hpgl_splitTokens(many.c_str(), &ring), 100);
    EXPECT_EQ(std::strlen(ring.slot[1]), 100u);
}

}  // namespace
