// Writes the seed files of the fuzz harnesses with the system's own writers:
//   kal_fuzz_seeds <fuzz/corpus>
// The older contour layouts and the document files of the older programs, which nothing writes any
// more, are laid out with the byte record writer; the device definition seed is the output tests'
// definition file.
#include <unistd.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "colourmgmt/calib_settings.h"
#include "colourmgmt/colour_settings.h"
#include "colourmgmt/job_settings.h"
#include "colourmgmt/settings_storage.h"
#include "core/array.h"
#include "core/contour.h"
#include "core/contour_file.h"
#include "core/file_io.h"
#include "core/message_bus.h"
#include "core/path.h"
#include "core/settings_file.h"
#include "core/system.h"
#include "document/clipboard.h"
#include "document/contour_object.h"
#include "document/doc_file.h"
#include "document/document.h"
#include "document/groups.h"
#include "document/object_copy.h"
#include "document/objects.h"
#include "document/selection.h"
#include "exchange/bitmap.h"
#include "exchange/colour.h"
#include "fontconv/type1.h"
#include "fonts/fnt_file.h"
#include "fonts/font_cache.h"
#include "fonts/font_manager.h"
#include "fuzz/fuzz_support.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"
#include "resources/res_bundle.h"
#include "shell/plug_data.h"
#include "testsupport/foreign_outlines.h"
#include "testsupport/older_documents.h"
#include "testsupport/raster_files.h"

