/*
 * The code acts as a plugin with its own copies of the core modules, which it attaches to the
 * host's module records. It then builds one list, array, contour and path and hands them to the
 * host, which shows that items made on one side can be used on the other.
 */
#include "probe_plugin.h"

extern "C" int probe_start(const ProbeServices* services) {
    const ProbeServices* s = services;
    // The size check rejects a record laid out differently before any other field is read.
    if (!s || s->size != int32_t(sizeof *s) || !s->handOver) return PROBE_ERR_RECORD;
    // Its own copies of the modules: none of them is started yet.
    if (list_getRegistry() || arr_getRegistry() || contour_getPool() || path_getPool())
        return PROBE_ERR_STARTED;
    if (list_attachModule(s->lists) != 0 || arr_attachModule(s->arrays) != 0 ||
        contour_attachModule(s->contours) != 0 || path_attachModule(s->paths) != 0)
        return PROBE_ERR_ITEM;
    List* list = list_create(sizeof(int32_t));
    DynArray* array = arr_create(4, sizeof(int32_t));
    Contour* contour = contour_create(4);
    Path* path = path_create(1);
    const int32_t value = 42;
    const ContourPoint point{PT_LINE, 1.0, 2.0};
    if (!list || !array || !contour || !path || arr_append(array, &value) != 0 ||
        contour_addPoint(contour, &point) != 0 || path_addLoop(path, contour) != 0)
        return PROBE_ERR_ITEM;
    s->handOver(PROBE_ITEM_LIST, list);
    s->handOver(PROBE_ITEM_ARRAY, array);
    s->handOver(PROBE_ITEM_CONTOUR, contour);
    s->handOver(PROBE_ITEM_PATH, path);
    return 0;
}

extern "C" int probe_end() {
    // The modules are left in the reverse order of attaching. All four ends run even after a
    // failure, and the first error is the one returned.
    int rc = path_cleanupModule();
    if (int r = contour_cleanupModule(); rc == 0) rc = r;
    if (int r = arr_cleanupModule(); rc == 0) rc = r;
    if (int r = list_cleanupModule(); rc == 0) rc = r;
    return rc;
}
