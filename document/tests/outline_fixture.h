// A document whose drawing slots record what reaches them, a bus listener that records the
// outline messages, and a scratch temp directory, for the tests of the outline pass and of
// contour objects.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/contour.h"
#include "core/message_bus.h"
#include "doc_fixture.h"
#include "scratch_temp.h"

// One call of a drawing slot: 'M' moveTo, 'L' lineTo, 'C' curveTo, 'B' objectBegin, 'E'
// objectEnd. A curve call carries its arguments and the knots first..last as they were when it
// came.
struct SlotCall {
    char slot = 0;
    int32_t code = 0;
    double x = 0, y = 0;
    int32_t first = 0, last = 0, closedRun = 0, endsLoop = 0;
    std::vector<ContourPoint> knots = {};
};

struct OutlineLog {
    std::vector<SlotCall> calls;
    std::vector<uint32_t> messages;
    std::vector<int32_t> messageTags;  // the record's tag of each message
    std::vector<const Document*> messageDocs;
    // What the doubles of the pass's services saw.
    std::vector<std::vector<float>> extents;
    std::vector<std::vector<ContourPoint>> contourInputs;
    std::vector<int32_t> contourFlags;
    int32_t skipAnswer = 0;
    int16_t abortFlag = 0;
    std::vector<std::string> services;   // names of the services called, in order
    std::vector<ContourPoint> boundary;  // the collector's points when the text was drawn into it
    const DocObject* boundaryOwner = nullptr;
};

OutlineLog& outlineLog();

class OutlineTest : public DocTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Only the slots' point calls ('M', 'L', 'C').
    std::vector<SlotCall> points() const;
    // The kinds of the calls in order, e.g. "BMLLLE".
    std::string slotTrace() const;

    ScratchTemp scratch;
    OutlineLog& out = outlineLog();
    ListNode* listener = nullptr;
};
