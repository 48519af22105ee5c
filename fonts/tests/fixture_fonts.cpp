/*
 * Builds the fonts and symbol libraries the font tests read by passing drawings held in memory to
 * the program's own writers. A font starts as an empty file, takes its characters one at a time
 * through a point-edited object, and gets its kerning table last, from the characters then
 * present. The symbol library is a path of two frames written as a contour file. Both builders
 * replace global services while they run and put the earlier ones back before they return, so a
 * test's own double stays in force.
 */
#include "fixture_fonts.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>

#include "core/contour.h"
#include "core/contour_file.h"
#include "core/core_services.h"
#include "core/path.h"
#include "edited_object.h"
#include "fonts/font_manager.h"
#include "nodeedit/node_edit.h"
#include "platform/text.h"

namespace fonttest {

// Starts from the installed services, so entries not set here keep working. The two lambdas have
// to be plain function pointers and cannot capture this; they reach the double through current().
FontServicesDouble::FontServicesDouble() : saved_(font_services()), savedCurrent_(current()) {
    current() = this;
    FontServices s = saved_;
    s.version = FONT_SERVICES_VERSION;
    s.size = sizeof s;
    s.nodeGetExtent = node_getExtent;
    s.askYesNo = [](int, const char* text) {
        current()->questions.push_back(text);
        return current()->answer;
    };
    s.deleteToRecycleBin = [](const char* path) {
        current()->trashed.push_back(path);
        // A refusal comes after the path is recorded, so a test can tell a refused deletion from
        // one that never reached the trash.
        if (current()->trashAnswer != 0) return current()->trashAnswer;
        std::error_code ec;
        return std::filesystem::remove(path, ec) ? 0 : -20;
    };
    font_installServices(&s);
}

// Doubles nest, so they have to go in the reverse order of their creation. A saved version of 0
// stands for no services at all, and null is installed again.
FontServicesDouble::~FontServicesDouble() {
    font_installServices(saved_.version ? &saved_ : nullptr);
    current() = savedCurrent_;
}

int writeCharacter(const char* font, const char* dir, const CharacterDrawing& drawing,
                   double originX, double originY) {
    kaltest::EditedObject edit;
    double* box = edit.refBox();  // min y, min x, max y, max x
    box[0] = originY, box[1] = originX;
    box[2] = originY + drawing.height, box[3] = originX + drawing.width;
    // The box is in mm but the points are in 1/1000 mm: an origin of 100 mm moves each x by
    // 100000.
    const auto ox = int32_t(std::lround(originX * 1000)), oy = int32_t(std::lround(originY * 1000));
    for (const Loop& relative : drawing.loops) {
        Loop loop = relative;
        NodeLoop extent{};
        extent.minX = extent.minY = INT32_MAX;
        extent.maxX = extent.maxY = -INT32_MAX;
        for (NodePoint& p : loop) {
            p.x += ox, p.y += oy;
            // Filler points move with the loop but do not count towards its extent.
            if ((p.code & 0xF) == PT_FILLER) continue;
            extent.minX = std::min(extent.minX, p.x), extent.maxX = std::max(extent.maxX, p.x);
            extent.minY = std::min(extent.minY, p.y), extent.maxY = std::max(extent.maxY, p.y);
        }
        NodeLoop& stored = edit.store()->nodeLoops[edit.addLoop(loop)];
        stored.minX = extent.minX, stored.maxX = extent.maxX;
        stored.minY = extent.minY, stored.maxY = extent.maxY;
    }
    CharWriteRequest request{};
    request.document = edit.doc.get();
    text_copy(request.directory, sizeof request.directory, dir ? dir : "");
    text_copy(request.fontName, sizeof request.fontName, font ? font : "");
    request.list = FONT_LIST_FONTS;
    request.width = drawing.width;
    request.height = drawing.height;
    request.leftSpacing = drawing.left;
    request.rightSpacing = drawing.right;
    request.character = drawing.code;
    return fnt_writeCharacter(&request);
}

// Built once and shared, so writeCharacter shifts copies of the loops. Tests rely on the order
// ([4] is "l") and on the counts: each loop repeats its first place at the end, which gives "o" 9
// + 5 = 14 points.
const std::vector<CharacterDrawing>& fixtureDrawings() {
    static const std::vector<CharacterDrawing> drawings = {
        {' ', 3, 10, 0, 0, {}},
        {'A',
         8,
         10,
         0.5,
         0.5,
         {{{1, 0, 0}, {2, 4000, 10000}, {2, 8000, 0}, {2, 0, 0}},
          {{1, 2500, 3000}, {2, 5500, 3000}, {2, 4000, 6750}, {2, 2500, 3000}}}},
        {'V',
         8,
         10,
         0.5,
         0.5,
         {{{1, 0, 10000},
           {2, 1500, 10000},
           {2, 4000, 2500},
           {2, 6500, 10000},
           {2, 8000, 10000},
           {2, 5000, 0},
           {2, 3000, 0},
           {2, 0, 10000}}}},
        {'o',
         6,
         6,
         0.6,
         0.6,
         {{{1, 3000, 0},
           {5, 5121, 879},
           {5, 6000, 3000},
           {5, 5121, 5121},
           {5, 3000, 6000},
           {5, 879, 5121},
           {5, 0, 3000},
           {5, 879, 879},
           {2, 3000, 0}},
          {{1, 3000, 1500}, {5, 1500, 3000}, {5, 3000, 4500}, {5, 4500, 3000}, {2, 3000, 1500}}}},
        {'l',
         2,
         10,
         0.8,
         0.8,
         {{{1, 0, 0}, {2, 2000, 0}, {2, 2000, 10000}, {2, 0, 10000}, {2, 0, 0}}}},
    };
    return drawings;
}

bool makeFixtureFont(const char* dir) {
    FontServicesDouble services;
    if (fnt_createFile(FIXTURE_FONT, dir) != 0) return false;
    // The origin away from zero shows in the tests if the writer fails to subtract it: the first
    // point of "A" must still be read back as 0, 0.
    for (const CharacterDrawing& d : fixtureDrawings())
        if (writeCharacter(FIXTURE_FONT, dir, d, 100, 50) != 0) return false;
    return kern_computeTable(FIXTURE_FONT, dir, FNT_KERNING_ALL, 'A') == 0;
}

bool makeFixtureLogo(const char* dir, const char* logoName, double width, double height) {
    // The writer finds symbol libraries through core's services.
    const CoreServices saved = core_services();
    CoreServices s = saved;
    s.version = CORE_SERVICES_VERSION;
    s.size = sizeof s;
    s.resolveLibraryPath = font_resolveLibraryPath;
    core_installServices(&s);
    path_initModule();
    Path* path = path_create(2);
    const double loops[2][5][2] = {{{0, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}},
                                   {{5, 2}, {15, 2}, {15, 8}, {5, 8}, {5, 2}}};
    for (const auto& loop : loops) {
        Contour* c = contour_create(5);
        for (int k = 0; k < 5; ++k) {
            // The frames are laid out for 20 x 10 mm and stretched per axis: with a width of 40,
            // the inner frame's x of 15 becomes 30.
            ContourPoint p{k == 0 ? PT_START : PT_LINE, loop[k][0] * width / 20,
                           loop[k][1] * height / 10};
            contour_addPoint(c, &p);
        }
        path_addLoop(path, c);
    }
    char name[64];
    text_copy(name, sizeof name, logoName);
    // The result is kept rather than returned at once, so the path module and the services are put
    // back after a failure too.
    int rc = contour_writeFromPath(path, name, sizeof name, dir, CFILE_DEST_LIBRARY, nullptr,
                                   nullptr, 0);
    path_cleanupModule();
    core_installServices(saved.version ? &saved : nullptr);
    return rc == 0;
}

}  // namespace fonttest