namespace {

namespace fs = std::filesystem;

// Root of the corpus. main sets it before the first builder runs; put writes below it and
// olderOutlines reads two earlier seeds back from it.
fs::path gOut;

// The target is both the folder and the harness name, so it has to match an entry of FuzzTargets
// for the seed to be found. A seed of the same name is replaced.
void put(const char* target, const char* name, const std::string& bytes) {
    fs::create_directories(gOut / target);
    std::ofstream(gOut / target / name, std::ios::binary | std::ios::trunc) << bytes;
}
void put(const char* target, const char* name, const std::vector<uint8_t>& bytes) {
    // Building the string from the iterators keeps zero bytes, which a conversion from a C string
    // would cut off.
    put(target, name, std::string(bytes.begin(), bytes.end()));
}

void settings() {
    std::string path = fuzz_scratchDir() + "/seed.ini";
    IniFile* f = ini_load(path.c_str());
    ini_setValue(f, "Allgemein", "SPRACHE", "DEU");
    ini_setValue(f, "Allgemein", "FONTPATH_1", "2,Werkstatt,/home/kalvio/fonts");
    ini_setValue(f, "Plotter", "NAME", "\"Schneider; 60\" 1200 dpi");
    // The quotes and the semicolon above and the line breaks here are characters that an INI
    // writer has to treat specially, so the seed carries them in the form ini_save gives them.
    ini_setValue(f, "Plotter", "NOTIZ", "erste Zeile\r\nzweite Zeile\r\ndritte");
    ini_save(f);
    ini_free(f);
    put("settings_file", "two_sections.ini", fuzz_readFile(path));
}

// The first value of each point is its kind: 1 opens a loop, and the others say how the outline
// reaches the point. The lists passed in close their loops by repeating the first position at the
// end.
Contour* loop(std::initializer_list<ContourPoint> pts) {
    Contour* c = contour_create(int32_t(pts.size()));
    for (ContourPoint p : pts)
        contour_addPoint(c, &p);
    return c;
}

// A compact file of a square, a triangle with a spline edge and a circle arc, written from a path.
std::string compactFile() {
    Path* p = path_create(4);
    path_addLoop(p, loop({{1, 0, 0}, {2, 10, 0}, {2, 10, 10}, {2, 0, 10}, {2, 0, 0}}));
    path_addLoop(p, loop({{1, 20, 0}, {5, 25, 4}, {5, 30, 0}, {2, 20, 0}}));
    // The points (40,0), (45,5) and (40,10) all lie 5 away from (40,5), so they span half a
    // circle; the line back to (40,0) closes the loop.
    path_addLoop(p, loop({{1, 40, 0}, {3, 45, 5}, {3, 40, 10}, {2, 40, 0}}));
    char name[64] = "";
    ContourFileHeader h{};
    // The writer fills name with the file it made. A result other than 0 means there is nothing to
    // read, and the caller gets an empty string.
    if (contour_writeFromPath(p, name, sizeof name, nullptr, CFILE_DEST_TEMP, &h, nullptr, 0) != 0)
        return "";
    // The name comes without its directory, so the path is put together from the directory for
    // temporary files. The bytes have to be read before the unlink below.
    std::string path = path_join(sys_kindDirectory(FILE_KIND_TEMP), name);
    std::string bytes = fuzz_readFile(path);
    ::unlink(path.c_str());
    return bytes;
}

// A stream header followed by one fixed-size record per point, without padding. The 0, 0, 10, 10
// in the header fits both lists passed in, whose points stay between 0 and 10 on each axis; a list
// with a larger extent would need other values.
std::vector<uint8_t> rawStream(const std::vector<ContourPoint>& points) {
    uint8_t buf[CFILE_STREAM_HEADER_SIZE];
    cfile_encodeStreamHeader(cfile_makeStreamHeader(int32_t(points.size()), 0, 0, 10, 10), buf);
    std::vector<uint8_t> out(buf, buf + sizeof buf);
    for (const ContourPoint& p : points) {
        uint8_t rec[CFILE_RAW_POINT_SIZE];
        cfile_encodeRawPoint(p, rec);
        out.insert(out.end(), rec, rec + sizeof rec);
    }
    return out;
}

// The second loop begins at index 5 with kind 1. It lies from 2 to 8 inside the first and runs the
// other way round, as a hole does: the outer loop goes first along x, the inner one first along y.
const std::vector<ContourPoint> TwoLoops = {
    {1, 0, 0}, {2, 10, 0}, {2, 10, 10}, {2, 0, 10}, {2, 0, 0},
    {1, 2, 2}, {2, 2, 8},  {2, 8, 8},   {2, 8, 2},  {2, 2, 2},
};

// A square of 10 mm in 6-byte points of 1/40 mm.
void addSquare(bytes::Writer& w) {
    // Four records of three 16-bit values, 24 bytes in all. They run from (0,0) over (400,0) and
    // (400,400) straight back to (0,0), and 400 / 40 gives the 10 mm. The callers' headers count
    // these four points, so a point added here changes older and headerless too.
    for (auto [c, x, y] :
         std::vector<std::array<int16_t, 3>>{{1, 0, 0}, {2, 400, 0}, {2, 400, 400}, {2, 0, 0}}) {
        w.i16le(c);
        w.i16le(x);
        w.i16le(y);
    }
}

// The older layouts: version 768 (46-byte header), 256 (18 bytes) and the headerless one.
std::vector<uint8_t> older(int16_t version, size_t headerSize) {
    bytes::Writer w;
    w.bytes("ssZZ", 4);
    w.i16le(version);
    // The number of points that addSquare writes.
    w.i32le(4);
    for (int16_t v : {0, 0, 400, 400})
        w.i16le(v);
    // The fields so far take 4 + 2 + 4 + 8 = 18 bytes. Version 256 needs no filling, version 768
    // gets 46 - 18 = 28 zeros. headerSize must not be below 18, as the difference is unsigned.
    w.zeros(headerSize - w.size());
    addSquare(w);
    return w.data();
}
std::vector<uint8_t> headerless() {
    bytes::Writer w;
    w.u8(0);
    w.i16le(3);    // number of the first point: the points follow the 12 bytes of the header
    w.i16le(7);    // number behind the last point
    w.i16le(400);  // width and height
    w.i16le(400);
    // Fills the 9 bytes so far up to 12, the room of two 6-byte points. Counted from 1, the first
    // real point is therefore number 3, and after four points the next number is 7.
    w.zeros(3);
    addSquare(w);
    return w.data();
}

// The same layouts go to several readers, each under its own target. olderOutlines later reads
// compact.lgo back, so this has to run before it.
void contours() {
    std::string compact = compactFile();
    put("contour_file", "compact.bin", compact);
    put("contour_file", "raw.bin", rawStream(TwoLoops));
    put("contour_file", "v768.bin", older(CFILE_VERSION_768, CFILE_LEGACY768_DATA));
    put("contour_file", "v256.bin", older(CFILE_VERSION_256, CFILE_LEGACY256_DATA));
    put("contour_file", "headerless.bin", headerless());
    put("lgo_file", "compact.lgo", compact);
    put("lgo_file", "raw.lgo", rawStream(TwoLoops));
    put("lgo_file", "v768.lgo", older(CFILE_VERSION_768, CFILE_LEGACY768_DATA));
    put("lgo_file", "headerless.lgo", headerless());
    put("node_loop_file", "compact.bin", compact);
    put("node_loop_file", "raw.bin", rawStream(TwoLoops));
    put("node_loop_file", "v768.bin", older(CFILE_VERSION_768, CFILE_LEGACY768_DATA));
    put("loop_info", "two_loops.bin", rawStream(TwoLoops));
    std::vector<ContourPoint> filler = TwoLoops;
    // The point goes in before index 3, between the corners (10,10) and (0,10) of the first loop.
    // Its kind 15 occurs nowhere else in the list, and the header count rises from 10 to 11.
    filler.insert(filler.begin() + 3, ContourPoint{15, 10, 5});
    put("loop_info", "filler.bin", rawStream(filler));
}

// A font with the blank, "A" (a triangle) and "o" (a closed curve), and one kerning pair.
void font() {
    FntCharTable table{};
    // Each slot carries its own number, including those that get no character below.
    for (int i = 0; i < FNT_SLOT_COUNT; ++i)
        table[size_t(i)].slot = uint8_t(i);
    std::vector<FntPoint> points;
    auto character = [&](uint8_t code, std::vector<FntPoint> pts) {
        FntCharRecord& r = table[FntCharMap[code]];
        // Point numbers count from 1 and are taken before the points are appended: "A" gets 1 with
        // 4 points, "o" gets 5 with 5 points. The slot comes from FntCharMap and not from the
        // character code itself.
        r.firstPoint = int16_t(points.size() + 1);
        r.pointCount = int16_t(pts.size());
        r.scale = 1.0f;
        r.advance = 9000;
        r.leftSpacing = 300;
        r.rightSpacing = 300;
        r.xMax = 8400;
        r.yMax = 9600;
        points.insert(points.end(), pts.begin(), pts.end());
    };
    // The blank sits in slot 0 and has an advance but no points, so it does not go through the
    // lambda.
    table[0].scale = 1.0f;
    table[0].advance = 3000;
    character('A', {{1, 0, 0}, {2, 4200, 9600}, {2, 8400, 0}, {2, 0, 0}});
    character('o', {{1, 0, 4800}, {5, 4200, 9600}, {5, 8400, 4800}, {5, 4200, 0}, {2, 0, 4800}});

    FntKerningTable kerning{};
    // Both indices are slots, so the codes pass through FntCharMap here as well. The values are
    // signed bytes, which limits a pair to -128..127.
    kerning.pairs[FntCharMap['A']][FntCharMap['o']] = -12;

    FntHeader h{};
    std::memcpy(h.magic, FNT_MAGIC, sizeof h.magic);
    h.version = FNT_VERSION;
    h.slotCount = FNT_SLOT_COUNT;
    // The offsets describe the order in which the parts are appended below: header, character
    // table, kerning, points. Moving a part means changing both places.
    h.charTableOffset = FNT_HEADER_SIZE;
    h.kerningOffset = uint32_t(FNT_HEADER_SIZE + FNT_CHAR_TABLE_SIZE);
    h.pointOffset = uint32_t(h.kerningOffset + FNT_KERNING_SIZE);
    // The number behind the last point, counted from 1: 4 + 5 points give 10.
    h.pointEnd = uint32_t(points.size() + 1);
    std::snprintf(h.name, sizeof h.name, "SEED");

    std::vector<uint8_t> out(FNT_HEADER_SIZE + FNT_CHAR_TABLE_SIZE);
    fnt_encodeHeader(h, out.data());
    fnt_encodeCharTable(table, out.data() + FNT_HEADER_SIZE);
    // Single bytes have no byte order, so the kerning table goes out as it lies in memory, while
    // the header, the characters and the points need their encoders.
    const int8_t* k = &kerning.pairs[0][0];
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(k),
               reinterpret_cast<const uint8_t*>(k) + FNT_KERNING_SIZE);
    for (const FntPoint& p : points) {
        uint8_t rec[FNT_POINT_SIZE];
        fnt_encodePoint(p, rec);
        out.insert(out.end(), rec, rec + sizeof rec);
    }
    put("fnt_file", "seed.fnt", out);
}

