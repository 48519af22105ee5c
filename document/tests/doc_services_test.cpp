#include "document/doc_services.h"

#include <gtest/gtest.h>

#include "document/doc_calls.h"

namespace {

void step() {}
void drawNothing(Document*, DocObject*, int16_t) {}

// A record or a kind's record laid out otherwise, or a kind the model does not know, is refused
// and leaves what was installed; the calls then answer from what stands.
TEST(DocServices, RecordsAndKindsOfAnotherLayoutAreRefused) {
    DocJobServices job{};
    job.plotDrawsLegend = [] { return 1; };
    ASSERT_EQ(doc_installJobServices(&job), 0);
    DocJobServices other = job;
    other.plotDrawsLegend = nullptr;
    other.version += 1;
    EXPECT_EQ(doc_installJobServices(&other), SERVICES_ERR_LAYOUT);
    other.version = job.version;
    other.size -= 1;
    EXPECT_EQ(doc_installJobServices(&other), SERVICES_ERR_LAYOUT);
    EXPECT_EQ(docsvc_call<&DocJobServices::plotDrawsLegend>("plotDrawsLegend", 0), 1);
    // Another record is not touched by this one.
    EXPECT_EQ(docsvc_call<&DocQuestionServices::askTwo>("askTwo", 7, "a", "b", "c"), 7);

    ObjectKindServices frames{};
    frames.draw = drawNothing;
    ASSERT_EQ(doc_registerObjectKind(OBJ_KIND_FRAME, &frames), 0);
    ObjectKindServices wrong = frames;
    wrong.draw = nullptr;
    wrong.version += 1;
    EXPECT_EQ(doc_registerObjectKind(OBJ_KIND_FRAME, &wrong), SERVICES_ERR_LAYOUT);
    EXPECT_EQ(doc_objectKind(OBJ_KIND_FRAME).draw, drawNothing);
    for (int32_t kind : {-1, int32_t(OBJ_KIND_COUNT)}) {
        EXPECT_EQ(doc_registerObjectKind(kind, &frames), SERVICES_ERR_LAYOUT) << kind;
        EXPECT_EQ(doc_objectKind(kind).draw, nullptr) << kind;
        EXPECT_EQ(docsvc_kindCall<&ObjectKindServices::edit>(kind, "edit", 5, nullptr, nullptr), 5);
    }

    // A snapshot puts back what it kept; null takes every record and kind away.
    const DocServicesSnapshot kept = doc_servicesSnapshot();
    EXPECT_EQ(kept.job.plotDrawsLegend, job.plotDrawsLegend);
    EXPECT_EQ(doc_installSnapshot(nullptr), 0);
    EXPECT_EQ(doc_jobServices().plotDrawsLegend, nullptr);
    EXPECT_EQ(doc_objectKind(OBJ_KIND_FRAME).draw, nullptr);
    DocServicesSnapshot changed = kept;
    changed.job.plotProgressStep = step;
    ASSERT_EQ(doc_installSnapshot(&changed), 0);
    EXPECT_EQ(doc_jobServices().plotProgressStep, step);
    EXPECT_EQ(doc_objectKind(OBJ_KIND_FRAME).draw, drawNothing);
    doc_installSnapshot(nullptr);
}

}  // namespace
