// The fixture generator of the font tests: our own *.FNT fonts and symbol library, made with the
// program's own writers (no font or symbol file comes from elsewhere), and the services the
// writers and the *.FNT driver ask for, as a double the test configures.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/contour.h"
#include "core/node_store.h"
#include "font_test_support.h"
#include "fonts/fnt_driver.h"
#include "fonts/fnt_file.h"
#include "fonts/font_services.h"
#include "fonts/logo_driver.h"

// Glyph points compare and print field by field.
inline bool operator==(const CompactPoint& a, const CompactPoint& b) {
    return a.code == b.code && a.x == b.x && a.y == b.y;
}
inline void PrintTo(const CompactPoint& p, std::ostream* os) {
    *os << "{" << p.code << ", " << p.x << ", " << p.y << "}";
}

namespace fonttest {

// The fonts' services for a test: the node editor's real extent, a question answered by
// `answer`, and a trash that records the paths given and takes each file away (or, with
// `trashAnswer` non-zero, refuses). Installed while the record lives; the services and the
// double from before come back when it goes.
struct FontServicesDouble {
    static FontServicesDouble*& current() {
        static FontServicesDouble* c = nullptr;
        return c;
    }
    int answer = 1;
    std::vector<std::string> questions;
    int trashAnswer = 0;
    std::vector<std::string> trashed;

    FontServicesDouble();
    ~FontServicesDouble();
    FontServicesDouble(const FontServicesDouble&) = delete;
    FontServicesDouble& operator=(const FontServicesDouble&) = delete;

  private:
    FontServices saved_;
    FontServicesDouble* savedCurrent_;
};

// The manager started with the program's symbol and *.FNT drivers on the bus, a font directory
// "Werkstatt" (fonts_) and a logo directory "Logos" (logos_).
class DriverFixture : public FontFixture {
  protected:
    void SetUp() override {
        FontFixture::SetUp();
        fonts_ = makeDir("fonts");
        logos_ = makeDir("logos");
        lgo_registerDriver();
        fnt_registerDriver();
        start("FONTPATH_CNT=1\r\nFONTPATH_1=0,Werkstatt," + fonts_ +
              "\r\nLOGOPATH_CNT=1\r\nLOGOPATH_1=0,Logos," + logos_ + "\r\n");
    }
    void TearDown() override {
        fnt_unregisterDriver();
        lgo_unregisterDriver();
        FontFixture::TearDown();
    }
    std::string fonts_, logos_;
};

// A loop of a character: places in 1/1000 mm from the character box's lower left corner.
using Loop = std::vector<NodePoint>;

// What a character is written with: the box and spacings in mm and its loops.
struct CharacterDrawing {
    uint8_t code;
    double width, height, left, right;
    std::vector<Loop> loops;
};

// Writes the character into the font through fnt_writeCharacter, as the node editor does: its
// loops in a point-edited object whose box origin is (originX, originY) mm, each loop's box set
// as the node editor keeps it. fnt_writeCharacter's answer.
int writeCharacter(const char* font, const char* dir, const CharacterDrawing& drawing,
                   double originX = 0, double originY = 0);

// The fixture font FIXTURE_FONT in the font directory of that display name: the blank, "A" (with
// a counter), "V", "o" (curve points) and "l", with its kerning table computed. The drawings
// are those of fixtureDrawings(). True when every step succeeded.
constexpr char FIXTURE_FONT[] = "KALTEST";
const std::vector<CharacterDrawing>& fixtureDrawings();
bool makeFixtureFont(const char* dir);
// The fixture symbol library FIXTURE_LOGO in the logo directory of that display name: a compact
// contour file of a 20 x 10 mm frame and a 10 x 6 mm frame inside it, written by the contour-file
// writer. Another name and size give the same drawing stretched to that size.
constexpr char FIXTURE_LOGO[] = "KALLOGO";
bool makeFixtureLogo(const char* dir, const char* name = FIXTURE_LOGO, double width = 20,
                     double height = 10);

}  // namespace fonttest