void plugData() {
    PlugDataList* list = nullptr;
    // The list starts as null and is passed by address, so the call can set it anew. Items are
    // therefore reached through list and the returned index, not through a pointer kept across
    // calls.
    int32_t a = allocDataListItem(&list, 0x4711);
    plug_allocDataBlock(&list->items[a], 12);
    // Exactly the 12 characters; the terminating zero is not part of the block.
    std::memcpy(list->items[a].data, "Kalvio-Daten", 12);
    list->items[a].flags = 3;
    int32_t b = allocDataListItem(&list, 0x0815);
    // A slot with a block of length 0 gives the reader the case of an entry without data.
    plug_allocDataBlock(&list->items[b], 0);
    const UniqueFd fd(fuzz_memFile(nullptr, 0));
    plug_writeDataList(fd.get(), list);
    // fuzz_fdBytes reads from offset 0 whatever the position after writing, so no rewind is
    // needed. UniqueFd closes the descriptor at the end of the function.
    put("plug_data", "two_slots.bin", fuzz_fdBytes(fd.get()));
    plug_freeDataList(&list);
}

// A colour table of three entries in both layouts, one with the extra fields and a text.
void colourTable() {
    // The table's entries live in an array of this module, so it is initialised before
    // col_initTable and cleaned up only after col_destroyTable.
    arr_initModule();
    ColourTable t{};
    col_initTable(&t);
    std::snprintf(t.name, sizeof t.name, "Hausfarben");
    const ColourEntry entries[] = {
        {"Rot", 0, 100, 100, 0, 0, 0, ""},
        {"Blau, dunkel", 100, 60, 0, 20, 7, 80, "Folie, matt"},
        {"Schwarz", 0, 0, 0, 100, 0, 0, ""},
    };
    for (const ColourEntry& e : entries)
        arr_append(t.entries, &e);
    // The two passes differ in nothing but the extension, so that is what makes col_writeTable
    // choose the layout.
    for (const char* name : {"seed.ctb", "seed.PAL"}) {
        FileSpec spec{};
        fsys_splitPath((fuzz_scratchDir() + "/" + name).c_str(), &spec);
        col_writeTable(&t, &spec);
        put("colour_table", name, fuzz_readFile(fuzz_scratchDir() + "/" + name));
    }
    col_destroyTable(&t);
    arr_cleanupModule();
}

// The object block of a frame, a point-data path holding a text and a group of two frames, with
// its side file behind it.
void clipBlock() {
    Document doc{};
    doc_initRecord(&doc, DOC_F_NEW);
    auto add = [&](int32_t kind, double x, double y) {
        DocObject* o = obj_new(&doc, kind);
        o->posX = x;
        o->posY = y;
        o->width = o->height = 5;
        return o;
    };
    DocObject* frame = add(OBJ_KIND_FRAME, 10, 20);
    DocObject* path = add(OBJ_KIND_POINTDATA, 30, 50);
    const std::string contour = compactFile();
    PartFileSlot& slot = path->partFiles[0];
    // sys_createTempFile puts the new file's name into the slot, which is how the object comes to
    // own the contour written here. The descriptor closes with the if, before the selection is
    // measured.
    if (const UniqueFd fd(sys_createTempFile(slot.name, sizeof slot.name)); fd.valid())
        fio_writeAt(fd.get(), 0, contour.data(), contour.size());
    DocObject* text = add(OBJ_KIND_TEXT, 30, 50);
    text->kindData.text.text = strdup("Schild");
    // The tie between path and text is recorded on both sides, as flags on each object and as the
    // partner link, so the three statements belong together.
    path->flags |= OBJ_F_HOLDS_PATH_TEXT;
    text->flags |= OBJ_F_PATH_TEXT | OBJ_F_INTERNAL;
    obj_attachPartner(&doc, path, text, false);
    // The two frames are selected just to be grouped. The group is then the selection, from where
    // its pointer is taken before the selection is cleared and built again from the three outer
    // objects.
    sel_add(&doc, add(OBJ_KIND_FRAME, 60, 20), 0);
    sel_add(&doc, add(OBJ_KIND_FRAME, 70, 30), 0);
    grp_groupSelection(&doc, 0, -1);
    DocObject* group = doc.selection;
    sel_clear(&doc);
    for (DocObject* o : {frame, path, group})
        sel_add(&doc, o, 0);
    // Measuring and writing have to see the same selection, since the buffer gets exactly the
    // measured size.
    std::vector<uint8_t> block(clip_measureSelection(&doc));
    if (clip_writeSelection(&doc, block.data(), block.size()) == 1) {
        bytes::Writer w;
        // The length in front tells where the block ends and the side file begins; the side file
        // takes the rest of the seed and needs no length of its own.
        w.u32le(uint32_t(block.size()));
        w.bytes(block.data(), block.size());
        const std::string side = fuzz_readFile(clip_sideFilePath());
        w.bytes(side.data(), side.size());
        put("clip_block", "scene.bin", w.data());
    }
    obj_delete(&doc, nullptr, 0, 1);  // the selection, with the text and the members
}

