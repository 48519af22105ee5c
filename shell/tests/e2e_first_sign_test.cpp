// A new user's first sign, end to end: the program started as the toolkit starts it, worked only
// through its menus, its dialogs answered by script, and mouse and key events on its windows.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "doc_window_fixture.h"
#include "document/doc_file.h"
#include "document/document.h"
#include "document/objects.h"
#include "document/ui/documents.h"
#include "document/ui/layout_dialog.h"
#include "fonts/ui/text_dialog.h"
#include "kal_test.h"
#include "output/device.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"
#include "resources/res_set.h"
#include "scratch_temp.h"
#include "shell/ui/app.h"
#include "shell/ui/menu_dispatch.h"
#include "shell/ui/tools.h"
#include "shell/ui/view.h"
#include "ui_fixture.h"

namespace {

// The menu items of "Duplizieren" and "Gruppieren".
constexpr long kDuplicate = 525;
constexpr long kGroup = 789;
// The button of the editing tools that ends an edit in place.
constexpr int32_t kEndTextEdit = 3;

using Bytes = std::vector<uint8_t>;

const std::string kReference = KAL_TEST_DATA_DIR "/first_sign_grouped.png";

// The document window that has the focus, as the menu commands find it.
Document* focusDocument() {
    WINDOW focus = xvt_scr_get_focus_vobj();
    return focus && xvt_vobj_get_type(focus) == W_DOC
               ? reinterpret_cast<Document*>(xvt_vobj_get_data(focus))
               : nullptr;
}

int documentCount() {
    int n = 0;
    for (Document* d = doc_module().documentList; d; d = d->nextDoc)
        ++n;
    return n;
}

// The document as its file holds it.
Bytes encoded(Document* doc) {
    Bytes out;
    EXPECT_EQ(docfile_encode(doc, 0, DOCFILE_BINARY, out), DOCFILE_OK);
    return out;
}

// The document in the exchange form, without its comment lines and the measures that its drawing
// computes.
std::vector<std::string> exchangeLines(Document* doc) {
    Bytes out;
    EXPECT_EQ(docfile_encode(doc, 0, DOCFILE_TEXT, out), DOCFILE_OK);
    std::vector<std::string> lines;
    std::istringstream in(std::string(out.begin(), out.end()));
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != ';' && line.rfind("d237 ", 0) && line.rfind("d238 ", 0) &&
            line.rfind("d239 ", 0))
            lines.push_back(line);
    return lines;
}

// Two documents are the same when their exchange forms agree word by word, numbers within what
// that form keeps of them (three places of a unit that the font size multiplies).
::testing::AssertionResult sameDocument(const std::vector<std::string>& x,
                                        const std::vector<std::string>& y) {
    if (x.size() != y.size())
        return ::testing::AssertionFailure() << x.size() << " lines against " << y.size();
    for (size_t i = 0; i < x.size(); ++i) {
        std::istringstream p(x[i]), q(y[i]);
        std::string u, v;
        while (p >> u) {
            q >> v;
            if (u == v) continue;
            char* endU = nullptr;
            char* endV = nullptr;
            const double du = std::strtod(u.c_str(), &endU), dv = std::strtod(v.c_str(), &endV);
            if (*endU || *endV || std::fabs(du - dv) > 0.05)
                return ::testing::AssertionFailure() << "'" << x[i] << "' against '" << y[i] << "'";
        }
    }
    return ::testing::AssertionSuccess();
}

// Presses the button of a message box that carries the text.
void pressTitled(WINDOW dlg, const std::string& title) {
    for (int id : {1, 2, 4})
        if (xvt_test_ctl_text(dlg, id) == title) {
            EXPECT_TRUE(xvt_test_press(dlg, id));
            return;
        }
    ADD_FAILURE() << "no button " << title;
}

class FirstSign : public ::testing::Test {
  protected:
    void SetUp() override {
        startProgram(temp_.base);
        work = temp_.base + "/work";
        std::filesystem::create_directories(work);
        // The frame nearly as large as a desktop of 1024 x 768.
        const RCT frame{0, 0, 740, 1024};
        xvt_vobj_move(TASK_WIN, &frame);
        // The greeting goes with the first key.
        if (app_state().aboutBox) xvt_test_key(app_state().aboutBox, ' ');
    }
    void TearDown() override {
        // The frame's end takes its document windows first, changed or not.
        while (Document* d = doc_module().documentList) {
            d->flags &= ~DOC_F_MODIFIED;
            xvt_vobj_destroy(static_cast<WINDOW>(d->window));
        }
        endProgram();
    }

