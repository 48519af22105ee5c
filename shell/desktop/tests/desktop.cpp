/*
 * Runs the program inside the test process and plays a list of steps against it over a second X
 * connection. The run functions store the steps in gRun and start the program with taskHandler,
 * which wraps the program's own task window handler; a 10 ms timer then calls tick, which acts,
 * waits and moves on. Input helpers count what they send and a native event filter counts what the
 * program reads, so a step's condition is not asked before its input has arrived. A scenario ends
 * through finish, a stuck step through giveUp, and a hang outside the steps through the alarm. All
 * of this state is global, and a process can hold one run.
 */
#include "desktop.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <xcb/xcb.h>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "clip_scene.h"
#include "document/doc_file.h"
#include "document/ui/doc_registry.h"
#include "fontconv/ui/conv_app.h"
#include "output/device.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"
#include "scratch_temp.h"
#include "shell/app_program.h"
#include "shell/ui/app.h"

// Last: the X headers define short macro names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace desk {

namespace {

Display* gDisplay = nullptr;

// Opens the connection on first use and keeps it. A failed open leaves null, which connected()
// reports, so the helpers that use the display need connected() to have been true.
Display* display() {
    if (!gDisplay) gDisplay = XOpenDisplay(nullptr);
    return gDisplay;
}

// Waits until the server has handled everything sent so far; False keeps events already queued on
// this connection.
void sync() {
    if (Display* d = display()) XSync(d, False);
}

Box boxOf(const RCT& r) {
    return Box{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The running scenario.
struct Run {
    std::vector<Step> steps;
    // Index of the current step; equal to steps.size() once the scenario is over.
    size_t next = 0;
    // Whether the current step's act has run, so that later ticks only poll its condition.
    bool acted = false;
    std::chrono::steady_clock::time_point started;
    long timer = 0;
    // An act or a condition may run the event loop and let the timer fire again; this keeps such a
    // nested tick from starting the step a second time.
    bool busy = false;
    // Set by finish alone; if it is still false when the program returns, the program ended too
    // early.
    bool done = false;
    bool created = false;                     // the start-up is over: the program's own loop runs
    EVENT_HANDLER program = app_task_win_cb;  // the task window handler of the program run
};
Run gRun;
bool gRanOnce = false;

// Input events sent through the server, and those the program has read: a step checks what it
// waits for only once the program has read all it was sent.
int gSent = 0;
// Compared with at least gSent, so additional events, such as real input on the same server, do
// not block a step.
int gSeen = 0;
// Where the pointer was sent last, and where the program last read it (-1: not yet).
int gPointerX = -1, gPointerY = -1, gSeenX = -1, gSeenY = -1;

// The pointer's root position in an event of the input extension (16.16 fixed point; the
// connection library puts the full sequence number in after the first 32 bytes).
void readPointer(const xcb_generic_event_t* e) {
    // The root position starts at byte 32 of the wire event; the inserted 4-byte sequence number
    // shifts x to 36 and y to 40.
    const auto* bytes = reinterpret_cast<const uint8_t*>(e);
    int32_t x, y;
    std::memcpy(&x, bytes + 36, 4);
    std::memcpy(&y, bytes + 40, 4);
    // Drops the fraction: 0x00648000 is 100.5 and gives 100.
    gSeenX = x >> 16;
    gSeenY = y >> 16;
}

constexpr uint16_t kXiButtonPress = 4, kXiButtonRelease = 5, kXiMotion = 6;

class InputCounter : public QAbstractNativeEventFilter {
  public:
    // Only watches: returning false hands every event on to the toolkit.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* e = static_cast<xcb_generic_event_t*>(message);
        // The top bit marks events made by another client's send request; masking it leaves the
        // plain event type.
        switch (e->response_type & 0x7F) {
            case XCB_KEY_PRESS:
            case XCB_KEY_RELEASE:
            case XCB_BUTTON_PRESS:
            case XCB_BUTTON_RELEASE:
                ++gSeen;
                break;
            case XCB_GE_GENERIC: {
                // The toolkit reads the pointer's buttons through the input extension.
                const uint16_t kind =
                    reinterpret_cast<const xcb_ge_generic_event_t*>(e)->event_type;
                if (kind == kXiButtonPress || kind == kXiButtonRelease) ++gSeen;
                // Moves are not counted, because several may be merged into one event. The last
                // position read is compared with the last one sent instead.
                if (kind == kXiButtonPress || kind == kXiButtonRelease || kind == kXiMotion)
                    readPointer(e);
                break;
            }
            default:
                break;
        }
        return false;
    }
};

void finish() {
    // Only the program's own loop can be ended; the steps may end inside the start-up, where a
    // failure leaves the program waiting for what nobody answers.
    if (!gRun.created) {
        // With no failure the timer keeps running and the run is not yet done. The next tick finds
        // no step left and comes back here, until the start-up is over and the loop can be ended.
        if (!::testing::Test::HasFailure()) return;
        // _exit skips the flushing of the standard streams, so the failure text would be lost
        // without this.
        std::fflush(nullptr);
        _exit(1);
    }
    gRun.done = true;
    if (gRun.timer) xvt_timer_destroy(gRun.timer);
    gRun.timer = 0;
    xvt_app_destroy();
}

// A step that does not get there: what the screen showed is kept, and the process ends here, as
// nobody can answer what the program waits for.
[[noreturn]] void giveUp(const Step& step) {
    // Taken first, while the window that blocked the step is still on the screen; the file is
    // named after the running test.
    saveScreen(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ADD_FAILURE() << "step \"" << step.what << "\" did not get there within " << step.timeoutMs
                  << " ms";
    std::fflush(nullptr);
    _exit(1);
}

// Goes through as many steps as are already satisfied in one call and returns at the first that
// has to wait. The timer then asks again.
void tick() {
    if (gRun.busy || gRun.done) return;
    gRun.busy = true;
    while (gRun.next < gRun.steps.size()) {
        Step& step = gRun.steps[gRun.next];
        if (!gRun.acted) {
            gRun.acted = true;
            gRun.started = std::chrono::steady_clock::now();
            if (step.act) step.act();
            // The input of the act must have reached the server before the wait begins.
            sync();
        }
        // A negative gPointerX means that no move was sent, so no position is awaited. After
        // key("Down"), for instance, gSent is 2 higher and the condition waits for both the press
        // and the release.
        const bool read =
            gSeen >= gSent && (gPointerX < 0 || (gSeenX == gPointerX && gSeenY == gPointerY));
        if (!read || (step.until && !step.until())) {
            auto spent = std::chrono::steady_clock::now() - gRun.started;
            // The time runs from the start of the act, so waiting for the input to be read counts
            // too.
            if (spent > std::chrono::milliseconds(step.timeoutMs)) giveUp(step);
            gRun.busy = false;
            return;
        }
        ++gRun.next;
        gRun.acted = false;
        // A failed expectation ends the scenario: the steps after it build on it.
        if (::testing::Test::HasFailure()) gRun.next = gRun.steps.size();
    }
    // Cleared before finish, which may return without ending the run and then needs further ticks.
    gRun.busy = false;
    finish();
}

long taskHandler(WINDOW win, EVENT* ep) {
    if (ep->type == E_TIMER && gRun.timer && ep->v.timer.id == gRun.timer) {
        tick();
        return 0;
    }
    // The steps run from the start, also while the start-up waits in a dialog.
    if (ep->type == E_CREATE) {
        // Set up before the program's handler sees the creation event, since that call may stay
        // inside a start-up dialog that the steps have to answer.
        gRun.timer = xvt_timer_create(win, 10);
        // Static because the application keeps only a pointer to the filter.
        static InputCounter counter;
        QCoreApplication::instance()->installNativeEventFilter(&counter);
    }
    const long r = gRun.program(win, ep);
    // Reached only when the program's handler has returned, which is what marks the start-up as
    // over.
    if (ep->type == E_CREATE) gRun.created = true;
    return r;
}

// Gives 0 for an unknown name and for a key missing from the keyboard map. Upper and lower case
// share a key, so capitals need Shift held as well.
KeyCode keyCode(const char* name) {
    KeySym sym = XStringToKeysym(name);
    return sym == NoSymbol ? 0 : XKeysymToKeycode(display(), sym);
}

}  // namespace

std::string describe(const Box& b) {
    return std::to_string(b.width) + "x" + std::to_string(b.height) + " at " + std::to_string(b.x) +
           "," + std::to_string(b.y);
}

int Shot::differences(const Shot& other) const {
    // Shots with unequal numbers of pixels count as wholly different.
    if (other.pixels.size() != pixels.size()) return int(pixels.size());
    int n = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        n += pixels[i] != other.pixels[i];
    return n;
}

Box Shot::differenceBox(const Shot& other) const {
    // Starts inside out, so the first differing pixel sets all four edges. If right is still -1 at
    // the end, nothing differed or the sizes did not match, and the box is empty.
    int left = box.width, top = box.height, right = -1, bottom = -1;
    if (other.pixels.size() == pixels.size())
        for (int y = 0; y < box.height; ++y)
            for (int x = 0; x < box.width; ++x)
                if (at(x, y) != other.at(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
    if (right < 0) return Box{};
    // Both edges are inclusive, hence the + 1: for a shot at x 100, differing columns 3 to 7 give
    // x 103 and width 5.
    return Box{box.x + left, box.y + top, right - left + 1, bottom - top + 1};
}

int Shot::count(uint32_t colour) const {
    int n = 0;
    for (uint32_t p : pixels)
        n += p == colour;
    return n;
}

bool connected() {
    int event, error, major, minor;
    return display() && XTestQueryExtension(display(), &event, &error, &major, &minor);
}

Box screenBox() {
    Display* d = display();
    return Box{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

Box workArea() {
    Display* d = display();
    // True asks for the atom only if it already exists. None means that nobody has named the
    // property, and the whole screen counts as free.
    Atom atom = XInternAtom(d, "_NET_WORKAREA", True);
    Box area = screenBox();
    if (atom == None) return area;
    Atom type;
    int format;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    // Asks for four values, left, top, width and height; where the property lists several
    // desktops, these are the first one's.
    if (XGetWindowProperty(d, DefaultRootWindow(d), atom, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &rest, &data) == Success &&
        data && count >= 4) {
        // Xlib delivers 32-bit property items as longs, which are 8 bytes wide on 64-bit Linux, so
        // an int32_t pointer would misread them.
        const auto* v = reinterpret_cast<const long*>(data);
        area = Box{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
    }
    if (data) XFree(data);
    return area;
}

void moveTo(int x, int y) {
    // A move to where the pointer is makes no event.
    if (x == gPointerX && y == gPointerY) return;
    // Noted before the move is sent, so that tick waits until the program has read this position.
    gPointerX = x;
    gPointerY = y;
    // Screen -1 is the one the pointer is on. The last argument is a delay, and CurrentTime is 0,
    // so the event goes out at once.
    XTestFakeMotionEvent(display(), -1, x, y, CurrentTime);
    sync();
}

void press(int button) {
    XTestFakeButtonEvent(display(), unsigned(button), True, CurrentTime);
    ++gSent;
    sync();
}

void release(int button) {
    XTestFakeButtonEvent(display(), unsigned(button), False, CurrentTime);
    ++gSent;
    sync();
}

void click(int x, int y, int button, std::vector<const char*> modifiers) {
    moveTo(x, y);
    for (const char* m : modifiers)
        XTestFakeKeyEvent(display(), keyCode(m), True, CurrentTime);
    press(button);
    release(button);
    // Let go in the reverse order of pressing, as a hand would.
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        XTestFakeKeyEvent(display(), keyCode(*it), False, CurrentTime);
    // press and release have counted the button; each modifier adds its own press and release, so
    // a click with Control_L raises gSent by 4.
    gSent += 2 * int(modifiers.size());
    sync();
}

void key(const char* name, std::vector<const char*> modifiers) {
    Display* d = display();
    for (const char* m : modifiers)
        XTestFakeKeyEvent(d, keyCode(m), True, CurrentTime);
    KeyCode code = keyCode(name);
    // An unknown key name fails the test here, which ends the scenario after this step.
    EXPECT_NE(code, 0) << name;
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        XTestFakeKeyEvent(d, keyCode(*it), False, CurrentTime);
    gSent += 2 + 2 * int(modifiers.size());
    sync();
}

// Handles letters, digits and blanks, whose X names follow from the character; punctuation has
// word names such as "period" and fails in key(). "Ab" becomes a with Shift, then b.
void type(const std::string& ascii) {
    for (char c : ascii) {
        const std::string one(1, char(std::tolower(static_cast<unsigned char>(c))));
        const char* name = c == ' ' ? "space" : one.c_str();
        if (std::isupper(static_cast<unsigned char>(c)))
            key(name, {"Shift_L"});
        else
            key(name);
    }
}

Shot grab(const Box& b) {
    Shot shot;
    shot.box = b;
    Display* d = display();
    // Reads from the root window, so whatever covers a window is in the picture. The box must lie
    // wholly on the screen, or the server refuses the request.
    XImage* image = XGetImage(d, DefaultRootWindow(d), b.x, b.y, unsigned(b.width),
                              unsigned(b.height), AllPlanes, ZPixmap);
    if (!image) return shot;
    shot.pixels.reserve(size_t(b.width) * size_t(b.height));
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            shot.pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return shot;
}

Box clientBox(WINDOW win) {
    RCT r{};
    xvt_vobj_get_client_rect(win, &r);
    // The client's own origin, moved into screen coordinates; the client rectangle supplies only
    // the size.
    PNT corner{0, 0};
    xvt_vobj_translate_points(win, SCREEN_WIN, &corner, 1);
    return Box{corner.h, corner.v, r.right - r.left, r.bottom - r.top};
}

Box frameBox(WINDOW win) {
    RCT r{};
    return xvt_test_frame_rect(win, &r) ? boxOf(r) : Box{};
}

bool hasFocus(WINDOW win) {
    // The test of win keeps NULL_WIN from matching when no window has the focus.
    return win && xvt_test_focus_window() == win;
}

WINDOW modalDialog() {
    // Climbs from the focused control through its parents to the nearest modal window.
    for (WINDOW w = xvt_test_focus_window(); w; w = xvt_vobj_get_parent(w))
        if (xvt_vobj_get_type(w) == W_MODAL) return w;
    return NULL_WIN;
}

void saveScreen(const std::string& name) {
    saveShot(grab(screenBox()), name);
}

void saveShot(const Shot& s, const std::string& name) {
    // Saving an image does not create missing folders.
    std::filesystem::create_directories(KAL_TEST_OUTPUT_DIR);
    QImage image(s.box.width, s.box.height, QImage::Format_RGB32);
    for (int y = 0; y < s.box.height; ++y)
        for (int x = 0; x < s.box.width; ++x)
            image.setPixel(x, y, s.at(x, y));
    image.save(QString::fromStdString(std::string(KAL_TEST_OUTPUT_DIR) + "/" + name + ".png"));
}

const char* const kPlacementKeys[5] = {"FENSTER_POS_LINKS", "FENSTER_POS_OBEN",
                                       "FENSTER_POS_RECHTS", "FENSTER_POS_UNTEN", "FENSTER_SHOW"};

std::string settingsFile() {
    const char* dir = std::getenv("KALVIO_CONFIG_DIR");
    return std::string(dir ? dir : ".") + "/KAL32.INI";
}

void storePlacement(const std::vector<int32_t>& values) {
    // Opening the file empties it, so earlier settings are lost; call this before the program
    // starts. Fewer than five values leave the later keys out, and further values are ignored.
    std::ofstream ini(settingsFile());
    ini << "[Kalvio/Windows]\n";
    for (size_t i = 0; i < values.size() && i < 5; ++i)
        ini << kPlacementKeys[i] << "=" << values[i] << "\n";
}

std::string writeFramesDocument(const std::string& name, int count, double size) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = std::string(tmp ? tmp : "/tmp") + "/desktop-documents";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name;
    // Both live only in this function: the document needs them while it is built, saved and freed,
    // and they are gone before the program installs its own.
    ScratchTemp temp;
    kaltest::ProgramServices services;
    Document* doc = kaltest::newDocument();
    // A page around them, 20 mm from each side.
    doc->pageWidth = 20 + (size + 10) * count + 10;
    doc->pageHeight = size + 40;
    // For three frames of 30 the page is 20 + 3 * 40 + 10 = 150 wide. The last frame starts at 100
    // and ends at 130, which leaves 20 on the right.
    for (int i = 0; i < count; ++i)
        kaltest::sceneObject(doc, OBJ_KIND_FRAME, 20 + (size + 10) * i, 20, size, size);
    EXPECT_EQ(docfile_save(doc, path, 0, DOCFILE_BINARY), DOCFILE_OK);
    kaltest::freeDocument(doc);
    return path;
}

namespace {

// The last guard: a program that hangs outside the steps (a server gone, a loop) ends the test.
void watchdog(int) {
    // A signal handler may call only a few functions, so it uses write and _exit instead of
    // streams. The length leaves out the closing zero.
    const char text[] = "desktop test: the program did not end in time\n";
    [[maybe_unused]] ssize_t n = write(2, text, sizeof text - 1);
    _exit(1);
}

}  // namespace

void runProgram(const std::vector<std::string>& args, std::vector<Step> steps) {
    ASSERT_TRUE(connected()) << "no X server with the XTEST extension: the desktop group runs "
                                "through scripts/test, which starts one";
    ASSERT_FALSE(gRanOnce) << "one program run per process (ctest runs each test on its own)";
    gRanOnce = true;
    dev_module().definitionFile = KAL_SOURCE_DIR "/resources/plotter.def";
    // Also puts the main program's task window handler back as the one to wrap.
    gRun = Run{};
    gRun.steps = std::move(steps);
    std::vector<std::string> argStore = {"kal32"};
    argStore.insert(argStore.end(), args.begin(), args.end());
    // Points into the strings of argStore, which must not change while the program runs; the list
    // ends with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    signal(SIGALRM, watchdog);
    // Limits the whole run to 45 seconds, in addition to the limit of each step.
    alarm(45);
    // Connected as the program's entry connects it.
    app_connectProgram();
    // Returns when finish has ended the program's loop, or when the program has ended by itself.
    app_run(int(argStore.size()), argv.data(), taskHandler);
    alarm(0);
    EXPECT_TRUE(gRun.done) << "the program ended before its scenario";
}

void runConverter(std::vector<Step> steps) {
    ASSERT_TRUE(connected()) << "no X server with the XTEST extension";
    ASSERT_FALSE(gRanOnce) << "one program run per process (ctest runs each test on its own)";
    gRanOnce = true;
    gRun = Run{};
    // Must follow the reset above, which sets the main program's handler.
    gRun.program = conv_task_win_cb;
    gRun.steps = std::move(steps);
    char name[] = "glyphmill";
    char* argv[] = {name, nullptr};
    signal(SIGALRM, watchdog);
    alarm(45);
    conv_run(1, argv, taskHandler);
    alarm(0);
    EXPECT_TRUE(gRun.done) << "the program ended before its scenario";
}

Step settled(const std::string& what) {
    struct Seen {
        std::vector<Box> boxes;
        std::chrono::steady_clock::time_point since;
    };
    // Shared because act and until are separate functions that outlive this call and need the same
    // record.
    auto seen = std::make_shared<Seen>();
    return {what, [seen] { seen->since = std::chrono::steady_clock::now(); },
            [seen] {
                std::vector<Box> now;
                now.push_back(frameBox(TASK_WIN));
                for (WINDOW w = doc_firstWindow(); w; w = doc_nextWindow())
                    now.push_back(frameBox(w));
                const auto t = std::chrono::steady_clock::now();
                // The first poll finds an empty list and so always stores and waits. A window that
                // opens, closes, moves or changes size alters the list and starts the 100 ms
                // again.
                if (now != seen->boxes || !xvt_vobj_is_visible(TASK_WIN)) {
                    seen->boxes = now;
                    seen->since = t;
                    return false;
                }
                return t - seen->since >= std::chrono::milliseconds(100);
            }};
}

}  // namespace desk