// The list of two cached copies as the manager writes it at its end.
void fontCache() {
    message_initModule();
    // Without a working font module or a cache directory there is no list to write, and the
    // function leaves without a seed.
    if (font_initModule() != 0 || font_manager()->cacheDir.empty()) return;
    FontManager* m = font_manager();
    FontCacheEntry a{0, 1700000000, 25484, "Werkstatt", "ARIAL", "00012345"};
    FontCacheEntry b{0, 1700000100, 378, "Logos", "STERN.LGO", "00012346"};
    // Replaces whatever list the module started with, so that just these two entries are handed to
    // the writer.
    m->cacheList = {a, b};
    std::string list = path_join(m->cacheDir, FONT_CACHE_LIST_FILE);
    // The list is read back before font_cleanupModule, which may write or drop it.
    if (font_writeCacheList() == 0) put("font_cache", "two_entries.zfc", fuzz_readFile(list));
    font_cleanupModule();
}

// A bundle of the German tables under another language set.
void resBundle() {
    std::string path = fuzz_scratchDir() + "/seed.kres";
    if (res_writeBundle(path, res_german, 2, "Deutsch"))
        put("res_bundle", "german.kres", fuzz_readFile(path));
}

// The converter's Type 1 fixture: the PFB, and its charstring text for the interpreter.
void type1Font(const fs::path& source) {
    const std::string pfb =
        fuzz_readFile((source / "fontconv/tests/data/type1/KTEST.PFB").string());
    put("type1_font", "ktest.pfb", pfb);
    std::string first, second;
    // Two stages: the PFB's segments are turned into text in first, and from that come the
    // charstrings in second.
    conv_type1Segments(reinterpret_cast<const uint8_t*>(pfb.data()), pfb.size(), &first);
    conv_type1CharstringText(first, &second);
    put("type1_font", "ktest.txt", second);
}

// Foreign fonts and logos from the tests' generator: an FDS font with curves, holes and kerning;
// an IK font with its DK file and a symbol font without one; a URW logo of a box and a curve.
void foreignOutlines() {
    using namespace kaltest;
    // The outline ends on its first position (0,0), so it is closed. ring, by contrast, is a box
    // with a second one inside it, from 300 to 700, as its hole.
    const ForeignOutline curve = {{12, 0, 0},     {13, 400, 0}, {14, 600, 200}, {15, 600, 600},
                                  {14, 400, 800}, {13, 0, 800}, {13, 0, 0}};
    const ForeignOutline ring = joined(box(0, 0, 1000, 1000), box(300, 300, 700, 700));
    std::map<int, FdsChar> fds;
    for (int e : {0, 33, 34, 47, 64, 93}) {
        FdsChar& c = fds[e];
        // The width depends on the key, so the characters can be told apart: 0 gives 600, 93 gives
        // 693. Key 0 stays without points, 34 gets the curve and the others the ring.
        c.width = int16_t(600 + e);
        c.left = 40;
        c.right = 60;
        c.xMax = 1000;
        c.yMax = 1000;
        c.points = e == 0 ? ForeignOutline{} : e == 34 ? curve : ring;
    }
    put("fds_font", "letters.fds", fdsFile(fds, {{{33, 54}, -500}, {{47, 33}, 5813}}));

    // Packs two files into one input: the length of the IK part in 4 bytes, little-endian, then
    // both parts. The DK part is whatever remains, so an empty one simply ends the input after the
    // IK part.
    auto withLength = [](const Bytes& ik, const Bytes& dk) {
        Bytes b(4);
        bytes::putU32le(b.data(), uint32_t(ik.size()));
        b.insert(b.end(), ik.begin(), ik.end());
        b.insert(b.end(), dk.begin(), dk.end());
        return b;
    };
    std::vector<IkChar> chars;
    // Nine numbers with four offsets of 40 each give 36 characters, from 50831 to 50839 + 120 =
    // 50959.
    for (uint16_t number = 50831; number <= 50839; ++number)
        for (int k = 0; k < 4; ++k) {
            IkChar c;
            c.number = uint16_t(number + 40 * k);
            c.xMin = 100;
            c.xMax = 700;
            c.leftRef = 50;
            c.rightRef = 760;
            // The size is read before the character is added, so characters 0, 3, 6 and so on get
            // the curve: 12 curves and 24 rings.
            c.points = chars.size() % 3 ? ring : curve;
            chars.push_back(c);
        }
    put("urw_font", "sans.bin",
        withLength(ikFile(chars), dkFile({{{'A', 'V'}, -480}, {{'T', 'o'}, -300}})));
    // The vector is changed in place, so this has to follow the writing of sans.bin. The first 12
    // characters remain, and 50831 becomes 831, 50871 becomes 871.
    chars.resize(12);
    for (IkChar& c : chars)
        c.number = uint16_t(c.number - 50000);
    put("urw_font", "symbols.bin", withLength(ikFile(chars), {}));

    // The box starts at x = 1000 and the curve ends at 600, so the two shapes do not overlap.
    put("urw_logo", "schild.urw", urwLogoOf(joined(box(1000, 500, 2000, 1500), curve)));
}

