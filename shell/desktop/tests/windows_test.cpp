// Windows and focus on a real desktop.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>

#include "child_process.h"
#include "desktop.h"
#include "document/ui/doc_registry.h"
#include "platform/xvt/xvt_test.h"
#include "shell/ui/app.h"

using namespace desk;

namespace {

// Runs the program with real windows and checks where they lie, which one has the focus and which
// menus belong to them. Steps that wait return false until the state is reached; steps that check
// record their failures and return true, so that the following steps still run. comesToRest and
// stillAfterAMoment instead watch a span of time, one for processor use, the other for a condition
// that has to go on holding. The placement tests also write the stored settings before a run, and
// one reads them back after it.
constexpr long kManipulate = 768, kView = 1024, kWindowMenu = 32768;

// doc_nextWindow takes no argument, so the place in the walk is kept outside this function.
// Collecting the windows first lets callers loop over them without starting a second walk inside
// the first. Hidden windows are left out.
std::vector<WINDOW> documentWindows() {
    std::vector<WINDOW> wins;
    for (WINDOW w = doc_firstWindow(); w; w = doc_nextWindow())
        if (xvt_vobj_is_visible(w)) wins.push_back(w);
    return wins;
}

// Looks for the text anywhere in the title, so a title may hold more than the file name. The first
// match wins; without one the result is null.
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
    // User and system time together. The microseconds are added before the division: 1 s 250000 us
    // and 0 s 150000 us give 1000 + 400 = 1400 ms.
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000L +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000L;
}