    PNT at(double x, double y) const { return pagePoint(doc, x, y); }
    PNT toolButton(int32_t tool) const { return toolButtonPoint(doc, tool); }
    void click(PNT p) {
        WINDOW w = static_cast<WINDOW>(doc->window);
        xvt_test_pointer(w, E_MOUSE_DOWN, p);
        xvt_test_pointer(w, E_MOUSE_UP, p);
    }
    void drag(PNT from, PNT to) { dragPointer(static_cast<WINDOW>(doc->window), from, to); }
    void key(int ch) { xvt_test_key(static_cast<WINDOW>(doc->window), ch); }
    bool menu(long tag) { return xvt_test_choose_menu(tag); }
    // Save as under the name, in the file type of that index.
    void saveAs(const std::string& name, int type) {
        xvt_test_on_next_modal([&](WINDOW dlg) {
            EXPECT_TRUE(xvt_test_choose_file(dlg, (work + "/" + name).c_str(), type));
        });
        ASSERT_TRUE(menu(CMD_SAVE_AS));
    }
    Document* open(const std::string& name) {
        xvt_test_on_next_modal([&](WINDOW dlg) {
            EXPECT_TRUE(xvt_test_choose_file(dlg, (work + "/" + name).c_str()));
        });
        EXPECT_TRUE(menu(CMD_OPEN));
        return focusDocument();
    }
    std::vector<COLOR> screenshot(int* width, int* height) {
        WINDOW w = static_cast<WINDOW>(doc->window);
        xvt_dwin_update(w);
        RCT r{};
        xvt_vobj_get_client_rect(w, &r);
        *width = r.right;
        *height = r.bottom;
        std::vector<COLOR> out(size_t(r.right) * size_t(r.bottom));
        EXPECT_TRUE(xvt_dwin_read_pixels(w, out.data(), r.right, r.bottom));
        return out;
    }
    // The window against the reference picture: no more than one pixel in two hundred differs by
    // more than a little in a channel. On failure the window is written beside the tests' output.
    void expectLooksLikeReference() {
        int w = 0, h = 0;
        const std::vector<COLOR> shot = screenshot(&w, &h);
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, shot[size_t(y) * size_t(w) + size_t(x)]);
        const QImage reference(QString::fromStdString(kReference));
        int differ = w * h;
        if (!reference.isNull() && reference.width() == w && reference.height() == h) {
            differ = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const QRgb a = reference.pixel(x, y), b = image.pixel(x, y);
                    differ += std::abs(qRed(a) - qRed(b)) > 16 ||
                              std::abs(qGreen(a) - qGreen(b)) > 16 ||
                              std::abs(qBlue(a) - qBlue(b)) > 16;
                }
        }
        if (differ > w * h / 200) {
            std::filesystem::create_directories(KAL_TEST_OUTPUT_DIR);
            const std::string out = KAL_TEST_OUTPUT_DIR "/first_sign_grouped.png";
            image.save(QString::fromStdString(out));
            ADD_FAILURE() << differ << " pixels differ from " << kReference << "; the window is in "
                          << out;
        }
    }

    ScratchTemp temp_;
    kaltest::ProgramServices services_;
    std::string work;
    Document* doc = nullptr;
};

