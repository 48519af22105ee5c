// The host's colour tables and a document's object colours for the spot colour tests: table
// files are kept in memory by path, objects are the colours of a list; everything else goes to
// the recording job host.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/list.h"
#include "job_host.h"
#include "platform/fsys.h"
#include "rip/rip_spot_colours.h"

namespace riptest {

// Stands in for the host's spot colour services during a test. The fixture points g_spotHost at
// its own SpotHost and starts the plug-in with spotService, which answers table, path and object
// calls from that struct and passes other codes to jobService. A table that is read becomes a
// FakeTable on the heap, handed out under the ColourTable type and counted until it is freed. The
// pointer has to be set before the plug-in starts and stay set until the base teardown is done.
struct FakeTable {
    DynArray* entries;
};

struct SpotHost {
    std::map<std::string, std::vector<ColourEntry>> files;  // the table files by path
    std::vector<ColourEntry> objects;                       // the document's object colours
    // Raised by a table read and lowered by a free; TearDown expects 0, so a table left unfreed
    // fails the test.
    int tablesAlive = 0;
    // Counts the write calls, so a test can tell a rewrite with equal contents from no write.
    int writes = 0;
};
// The service callback is a plain function without a context argument, so it finds its host here;
// spotService dereferences this without a check.
inline SpotHost* g_spotHost = nullptr;

// A table entry: name, CMYK, the spot kind and tint, and its spot text.
inline ColourEntry spotEntry(const char* name, int c, int m, int y, int k, int kind, int tint,
                             const char* text) {
    // Value initialisation zeroes the fields not set below. Both texts are cut to their arrays and
    // stay terminated.
    ColourEntry e{};
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.cyan = c;
    e.magenta = m;
    e.yellow = y;
    e.black = k;
    e.extra1 = kind;
    e.extra2 = tint;
    std::snprintf(e.entryText, sizeof e.entryText, "%s", text);
    return e;
}

// Copies the array out into a vector that stays valid after the array is destroyed; a null array
// gives an empty vector.
inline std::vector<ColourEntry> entriesOf(const DynArray* array) {
    std::vector<ColourEntry> out(size_t(array ? arr_query(array, ARR_Q_COUNT) : 0));
    for (size_t i = 0; i < out.size(); ++i)
        arr_get(array, int32_t(i), &out[i]);
    return out;
}

inline int32_t spotService(int32_t code, intptr_t p1, intptr_t p2) {
    SpotHost& h = *g_spotHost;
    switch (code) {
        // The whole path goes into the name and no directory is split off. BUILD_PATH returns that
        // name as it is, so a path of up to 255 characters survives the round trip and still
        // matches its key in files.
        case SVC_SYS_SPLIT_PATH:
            std::snprintf(reinterpret_cast<FileSpec*>(p2)->name, 256, "%s",
                          reinterpret_cast<const char*>(p1));
            return 0;
        case SVC_SYS_BUILD_PATH: {
            auto* r = reinterpret_cast<PathJoinRecord*>(p1);
            std::snprintf(r->path, sizeof r->path, "%s", r->file.name);
            return 0;
        }
        case SVC_COL_TABLE_READ: {
            auto** out = reinterpret_cast<ColourTable**>(p1);
            *out = nullptr;
            // An unknown path fails with -1 and leaves the caller's pointer null. A known one
            // yields a separate copy, so edits to the table reach files only through a write.
            auto it = h.files.find(reinterpret_cast<const FileSpec*>(p2)->name);
            if (it == h.files.end()) return -1;
            auto* t = new FakeTable{arr_create(8, int32_t(sizeof(ColourEntry)))};
            for (const ColourEntry& e : it->second)
                arr_append(t->entries, &e);
            ++h.tablesAlive;
            *out = reinterpret_cast<ColourTable*>(t);
            return 0;
        }
        case SVC_COL_TABLE_WRITE:
            ++h.writes;
            // Stores a snapshot of the entries, replacing the table at that path or adding a new
            // one; the caller still has to free its table.
            h.files[reinterpret_cast<const FileSpec*>(p2)->name] =
                entriesOf(reinterpret_cast<FakeTable*>(p1)->entries);
            return 0;
        case SVC_COL_TABLE_FREE: {
            auto* t = reinterpret_cast<FakeTable*>(p1);
            arr_destroy(t->entries);
            delete t;
            --h.tablesAlive;
            return 0;
        }
        // Hands out the table's own array, not a copy: changes to it are what a later write
        // stores, and it is gone once the table is freed.
        case SVC_COL_TABLE_ENTRIES:
            *reinterpret_cast<DynArray**>(p2) = reinterpret_cast<FakeTable*>(p1)->entries;
            return 0;
        case SVC_COL_ENTRY_TO_RGB: {
            const auto* e = reinterpret_cast<const ColourEntry*>(p1);
            // Integer arithmetic on inks of 0 to 100. Gold with 0, 20, 60 gives 255, 80 * 255 /
            // 100 = 204 and 40 * 255 / 100 = 102, so 0xFFCC66. Black takes no part: Silver, with
            // black 30 only, gives 0xFFFFFF.
            auto channel = [&](int ink) { return uint32_t((100 - ink) * 255 / 100); };
            *reinterpret_cast<int32_t*>(p2) =
                int32_t(channel(e->cyan) << 16 | channel(e->magenta) << 8 | channel(e->yellow));
            return 0;
        }
        // Objects are numbered from 1 in the list's order.
        case SVC_DOC_FIRST_OBJECT:
            *reinterpret_cast<intptr_t*>(p2) = h.objects.empty() ? 0 : 1;
            return 0;
        case SVC_DOC_NEXT_OBJECT: {
            // The number is advanced in place and 0 ends the walk: with two objects it goes 1, 2,
            // 0.
            auto* object = reinterpret_cast<intptr_t*>(p2);
            *object = *object < intptr_t(h.objects.size()) ? *object + 1 : 0;
            return 0;
        }
        case SVC_ATTR_CAN_2:
            *reinterpret_cast<int16_t*>(p2) = 0;
            return 0;
        case SVC_ATTR_GET_COLOUR:
            *reinterpret_cast<ColourEntry*>(p2) = h.objects[size_t(p1 - 1)];
            return 0;
        default:
            return jobService(code, p1, p2);
    }
}

// The plug-in started on the spot host, with the host's list and array modules.
class SpotTest : public JobTest {
  protected:
    void SetUp() override {
        JobTest::SetUp();
        ASSERT_EQ(list_initModule(), 0);
        ASSERT_EQ(arr_initModule(), 0);
        // Set before plugin_entry, because the plug-in may call the service while it starts.
        g_spotHost = &spotHost_;
        PlugInitRecord record{};
        record.languageSet = 2;
        ASSERT_EQ(plugin_entry(PLUG_OP_INIT, reinterpret_cast<intptr_t>(spotService),
                               reinterpret_cast<intptr_t>(&record)),
                  1);
        job_ = rip_job();
        ASSERT_NE(job_, nullptr);
        // A non-null handle with no document behind it; the object services above answer from the
        // list without looking at it.
        job_->document = reinterpret_cast<Document*>(0x1234);
        job_->separationMode = 5;
    }
    void TearDown() override {
        // The base teardown runs while the host is still reachable, and the table count is checked
        // only after it. The modules are then closed in the reverse order of SetUp.
        JobTest::TearDown();
        EXPECT_EQ(spotHost_.tablesAlive, 0);
        g_spotHost = nullptr;
        arr_cleanupModule();
        list_cleanupModule();
    }
    // The table of the tests: the process colours, Gold in two tints, Silver and Red.
    void writeTable(const std::string& path) {
        // Replaces whatever table the path had. Gold 50 carries half of Gold's inks, 10 and 30
        // against 20 and 60, with tint 50 and the same spot text.
        spotHost_.files[path] = {
            spotEntry("Cyan", 100, 0, 0, 0, 3, 100, "Cyan,0,0,0,"),
            spotEntry("Magenta", 0, 100, 0, 0, 3, 100, "Magenta,0,1,0,"),
            spotEntry("Yellow", 0, 0, 100, 0, 3, 100, "Yellow,0,2,0,"),
            spotEntry("Black", 0, 0, 0, 100, 3, 100, "Black,0,3,0,"),
            spotEntry("Gold", 0, 20, 60, 0, 3, 100, "Gold,0,4,1,"),
            spotEntry("Gold 50", 0, 10, 30, 0, 3, 50, "Gold,0,4,1,"),
            spotEntry("Silver", 0, 0, 0, 30, 3, 100, "Silver,1,5,1,"),
            spotEntry("Red", 0, 100, 100, 0, 3, 100, "Red,0,6,1,"),
        };
    }
    SpotHost spotHost_;
};

}  // namespace riptest