// Older and byte-swapped fonts and logos: a 2.x font set with an arc and kerning (its INX and SPT
// lengths in front) and one without SPT, a 2.x logo with an arc, the font and compact logo seeds
// written above swapped into Tafelon's byte order, and a Grafitronic logo of every segment kind.
void olderOutlines() {
    using namespace kaltest;
    // Puts the lengths of INX and SPT in front, 4 bytes each, then INX, SPT and DAT. DAT is the
    // rest and has no length. Without SPT its length is 0 and its bytes are left out, so DAT
    // follows INX directly.
    auto set = [](const V2FontSet& f, bool spt) {
        Bytes b(8);
        bytes::putU32le(b.data(), uint32_t(f.inx.size()));
        bytes::putU32le(b.data() + 4, spt ? uint32_t(f.spt.size()) : 0);
        b.insert(b.end(), f.inx.begin(), f.inx.end());
        if (spt) b.insert(b.end(), f.spt.begin(), f.spt.end());
        b.insert(b.end(), f.dat.begin(), f.dat.end());
        return b;
    };
    V2Glyph a, o;
    a.width = 600;
    a.xMax = 600;
    a.yMax = 700;
    a.points = {{1, 0, 0}, {2, 300, 700}, {2, 600, 0}, {0, 0, 0}};
    o.width = 2000;
    // Each point lies 1000 from the origin. The two of kind 7 carry the outline from (1000,0) over
    // (0,1000) to (-1000,0), half a circle, and two straight lines lead back.
    o.points = {{1, 1000, 0}, {7, 0, 1000}, {7, -1000, 0}, {2, 0, -1000}, {2, 1000, 0}};
    const V2FontSet font = v2Font({{33, a}, {47, o}}, {{{33, 54}, -9}});
    put("v2_font", "arial.bin", set(font, true));
    put("v2_font", "nospt.bin", set(font, false));
    put("v2_logo", "zeichen.lg2",
        v2Logo({{1, 400, -80},
                {2, 800, -80},
                {7, 900, 200},
                {2, 400, -80},
                {1, 0, 0},
                {9, -40, 40},
                {2, 0, 0}},
               120, 40));
    // These files come from font() and contours(), which must have run in this process or an
    // earlier one. A missing file reads as empty and the swap would have nothing to work on.
    const std::string fnt = fuzz_readFile((gOut / "fnt_file" / "seed.fnt").string());
    const std::string lgo = fuzz_readFile((gOut / "lgo_file" / "compact.lgo").string());
    put("swapped_font", "seed.taf", tafelonFont(Bytes(fnt.begin(), fnt.end()), true));
    put("swapped_logo", "compact.tlg", tafelonLogo(Bytes(lgo.begin(), lgo.end())));
    // A segment of kind 6 with six points, beside the polyline and the arcs. The first two arcs
    // meet at (0,10), each a quarter turn of 1.5708 about (0,0). The last starts and ends at
    // (5,0), so its angle of two pi is what makes it a full circle.
    GtSegment curve{6, {{1, 1}, {2, 2}, {30, 5}, {31, 6}, {32, 7}, {33, 8}}, {}};
    put("grafitronic_logo", "signet.gt",
        grafitronicLogo({{gtPolyline({{0, 0}, {10, 0}, {10, 10}}), curve},
                         {gtArc(10, 0, 0, 10, 0, 0, -10, 1.5707964f),
                          gtArc(0, 10, -10, 0, 0, 0, -10, 1.5707964f)},
                         {gtArc(5, 0, 5, 0, 0, 0, 5, 6.28318530718f)}}));
}

void deviceDef(const fs::path& source) {
    std::string def = fuzz_readFile((source / "output/tests/data/plotter.def").string());
    put("device_def", "plotter.def", def);
}

// A document with a group of a point-data object (its contour file embedded) and a text, a
// frame, and values away from their defaults, in both file forms.
void document() {
    Document doc{};
    doc_initRecord(&doc, DOC_F_NEW);
    doc.pageWidth = 210;
    doc.pageHeight = 297;
    doc.remarks = "erste Zeile\nzweite";
    DocObject* group = obj_new(&doc, OBJ_KIND_GROUP);
    group->kindData.group.groupWidth = group->kindData.group.groupHeight = 40;
    DocObject* shape = obj_new(&doc, OBJ_KIND_POINTDATA);
    // Creates the file slots just when obj_new has not already done so, since the next step writes
    // into slot 0.
    if (!shape->partFiles) contour_initFileSlots(&doc, shape);
    Path* p = path_create(1);
    path_addLoop(p, loop({{1, 0, 0}, {2, 10, 0}, {2, 10, 10}, {2, 0, 10}, {2, 0, 0}}));
    ContourFileHeader h{};
    // The slot's own name buffer receives the name, so the object refers to the new contour file
    // without a further step.
    contour_writeFromPath(p, shape->partFiles[0].name, sizeof shape->partFiles[0].name, nullptr,
                          CFILE_DEST_TEMP, &h, nullptr, 0);
    shape->flags |= 0x80;
    DocObject* text = obj_new(&doc, OBJ_KIND_TEXT);
    std::strcpy(text->name, "ARIAL");
    text->kindData.text.text = strdup("Schild");
    // Membership is the flag plus the group's id, set on both members. The frame created below
    // gets neither and stays outside the group.
    for (DocObject* member : {shape, text}) {
        member->flags |= OBJ_F_GROUP_MEMBER;
        member->groupId = group->id;
    }
    DocObject* frame = obj_new(&doc, OBJ_KIND_FRAME);
    frame->kindData.frame.frameShape = 3;
    frame->width = 100;
    frame->height = 50;
    // Both forms come from the same document, so the two seeds describe equal content. Objects are
    // deleted after the second pass.
    for (int32_t mode : {DOCFILE_BINARY, DOCFILE_TEXT}) {
        std::vector<uint8_t> out;
        if (docfile_encode(&doc, 0, mode, out) == DOCFILE_OK)
            put("document_file",
                mode == DOCFILE_BINARY ? "group_text_frame.kal" : "group_text_frame.klx", out);
    }
    obj_deleteAll(&doc);
}

