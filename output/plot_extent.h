// The job's extent: the natural size of what the job outputs, its size at the output scale, the
// margins that marks, the weed frame or the plot legend add around each copy, and the extent of
// all copies on the media.
#pragma once

struct Document;

// Margin of registration and cut marks around each copy (mm).
constexpr double PLOT_MARK_MARGIN = 14.0;

// Natural size and lower-left corner of the source document's job, jobLength and jobWidth at the
// scale, then the margins and the totals.
void plot_measureJob();
// The four margins of each copy.
void plot_updateJobMargins(Document* doc);
// jobTotalLength and jobTotalWidth from the job size, margins, copies and gaps.
void plot_updateJobTotals();
