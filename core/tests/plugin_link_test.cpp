// The plug-in link rule: a plug-in brings its own copies of the container modules, reaches the
// host only through the services record handed to its entry point, and its copies work on the
// host's registries, so that what it makes is the host's to free.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/tests/plugin/probe_plugin.h"
#include "platform/dynlib.h"

namespace {

std::map<int32_t, void*> gHanded;

bool holds(const List* list, const void* node) {
    for (const ListNode* n = list_first(list); n; n = n->next)
        if (n == node) return true;
    return false;
}

bool holdsList(const ListRegistry* registry, const List* list) {
    for (const List* l = registry->first; l; l = l->next)
        if (l == list) return true;
    return false;
}

TEST(PluginLink, ThePluginsCopiesWorkOnTheHostsRegistries) {
    ASSERT_EQ(path_initModule(), 0);  // with the contour, array and list modules
    std::string error;
    void* lib = lib_open(KAL_PROBE_PLUGIN, &error);
    ASSERT_NE(lib, nullptr) << error;
    // Its copies are its own: only the entry points are seen from outside.
    EXPECT_EQ(lib_symbol(lib, "arr_create", nullptr), nullptr);
    auto start = reinterpret_cast<ProbeStart>(lib_symbol(lib, "probe_start", &error));
    auto end = reinterpret_cast<ProbeEnd>(lib_symbol(lib, "probe_end", &error));
    ASSERT_TRUE(start && end) << error;

    gHanded.clear();
    ProbeServices services{int32_t(sizeof(ProbeServices)),
                           list_getRegistry(),
                           arr_getRegistry(),
                           contour_getPool(),
                           path_getPool(),
                           [](int32_t what, void* item) { gHanded[what] = item; }};
    ASSERT_EQ(start(&services), 0);
    auto* list = static_cast<List*>(gHanded[PROBE_ITEM_LIST]);
    auto* array = static_cast<DynArray*>(gHanded[PROBE_ITEM_ARRAY]);
    auto* contour = static_cast<Contour*>(gHanded[PROBE_ITEM_CONTOUR]);
    auto* path = static_cast<Path*>(gHanded[PROBE_ITEM_PATH]);
    ASSERT_TRUE(list && array && contour && path);
    EXPECT_TRUE(holdsList(list_getRegistry(), list));
    EXPECT_TRUE(holds(arr_getRegistry()->arrays, array));
    EXPECT_TRUE(holds(contour_getPool()->contours, contour));
    EXPECT_TRUE(holds(path_getPool()->paths, path));
    EXPECT_EQ(end(), 0);
    lib_close(lib);

    // The plug-in is gone; the host's modules go on with what it made.
    int32_t value = 0;
    EXPECT_EQ(arr_get(array, 0, &value), 0);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(contour_query(contour, CONTOUR_Q_COUNT, nullptr), 1);
    // The host's last end frees every item (the leak check of the sanitizer build sees the rest).
    EXPECT_EQ(path_cleanupModule(), 0);
    EXPECT_EQ(list_getRegistry(), nullptr);
    EXPECT_EQ(arr_getRegistry(), nullptr);
}

}  // namespace
