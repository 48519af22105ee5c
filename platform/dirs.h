// The program's places on disk.
#pragma once

#include <functional>
#include <string>

// The "Windows directory", home of the settings files: $KALVIO_CONFIG_DIR, else
// $XDG_CONFIG_HOME/kalvio, else ~/.config/kalvio. Created on first use; empty when it cannot be.
std::string dir_config();
// The directory of the running executable.
std::string dir_program();
// Where the program writes what it would keep below its own directory (the font cache):
// $KALVIO_DATA_DIR, else $XDG_DATA_HOME/kalvio, else ~/.local/share/kalvio. Created on first use;
// empty when it cannot be.
std::string dir_userData();
// The private temp directory ${TMPDIR:-/tmp}/kalvio-<uid>: created with mode 0700, and refused
// (empty answer) when it exists but is not a directory owned by this user or is open to others.
std::string dir_temp();

// The instance lock in the temp directory. Every running instance holds it shared; the start-up
// sweep runs only when no other instance holds it. Calls sweep() while holding the lock
// exclusively and keeps it shared afterwards. 1 when the sweep ran, 0 when another instance runs,
// -1 when the lock cannot be taken.
int dir_lockTemp(const std::function<void()>& sweep);
// Gives up this instance's lock (end of the program; tests).
void dir_unlockTemp();
