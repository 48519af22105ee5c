// Point groups: the runs of consecutive selected points that point-edit operations work on, one
// table at a time, built before an operation and freed after it.
#pragma once

#include <cstdint>

#include "core/node_store.h"

struct Document;

// 28 bytes, stored field by field in the node undo records.
struct PointGroup {
    int32_t first;  // the run's first point record
    int32_t last;   // its last point record (inclusive)
    int32_t loop;
    uint32_t flags;        // NODE_GROUP_*
    int32_t previewStart;  // in the drag's screen point buffer; -1 when built
    int32_t previewCount;
    int32_t fillers;  // filler slots between first and last
};
constexpr int32_t NODE_GROUP_BYTES = 28;

enum : uint32_t {
    NODE_GROUP_AT_START = 0x01,
    NODE_GROUP_AT_END = 0x02,
    NODE_GROUP_WHOLE_LOOP = 0x04,
    NODE_GROUP_CURVE_START = 0x10,
    NODE_GROUP_CURVE_END = 0x20,
    NODE_GROUP_MIXED_CURVE = 0x40,
    NODE_GROUP_HIT_CURVE = 0x80,
};

// Four doubles in mm: maximum y, minimum x, minimum y, maximum x.
struct SelectionBox {
    double top, left, bottom, right;
};

// The point editor's module record: the one group table and what the clicks leave behind.
struct NodeGroupModule {
    PointGroup* groups = nullptr;
    int32_t groupCount = 0;
    int32_t currentGroup = 0;  // the group holding the hit point; kept when none does
    int32_t hitLoop = -1, hitPoint = -1;
    int32_t lastClickLoop = -1, lastClickPoint = -1;
};
NodeGroupModule& node_groupModule();

// The note a build over a table not freed keeps in node_reports().
constexpr const char* NODE_GROUPS_NOT_FREE_TEXT = "digi_groups nicht frei !";

// One group per run of selected points of the edited object, in loop and point order.
void node_buildGroups(Document* doc);
// One group per loop that shows its markers, each covering its whole loop.
void node_buildLoopGroups(Document* doc);
// 0.
int node_freeGroups();
// Deselects every real point of each run and selects every step-th one from both ends inwards,
// while the picks stay step points apart and the loop keeps 5 unselected points; rebuilds the
// table.
void node_markThinning(Document* doc, int32_t step);
// Deselects the first and last point of every group that is not a whole loop; rebuilds the table.
void node_trimGroupEnds(Document* doc);
// The records a move of the group's points redraws.
void node_groupPreviewRange(int32_t group, int32_t* from, int32_t* to, const NodePoint* points,
                            int32_t count);
// The box of the selected points in mm. 1; 0 without a selected loop (the box is left alone).
int16_t node_selectionExtent(Document* doc, SelectionBox* box);
// Deletes the points of every group of the table (the caller builds and frees it); a group that
// covers its loop removes the loop. With keepRunEnds the ends of part runs stay (the table is
// trimmed and rebuilt first).
void node_deleteSelectedPoints(Document* doc, int16_t keepRunEnds);
// Every selected point but a loop's start and end gets the point code (3 line point, 4 or 5 curve
// point), one step "Kennung ändern"; a row of curve points longer than 198 breaks at a selected
// line point.
void node_setPointType(Document* doc, int32_t code);
