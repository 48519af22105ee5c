// Spline runs drawn as straight steps through a document's line slot: the curve slot every new
// document gets, on the screen and for the devices that take curves as line steps.
#pragma once

#include <cstdint>

struct Document;

// The curve slot (document, first, last, closed run, ends loop) over knots first .. last of the
// spline work arrays. On the screen each segment goes in thirds (whole when a third is below a
// pixel); drawing for output (DOC_MODE_OUTPUT_COPY) it steps by spline_stepLength, with the job
// hook told of the run (phases 6 and 7) and the plot state's curve-run flags set around it, both
// through the document model's services. A run of two knots is a line to its last knot. The last
// argument is not used.
void spline_emitToDevice(Document* doc, int32_t first, int32_t last, int32_t closed,
                         int32_t endsLoop);
// The same under a slot value of its own: the path replay keeps spline points only for documents
// whose curve slot is spline_emitToDevice itself.
void spline_emitToDeviceFwd(Document* doc, int32_t first, int32_t last, int32_t closed,
                            int32_t endsLoop);
