/*
 * Takes the reports the shape operations have left and shows them to the user in turn. Ordinary
 * codes are looked up in a table of texts, while the two internal errors go to the fatal error
 * service with their value.
 */
#include "shapes/ui/shape_reports.h"

#include <cstdint>

#include "core/core_services.h"
#include "core/services_record.h"
#include "document/ui/doc_reports.h"
#include "shapes/overlap.h"
#include "shapes/slice.h"

namespace {

// A row gives either a literal text with a resource id of 0 or a string resource with a null text.
constexpr ReportText kTexts[] = {
    {OVL_MSG_NO_TEMPFILE, 0, "can_t open tempfile !!!"},
    {OVL_MSG_NO_BUFFER, 0, "draw_tempfile:no memory for buffer !"},
    {OVL_MSG_NO_DRAW_SPLINES, 0, "splines are not calculated due to a lack of memory !"},
    {OVL_MSG_NO_CONTOUR_SPLINES, 0, "not enough memory for splines in contouring-routine !"},
    {OVL_MSG_NO_LOOP_INFO, 0, "calcContour: not enough memory for loopInfo !"},
    {OVL_MSG_NO_CROSSING_ARRAY, 0, "calc_intersect: no memory for intersect-array !"},
    {OVL_MSG_NO_CROSSING_INSERT, 0,
     "calc_intersect: not enough memory to insert intersecting points"},
    {OVL_MSG_MERGED_OFFSET_OPEN, 0, "contour: the merged offset does not close into loops"},
    {OVL_MSG_LOOP_LEFT_OUT, 0, "overlap: a result loop does not close and is left out"},
    {OVL_MSG_OVERLAP_OPEN, 0, "overlap: the result does not close into loops"},
    {OVL_MSG_MERGE_OPEN, 0, "merge: the result does not close into loops"},
    {OVL_MSG_NO_TRAPPING, 0, "overlap_outlineCmd: the trapping cannot be computed !"},
    {OVL_MSG_NO_SHADOW, 0, "shadow_runPasses: the shadow cannot be computed !"},
    {OVL_MSG_SLICE_FAILED, RES_STR_SLICE_FAILED, nullptr},
};

}  // namespace

void shapes_tellUser() {
    for (const UserReport& r : overlap_takeReports()) {
        if (r.code != OVL_MSG_INTERNAL_ERROR && r.code != OVL_MSG_MERGE_INTERNAL_ERROR) {
            doc_tellReport(kTexts, "shape", r.code);
        } else if (auto fatal = core_services().reportFatalError) {
            // The second argument tells the two internal errors apart: 1 for the merge, 0 for the
            // other.
            fatal(r.value, r.code == OVL_MSG_MERGE_INTERNAL_ERROR ? 1 : 0);
        } else {
            // A missing service is traced and the loop goes on, so later reports still get their
            // turn.
            core_traceMissingService("reportFatalError");
        }
    }
}