TEST_F(FirstSign, ANewUserMakesSavesAndOpensASign) {
    // New: the layout dialog, A4 landscape.
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_type(dlg, LAYOUT_HEIGHT, "210");
        xvt_test_type(dlg, LAYOUT_WIDTH, "297");
        xvt_test_press(dlg, 1);
    });
    ASSERT_TRUE(menu(CMD_NEW));
    doc = focusDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_DOUBLE_EQ(doc->pageWidth, 297);
    EXPECT_DOUBLE_EQ(doc->pageHeight, 210);

    // A text through the text dialog (Ctrl and the text tool), placed by a click. The button
    // is let go while the dialog is up.
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_pointer(dlg, E_MOUSE_UP, PNT{5, 5});
        xvt_test_type(dlg, TEXTDLG_TEXT, "Kalvio");
        ASSERT_TRUE(
            xvt_test_select(dlg, TEXTDLG_DIRS, listIndexOf(dlg, TEXTDLG_DIRS, "TrueType"), false));
        xvt_test_type(dlg, TEXTDLG_FONT, "DejaVu Sans");
        xvt_test_type(dlg, TEXTDLG_SIZE, "50");
        xvt_test_press(dlg, TEXTDLG_OK);
    });
    xvt_test_pointer(static_cast<WINDOW>(doc->window), E_MOUSE_DOWN, toolButton(TOOL_TEXT), 0,
                     false, true);
    ASSERT_EQ(doc->objectCount, 1);
    EXPECT_EQ(doc->placementPending, 1);
    click(at(40, 120));
    EXPECT_EQ(doc->placementPending, 0);
    DocObject* text = doc->firstObject;
    ASSERT_EQ(text->kind, OBJ_KIND_TEXT);
    EXPECT_STREQ(text->kindData.text.text, "Kalvio");
    EXPECT_STREQ(text->name, "DejaVu Sans");
    EXPECT_DOUBLE_EQ(text->height, 50);

    // In place: the text tool on the selected text, the end of the line, "!".
    click(toolButton(TOOL_TEXT));
    ASSERT_TRUE(doc->mode & DOC_MODE_TEXT_EDIT);
    key(K_END);
    key('!');
    click(toolButton(kEndTextEdit));
    EXPECT_FALSE(doc->mode & DOC_MODE_TEXT_EDIT);
    ASSERT_EQ(doc->objectCount, 1);
    text = doc->firstObject;
    EXPECT_STREQ(text->kindData.text.text, "Kalvio!");
    // It stays selected, and the menus say so at once.
    EXPECT_EQ(doc->selection, text);
    EXPECT_TRUE(xvt_test_menu_item(kDuplicate).enabled);

    // Moved by dragging it with the selection tool 30 mm to the right and 20 mm down.
    click(toolButton(TOOL_SELECT));
    const double x = text->posX, y = text->posY;
    const double cx = (text->bounds.left + text->bounds.right) / 2;
    const double cy = (text->bounds.top + text->bounds.bottom) / 2;
    drag(at(cx, cy), at(cx + 30, cy - 20));
    EXPECT_NEAR(text->posX, x + 30, 1);
    EXPECT_NEAR(text->posY, y - 20, 1);

    // Duplicated, both grouped.
    ASSERT_TRUE(menu(kDuplicate));
    EXPECT_EQ(doc->objectCount, 2);
    ASSERT_TRUE(menu(CMD_SELECT_ALL));
    ASSERT_TRUE(menu(kGroup));
    ASSERT_EQ(doc->objectCount, 3);
    EXPECT_EQ(doc->lastObject->kind, OBJ_KIND_GROUP);
    expectLooksLikeReference();

    // Undo takes the group apart again, redo makes it again.
    const std::vector<std::string> grouped = exchangeLines(doc);
    ASSERT_TRUE(menu(CMD_UNDO));
    EXPECT_EQ(doc->objectCount, 2);
    ASSERT_TRUE(menu(CMD_REDO));
    EXPECT_EQ(doc->objectCount, 3);
    EXPECT_TRUE(sameDocument(exchangeLines(doc), grouped));

    // Saved in both forms, closed, opened again: all three the same.
    saveAs("Erstes Schild", DOC_FORMAT_BINARY);
    ASSERT_TRUE(std::filesystem::exists(work + "/Erstes Schild.KAL"));
    saveAs("Erstes Schild", DOC_FORMAT_TEXT);
    ASSERT_TRUE(std::filesystem::exists(work + "/Erstes Schild.KLX"));
    const Bytes saved = encoded(doc);
    const std::vector<std::string> savedLines = exchangeLines(doc);
    ASSERT_TRUE(menu(CMD_CLOSE));
    EXPECT_EQ(documentCount(), 0);
    Document* binary = open("Erstes Schild.KAL");
    ASSERT_NE(binary, nullptr);
    Document* exchange = open("Erstes Schild.KLX");
    ASSERT_NE(exchange, nullptr);
    ASSERT_NE(binary, exchange);
    EXPECT_EQ(encoded(binary), saved);
    EXPECT_TRUE(sameDocument(exchangeLines(exchange), savedLines));
    EXPECT_TRUE(sameDocument(exchangeLines(exchange), exchangeLines(binary)));

    // Copied from one and pasted into the other.
    doc = exchange;
    ASSERT_TRUE(menu(CMD_SELECT_ALL));
    ASSERT_TRUE(menu(CMD_COPY));
    doc = binary;
    xvt_scr_set_focus_vobj(static_cast<WINDOW>(binary->window));
    ASSERT_TRUE(menu(CMD_PASTE));
    EXPECT_EQ(binary->objectCount, 6);
    EXPECT_EQ(binary->placementPending, 1);
    click(at(20, 30));
    EXPECT_EQ(binary->placementPending, 0);

    // Quitting asks about the changed document; "Verwerfen" lets it go unsaved.
    const std::string stored = kaltest::readFile(work + "/Erstes Schild.KAL");
    std::string question;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        question = xvt_test_ctl_text(dlg, 5);
        pressTitled(dlg, "Verwerfen");
    });
    ASSERT_TRUE(menu(CMD_FILE_QUIT));
    EXPECT_NE(question.find("Erstes Schild.KAL"), std::string::npos) << question;
    EXPECT_EQ(documentCount(), 0);
    EXPECT_EQ(kaltest::readFile(work + "/Erstes Schild.KAL"), stored);
}

}  // namespace
