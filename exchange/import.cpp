/*
 * Works out which import format a source file has and leaves the answer in the request and in the
 * single module record gImport. imp_detectType resets the detection state, opens the source and
 * runs the tests in a fixed order; the first match decides the type, and a plain PostScript test
 * comes last. The EPS test searches the opening lines for the patterns of the creator table and
 * then looks for the place where the drawing begins. Start position, PostScript length and creator
 * id stay in gImport for the conversion, which has to run before another detection replaces them.
 */
#include "exchange/import.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

#include "core/program_settings.h"
#include "exchange/import_reader.h"
#include "platform/bytes.h"
#include "platform/text.h"

namespace {

// Until the configuration replaces them, one HP-GL unit counts as 0.025 mm in both directions. The
// creator id starts at -1 because 0 is a valid table row.
ImportModule gImport = {{0, {}, 0.025, 0.025}, -1, 0, 0, 0, {}};

// One operator or marker text of a creator row by its cell.
struct CellText {
    // Index into EpsCreatorRow::cell itself, so 18 puts the text where EPS_CELL_MOVETO reads it.
    int32_t cell;
    const char* text;
};

// A row of the creator table: its patterns and names, the texts of the cells given, and every
// other operator cell an empty text.
constexpr EpsCreatorRow creatorRow(std::initializer_list<const char*> patterns,
                                   std::initializer_list<const char*> names,
                                   std::initializer_list<CellText> texts, double m0, double m3) {
    // There is room for six patterns and six names. Pattern j lands in cell j and its name in cell
    // 6 + j, so both lists need the same order: "TRACER", third in the first row, goes to cell 3
    // and its name to cell 9.
    EpsCreatorRow row{int32_t(patterns.size()), {}, {m0, 0, 0, m3}};
    int32_t j = 1;
    for (const char* p : patterns)
        row.cell[j++] = p;
    j = 7;
    for (const char* n : names)
        row.cell[j++] = n;
    // Empty texts instead of null pointers let readers look at the first character of an operator
    // cell without a null check. This has to come before the given texts are stored, or it would
    // wipe them.
    for (int32_t k = EPS_CELL_BEGIN; k <= 36; ++k)
        row.cell[k] = "";
    for (const CellText& t : texts)
        row.cell[t.cell] = t.text;
    return row;
}

// The creator table as it is stored, texts and numbers alike.
constexpr double kPt = 0.3527778;
// The row index is the creator id, and the code compares ids with fixed numbers, so rows must keep
// their places. The first matching row wins: "FREEHAND 5" and "FREEHAND 8" stand before the bare
// "FREEHAND", which would otherwise take those files too. The negative m3 of the last row mirrors
// y.
const EpsCreatorRow kCreators[EPS_CREATOR_ROWS] = {
    creatorRow({"KAL.VIO", "EPSI", "TRACER", "SIGN-TRONIC", "CASMATE"},
               {"kal.vio", "EPSi", "Adobe Illustrator", "Sign-Tronic", "CASmate"},
               {{16, "K"}, {18, "M"}, {19, "L"}, {20, "C"}}, kPt, kPt),
    creatorRow({"CATIA"}, {"CATIA"}, {{18, "MV"}, {19, "LN"}}, kPt, kPt),
    creatorRow({"CADSTUDIO", "KALVEC"}, {"CADstudio", "KalVec"},
               {{15, "SHOWPAGE"}, {18, "M"}, {19, "L"}, {20, "C"}, {23, "S"}}, 1.0, 1.0),
    creatorRow({"FREEHAND 3.", "FREEHAND_HEADER 3", "FREEHAND 4.", "FREEHAND_HEADER 4",
                "FREEHAND 5", "FREEHAND 7"},
               {"FreeHand 3.x", "FreeHand 3.x", "FreeHand 4.x", "FreeHand 4.x", "FreeHand 5.x",
                "FreeHand 7.x"},
               {{13, "/LAYERSAVE SAVE DEF"},
                {14, "%%ENDSETUP"},
                {15, "%%ENDDOCUMENT:"},
                {18, "M"},
                {19, "L"},
                {20, "C"},
                {24, "CONCAT"},
                {25, "CONCAT"},
                {26, "q"},
                {27, "Q"},
                {30, ")`"}},
               kPt, kPt),
    creatorRow({"STREAMLINE"}, {"Adobe Streamline"},
               {{15, "%%TRAILER"},
                {16, "X"},
                {18, "M"},
                {19, "L"},
                {20, "C"},
                {26, "GSAVE"},
                {27, "GRESTORE"},
                {28, "V"},
                {29, "Y"}},
               kPt, kPt),
    creatorRow(
        {"ILLUSTRATOR", "GRAFITRONIKS", "GRAFITYP ART", "FREEHAND 8", "GenericEPS"},
        {"Adobe Illustrator", "Grafitronics", "Compatible EPS", "Freehand 8.x", "Generic EPS"},
        {{13, "%%NOTE"},
         {14, "%%ENDSETUP"},
         {15, "%%TRAILER"},
         {16, "K"},
         {17, "X"},
         {18, "M"},
         {19, "L"},
         {20, "C"},
         {26, "GSAVE"},
         {27, "GRESTORE"},
         {28, "V"},
         {29, "Y"},
         {30, ")`"}},
        kPt, kPt),
    creatorRow({"LETRASTUDIO"}, {"LetraStudio"},
               {{13, "LETRASTUDIO BEGIN"},
                {14, "%%ENDDOCUMENT"},
                {15, "DATA"},
                {18, "M"},
                {19, "L"},
                {20, "C"},
                {26, "GSAVE"},
                {27, "GRESTORE"}},
               kPt, kPt),
    creatorRow({"COREL DRAW"}, {"Corel Draw!"},
               {{13, "WSAV"},
                {15, "END"},
                {18, "WMTO"},
                {19, "WLTO"},
                {20, "WCTO"},
                {21, "WR"},
                {22, "WE"},
                {24, "CONCAT"},
                {26, "WSAV"},
                {27, "WRES"},
                {32, "WTL"},
                {35, "WSTM"}},
               0.0254, 0.0254),
    creatorRow({"A&L_", "A&L-"}, {"Arts & Letters", "Arts & Letters"},
               {{13, "%%NOTE"}, {18, "M"}, {19, "L"}, {20, "C"}}, kPt, kPt),
    creatorRow({"FREEHAND"}, {"Aldus FreeHand"},
               {{13, "/LAYERSAVE SAVE DEF"},
                {14, "%%ENDSETUP"},
                {15, "%%ENDDOCUMENT:"},
                {18, "MOVETO"},
                {19, "LINETO"},
                {20, "CURVETO"},
                {23, "CLOSEPATH"},
                {24, "CONCAT"},
                {25, "CONCAT"},
                {26, "GSAVE"},
                {27, "GRESTORE"},
                {30, "%SETUP"}},
               kPt, kPt),
    creatorRow({"MICROGRAFX"}, {"Micrografx Designer"},
               {{13, "%%ENDPAGESETUP"},
                {15, "%%EOF"},
                {18, "M"},
                {19, "L"},
                {20, "BZ"},
                {22, "E"},
                {23, "P"},
                {26, "GS"},
                {27, "GR"},
                {35, "D"}},
               kPt, -0.352778),
};

// Buffers are one byte larger, for the closing zero. A longer line of the file comes back in
// pieces, each counted as a line of its own.
constexpr int32_t kLineChars = 90;  // a header line as the EPS tests read it
constexpr int32_t kPlainLineChars = 89;

// The token ring of one test; a ring that cannot be had is kept for the user with the test's text.
std::unique_ptr<TokenRing> allocRing(const char* message) {
    // The ring takes 101 * 101 = 10201 bytes, so it lives on the heap. The nothrow form turns a
    // failed allocation into null, which the tests answer with kNoRing.
    std::unique_ptr<TokenRing> ring(new (std::nothrow) TokenRing{});
    if (!ring) gImport.reports.keep(IMP_REPORT_NO_MEMORY, 0, message);
    return ring;
}

// A ring that could not be had ends the detection.
constexpr int kNoRing = IMP_ERR_MEMORY;

// Both values stay 0 for a file without the binary header; readers take that as PostScript from
// the first byte to the end of the file.
struct DosHeader {
    int64_t offset = 0, length = 0;
};

// The binary header of a DOS EPS file, its offset and length kept within the file.
DosHeader readDosHeader(ImportReader& file) {
    DosHeader h;
    uint8_t head[30] = {};
    file.seek(0);
    // Signature, offset (byte 4) and length (byte 8) fill the first 12 bytes, so a shorter file
    // cannot carry the header.
    if (file.read(head, sizeof head) < 12) return h;
    if (head[0] != 0xC5 || head[1] != 0xD0 || head[2] != 0xD3 || head[3] != 0xC6) return h;
    const int64_t size = file.size();
    // Clamping the offset first keeps size - offset from going negative. In a file of 1000 bytes,
    // offset 30 and length 5000 become 30 and 970.
    h.offset = std::min<int64_t>(bytes::getU32le(head + 4), size);
    h.length = std::min<int64_t>(bytes::getU32le(head + 8), size - h.offset);
    return h;
}

// Returns null at the end of the file, so it can serve as a loop condition.
char* readUpper(char* buf, int32_t n, ImportReader& file) {
    char* line = imp_readLine(buf, n, file);
    if (line) imp_upperCase(line);
    return line;
}

// strstr finds an empty text in every line, so null and empty cells are ruled out first. Without
// that, a row with no alternative begin marker would match on the first line read.
bool contains(const char* text, const char* part) {
    return part && *part && std::strstr(text, part);
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// Sign and point belong to the number, so "-1.5" stays one token.
bool isNumeric(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

}  // namespace

ImportModule& imp_module() {
    return gImport;
}

ImportSettings& imp_settings() {
    return gImport.settings;
}

int imp_bindSettings() {
    // The configuration is given the addresses of the fields, which stay valid because gImport is
    // a static object.
    cfg_bindInt("IMPTYPE", &gImport.settings.importAs);
    cfg_bindDirectory("IMPDIR", &gImport.settings.directory);
    cfg_bindDouble("IMPORT_UNIT_HPGL_X", &gImport.settings.hpglUnitX);
    cfg_bindDouble("IMPORT_UNIT_HPGL_Y", &gImport.settings.hpglUnitY);
    return 0;
}

void imp_unbindSettings() {
    // Works on the address range of the whole struct, so the four bindings need not be named
    // again.
    cfg_unbindRange(&gImport.settings, sizeof gImport.settings);
}

double imp_segmentAngle(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1;
    // Nearly vertical segments get an exact 90 or -90. Two equal points land here as well and give
    // 90, because a y distance of 0 counts as upward.
    if (std::fabs(dx) < 0.001) return dy >= 0 ? 90.0 : -90.0;
    // The factor turns radians into degrees: from (0, 0) to (-1, -1) the result is -135. The two
    // corrections below bring values at the edge back into the range.
    double a = std::atan2(dy, dx) * 57.2957795131;
    if (a <= -180.0) a += 360.0;
    if (a > 180.0) a -= 360.0;
    return a;
}

const EpsCreatorRow* imp_creatorRow(int32_t id) {
    // Callers may pass an id straight from the detection state, where -1 stands for none, and test
    // the result for null.
    return id >= 0 && id < EPS_CREATOR_ROWS ? &kCreators[id] : nullptr;
}

char* imp_readLine(char* buf, int32_t n, ImportReader& file) {
    if (n <= 0) return nullptr;
    int32_t k = 0;
    // One byte is kept back for the closing zero, so with n = 1 nothing is read and the result is
    // null.
    while (k < n - 1) {
        const int c = file.get();
        if (c < 0) break;
        if (c == '\r' || c == '\n') {
            // The LF of a CR LF pair is taken here; left in the file, it would come back as an
            // extra empty line.
            if (c == '\r' && file.peek() == '\n') file.get();
            buf[k++] = '\n';
            break;
        }
        buf[k++] = char(c);
    }
    buf[k] = '\0';
    // An empty line still holds its '\n', so with room for at least one character null means the
    // end of the file and not a blank line.
    return k ? buf : nullptr;
}

void imp_upperCase(char* text) {
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = char(*text - 'a' + 'A');
}

namespace {

// Numeric runs (digits, '-', '+', '.') and letter runs, ended by a change of kind or any other
// character, each handed to put as [begin, end); true when the text ends with ',' or ';'.
template <typename Put>
bool splitHpgl(std::string_view text, Put put) {
    size_t at = 0;
    while (at < text.size() && !isNumeric(text[at]) && !isLetter(text[at]))
        ++at;
    // A text without a single token gives false, even if it is just ";".
    const bool separator = at < text.size() && (text.back() == ',' || text.back() == ';');
    // No run is open while begin equals at. "PU100,-20;" is handed out as "PU" (ended by the
    // change of kind), "100" (ended by ',') and "-20" (ended by ';'), and the result is true.
    size_t begin = at;
    bool numeric = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (isNumeric(c) || isLetter(c)) {
            const bool num = isNumeric(c);
            if (at > begin && num != numeric) {
                put(begin, at);
                begin = at;
            }
            numeric = num;
        } else {
            if (at > begin) put(begin, at);
            begin = at + 1;
        }
    }
    // A run that reaches the end of the text has no following character to end it, so it is handed
    // over here.
    if (at > begin) put(begin, at);
    return separator;
}

}  // namespace

int32_t hpgl_splitTokens(const char* text, TokenRing* ring) {
    int32_t count = 0;
    const std::string_view all(text);
    gImport.separator = splitHpgl(all, [&](size_t begin, size_t end) {
        // count is raised before the slot is used, so slot 0 is left alone and tokens stand in
        // slots 1 to 100. Later tokens are dropped, but the text is still scanned to its end.
        if (count >= IMP_RING_SLOTS - 1) return;
        const std::string_view t =
            all.substr(begin, std::min<size_t>(end - begin, IMP_SLOT_SIZE - 1));
        char* slot = ring->slot[++count];
        std::memcpy(slot, t.data(), t.size());
        slot[t.size()] = '\0';
    });
    return count;
}

bool hpgl_splitText(std::string_view text, std::vector<std::string_view>& tokens) {
    // The views point into the caller's text, which must stay in place as long as the tokens are
    // used.
    tokens.clear();
    return splitHpgl(
        text, [&](size_t begin, size_t end) { tokens.push_back(text.substr(begin, end - begin)); });
}

int check_eps(ImportRequest* req, ImportReader& file) {
    std::unique_ptr<TokenRing> ring = allocRing("memory-error: check_eps");
    if (!ring) return kNoRing;
    const DosHeader dos = readDosHeader(file);
    file.seek(dos.offset);
    // The creator is looked for in at most 101 lines, counted from the start of the PostScript
    // part.
    int32_t lines = 0;
    while (lines < IMP_RING_SLOTS && readUpper(ring->slot[lines], kLineChars + 1, file))
        ++lines;
    int32_t creator = -1;
    const char* name = nullptr;
    bool held = false;
    for (int32_t i = 0; i < lines; ++i) {
        int32_t hitRow = -1, hitPattern = 0;
        for (int32_t row = 0; row < EPS_CREATOR_ROWS && hitRow < 0; ++row)
            for (int32_t j = 1; j <= kCreators[row].patternCount; ++j)
                if (contains(ring->slot[i], kCreators[row].cell[j])) {
                    hitRow = row;
                    hitPattern = j;
                    break;
                }
        if (hitRow < 0) continue;
        creator = hitRow;
        // Names stand six cells behind their patterns: a hit on pattern 3 shows cell 9.
        name = kCreators[hitRow].cell[6 + hitPattern];
        // A FreeHand 3 to 7 header may be followed by the name of the program that really wrote
        // the file.
        if (held || hitRow != 3) break;
        // With "FREEHAND 5" on one line and "ILLUSTRATOR" on a later one, row 3 is held first and
        // then replaced by row 5. Without a second hit row 3 stays.
        held = true;
    }
    if (creator < 0) return IMP_ERR_NO_CREATOR;
    req->creatorName = name;
    const EpsCreatorRow& row = kCreators[creator];
    int64_t start = dos.offset;
    // A row without a begin marker starts at the first PostScript byte. For the others the lines
    // are read again from there, this time without a limit on their number.
    if (*row.cell[EPS_CELL_BEGIN]) {
        file.seek(dos.offset);
        char line[kLineChars + 1];
        bool found = false;
        while (readUpper(line, sizeof line, file))
            if (contains(line, row.cell[EPS_CELL_BEGIN]) ||
                contains(line, row.cell[EPS_CELL_ALT_BEGIN])) {
                found = true;
                break;
            }
        if (!found) return IMP_ERR_NO_CREATOR;
        // This is the position behind the marker line, so the conversion does not see the marker
        // itself.
        start = file.tell();
        // A marker in the preview behind the PostScript leaves no drawing to read.
        if (dos.length > 0 && start - dos.offset >= dos.length) return IMP_ERR_NO_CREATOR;
    }
    // Reached on success alone, so a failed test leaves the values as imp_detectType reset them.
    // With a DOS header of offset 30 and length 5000 and a start at 530, 4500 bytes remain; 0
    // stands for "to the end of the file".
    gImport.startPosition = start;
    gImport.psLength = dos.length > 0 ? dos.length - (start - dos.offset) : 0;
    gImport.creatorId = creator;
    req->creatorId = creator;
    return IMP_OK;
}

int check_hpgl(ImportRequest*, ImportReader& file) {
    char text[86] = {};
    file.seek(0);
    const size_t n = file.read(text, 85);
    text[std::min<size_t>(n, 84)] = '\0';
    std::unique_ptr<TokenRing> ring = allocRing("memory-error: check_hpgl");
    if (!ring) return kNoRing;
    static const char* const kMnemonics[] = {"PU", "PD", "VS", "IN", "PA", "PR",
                                             "AA", "AR", "CI", "LT", "SC", "SP"};
    const int32_t tokens = hpgl_splitTokens(text, ring.get());
    int32_t count = 0;
    for (int32_t i = 1; i <= tokens; ++i) {
        const char* t = ring->slot[i];
        // Tokens are compared in their own letter case, and repeats count again: "IN;PU0,0;PD"
        // gives three hits and matches.
        if ((t[0] >= '0' && t[0] <= '9') || std::strlen(t) != 2) continue;
        for (const char* m : kMnemonics)
            if (std::strcmp(t, m) == 0) {
                ++count;
                break;
            }
    }
    gImport.startPosition = 0;
    return count >= 3 ? IMP_OK : IMP_ERR_NO_MATCH;
}

int check_dxf(ImportRequest*, ImportReader& file) {
    std::unique_ptr<TokenRing> ring = allocRing("memory-error: check_dxf");
    if (!ring) return kNoRing;
    gImport.startPosition = 0;
    static const char* const kWords[] = {"SECTION",  "BLOCKS", "HEADER", "EOF",
                                         "ENTITIES", "ENDBLK", "3DLINE", "LINE"};
    file.seek(0);
    int32_t examined = 0, hits = 0;
    bool end = false;
    // The limit of 500 is tested between batches of at most 99 examined lines, so as many as 594
    // lines can be examined.
    while (examined < 500 && hits < 3 && !end) {
        int32_t read = 0;
        while (read < IMP_RING_SLOTS && imp_readLine(ring->slot[read], kPlainLineChars + 1, file))
            ++read;
        end = read < IMP_RING_SLOTS;
        const int32_t last = std::min(read - 1, IMP_RING_SLOTS - 2);
        for (int32_t i = 1; i <= last && hits < 3; ++i) {
            ++examined;
            // Words are found inside a line, and one line can give several hits: "3DLINE" also
            // contains "LINE" and counts twice.
            for (const char* w : kWords)
                if (std::strstr(ring->slot[i], w) && ++hits == 3) break;
        }
    }
    return hits >= 3 ? IMP_OK : IMP_ERR_NO_MATCH;
}

int check_sali(ImportRequest*, ImportReader& file) {
    std::unique_ptr<TokenRing> ring = allocRing("memory-error: check-sali");
    if (!ring) return kNoRing;
    gImport.startPosition = 0;
    file.seek(0);
    int32_t stored = 0;
    char line[kPlainLineChars + 1];
    while (stored < 12) {
        if (!imp_readLine(line, sizeof line, file)) return IMP_ERR_NO_MATCH;
        size_t len = std::strlen(line);
        // Without its line end a blank line has length 0 and is not stored, so blank lines do not
        // shift the twelfth line.
        while (len && (line[len - 1] == '\n' || line[len - 1] == '\r'))
            line[--len] = '\0';
        if (len) text_copy(ring->slot[stored++], IMP_SLOT_SIZE, line);
    }
    const char* twelfth = ring->slot[11];
    if (!std::strstr(twelfth, "-- ") && !std::strstr(twelfth, "-------")) return IMP_ERR_NO_MATCH;
    // Reading goes on directly behind the twelfth stored line, the ruled one, so the heading stays
    // out of the conversion.
    gImport.startPosition = file.tell();
    return IMP_OK;
}

int imp_checkScanvec(ImportRequest*, ImportReader& file) {
    gImport.startPosition = 0;
    char head[74];
    file.seek(0);
    if (file.read(head, sizeof head) != sizeof head) return IMP_ERR_NO_MATCH;
    // The tenth byte compared is a zero byte, which needs memcmp with a length instead of a string
    // comparison.
    return std::memcmp(head, "SCANVEC!!\0", 10) == 0 ? IMP_OK : IMP_ERR_NO_MATCH;
}

int imp_checkGenericEps(ImportRequest*, ImportReader& file) {
    const DosHeader dos = readDosHeader(file);
    // The eleventh byte stays zero and ends the text for imp_upperCase.
    char head[11] = {};
    file.seek(dos.offset);
    if (file.read(head, 10) != 10) return IMP_ERR_NO_MATCH;
    imp_upperCase(head);
    if (std::memcmp(head, "%!PS-ADOBE", 10) != 0) return IMP_ERR_NO_MATCH;
    gImport.startPosition = dos.offset;
    gImport.psLength = dos.length;
    return IMP_OK;
}

int imp_detectType(ImportRequest* req) {
    // Cleared before anything can fail, so a failed detection does not leave the position or
    // creator of an earlier file behind.
    req->creatorId = -1;
    gImport.creatorId = -1;
    gImport.startPosition = 0;
    gImport.psLength = 0;
    char dir[sizeof req->sourceFile.dir.path + 1];
    xvtk_fsys_convert_dir_to_str(&req->sourceFile.dir, dir, sizeof dir);
    struct stat st {};
    if (dir[0] && (::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode))) return IMP_ERR_SOURCE_DIR;
    char path[600];
    ImportReader file;
    if (fsys_joinPath(&req->sourceFile, path, sizeof path) != 0 || !file.open(path))
        return IMP_ERR_SOURCE_OPEN;
    using Test = int (*)(ImportRequest*, ImportReader&);
    // The order decides when a file would pass several tests. Running out of memory ends the loop
    // instead of counting as "no match".
    static const struct {
        Test test;
        int32_t type;
    } kTests[] = {{check_eps, IMP_TYPE_EPS},
                  {check_hpgl, IMP_TYPE_HPGL},
                  {check_dxf, IMP_TYPE_DXF},
                  {check_sali, IMP_TYPE_SALI},
                  {imp_checkScanvec, IMP_TYPE_SCANVEC}};
    for (const auto& t : kTests) {
        const int r = t.test(req, file);
        if (r == kNoRing) return IMP_ERR_MEMORY;
        if (r == IMP_OK) {
            req->type = t.type;
            return IMP_OK;
        }
    }
    // Accepts PostScript for which no known creator, or no begin marker, was found. It reads as
    // the generic row, from the first PostScript byte.
    if (imp_checkGenericEps(req, file) != IMP_OK) return IMP_ERR_NO_MATCH;
    req->type = IMP_TYPE_EPS;
    req->creatorId = gImport.creatorId = EPS_CREATOR_GENERIC;
    req->creatorName = kCreators[EPS_CREATOR_GENERIC].cell[11];
    return IMP_OK;
}
