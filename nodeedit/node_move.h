// Moving, turning and copying the selected points: the two apply routines that every change of
// this kind goes through (drags, the align commands, closing a loop, undo and redo), and the
// undo step that records one.
#pragma once

#include <cstdint>

struct Document;
struct NodePoint;
struct UndoEntry;

// A centre in mm, y first.
struct CentrePoint {
    double y, x;
};

// The change of one record: a translation in 1/1000 mm, or a rotation by the angle's cosine and
// sine about (cx, cy) in mm (each coordinate truncated to 1/1000 mm).
struct NodeMotion {
    int32_t dx = 0, dy = 0;
    bool rotate = false;
    double cos = 1, sin = 0, cx = 0, cy = 0;
    void apply(NodePoint& p) const;
};
NodeMotion node_motion(int32_t dx, int32_t dy, int16_t rotate, double angle, double centreY,
                       double centreX);

// What the apply routines draw with: one loop in XOR, its outline and, when its flags say so, its
// markers (drawing it twice takes it away). Point-edit mode's display installs it; without it
// nothing is drawn.
struct NodeScreenHooks {
    void (*xorLoop)(Document* doc, int32_t loop) = nullptr;
    int16_t held = 0;  // a restore redraws everything itself: the single loops are not drawn
};
NodeScreenHooks& node_screenHooks();
// Every loop through the hook (a restore's erase before and draw after).
void node_xorAllLoops(Document* doc);
// For its lifetime a change of many loops is drawn as a whole: every loop is taken away at the
// start and drawn again at the end, and the single loops are not drawn in between.
class NodeRedrawAll {
  public:
    explicit NodeRedrawAll(Document* doc);
    ~NodeRedrawAll();
    NodeRedrawAll(const NodeRedrawAll&) = delete;
    NodeRedrawAll& operator=(const NodeRedrawAll&) = delete;

  private:
    Document* doc_;
    int16_t held_;
};

// Moves (dx, dy in 1/1000 mm) or turns (angle in radians, counter-clockwise, about the centre)
// every record of every group of the point-group table. A moved record that lands on a neighbour
// within four records is nudged 0.002 mm in x, unless its group is the whole loop. The loops'
// curve points and boxes follow.
void node_transformPoints(Document* doc, int32_t dx, int32_t dy, int16_t rotate, double angle,
                          const CentrePoint* centre);
// Appends a moved or turned copy of every group of more than one point as a new selected loop;
// the source loops are deselected. The table then describes the copies (a single point's group
// gets loop -1).
void node_copyTransformed(Document* doc, int32_t dx, int32_t dy, int16_t rotate, double angle,
                          double centreY, double centreX);

// Records the change of the groups of the table as one step under code and applies it: a
// translation by (dx, dy) or a rotation by angle about the centre, the originals moved, or with
// copy transformed copies added. The caller builds and frees the table.
void node_transformStep(Document* doc, int32_t code, int16_t rotate, double angle,
                        CentrePoint centre, int32_t dx, int32_t dy, int16_t copy);
// Its restore: undo applies the opposite change to the same points (the coordinates are the
// recomputed ones) or removes the copies; redo applies it again.
int16_t node_undoRestoreTransform(Document* doc, UndoEntry* entry, int32_t direction);
