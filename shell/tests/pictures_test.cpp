// Every picture the program draws from its resources is there: the pictures the dialogs and bars
// load by id, and every cell of the icon sheets that a bar, a tool set or a palette shows has a
// drawing in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xvt/xvt.h"
#include "platform/xvt/xvt_test.h"
#include "resources/res_set.h"

namespace {

class Pictures : public ::testing::Test {
  protected:
    void SetUp() override {
        res_useBuiltinSet();
        xvt_test_init();
    }
    void TearDown() override {
        xvt_test_reset();
        res_useSet(nullptr);
    }
};

std::vector<int> range(int first, int last) {
    std::vector<int> ids;
    for (int id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

// True when the cell holds at least one dark pixel.
bool inked(WINDOW sheet, int cell, int size) {
    const int left = (cell % 10) * size, top = (cell / 10) * size;
    for (int y = top; y < top + size; ++y)
        for (int x = left; x < left + size; ++x)
            if ((xvt_test_get_pixel(sheet, x, y) & 0xFF) < 0x80) return true;
    return false;
}

TEST_F(Pictures, EveryPictureTheProgramLoadsIsThere) {
    std::vector<int> ids = {400,  600,  1000,             // icon sheets, start picture
                            1141, 1142, 1143, 1144,       // plotter's place at the job's end
                            200,  201,  202,  203,        // overlap
                            207,  208,  209,              // shadow
                            210,  211,  212,              // a text poured into a shape
                            220,  221,  222,              // a text's reference line
                            501,  502,  503,  504,  505,  // slice patterns
                            697,  698,  699,              // order, marker, compensation
                            9013};                        // the program's icon
    for (int id : range(128, 154))
        ids.push_back(id);  // cursors
    for (int id : ids) {
        WINDOW pict = xvt_pict_create_res(id);
        EXPECT_NE(pict, NULL_WIN) << "picture " << id;
        if (pict) xvt_vobj_destroy(pict);
    }
}

TEST_F(Pictures, EveryIconCellShownHasADrawing) {
    struct Sheet {
        int id, cell;
        std::vector<int> cells;
    };
    std::vector<int> bar = {0,  1,  2,  3,  4,  5,  6,  7,  8,  17, 18, 19, 36, 81,  // status kinds
                            56, 57, 58, 59, 60, 61, 62, 68, 69, 70, 71,              // document bar
                            72, 73, 74, 76, 77, 78, 66,                       // views, rounding
                            63, 64, 65, 80, 82, 83, 84, 85, 87, 88, 89, 90};  // plot, swatches
    for (int cell : range(37, 55))
        bar.push_back(cell);  // plot window's option and job bars
    std::vector<int> tools = {1, 2, 6, 50, 51, 52, 58, 93, 94, 95, 96, 97, 98};
    for (int cell : range(3, 12))
        tools.push_back(cell);  // point editing
    for (int cell : range(36, 46))
        tools.push_back(cell);  // normal set and its palettes
    for (int cell : range(63, 88))
        tools.push_back(cell);  // text editing, align, variants, views, mirroring
    const Sheet sheets[] = {{600, 15, bar}, {400, 28, tools}};
    for (const Sheet& s : sheets) {
        WINDOW sheet = xvt_pict_create_res(s.id);
        ASSERT_NE(sheet, NULL_WIN) << s.id;
        for (int cell : s.cells)
            EXPECT_TRUE(inked(sheet, cell, s.cell)) << "sheet " << s.id << " cell " << cell;
        xvt_vobj_destroy(sheet);
    }
}

}  // namespace
