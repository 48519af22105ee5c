// Lettering on a document: the fixture font KALTEST in the font directory "Werkstatt", a document
// whose drawing slots record what reaches them, the document model's services that lettering
// installs (the texts' drawer and layout, the glyph points, the point mappings into shapes and
// onto arcs), and doubles of the fonts' beep and dialogs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/contour.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/outline_pass.h"
#include "fixture_fonts.h"
#include "fonts/font_services.h"
#include "fonts/text_path.h"
#include "fonts/text_shape.h"
#include "scratch_temp.h"

namespace fonttest {

// One call of a drawing slot: 'M' moveTo, 'L' lineTo.
struct Stroke {
    char slot;
    double x, y;
};

// The strokes' points agree within the tolerance.
void expectStrokes(const std::vector<Stroke>& got, const std::vector<Stroke>& want,
                   double tolerance);

class LetteringTest : public DriverFixture {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A plain text in KALTEST at (x, y): size, width factor 1, the vertical anchor 2 (the first
    // baseline on the reference point), line spacing 1.5 x size, laid out.
    DocObject* addText(const std::string& text, double x = 0, double y = 0, double size = 10);
    // Gives the document an undo stack, its file in the scratch temp directory.
    void startUndo();
    // Undoes the stack's steps back to the first, checking the document after each with
    // expectState(steps left), then redoes them all, twice over; no message may come up.
    void undoAndRedoAll(int steps, const std::function<void(int)>& expectState);
    // The text's lines counted and its box, handles and bounds computed again.
    void relayout(DocObject* text);
    // A point-data object at the origin whose file holds the loops (points in mm, each loop
    // starting with a code-1 point), its box, handles and bounds computed.
    DocObject* addShape(const std::vector<std::vector<std::pair<double, double>>>& loops);
    // Draws the object and answers what reached the slots.
    std::vector<Stroke> draw(DocObject* obj);
    // The moveTo points only: where each loop of each glyph starts.
    static std::vector<Stroke> loopStarts(const std::vector<Stroke>& strokes);
    // Gathers the points as the drawing of a carrier of a text does (closed with close), so that
    // the placement along it and the mapping into it can read them.
    void gather(DocObject* owner, const std::vector<std::pair<double, double>>& points,
                int16_t close);

  public:
    ScratchTemp scratch_;
    std::unique_ptr<Document> doc;
    std::vector<Stroke> strokes;
    // The doubles' answers and what they saw.
    int dialogs = 0;
    int dialogAnswer = 1;
    PathTextDialogRecord pathAsked{}, pathAnswer{};  // the answer replaces the record on OK
    ShapeTextDialogRecord shapeAsked{}, shapeAnswer{};
    std::vector<std::string> messages;

  private:
    OutlinePass collector_{};
    DocServicesSnapshot savedDoc_{};
    FontServices savedFonts_{};
};

}  // namespace fonttest