// The older forms: "WWZZ" with a frame, "ZZMM" with a point-data object, the oldest points; and
// two 2.x signs, one with the sign frame and one scaled without it.
void olderDocuments() {
    put("document_file", "frame.wwzz", kaltest::wwzzFile());
    put("document_file", "points.zzmm", kaltest::zzmmFile());
    put("document_file", "older_points.wwzz", kaltest::olderPointsFile());
    put("legacy_sign", "framed.sch", kaltest::legacySign(0, "  "));
    put("legacy_sign", "scaled.sch", kaltest::legacySign(2, "R0"));
}

// The points block of copied points, and plain text of two lines with a character outside ASCII.
void clipText() {
    uint8_t block[CLIP_NODE_BLOCK_SIZE];
    clip_encodeNodeBlock(block, 2.5);
    put("clip_text", "points.bin", std::vector<uint8_t>(block, block + sizeof block));
    // The literal is split because a hex escape takes in all hex digits that follow: written
    // together, the "e" would be read as part of \xDF.
    put("clip_text", "two_lines.txt",
        std::string("Gr\xFC\xDF"
                    "e\r\nSchild\r\n"));
}

// The colour settings: the storage file the RIP's export makes (four streams in the root), one
// with a stream in the nested sub-storage "Settings", and the streams of all eight classes alone.
void settingsStorage() {
    // The settings get some values away from their defaults. The same objects serve the storage
    // files and the single streams below, so those seeds agree with each other.
    CQualSettings quality;
    quality.outputProfile = "printer.icc";
    quality.rgbProfile1 = "Default";
    CCalibSettings calib;
    calib.curves[1][5] = 47;
    CColorSettings colour;
    colour.gamma[0] = 0.5;
    colour.comment = "Farbe";
    CRasterSettings raster;
    std::string path = fuzz_scratchDir() + "/seed.stg";
    {
        // The block ends the life of root before the file is read back, so that nothing is still
        // held open or pending in it.
        StorageHandle root;
        cm_createStorageFile(&root, path.c_str(), 0, CM_STGM_CREATE);
        for (CSettings* s : std::initializer_list<CSettings*>{&quality, &calib, &colour, &raster}) {
            SettingsStream* stream =
                cm_createStream(&root, s->streamName.c_str(), 0, CM_STGM_CREATE);
            // A stream that could not be created is passed over, and the remaining ones are still
            // written.
            if (stream) s->Save(*stream);
            cm_closeStream(&root, stream);
        }
    }
    put("settings_storage", "four_streams.stg", fuzz_readFile(path));
    {
        StorageHandle root;
        // Creates the file anew under the same path, which is why the first seed has to be copied
        // into the corpus before this.
        cm_createStorageFile(&root, path.c_str(), 0, CM_STGM_CREATE);
        cm_createStorageFile(&root, "Settings", 1, CM_STGM_CREATE);
        colour.SaveToStorage(&root);
    }
    put("settings_storage", "nested.stg", fuzz_readFile(path));

    CJobSettings job;
    job.sourceWidth = 200;
    job.sourceHeight = 100;
    job.jobText4 = "Auftrag";
    CPrinterSettings printer;
    CWorkSettings work;
    CPreviewSettings preview;
    for (CSettings* s : std::initializer_list<CSettings*>{&quality, &calib, &colour, &raster, &job,
                                                          &printer, &work, &preview}) {
        // A new stream for each class, so a file holds one class alone. The file name comes from
        // streamName, which therefore has to differ between the classes.
        MemorySettingsStream out;
        s->Save(out);
        put("settings_storage", (s->streamName + ".bin").c_str(), out.data());
    }
}

// BMP files as bmp_writeBmp writes them, and logo previews as the logo files carry them.
void bitmaps() {
    const int32_t depths[] = {1, 4, 8, 24};
    for (int32_t bits : depths) {
        // A palette of two to the power of the depth: 2, 16 and 256 entries; 24 bits have none.
        const int32_t entries = bits <= 8 ? 1 << bits : 0;
        // Rows are rounded up to whole 4-byte units. With 5 pixels, 1 and 4 bits give 4 bytes, 8
        // bits give 8, and 24 bits give (120 + 31) / 32 * 4 = 16.
        const int32_t width = 5, height = 3, row = (bits * width + 31) / 32 * 4;
        std::vector<uint8_t> dib(40 + size_t(entries) * 4 + size_t(row * height));
        // The 40-byte BMP info header: its size, width, height, planes, depth and, at 32, the
        // colours used. The compression field keeps its zero, which means uncompressed.
        bytes::putU32le(dib.data(), 40);
        bytes::putU32le(dib.data() + 4, uint32_t(width));
        bytes::putU32le(dib.data() + 8, uint32_t(height));
        bytes::putU16le(dib.data() + 12, 1);
        bytes::putU16le(dib.data() + 14, uint16_t(bits));
        bytes::putU32le(dib.data() + 32, uint32_t(entries));
        // Fills palette and pixels with a repeatable pattern, modulo 256: byte 40 becomes 1480 %
        // 256 = 200.
        for (size_t i = 40; i < dib.size(); ++i)
            dib[i] = uint8_t(i * 37);
        std::FILE* f = std::tmpfile();
        if (!f || bmp_writeBmp(f, dib.data()) != 0) std::exit(1);
        // The BMP file header of 14 bytes comes in front of the block passed to the writer.
        std::vector<uint8_t> out(14 + dib.size());
        // A stream open for both directions needs a repositioning between writing and reading, and
        // the read has to start at the beginning.
        std::rewind(f);
        if (!bytes::readExact(f, out.data(), out.size())) std::exit(1);
        std::fclose(f);
        put("bmp_file", ("bits" + std::to_string(bits) + ".bmp").c_str(), out);
    }
    // One byte per pixel here, with every seventh set to 0; bmp_monoPreviewBmp makes the BMP from
    // it.
    std::vector<uint8_t> white(BMP_LOGO_PREVIEW_WIDTH * BMP_LOGO_PREVIEW_HEIGHT, 1);
    for (size_t i = 0; i < white.size(); i += 7)
        white[i] = 0;
    const std::vector<uint8_t> preview =
        bmp_monoPreviewBmp(white.data(), BMP_LOGO_PREVIEW_WIDTH, BMP_LOGO_PREVIEW_HEIGHT);
    put("logo_preview", "preview.bmp", preview);
    std::vector<uint8_t> compact(CFILE_HEADER_SIZE, 0);
    std::memcpy(compact.data(), "ssZZ", 4);
    bytes::putU16le(compact.data() + 4, uint16_t(CFILE_VERSION_COMPACT));
    // The length of the preview is at 28 and its offset at 32. The offset is the current size, so
    // it has to be stored before the preview is appended.
    bytes::putU32le(compact.data() + 28, uint32_t(preview.size()));
    bytes::putU32le(compact.data() + 32, uint32_t(compact.size()));
    compact.insert(compact.end(), preview.begin(), preview.end());
    put("logo_preview", "compact.lgo", compact);
    // This layout has its preview behind the points, so the file has room for two of them and
    // stores the count 2 at offset 6. The count and the room must agree for the preview to be
    // found.
    std::vector<uint8_t> v768(CFILE_LEGACY768_DATA + 2 * CFILE_LEGACY_POINT_SIZE, 0);
    bytes::putU16le(v768.data() + 4, uint16_t(CFILE_VERSION_768));
    bytes::putU32le(v768.data() + 6, 2);
    v768.insert(v768.end(), preview.begin(), preview.end());
    put("logo_preview", "v768.lgo", v768);
}

}  // namespace

