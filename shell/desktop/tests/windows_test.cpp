// Windows and focus on a real desktop.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>

#include "desktop.h"
#include "document/ui/doc_registry.h"
#include "platform/xvt/xvt_test.h"
#include "shell/ui/app.h"

using namespace desk;

namespace {

constexpr long kManipulate = 768, kView = 1024, kWindowMenu = 32768;

std::vector<WINDOW> documentWindows() {
    std::vector<WINDOW> wins;
    for (WINDOW w = doc_firstWindow(); w; w = doc_nextWindow())
        if (xvt_vobj_is_visible(w)) wins.push_back(w);
    return wins;
}

WINDOW titled(const std::string& title) {
    char buf[256];
    for (WINDOW w : documentWindows())
        if (std::string(xvt_vobj_get_title(w, buf, sizeof buf)).find(title) != std::string::npos)
            return w;
    return NULL_WIN;
}

bool menuShows(long tag) {
    return xvt_test_menu_item(tag).found;
}

// CPU time of this process, milliseconds.
long cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000L +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000L;
}

// A step that watches the program at rest for a moment: it may use little of the processor.
Step comesToRest(const std::string& what) {
    auto since = std::make_shared<std::chrono::steady_clock::time_point>();
    auto cpu = std::make_shared<long>(0);
    return {what,
            [since, cpu] {
                *since = std::chrono::steady_clock::now();
                *cpu = cpuMs();
            },
            [since, cpu, what] {
                const auto spent = std::chrono::steady_clock::now() - *since;
                if (spent < std::chrono::milliseconds(400)) return false;
                const long used = cpuMs() - *cpu;
                EXPECT_LT(used, 150) << what << ": busy for " << used << " ms of 400";
                return true;
            }};
}

TEST(DesktopWindows, TilingAndCascadingKeepTheMenusSaneSizesAndAQuietProgram) {
    const std::string first = writeFramesDocument("Erstes.kal", 2);
    const std::string second = writeFramesDocument("Zweites.kal", 3);
    runProgram(
        {first, second},
        {
            {"two document windows show, the second active with its menus", nullptr,
             [] { return documentWindows().size() == 2 && menuShows(kManipulate); }},
            {"the window menu opens", [] { key("f", {"Alt_L"}); },
             [] { return xvt_menu_is_open(); }},
            {"Nebeneinander tiles the windows", [] { key("n"); },
             [] {
                 if (xvt_menu_is_open()) return false;
                 const std::vector<WINDOW> docs = documentWindows();
                 Box a = frameBox(docs[0]), b = frameBox(docs[1]);
                 if (b.x < a.x) std::swap(a, b);
                 return a.y == b.y && a.height == b.height && a.right() <= b.x + 1;
             }},
            comesToRest("after tiling"),
            {"the menus stay those of a document", nullptr,
             [] {
                 EXPECT_TRUE(menuShows(kManipulate));
                 EXPECT_TRUE(menuShows(kView));
                 return true;
             }},
            {"the window menu lists both windows", [] { key("f", {"Alt_L"}); },
             [] {
                 if (!xvt_menu_is_open()) return false;
                 EXPECT_NE(xvt_test_menu_item(M_WINDOW_FIRST_DOCUMENT).text.find("Erstes.kal"),
                           std::string::npos);
                 EXPECT_NE(xvt_test_menu_item(M_WINDOW_FIRST_DOCUMENT + 1).text.find("Zweites.kal"),
                           std::string::npos);
                 // The active one is marked.
                 EXPECT_NE(xvt_test_menu_item(M_WINDOW_FIRST_DOCUMENT).checked,
                           xvt_test_menu_item(M_WINDOW_FIRST_DOCUMENT + 1).checked);
                 return true;
             }},
            {"choosing the first makes it active with the focus", [] { key("1"); },
             [] { return titled("Erstes.kal") && hasFocus(titled("Erstes.kal")); }},
            {"the window menu opens again", [] { key("f", {"Alt_L"}); },
             [] { return xvt_menu_is_open(); }},
            {"Überlappen cascades the windows", [] { key("a"); },
             [] {
                 if (xvt_menu_is_open()) return false;
                 const std::vector<WINDOW> docs = documentWindows();
                 return frameBox(docs[0]).x != frameBox(docs[1]).x;
             }},
            comesToRest("after cascading"),
            {"cascaded windows keep a size to work in", nullptr,
             [] {
                 const Box area = clientBox(TASK_WIN);
                 for (WINDOW w : documentWindows()) {
                     const Box f = frameBox(w);
                     EXPECT_GE(f.width, area.width / 2) << describe(f) << " in " << describe(area);
                     EXPECT_GE(f.height, area.height / 2)
                         << describe(f) << " in " << describe(area);
                     EXPECT_TRUE(area.contains(f)) << describe(f) << " in " << describe(area);
                 }
                 EXPECT_TRUE(menuShows(kManipulate));
                 return true;
             }},
        });
}

}  // namespace
