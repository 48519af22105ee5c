/*
 * Turns fitted point loops into contours held in one path per palette index, then joins, culls and
 * shifts them for the import. The layers are created first, then filled chain by chain, then
 * finished; finishing destroys the layers it drops, and tr_destroyLayers frees what remains, after
 * a cancel too. Filling finds a layer by its index value and not by its position in the vector.
 */
#include "plugins/traciel/loop_output.h"

#include <algorithm>

#include "plugins/traciel/trace_core.h"

int tr_createLayers(int32_t count, std::vector<TraceLayer>* layers) {
    // Clearing does not free the paths, so layers of an earlier run must go through
    // tr_destroyLayers first.
    layers->clear();
    for (int32_t i = 0; i < count; ++i) {
        Path* path = path_create(1);
        if (path == nullptr) {
            tr_destroyLayers(layers);
            return TR_ERR_MEMORY;
        }
        layers->push_back(TraceLayer{i, path});
    }
    return TR_OK;
}

void tr_destroyLayers(std::vector<TraceLayer>* layers) {
    for (TraceLayer& layer : *layers) {
        path_destroy(layer.path);
    }
    layers->clear();
}

int tr_addChainLoop(const std::vector<ContourPoint>& loop, uint16_t key, int32_t background,
                    std::vector<TraceLayer>* layers) {
    if (loop.empty()) {
        return TR_OK;
    }
    // The loop is built once in a scratch path and appended from there to each layer. Once
    // path_addLoop succeeds the contour belongs to chainPath and goes with it; before that it has
    // to be destroyed separately.
    Path* chainPath = path_create(1);
    Contour* contour =
        chainPath ? contour_create(std::max(TR_LOOP_CAPACITY, int32_t(loop.size()))) : nullptr;
    int rc = contour != nullptr ? 0 : TR_ERR_MEMORY;
    if (rc == 0) {
        rc = contour_setPoints(contour, 0, loop.data(), int32_t(loop.size()));
    }
    if (rc == 0) {
        rc = path_addLoop(chainPath, contour);
        if (rc < 0) {
            contour_destroy(contour);
        }
    } else if (contour != nullptr) {
        contour_destroy(contour);
    }
    // The key packs two palette indices: 0x0201 gives colour 1 from the low byte and colour 2 from
    // the high byte.
    for (int32_t colour : {key & 0xFF, key >> 8}) {
        if (rc < 0) {
            break;
        }
        if (colour == background) {
            continue;
        }
        for (TraceLayer& layer : *layers) {
            if (layer.index == colour) {
                rc = path_appendLoops(layer.path, chainPath, 0);
                break;
            }
        }
    }
    if (chainPath != nullptr) {
        path_destroy(chainPath);
    }
    return rc < 0 ? TR_ERR_MEMORY : TR_OK;
}

Box tr_unionBounds(const Box& a, const Box& b) {
    return Box{std::max(a.top, b.top), std::min(a.left, b.left), std::min(a.bottom, b.bottom),
               std::max(a.right, b.right)};
}

int tr_finishLayers(std::vector<TraceLayer>* layers, double tolerance, const LayerStep& step) {
    // Walking backwards keeps the lower indices valid while entries are erased.
    for (size_t i = layers->size(); i-- > 0;) {
        if (path_query((*layers)[i].path, PATH_Q_LOOPS, nullptr) == 0) {
            path_destroy((*layers)[i].path);
            layers->erase(layers->begin() + std::ptrdiff_t(i));
        }
    }
    int32_t total = int32_t(layers->size());
    for (size_t i = layers->size(); i-- > 0;) {
        Path* path = (*layers)[i].path;
        PathNormaliseRequest request{0, path};
        // Joining comes before the length check, so a fragment of 3 points survives if it can
        // extend another loop.
        path_joinOpenLoops(&request, tolerance);
        for (int32_t j = path_query(path, PATH_Q_LOOPS, nullptr); j-- > 0;) {
            Contour* loop = nullptr;
            path_getLoop(path, j, &loop);
            if (contour_query(loop, CONTOUR_Q_COUNT, nullptr) < TR_MIN_LOOP_POINTS) {
                path_removeLoops(path, j, 1);
                contour_destroy(loop);
            }
        }
        if (path_query(path, PATH_Q_LOOPS, nullptr) == 0) {
            path_destroy(path);
            layers->erase(layers->begin() + std::ptrdiff_t(i));
        }
        // total is fixed before any erasing, so three layers report 1, 2, 3 of 3. A cancel leaves
        // the remaining layers unmoved and still owned by the caller.
        if (step && step(total - int32_t(i), total)) {
            return TR_ERR_CANCELLED;
        }
    }
    if (layers->empty()) {
        return TR_OK;
    }
    Box all = BOX_EMPTY;
    for (const TraceLayer& layer : *layers) {
        Box box;
        path_query(layer.path, PATH_Q_BOUNDS, &box.top);
        all = tr_unionBounds(all, box);
    }
    // One shift serves every layer, so their relative positions hold. Bounds of left 5, bottom 7,
    // right 25, top 40 give dx -5, dy -7 and a moved box from (0, 0) to (20, 33).
    double dx = -all.left;
    double dy = -all.bottom;
    Box moved{all.top + dy, all.left + dx, all.bottom + dy, all.right + dx};
    for (const TraceLayer& layer : *layers) {
        if (dx != 0 || dy != 0) {
            int32_t n = path_query(layer.path, PATH_Q_LOOPS, nullptr);
            for (int32_t j = 0; j < n; ++j) {
                Contour* loop = nullptr;
                path_getLoop(layer.path, j, &loop);
                contour_translate(loop, dx, dy);
            }
        }
        path_setBounds(layer.path, &moved);
    }
    return TR_OK;
}