// Small TIFF files byte by byte: "II" or "MM", one directory at 8, the strips at 200.
void tiffs() {
    struct Seed {
        const char* name;
        bool big;
        uint16_t bits, samples, photometric, compression;
        uint32_t rowsPerStrip;
    } seeds[] = {{"grey8.tif", false, 8, 1, 1, 1, 1},   {"white1.tif", true, 1, 1, 0, 1, 0},
                 {"rgb.tif", false, 8, 3, 2, 32773, 0}, {"cmyk.tif", true, 8, 4, 5, 1, 1},
                 {"lab.tif", false, 8, 3, 8, 1, 0},     {"palette4.tif", true, 4, 1, 3, 32773, 1}};
    for (const Seed& s : seeds) {
        // A rowsPerStrip of 0 puts the whole image into one strip. grey8 with 1 row per strip has
        // three strips, rgb with 0 has one.
        const uint32_t width = 5, height = 3, rows = s.rowsPerStrip ? s.rowsPerStrip : height;
        const uint32_t strips = (height + rows - 1) / rows;
        // Rows are rounded up to whole bytes: 15 for rgb, 1 for white1 and (20 + 7) / 8 = 3 for
        // palette4.
        const uint32_t rowBytes = (width * s.samples * s.bits + 7) / 8;
        std::vector<uint8_t> strip;
        for (uint32_t i = 0; i < rows * rowBytes; ++i) {
            // Compression 32773 is PackBits, where a literal run starts with its length less one.
            // A row of rgb is the byte 14 and then 15 values, so its strip has 3 * 16 = 48 bytes.
            // A run holds at most 128 bytes, which these rows stay below.
            if (s.compression == 32773 && i % rowBytes == 0)
                strip.push_back(uint8_t(rowBytes - 1));  // each row one literal run
            strip.push_back(uint8_t(i * 29 + 3));
        }
        // The directory takes 2 + 12 bytes per entry + 4 from offset 8, so even ten entries end at
        // 134, before the strips at 200. The zeros left behind the last entry say that no further
        // directory follows.
        std::vector<uint8_t> f(200 + strips * strip.size() + 96 + 8 * strips, 0);
        auto u16 = [&](size_t at, uint32_t v) {
            s.big ? bytes::putU16be(&f[at], uint16_t(v)) : bytes::putU16le(&f[at], uint16_t(v));
        };
        auto u32 = [&](size_t at, uint32_t v) {
            s.big ? bytes::putU32be(&f[at], v) : bytes::putU32le(&f[at], v);
        };
        f[0] = f[1] = s.big ? 'M' : 'I';
        u16(2, 42);
        u32(4, 8);
        // Behind the strips come their offsets, then their byte counts, 4 bytes each, and then the
        // colour map. For palette4 the strips have 4 bytes, so arrays is 212 and map is 212 + 24 =
        // 236.
        const uint32_t arrays = 200 + strips * uint32_t(strip.size()), map = arrays + 8 * strips;
        struct Entry {
            uint16_t tag, type;
            uint32_t count, value;
        };
        // TIFF wants the tags in ascending order. Indices 5 and 8 are used below for the strip
        // offsets (273) and byte counts (279), so an entry inserted before them shifts both.
        std::vector<Entry> entries = {{256, 4, 1, width},
                                      {257, 4, 1, height},
                                      {258, 3, 1, s.bits},
                                      {259, 3, 1, s.compression},
                                      {262, 3, 1, s.photometric},
                                      {273, 4, strips, arrays},
                                      {277, 3, 1, s.samples},
                                      {278, 4, 1, rows},
                                      {279, 4, strips, arrays + 4 * strips}};
        // One 4-byte value fits into the entry itself, so a single strip stores its offset and
        // length there instead of pointing to an array.
        if (strips == 1) {
            entries[5].value = 200;
            entries[8].value = uint32_t(strip.size());
        }
        if (s.photometric == 3) {
            // Three colours times 16 palette entries give 48 values of 2 bytes, the 96 bytes
            // behind map. Tag 320 is the highest, so appending keeps the order.
            entries.push_back({320, 3, 48, map});
            f.resize(map + 96);
        }
        u16(8, uint32_t(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            const size_t e = 10 + 12 * i;
            u16(e, entries[i].tag);
            u16(e + 2, entries[i].type);
            u32(e + 4, entries[i].count);
            // A single 16-bit value stands at the front of the 4-byte field. In the "MM" files a
            // 32-bit write would put it into the last two bytes, where a reader does not look.
            entries[i].type == 3 && entries[i].count == 1 ? u16(e + 8, entries[i].value)
                                                          : u32(e + 8, entries[i].value);
        }
        for (uint32_t k = 0; k < strips; ++k) {
            // All strips hold the same bytes. For grey8 a strip has 5, so strip 1 lies at 205, its
            // offset entry at 215 + 4 and its count at 215 + 16.
            std::copy(strip.begin(), strip.end(), f.begin() + 200 + k * strip.size());
            if (strips > 1) {
                u32(arrays + 4 * k, 200 + k * uint32_t(strip.size()));
                u32(arrays + 4 * (strips + k), uint32_t(strip.size()));
            }
        }
        for (uint32_t i = 0; s.photometric == 3 && i < 48; ++i)
            u16(map + 2 * i, i * 5000);
        put("tiff_file", s.name, f);
    }
}

// The EPS files of the import tests, one per creator row: as files to detect, and to convert with
// their own row chosen by the first byte.
void importFiles(const fs::path& source) {
    const fs::path dir = source / "exchange/tests/data/eps";
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        const std::string bytes = fuzz_readFile(e.path().string());
        put("import_detect", name.c_str(), bytes);
        // "rowNN_..." names the row.
        const char row = char(std::stoi(name.substr(3, 2)));
        put("eps_convert", name.c_str(), std::string(1, row) + bytes);
    }
    // The other formats from the fixtures, and a SCANVEC file of a start, a line and an arc.
    const fs::path other = source / "exchange/tests/data/import";
    put("hpgl_convert", "arcs.plt", fuzz_readFile((other / "arcs.plt").string()));
    put("hpgl_convert", "square-23.spo",
        fuzz_readFile((source / "cmdlang/tests/data/square-23.spo").string()));
    put("dxf_convert", "drawing.dxf", fuzz_readFile((other / "drawing.dxf").string()));
    put("dxf_convert", "square.dxf",
        fuzz_readFile((source / "exchange/tests/data/square.dxf").string()));
    put("sali_convert", "loops.sali", fuzz_readFile((other / "loops.sali").string()));
    std::string scanvec(74, '\0');
    // The length is given because the marker includes a zero byte, at which a plain C string would
    // end.
    scanvec.replace(0, 10, "SCANVEC!!\0", 10);
    const float records[][3] = {{0, 0, 7777.7f}, {10, 0, 0}, {10, 10, 0}, {0, 0, 90}};
    // Byte 10 holds 74, the size of this header and so the offset of the first record; byte 50
    // holds the number of records. Four records of three 4-byte floats make a file of 74 + 48 =
    // 122 bytes.
    scanvec[10] = 74;
    scanvec[50] = char(std::size(records));
    for (const auto& r : records)
        for (float v : r) {
            uint8_t b[4];
            // The bit pattern of the float is stored little-endian, independent of the machine the
            // program runs on.
            bytes::putU32le(b, std::bit_cast<uint32_t>(v));
            scanvec.append(reinterpret_cast<const char*>(b), 4);
        }
    put("scanvec_convert", "records.scv", scanvec);
    put("import_detect", "records.scv", scanvec);
}

