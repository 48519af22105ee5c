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

// Results of dir_lockTemp.
enum : int {
    DIR_LOCK_SWEPT = 1,   // no other instance ran: the sweep ran
    DIR_LOCK_SHARED = 0,  // another instance holds the lock: no sweep
    DIR_ERR_LOCK = -1,    // no temp directory, or its lock cannot be taken
};

// The instance lock in the temp directory. Every running instance holds it shared; the start-up
// sweep runs only when no other instance holds it. Calls sweep() while holding the lock
// exclusively and keeps it shared afterwards. A DIR_LOCK_ or DIR_ERR_ result.
int dir_lockTemp(const std::function<void()>& sweep);
// Gives up this instance's lock (end of the program; tests).
void dir_unlockTemp();
