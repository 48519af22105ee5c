// The desktop driver: the program running in this process on the X server that DISPLAY names (with
// a window manager), driven by real input events through the XTEST extension and read back from
// the screen. A scenario is a list of steps; each does something and then waits, within a bounded
// time, until what it waits for shows. Nothing sleeps on a guess.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/xvt/xvt.h"

namespace desk {

// A rectangle on the screen, in pixels.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool contains(const Box& b) const {
        return b.x >= x && b.y >= y && b.right() <= right() && b.bottom() <= bottom();
    }
    bool operator==(const Box&) const = default;
};
std::string describe(const Box& b);

// Pixels of a part of the screen, 0x00RRGGBB row by row.
struct Shot {
    Box box;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(box.width) + size_t(x)]; }
    // Pixels that differ from the other shot of the same box, and the box around them (screen).
    int differences(const Shot& other) const;
    Box differenceBox(const Shot& other) const;
    // Pixels of this colour.
    int count(uint32_t colour) const;
    // Pixels that are not this colour.
    int countOther(uint32_t colour) const { return int(pixels.size()) - count(colour); }
};

// One step of a scenario: act is done once (may be empty), then, once the program has read every
// key and button event sent to it, until is asked every few milliseconds (empty: done at once). A
// step that does not get there in time fails the test.
struct Step {
    std::string what;
    std::function<void()> act;
    std::function<bool()> until;
    int timeoutMs = 5000;
};

// The X server of the test.
bool connected();
// The area the window manager leaves to windows.
Box workArea();
Box screenBox();

// Input as the user makes it.
void moveTo(int x, int y);
// With modifiers held ("Control_L", "Shift_L") while the button goes down and up.
void click(int x, int y, int button = 1, std::vector<const char*> modifiers = {});
void press(int button);
void release(int button);
// A key by its X key name ("Escape", "a", "F4", "Delete"), with modifiers held
// ("Control_L", "Shift_L", "Alt_L").
void key(const char* name, std::vector<const char*> modifiers = {});
void type(const std::string& ascii);

// What the screen shows.
Shot grab(const Box& b);
// The place of a window on the screen: its client (the layer's window) and its whole frame with
// what the window manager draws around it (top-level windows only; else the client).
Box clientBox(WINDOW win);
Box frameBox(WINDOW win);
// The window that has the keyboard focus in X, and whether it belongs to win's top-level window.
bool hasFocus(WINDOW win);
// The modal dialog that holds the focus, or NULL_WIN.
WINDOW modalDialog();
// Writes a picture of the screen for a person to look at (KAL_TEST_OUTPUT_DIR/<name>.png).
void saveScreen(const std::string& name);
void saveShot(const Shot& shot, const std::string& name);

// A document file with count square frames in a row (size mm each, 10 mm apart, from 20 mm, 20 mm),
// written below TMPDIR before the program starts; its full path.
std::string writeFramesDocument(const std::string& name, int count, double size = 30);

// The main window's place as the settings keep it for the next start: left, top, right, bottom
// and the show state (1 normal, 3 maximised); the settings file, and its keys.
void storePlacement(const std::vector<int32_t>& values);
std::string settingsFile();
extern const char* const kPlacementKeys[5];

// Runs the program in this process with these command-line arguments and the scenario, then ends
// it. Once per process: ctest runs each test in a process of its own.
void runProgram(const std::vector<std::string>& args, std::vector<Step> steps);
// The same for the font converter glyphmill, started without arguments.
void runConverter(std::vector<Step> steps);

// Waits until the main window and its document windows have shown and stayed in place for a
// tenth of a second (the window manager places and decorates windows after they show).
Step settled(const std::string& what);

}  // namespace desk