// Small PCX and BMP files of each depth and layout the import filters read, laid out byte by byte.
void filterImages() {
    using kaltest::patternImage;
    // Each entry names just what differs from the default layout. With 9 by 5 pixels, neither a
    // multiple of 8, the rows of the 1-bit image end inside a byte.
    const struct {
        const char* name;
        int32_t bits;
        kaltest::PcxLayout layout;
    } pcx[] = {{"bits1.pcx", 1, {}},
               {"bits4.pcx", 4, {.encoded = false}},
               {"bits8.pcx", 8, {.runsAcrossLines = true}},
               {"bits24.pcx", 24, {}},
               {"v3.pcx", 4, {.version = 3}}};
    for (const auto& p : pcx)
        put("pcx_file", p.name, kaltest::pcxFile(patternImage(9, 5, p.bits), p.layout));
    // As above, the fields left out keep the defaults of BmpLayout, so each file varies one or two
    // properties of the layout together with its depth.
    const struct {
        const char* name;
        int32_t bits;
        kaltest::BmpLayout layout;
    } bmp[] = {{"bits1.bmp", 1, {}},
               {"bits4.bmp", 4, {.coloursUsed = 16, .gap = 6}},
               {"bits8.bmp", 8, {.offsetZero = true}},
               {"bits24.bmp", 24, {.topDown = true}},
               {"bits32.bmp", 32, {.imageSizeZero = true}}};
    for (const auto& b : bmp)
        put("bmp_import_file", b.name, kaltest::bmpFile(patternImage(9, 5, b.bits), b.layout));
}

int main(int argc, char** argv) {
    // Both arguments are required: the source tree, from which the fixtures are read, and the
    // corpus folder that receives the seeds.
    if (argc != 3) {
        std::fprintf(stderr, "usage: kal_fuzz_seeds <source tree> <corpus folder>\n");
        return 2;
    }
    // The builders need the scratch directory, the path module and gOut, so these three come
    // first. Among the builders, olderOutlines must follow contours and font, whose seeds it
    // reads. The path module is cleaned up last, after the builders that create paths.
    fuzz_setUp();
    path_initModule();
    gOut = argv[2];
    settings();
    contours();
    font();
    plugData();
    deviceDef(argv[1]);
    fontCache();
    document();
    resBundle();
    clipBlock();
    olderDocuments();
    clipText();
    settingsStorage();
    bitmaps();
    colourTable();
    type1Font(argv[1]);
    foreignOutlines();
    olderOutlines();
    tiffs();
    importFiles(argv[1]);
    filterImages();
    path_cleanupModule();
    return 0;
}
