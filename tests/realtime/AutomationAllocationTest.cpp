#include <gtest/gtest.h>

#include "model/AutomationCurve.h"
#include "model/AutomationSet.h"
#include "realtime/AllocationCounter.h"
#include "server/RequestVocabulary.h"

// Playback reads curve values on the audio thread: the lookups, the playback cursor and the
// control-point cubic allocate nothing. The set's curve lookup only counts references.
TEST(AutomationAllocation, CurveValuesAllocateNothing)
{
    AutomationSet::Ptr set = new AutomationSet();
    for (int c = 0; c < 3; ++c)
    {
        AutomationCurve::Ptr curve = new AutomationCurve(DT_PATTERN_AUTOMATION_CURVE);
        for (int i = 0; i < 64; ++i)
            curve->InsertPoint(new AutomationPoint(i * 0.5, (i % 5) / 4.0,
                                                   i % 3 == 1 ? AutomationPoint::controlType : AutomationPoint::lineType));
        curve->BuildAllSplines();
        set->AddCurve(curve.get());
    }

    double sum = 0.0;
    AllocationCounter counter;
    for (int block = 0; block < 512; ++block)
    {
        const double x = block * 0.0703125;
        for (int c = 0; c < set->GetNumCurves(); ++c)
        {
            const AutomationCurve::Ptr curve = set->GetCurve(c);
            sum += curve->GetValueAtPlayCursor(x) + curve->GetValueAt(x);
        }
    }
    EXPECT_EQ(counter.GetAllocations(), 0u);
    EXPECT_GT(sum, 0.0);
}
