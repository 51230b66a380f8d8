#include "media/players/sync_play_group.h"
#include "media/streams/stream_source.h"
#include "media/streams/trans_state_graph.h"

#include <gtest/gtest.h>

namespace {

struct Sources {
    Sources() {
        for (auto*& source : all) {
            source = new CMediaStreamSource(kStreamLocalRecord, kFrameFormatDevice, nullptr, nullptr);
            source->AddRef();
            source->SetOpened(true);
        }
    }
    ~Sources() {
        for (auto* source : all)
            source->Release();
    }
    CMediaStreamSource* all[3];
};

// The reference follows the member that lags most among those whose streams are open.
TEST(SyncPlayGroup, TheReferenceIsTheLaggingOpenMember) {
    Sources s;
    CMediaStreamSource* a = s.all[0];
    CMediaStreamSource* b = s.all[1];
    CMediaStreamSource* c = s.all[2];
    CSyncPlayGroup group;
    uint64_t reference = 0;
    group.ReportPosition(a, 100);
    EXPECT_FALSE(group.GetReferenceTime(&reference)) << "not running";
    ASSERT_EQ(group.Start({}), 1);

    struct Step {
        CMediaStreamSource* source;
        uint64_t time;
        CMediaStreamSource* reference;
        uint64_t referenceTime;
    } steps[] = {
        {a, 100, a, 100}, {b, 100, a, 100}, // an equal time does not take the reference over
        {b, 90, b, 90},   {a, 95, b, 90},
        {b, 300, b, 300}, // the reference follows its own member, also forward
        {c, 200, c, 200},
    };
    for (const Step& step : steps) {
        group.ReportPosition(step.source, step.time);
        EXPECT_EQ(group.GetReferenceSource(), step.reference) << step.time;
        ASSERT_TRUE(group.GetReferenceTime(&reference));
        EXPECT_EQ(reference, step.referenceTime);
    }
    // A reference whose stream closed gives way to the next report, whatever its time.
    c->SetOpened(false);
    group.ReportPosition(a, 900);
    EXPECT_EQ(group.GetReferenceSource(), a);
    group.RemoveSource(a);
    EXPECT_EQ(group.GetReferenceSource(), nullptr);
    EXPECT_FALSE(group.GetReferenceTime(&reference));
    EXPECT_EQ(group.GetReferencePlayMode(), kEventPlay);

    group.Stop();
    EXPECT_FALSE(group.IsRunning());
    group.ReportPosition(b, 10);
    EXPECT_EQ(group.GetReferenceSource(), nullptr);
}

} // namespace
