/*
 * Checks the values behind the symbol dialog in three stages: recomputing the one value that
 * depends on the others, judging the input on OK, and writing it into a symbol object. The first
 * two work on a plain SymbolDialogValues and need no object. The last changes the document and
 * records an undo step, which is why the undo fixture is used.
 */
#include "document/symbol_values.h"

#include <gtest/gtest.h>

#include <string>

#include "document/selection.h"
#include "document/undo.h"
#include "undo_fixture.h"

namespace {

using SymbolValues = UndoTest;

// The proportions match the natural size, 50 : 25 as 100 : 50, so the factor 1 is consistent until
// a case changes something.
SymbolDialogValues sample() {
    SymbolDialogValues v{};
    v.width = 50;
    v.height = 25;
    v.widthFactor = 1.0;
    v.naturalWidth = 100;
    v.naturalHeight = 50;
    return v;
}

TEST_F(SymbolValues, EachValueIsComputedFromTheOtherTwoAgainstTheNaturalSize) {
    // Natural size 100 x 50; shown width 50, height 25, factor 1 unless the case says otherwise.
    const struct {
        int32_t computed;
        double factor, naturalWidth;
        // A pointer to member lets one loop check a different result field in each case.
        double SymbolDialogValues::*result;
        double expected;
    } cases[] = {
        {SYMBOL_COMPUTE_FACTOR, 7.0, 100, &SymbolDialogValues::widthFactor, 1.0},
        {SYMBOL_COMPUTE_HEIGHT, 2.0, 100, &SymbolDialogValues::height, 12.5},
        {SYMBOL_COMPUTE_WIDTH, 2.0, 100, &SymbolDialogValues::width, 100.0},
        {SYMBOL_COMPUTE_FACTOR, 1.0, 0, &SymbolDialogValues::widthFactor, 0.0},
        {SYMBOL_COMPUTE_HEIGHT, 0.0, 100, &SymbolDialogValues::height, 0.0},
    };
    // The factor is the shown ratio over the natural one: (50 / 25) / (100 / 50) = 1, whatever
    // stood there before, such as 7. Factor 2 gives the height 50 / 2 x 50 / 100 = 12.5 or the
    // width 25 x 2 x 100 / 50 = 100. A zero natural width or a zero factor yields 0 instead of a
    // division by zero.
    for (const auto& c : cases) {
        SymbolDialogValues v = sample();
        v.computed = c.computed;
        v.widthFactor = c.factor;
        v.naturalWidth = c.naturalWidth;
        obj_symbolRecompute(&v);
        EXPECT_DOUBLE_EQ(v.*c.result, c.expected) << c.computed << " " << c.factor;
    }
}

TEST_F(SymbolValues, OkTakesFactorsFromATenthToTenAndASize) {
    const std::string range = "Breitenfaktor nicht im zugelassenen Bereich (10 .. 1000 %) !";
    const struct {
        double width, height, factor;
        int answer;
    } cases[] = {
        {50, 25, 0.1, 0},
        {50, 25, 10.0, 0},
        {50, 25, 10 / 100.0, 0},  // 10 % as typed
        {50, 25, 0.09, RES_STR_SYMBOL_FACTOR_RANGE},
        {50, 25, 10.01, RES_STR_SYMBOL_FACTOR_RANGE},
        {0, 25, 1.0, RES_STR_SYMBOL_NO_SIZE},
        {50, 0, 1.0, RES_STR_SYMBOL_NO_SIZE},
    };
    // Both limits, 0.1 and 10, are still accepted; 0.09 and 10.01 are not. A zero width or height
    // gets its own answer, and 0 means accepted and has an empty text.
    for (const auto& c : cases) {
        log.messages.clear();
        SymbolDialogValues v = sample();
        v.width = c.width;
        v.height = c.height;
        v.widthFactor = c.factor;
        EXPECT_EQ(obj_symbolCheckValues(v), c.answer) << c.width << " " << c.factor;
        // The expected text is in Latin-1 bytes. The literal is split after \xDF because the
        // following e would otherwise be read as another hex digit.
        const std::string expected = c.answer == RES_STR_SYMBOL_FACTOR_RANGE ? range
                                     : c.answer == RES_STR_SYMBOL_NO_SIZE
                                         ? "Gr\xF6\xDF"
                                           "e des Symbols nicht angegeben !"
                                         : "";
        EXPECT_EQ(obj_symbolCheckText(c.answer), expected);
        EXPECT_TRUE(log.messages.empty());  // the dialog tells the user
    }
}

TEST_F(SymbolValues, TheValuesGoIntoTheObjectAsOneStep) {
    DocObject* o = add(OBJ_KIND_SYMBOL, 0, 0, 10, 10);
    sel_add(doc.get(), o, 1);  // the dialog works on the selection head
    SymbolDialogValues v = sample();
    v.widthFactor = 2.0;
    v.posX = 5;
    std::snprintf(v.fileName, sizeof v.fileName, "sterne.lgo");
    std::snprintf(v.itemName, sizeof v.itemName, "Stern5");
    v.extent[2] = 100;
    v.extent[3] = 50;
    obj_symbolApplyValues(doc.get(), o, v);
    // The object stores its width without the factor: 50 shown / 2.0 = 25.
    EXPECT_EQ(o->width, 25.0);
    EXPECT_EQ(o->widthFactor, 2.0);
    EXPECT_STREQ(o->name, "sterne.lgo");
    EXPECT_STREQ(o->kindData.symbol.symbolFile, "Stern5");
    // The extent of 100 shrinks to the shown width of 50 and starts at posX 5, which gives 55.
    EXPECT_EQ(o->rawBounds.right, 55.0);  // the extent scaled to the shown width
    EXPECT_EQ(state()->top, 1);
    undo_undo(doc.get());
    EXPECT_EQ(o->width, 10.0);
    // While the object is being placed no step is recorded.
    doc->placementPending = 1;
    obj_symbolApplyValues(doc.get(), o, v);
    // The undo brought the stack back to 0, so a recorded step would show as 1 here.
    EXPECT_EQ(state()->top, 0);
}

}  // namespace