// A step that watches the program at rest for a moment: it may use little of the processor.
Step comesToRest(const std::string& what) {
    // Shared by the action, which sets both values, and the condition, which reads them at each
    // asking.
    auto since = std::make_shared<std::chrono::steady_clock::time_point>();
    auto cpu = std::make_shared<long>(0);
    return {what,
            [since, cpu] {
                *since = std::chrono::steady_clock::now();
                *cpu = cpuMs();
            },
            [since, cpu, what] {
                const auto spent = std::chrono::steady_clock::now() - *since;
                // Nothing is judged before 400 ms have passed; the first asking after that
                // decides.
                if (spent < std::chrono::milliseconds(400)) return false;
                // Processor time and not elapsed time, so the load that other programs put on the
                // machine does not count. A program that used 200 ms in the span fails, one that
                // used 100 passes.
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
                 // The positions are looked at only once the menu has closed, which tells that the
                 // key was taken.
                 if (xvt_menu_is_open()) return false;
                 const std::vector<WINDOW> docs = documentWindows();
                 Box a = frameBox(docs[0]), b = frameBox(docs[1]);
                 // The list does not follow the places on the screen, so a is made the left window
                 // before the two are compared.
                 if (b.x < a.x) std::swap(a, b);
                 // Both have the same top and height, and may overlap by one pixel at most: with
                 // a's right edge at 400, b may begin at 399 but not at 398.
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
                 // The entries have consecutive tags, and the document opened first comes first,
                 // whichever window is active.
                 EXPECT_NE(xvt_test_menu_item(M_WINDOW_FIRST_DOCUMENT).text.find("Erstes.kal"),
                           std::string::npos);
                 EXPECT_NE(xvt_test_menu_item(M_WINDOW_FIRST_DOCUMENT + 1).text.find("Zweites.kal"),
                           std::string::npos);
                 // The active one is marked.
                 EXPECT_NE(xvt_test_menu_item(M_WINDOW_FIRST_DOCUMENT).checked,
                           xvt_test_menu_item(M_WINDOW_FIRST_DOCUMENT + 1).checked);
                 // The menu stays open here; the next step's key 1 chooses from it.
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
                 // Tiled windows had different left edges too, but the menu has closed by now, and
                 // the sizes are checked in a later step.
                 return frameBox(docs[0]).x != frameBox(docs[1]).x;
             }},
            comesToRest("after cascading"),
            {"cascaded windows keep a size to work in", nullptr,
             [] {
                 const Box area = clientBox(TASK_WIN);
                 for (WINDOW w : documentWindows()) {
                     // In a main window area of 1000 by 700, a frame has to be at least 500 by
                     // 350.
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

TEST(DesktopWindows, AMaximisedDocumentWindowKeepsItsMenusAndRestores) {
    const std::string doc = writeFramesDocument("Schild.kal", 2);
    // Filled by the first step that sees the window, then used three times: to find the title bar,
    // to tell that the window has grown, and to compare the restored frame.
    Box normal;
    std::chrono::steady_clock::time_point tried;
    auto doubleClickTitle = [&] {
        // Two clicks on one place, in the middle of the frame's width and 8 pixels below its top.
        // normal is read at the time of the call, so it has to be filled by then.
        click(normal.x + normal.width / 2, normal.y + 8);
        click(normal.x + normal.width / 2, normal.y + 8);
    };
    runProgram({doc}, {
                          settled("the windows are in place"),
                          {"the document window shows with its menus", nullptr,
                           [&] {
                               if (documentWindows().size() != 1 || !menuShows(kManipulate))
                                   return false;
                               // Taken only when the window shows with its menus, since this frame
                               // is what the restored one has to equal exactly.
                               normal = frameBox(documentWindows()[0]);
                               return true;
                           }},
                          {"a double click on its title bar maximises it",
                           [&] {
                               doubleClickTitle();
                               tried = std::chrono::steady_clock::now();
                           },
                           [&] {
                               // Asked before any second attempt, so a window that is already
                               // maximised is not double-clicked again.
                               if (frameBox(documentWindows()[0]).width > normal.width) return true;
                               // A loaded machine can part the two clicks beyond the double-click
                               // time: the window then stays as it was, and is asked again.
                               if (std::chrono::steady_clock::now() - tried >
                                   std::chrono::milliseconds(2500)) {
                                   doubleClickTitle();
                                   // Starts the 2500 ms anew; otherwise each later asking would
                                   // send another double click.
                                   tried = std::chrono::steady_clock::now();
                               }
                               return false;
                           },
                           12000},
                          comesToRest("maximised"),
                          {"the menus are those of the document", nullptr,
                           [] {
                               EXPECT_TRUE(menuShows(kManipulate));
                               EXPECT_TRUE(menuShows(kView));
                               // Being present is not enough for these items: they have to be
                               // enabled while the window is maximised. The tag in the message
                               // tells which one is not.
                               for (long tag : {260L, 261L, 264L, 270L})
                                   EXPECT_TRUE(xvt_test_menu_item(tag).enabled) << tag;
                               return true;
                           }},
                          {"the restore button shows at the end of the menu bar and restores it",
                           [] {
                               RCT r{};
                               // The rectangle spans all three buttons, so its middle falls on the
                               // second: three buttons of 20 pixels from 0 to 60 are clicked at
                               // 30.
                               ASSERT_TRUE(xvt_test_menu_corner_rect(&r));
                               // Minimise, restore, close.
                               click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                           },
                           [&] { return frameBox(documentWindows()[0]) == normal; }},
                          comesToRest("restored"),
                          {"the menus are still those of the document", nullptr,
                           [] {
                               EXPECT_TRUE(menuShows(kManipulate));
                               // The same four items as in the maximised state, so that restoring
                               // is held to the same rule.
                               for (long tag : {260L, 261L, 264L, 270L})
                                   EXPECT_TRUE(xvt_test_menu_item(tag).enabled) << tag;
                               return true;
                           }},
                      });
}

}  // namespace

namespace {

// Returns the values in the order of kPlacementKeys, so they can be compared with the list given
// to storePlacement. If the file cannot be opened, no line is read and every value is -1.
std::vector<int32_t> storedPlacement() {
    std::ifstream in(settingsFile());
    std::map<std::string, int32_t> seen;
    // Splits at the first equals sign and skips lines without one. A key that comes twice keeps
    // its last value, and text that is no number reads as 0.
    for (std::string line; std::getline(in, line);)
        if (size_t eq = line.find('='); eq != std::string::npos)
            seen[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    std::vector<int32_t> values;
    // Asks count first, because reading a missing key with [] would give 0, which could not be
    // told from a stored 0.
    for (const char* key : kPlacementKeys)
        values.push_back(seen.count(key) ? seen[key] : -1);
    return values;
}

Step mainWindowInside(const std::string& what, int scale = 1) {
    return {what, nullptr, [scale] {
                const Box frame = frameBox(TASK_WIN);
                Box area = workArea();
                // The work area is brought to the units of the frame: at scale 2, an area of 1280
                // by 800 is compared as 640 by 400.
                area = Box{area.x / scale, area.y / scale, area.width / scale, area.height / scale};
                // A width of 0 means that the window has no place yet. The step goes on waiting
                // until the whole frame lies inside the area.
                return frame.width > 0 && area.contains(frame);
            }};
}

// The last value is 1 here, not the 3 with which other tests open the window maximised, so it is
// the stored place itself that has to be brought inside.
TEST(DesktopPlacement, AStoredPlacePartlyOffTheScreenOpensInsideIt) {
    storePlacement({1200, 700, 2000, 1300, 1});
    runProgram({}, {mainWindowInside("the main window lies inside the work area")});
}

TEST(DesktopPlacement, TheMaximisedStateIsKeptAcrossStarts) {
    storePlacement({100, 120, 900, 720, 3});
    runProgram({}, {
                       {"the main window opens maximised", nullptr,
                        [] {
                            RCT normal{};
                            int show = 0;
                            // Asks both for the state the window reports and for the width it
                            // really has on the screen, which may fall 2 pixels short of the work
                            // area.
                            return xvt_vobj_get_placement(TASK_WIN, &normal, &show) &&
                                   show == XVT_SHOW_MAXIMIZED &&
                                   frameBox(TASK_WIN).width >= workArea().width - 2;
                        }},
                   });
    // Read after the run is over. The numbers have to be those stored before it: the size of the
    // maximised window must not take the place of the normal one.
    EXPECT_EQ(storedPlacement(), (std::vector<int32_t>{100, 120, 900, 720, 3}));
}

TEST(DesktopPlacement, AtScaleFactorTwoTheMainWindowAndADocumentFitTheScreen) {
    // Has to come before runProgram, because Qt reads the variable when the application object is
    // created.
    setenv("QT_SCALE_FACTOR", "2", 1);
    const std::string doc = writeFramesDocument("Gross.kal", 1);
    runProgram({doc},
               {
                   mainWindowInside("the main window lies inside the work area", 2),
                   {"the document window lies inside the area", nullptr,
                    [] {
                        if (documentWindows().size() != 1) return false;
                        // Both boxes are used as they are; only the work area has to be divided by
                        // the scale.
                        const Box f = frameBox(documentWindows()[0]), area = clientBox(TASK_WIN);
                        EXPECT_TRUE(area.contains(f)) << describe(f) << " in " << describe(area);
                        return true;
                    }},
               });
}

}  // namespace

namespace {

// Waits a moment in which nothing may happen.
Step stillAfterAMoment(const std::string& what, std::function<bool()> holds) {
    // The moment starts when the action runs, not when the list of steps is built.
    auto since = std::make_shared<std::chrono::steady_clock::time_point>();
    return {what, [since] { *since = std::chrono::steady_clock::now(); },
            [since, holds, what] {
                // Checked at each asking and not just at the end, so a state that breaks in
                // between is noticed even if it comes back.
                if (!holds()) {
                    ADD_FAILURE() << what;
                    // Ends the step at once; the failure is recorded, and asking again would only
                    // repeat it.
                    return true;
                }
                // Passes only if the condition still held at an asking more than 500 ms after the
                // start.
                return std::chrono::steady_clock::now() - *since > std::chrono::milliseconds(500);
            }};
}

TEST(DesktopStart, TheStartPictureStaysUntilAClickOnItsPicture) {
    WINDOW box = NULL_WIN;
    runProgram({}, {
                       {"the start picture and the main window show", nullptr,
                        [&] {
                            // Stored for the later steps, which need the window's place; whether
                            // it is still open they ask from app_state.
                            box = app_state().aboutBox;
                            return box && xvt_vobj_is_visible(box) && frameBox(box).width > 0 &&
                                   xvt_vobj_is_visible(TASK_WIN);
                        }},
                       stillAfterAMoment("the start picture stays open",
                                         [] { return app_state().aboutBox != NULL_WIN; }),
                       {"the start picture lies inside the work area", nullptr,
                        [&] {
                            EXPECT_TRUE(workArea().contains(frameBox(box)))
                                << describe(frameBox(box));
                            return true;
                        }},
                       {"a click on its picture closes it",
                        [&] {
                            const Box b = clientBox(box);
                            // Half the width across and a third of the height down: in a box 300
                            // high, 100 pixels below its top.
                            click(b.x + b.width / 2, b.y + b.height / 3);
                        },
                        [] { return app_state().aboutBox == NULL_WIN; }},
                   });
}

}  // namespace

namespace {

TEST(DesktopMessages, AMessageBoxAppearsOverTheMainWindow) {
    // A file that is no document, named at the start.
    const char* tmp = std::getenv("TMPDIR");
    const std::string broken = std::string(tmp ? tmp : "/tmp") + "/Kaputt.kal";
    // The unnamed stream is destroyed at the end of this statement, so the text is written and the
    // file closed before the program opens it.
    std::ofstream(broken) << "kein Dokument";
    WINDOW box = NULL_WIN;
    runProgram(
        {broken},
        {
            {"a message box tells that the file cannot be read", nullptr,
             [&] { return (box = modalDialog()) != NULL_WIN && frameBox(box).width > 0; }},
            {"it stands over the main window", nullptr,
             [&] {
                 // The whole box has to lie within the main window's frame, a stricter demand than
                 // the centring below, which leaves some room.
                 const Box b = frameBox(box), main = frameBox(TASK_WIN);
                 EXPECT_TRUE(main.contains(b)) << describe(b) << " over " << describe(main);
                 // Centred, but for what the window manager adds around the main window.
                 EXPECT_NEAR(b.x + b.width / 2, main.x + main.width / 2, 32);
                 // With the main window's middle at 400, the middle of the box may lie anywhere
                 // from 368 to 432.
                 EXPECT_NEAR(b.y + b.height / 2, main.y + main.height / 2, 32);
                 return true;
             }},
            {"Return answers it", [] { key("Return"); }, [] { return modalDialog() == NULL_WIN; }},
        });
}

}  // namespace

namespace {

TEST(DesktopStart, WithoutAWindowManagerAClickOnTheMainWindowClosesTheStartPicture) {
    // A desktop of its own, with no window manager to move the focus at a click.
    kaltest::VirtualDesktop bare;
    ASSERT_TRUE(bare.started()) << "Xvfb is missing (Debian package xvfb)";
    // The entries have the form NAME=value. rfind from position 0 matches only at the beginning,
    // and skipping 8 characters leaves the value: DISPLAY=:99 gives :99. It is set before
    // runProgram, so that the program opens its windows on this display.
    for (const std::string& v : bare.environment())
        if (v.rfind("DISPLAY=", 0) == 0) setenv("DISPLAY", v.c_str() + 8, 1);
    WINDOW box = NULL_WIN;
    runProgram({}, {
                       {"the start picture and the main window show", nullptr,
                        [&] {
                            box = app_state().aboutBox;
                            return box && frameBox(box).width > 0 && xvt_vobj_is_visible(TASK_WIN);
                        }},
                       stillAfterAMoment("the start picture stays open",
                                         [] { return app_state().aboutBox != NULL_WIN; }),
                       {"a click on the main window beside it closes it",
                        [] {
                            const Box main = clientBox(TASK_WIN);
                            // Close to the lower left corner of the main window, 10 pixels from
                            // both edges, and so away from the picture.
                            click(main.x + 10, main.y + main.height - 10);
                        },
                        [] { return app_state().aboutBox == NULL_WIN; }},
                   });
}

}  // namespace
