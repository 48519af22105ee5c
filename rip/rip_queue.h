// The print queue: up to 15 print files, each with its copies, sent one after the other through
// the output channel on a 200 ms timer, at most 32765 bytes a tick, so that the program stays
// usable while a large file goes out. Its state lives in the job context; its window in rip/ui.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/plugin_abi.h"

// Result codes of the print queue.
enum : int32_t {
    SPOOL_E_CHANNEL = -1,    // the channel cannot be opened
    SPOOL_E_WINDOW = -2,     // the queue window cannot be created
    SPOOL_E_NO_BUFFER = -3,  // no send buffer of at least 256 bytes
    SPOOL_E_FILE = -4,       // the queued file cannot be opened
};

constexpr int32_t SPOOL_TICK_MS = 200;
constexpr int32_t SPOOL_BUFFER = 32765;
constexpr int32_t SPOOL_MIN_BUFFER = 256;
constexpr int32_t SPOOL_MAX_COPIES = 100;

// What the timer tells the queue window (its second user message).
enum : int32_t {
    SPOOL_NOTE_PROGRESS = 1,   // repaint the bar
    SPOOL_NOTE_FILE_DONE = 2,  // the file went out: finish it and start the next
};

// The timer behind the queue: the toolkit's, or the tests' own.
struct SpoolTimers {
    long (*create)(long intervalMs);  // the timer's id, 0 when none can be had
    void (*destroy)(long id);
};

// The print queue's module record: the re-entrancy guard of the timer and the timer set.
struct SpoolModule {
    int16_t inTimer = 0;
    int32_t bufferRoom = 0;               // size of the send buffer held
    const SpoolTimers* timers = nullptr;  // null: the host's toolkit
};
SpoolModule& spool_module();

// One tick of the queue: a part of the buffer goes out, or the buffer is refilled, or the file
// is done. 1.
int32_t tn_spool_timer();

int32_t spool_startTimer();
int32_t spool_stopTimer();
// 1 when the running timer was stopped (the channel and the file stay the queue's), else 0.
int32_t spool_pause();
// 1 when a paused queue goes on, else 0.
int32_t spool_resume();
void spool_nextEntry();
// 0; SPOOL_E_CHANNEL (nothing else happens), SPOOL_E_FILE or SPOOL_E_NO_BUFFER (the channel is
// closed again and the file dropped, the queue keeps its other entries).
int32_t spool_startFile();
void spool_readNext();
void spool_finishFile();
void spool_closeFile();
void spool_cancel();
// At plug-in stop: the timer goes, the file and the channel are closed, the window destroyed.
void spool_free();

// Entries: a new last entry with 1 copy (false when the queue is full or the path too long);
// removing, swapping with the next one, and the copies limited to 1..100.
bool spool_addEntry(const char* path);
void spool_removeEntry(int32_t index);
void spool_swapEntries(int32_t index, int32_t other);
void spool_setCopies(int32_t index, int32_t copies);
// A path as the list shows it: a long one as its first folder, "..." and its name.
std::string spool_displayPath(const char* path);

// The queue window (rip/ui): shows it, creating it when none exists; 0 or SPOOL_E_WINDOW.
int32_t spool_showWindow(WINDOW parent);
// Tells the open window what the timer saw (SPOOL_NOTE_*).
void spool_notifyWindow(int32_t what);
