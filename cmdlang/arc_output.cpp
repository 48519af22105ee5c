/*
 * Turns an arc given in job coordinates into pieces a language writer can put out, and reports its
 * sweep and end. Preparation mirrors, then rotates, then shifts the arc, clips it, and only then
 * moves the pieces into the device window, while the mapped arc itself stays in job coordinates.
 * The finishing step depends on that, since it stores that arc's end as the last output point.
 */
#include "cmdlang/arc_output.h"

#include <cmath>

#include "output/output_services.h"
#include "output/plot_state.h"

namespace {

constexpr double PI = 3.14159265359;
constexpr double DEGREES_PER_RADIAN = 57.2957795131;

void toWindow(const PlotModule& m, double& across, double& along) {
    along = along - m.segRect.left + m.segOffsetAlong;
    across = across - m.segRect.bottom + m.segOffsetAcross;
}

}  // namespace

bool cmdl_prepareArc(const Arc* given, CmdlArcRun* run) {
    PlotModule* m = plot_module();
    if (!m || !given || !run) return false;
    if (--m->pumpCountdown <= 0) {
        m->pumpCountdown = 10;
        if (auto process = output_services().processEvents) process();
        // The stop request is looked at just on the calls that pump events, so up to nine more
        // arcs may be prepared after it is set.
        if (m->abortRequested) return false;
    }
    Arc& arc = run->arc;
    arc = *given;
    // Keeps the angle within one turn: 30 degrees becomes 150, and 270 stays 270 (540 - 270).
    auto mirrorAngle = [](double a) { return a < PI ? PI - a : 3 * PI - a; };
    if (m->optMirror) {
        const double l = m->plotState.jobLength;
        arc.startX = l - arc.startX;
        arc.centreX = l - arc.centreX;
        arc.endX = l - arc.endX;
        arc.clockwise = arc.clockwise ? 0 : 1;
        arc.startAngle = mirrorAngle(arc.startAngle);
        arc.endAngle = mirrorAngle(arc.endAngle);
    }
    if (m->optRotate) {
        const double l = m->plotState.jobLength;
        // A quarter turn: with l = 100, along 30 and across 10 become along 10 and across 70,
        // which is why each angle loses 90 degrees.
        auto turn = [&](double& y, double& x) {
            const double oldY = y;
            y = l - x;
            x = oldY;
        };
        turn(arc.startY, arc.startX);
        turn(arc.centreY, arc.centreX);
        turn(arc.endY, arc.endX);
        for (double* a : {&arc.startAngle, &arc.endAngle}) {
            *a -= 1.5707963268;
            if (*a < 0) *a += 6.28318530718;
        }
    }
    for (double* x : {&arc.startX, &arc.centreX, &arc.endX})
        *x += m->copyOffsetAlong;
    for (double* y : {&arc.startY, &arc.centreY, &arc.endY})
        *y += m->copyOffsetAcross;

    run->moveFirst = 0;
    run->count = plot_clipArcToSegment(&arc, run->pieces, &run->moveFirst);
    run->centre[0] = arc.centreY;
    run->centre[1] = arc.centreX;
    toWindow(*m, run->centre[0], run->centre[1]);
    for (int32_t i = 0; i < run->count; ++i) {
        toWindow(*m, run->pieces[i].startY, run->pieces[i].startX);
        toWindow(*m, run->pieces[i].endY, run->pieces[i].endX);
        run->pieces[i].centreY = run->centre[0];
        run->pieces[i].centreX = run->centre[1];
    }
    return true;
}

double cmdl_arcSweepDegrees(const Arc& piece, int16_t clockwise) {
    double sweep = piece.endAngle - piece.startAngle;
    if (clockwise && sweep > 0) sweep -= 2 * PI;
    // Angles wrap at a full turn: from 350 to 10 degrees anticlockwise gives -340 + 360 = 20.
    if (!clockwise && sweep < 0) sweep += 2 * PI;
    return sweep * DEGREES_PER_RADIAN;
}

void cmdl_arcEndInWindow(const CmdlArcRun& run, double end[2]) {
    end[0] = run.arc.endY;
    end[1] = run.arc.endX;
    if (const PlotModule* m = plot_module()) toWindow(*m, end[0], end[1]);
}

void cmdl_finishArc(const CmdlArcRun& run) {
    PlotModule* m = plot_module();
    if (!m) return;
    const double end[2] = {run.arc.endY, run.arc.endX};
    m->lastOutPoint[0] = end[0];
    m->lastOutPoint[1] = end[1];
    m->lastOutcode = plot_pointOutcode(end);
}
