#include <gtest/gtest.h>

#include "model/ParameterValueObject.h"
#include "platform/MessagePump.h"

#include <atomic>
#include <thread>
#include <vector>

namespace ParameterValueObjectTestDetail
{
struct SyncRecorder : ParameterValueObject::SynchronousListener
{
    void ParameterValueChanged(ParameterValueObject* p) override
    {
        ++calls;
        lastThread = std::this_thread::get_id();
        lastValue = p->GetValueAsDouble();
    }
    std::atomic<int> calls { 0 };
    std::thread::id lastThread;
    double lastValue = -1.0;
};

struct AsyncRecorder : ParameterValueObject::AsynchronousListener
{
    void ParameterValueChanged(ParameterValueObject* p) override
    {
        ++calls;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        lastValue = p->GetValueAsDouble();
    }
    int calls = 0;
    bool onMessageThread = false;
    double lastValue = -1.0;
};

// Removes itself from the parameter while it is being called.
struct SelfRemover : ParameterValueObject::SynchronousListener
{
    void ParameterValueChanged(ParameterValueObject* p) override
    {
        ++calls;
        p->RemoveSynchronousListener(this);
    }
    int calls = 0;
};
} // namespace ParameterValueObjectTestDetail

TEST(ParameterValueObject, SetValueZeroesTinyValuesClampsThenQuantises)
{
    struct Case
    {
        double minimum, maximum;
        juce::int32 mode;
        double input, stored;
    };
    const Case cases[] = {
        { -1.0, 1.0, -1, 5e-9, 0.0 },
        { -1.0, 1.0, -1, -9.99999993922529e-9, 0.0 },
        { -1.0, 1.0, -1, 2e-8, 2e-8 },
        { 0.0, 10.0, -1, 12.0, 10.0 },
        { 2.0, 10.0, -1, -3.0, 2.0 },
        { 0.0, 10.0, 4, 3.4, 3.0 },
        // Quantised after the clamp and not clamped again: 10 goes to the power of two 8, 0.7 to 0.5.
        { 0.0, 10.0, 1, 25.0, 8.0 },
        { 0.6, 10.0, 1, 0.7, 0.5 },
    };
    for (const auto& c : cases)
    {
        ParameterValueObject::Ptr p = new ParameterValueObject("Level");
        p->SetRange(c.minimum, c.maximum);
        p->ChangeUnitsAtTempo(c.mode, {}, 0.0f, 0.0f, 0.0, 4); // sets only the mode
        p->SetValue(c.input, 0);
        EXPECT_DOUBLE_EQ(p->GetValueAsDouble(), c.stored) << c.input << " mode " << c.mode;
    }
}

TEST(ParameterValueObject, SynchronousListenersRunOnTheSettingThreadAndAsynchronousOnTheMessageThread)
{
    using namespace ParameterValueObjectTestDetail;
    ParameterValueObject::Ptr p = new ParameterValueObject("Cutoff", 0.0f, 100.0f);
    SyncRecorder sync;
    AsyncRecorder async;
    p->AddSynchronousListener(&sync);
    p->AddSynchronousListener(&sync); // a second registration is ignored
    p->AddAsynchronousListener(&async);
    p->AddAsynchronousListener(&async);

    // A burst of changes from another thread: the synchronous listener hears each one inside the
    // setter on that thread; the asynchronous listener hears once, later, with the latest value.
    std::thread::id setter;
    std::thread worker([&] {
        setter = std::this_thread::get_id();
        for (int i = 1; i <= 5; ++i)
        {
            p->SetValue(i * 10.0, 1);
            EXPECT_EQ(sync.calls.load(), i) << "not heard before the setter returned";
        }
    });
    worker.join();
    EXPECT_EQ(sync.lastThread, setter);
    EXPECT_EQ(async.calls, 0) << "asynchronous listeners must wait for the message loop";

    ASSERT_TRUE(PumpMessagesUntil([&] { return async.calls > 0; }, 2000));
    PumpMessagesFor(20);
    EXPECT_EQ(async.calls, 1);
    EXPECT_TRUE(async.onMessageThread);
    EXPECT_DOUBLE_EQ(async.lastValue, 50.0);

    // The same value again still notifies; each mode reaches its lists only.
    struct ModeCase { int mode, syncCalls, asyncCalls; };
    for (const auto& m : { ModeCase { 1, 1, 1 }, ModeCase { 2, 1, 0 }, ModeCase { 3, 0, 1 }, ModeCase { 0, 0, 0 } })
    {
        sync.calls = 0;
        async.calls = 0;
        p->SetValue(50.0, m.mode);
        PumpMessagesFor(30);
        EXPECT_EQ(sync.calls.load(), m.syncCalls) << "mode " << m.mode;
        EXPECT_EQ(async.calls, m.asyncCalls) << "mode " << m.mode;
    }

    p->RemoveSynchronousListener(&sync);
    p->RemoveAsynchronousListener(&async);
    sync.calls = 0;
    async.calls = 0;
    p->SetValue(20.0, 1);
    PumpMessagesFor(30);
    EXPECT_EQ(sync.calls.load(), 0);
    EXPECT_EQ(async.calls, 0);
}

TEST(ParameterValueObject, DeadAndSelfRemovingListenersAreSkippedSafely)
{
    using namespace ParameterValueObjectTestDetail;
    ParameterValueObject::Ptr p = new ParameterValueObject("Gain");
    SyncRecorder survivor;
    SelfRemover remover;
    p->AddSynchronousListener(&survivor);
    {
        auto dying = std::make_unique<SyncRecorder>();
        p->AddSynchronousListener(dying.get());
        auto dyingAsync = std::make_unique<AsyncRecorder>();
        p->AddAsynchronousListener(dyingAsync.get());
        p->SetValue(0.5, 1); // queues an update for a listener that is about to go
    }
    p->AddSynchronousListener(&remover);

    p->SetValue(0.25, 1);
    p->SetValue(0.75, 2);
    PumpMessagesFor(30); // the pending update meets only a dead entry
    EXPECT_EQ(remover.calls, 1);
    EXPECT_EQ(survivor.calls.load(), 3);
    EXPECT_DOUBLE_EQ(survivor.lastValue, 0.75);
}

TEST(ParameterValueObject, DestroyingAParameterCancelsItsPendingUpdate)
{
    ParameterValueObjectTestDetail::AsyncRecorder async;
    {
        ParameterValueObject::Ptr p = new ParameterValueObject("Mix");
        p->AddAsynchronousListener(&async);
        p->SetValue(0.3, 3);
    }
    PumpMessagesFor(30);
    EXPECT_EQ(async.calls, 0);
}

TEST(ParameterValueObject, ProportionsAndSkew)
{
    ParameterValueObject::Ptr p = new ParameterValueObject("Time", 10.0f, 30.0f);
    EXPECT_DOUBLE_EQ(p->NormaliseValue(15.0), 0.25);
    EXPECT_DOUBLE_EQ(p->NormaliseValue(-100.0), 0.0);
    EXPECT_DOUBLE_EQ(p->DenormaliseValue(1.5), 30.0);
    EXPECT_DOUBLE_EQ(p->DenormaliseValue(0.5), 20.0);
    p->SetNormalisedValue(0.75);
    EXPECT_DOUBLE_EQ(p->GetValueAsDouble(), 25.0);
    EXPECT_DOUBLE_EQ(p->GetNormalisedValue(), 0.75);

    EXPECT_FLOAT_EQ(p->ToValueProportion(-0.25f), -0.25f);
    EXPECT_FLOAT_EQ(p->ToValueProportion(2.0f), 1.0f);
    p->SetSkew(0.5);
    EXPECT_NEAR(p->ToValueProportion(0.5f), 0.25f, 1e-6);
    EXPECT_NEAR(p->ToControlProportion(0.25f), 0.5f, 1e-6);
    EXPECT_NEAR(p->ToControlProportion(p->ToValueProportion(0.3f)), 0.3f, 1e-6);

    ParameterValueObject::Ptr flat = new ParameterValueObject("Flat");
    flat->SetRange(5.0, 5.0);
    EXPECT_DOUBLE_EQ(flat->NormaliseValue(5.0), 0.0);

    // A reversed range given to the constructor is ignored.
    ParameterValueObject::Ptr reversed = new ParameterValueObject("Rev", 3.0f, 1.0f);
    EXPECT_DOUBLE_EQ(reversed->GetMinimum(), 0.0);
    EXPECT_DOUBLE_EQ(reversed->GetMaximum(), 1.0);

    EXPECT_TRUE(p->IsSameParameter(p.get()));
    EXPECT_FALSE(p->IsSameParameter(flat.get()));
    EXPECT_FALSE(p->IsSameParameter(nullptr));
}

TEST(ParameterValueObject, UnitConversionsAtATempo)
{
    struct Case
    {
        const char* to;
        const char* from;
        double value, tempo;
        int beats;
        bool converts;
        double expected;
    };
    const Case cases[] = {
        { "meas", "Hz", 2.0, 120.0, 4, true, 0.25 },
        { "Hz", "meas", 0.25, 120.0, 4, true, 2.0 },
        { "Hz", "meas", 0.0, 120.0, 4, true, 0.0 },       // guard: value not above 0
        { "ms", "meas", 0.5, 120.0, 4, true, 1000.0 },    // half a bar of 4/4 at 120 is a second
        { "meas", "ms", 1000.0, 120.0, 4, true, 0.5 },
        { "sec", "meas", 2.0, 90.0, 3, true, 4.0 },
        { "meas", "sec", 4.0, 90.0, 3, true, 2.0 },
        { "ms", "meas", 0.5, 120.0, 0, true, 0.0 },       // guard: no beats per bar
        { "sec", "meas", 1.0, 0.0, 4, true, 0.0 },        // guard: no tempo
        { "Hz", "ms", 7.0, 120.0, 4, false, 7.0 },        // not a converting pair
        { "%", "", 7.0, 120.0, 4, false, 7.0 },
    };
    for (const auto& c : cases)
    {
        bool converts = !c.converts;
        const double result = ParameterValueObject::ConvertUnitValue(c.to, c.from, c.value, c.tempo, c.beats, converts);
        EXPECT_NEAR(result, c.expected, 1e-9) << c.from << " -> " << c.to;
        EXPECT_EQ(converts, c.converts) << c.from << " -> " << c.to;
    }
}

TEST(ParameterValueObject, ChangeUnitsConvertsValueAndRange)
{
    // A free-running rate becomes tempo-synced: 2 Hz at 120 bpm in 4/4 is a quarter bar.
    ParameterValueObject::Ptr rate = new ParameterValueObject("Rate", 0.1f, 30.0f);
    rate->SetUnits("Hz");
    rate->SetValue(2.0, 0);
    rate->ChangeUnitsAtTempo(3, "meas", 0.0f, 0.0f, 120.0, 4);
    EXPECT_EQ(rate->GetUnits(), "meas");
    EXPECT_EQ(rate->GetUnitPrefix(), "1/");
    EXPECT_DOUBLE_EQ(rate->GetSkew(), 0.3);
    EXPECT_EQ(rate->GetQuantisationMode(), 3);
    EXPECT_NEAR(rate->GetValueAsDouble(), 0.25, 1e-6);
    EXPECT_NEAR(rate->GetMinimum(), 1.0 / 60.0, 1e-4);
    EXPECT_NEAR(rate->GetMaximum(), 5.0, 1e-4);

    // And back to free units with explicit limits.
    rate->ChangeUnitsAtTempo(0, "Hz", 0.1f, 30.0f, 120.0, 4);
    EXPECT_EQ(rate->GetUnits(), "Hz");
    EXPECT_EQ(rate->GetUnitPrefix(), "");
    EXPECT_DOUBLE_EQ(rate->GetSkew(), 1.0);
    EXPECT_NEAR(rate->GetValueAsDouble(), 2.0, 1e-5);
    EXPECT_NEAR(rate->GetMaximum(), 30.0, 1e-5);

    // Whole-number snapping leaves units and range alone.
    ParameterValueObject::Ptr steps = new ParameterValueObject("Steps", 0.0f, 16.0f);
    steps->ChangeUnitsAtTempo(4, {}, 0.0f, 0.0f, 120.0, 4);
    EXPECT_EQ(steps->GetUnits(), "");
    EXPECT_DOUBLE_EQ(steps->GetMaximum(), 16.0);
    steps->SetValue(6.6, 0);
    EXPECT_DOUBLE_EQ(steps->GetValueAsDouble(), 7.0);

    // Empty units on a synced delay choose free units by the name.
    ParameterValueObject::Ptr delay = new ParameterValueObject("Delay Time", 0.25f, 1.0f);
    delay->SetUnits("meas");
    delay->SetValue(0.5, 0);
    delay->ChangeUnitsAtTempo(0, {}, 0.0f, 0.0f, 120.0, 4);
    EXPECT_EQ(delay->GetUnits(), "ms");
    EXPECT_NEAR(delay->GetValueAsDouble(), 1000.0, 1e-3);
    EXPECT_NEAR(delay->GetMinimum(), 500.0, 1e-3);
    EXPECT_NEAR(delay->GetMaximum(), 2000.0, 1e-3);

    // With a tempo of 0 only the quantisation mode changes; the wrapper that asks the server
    // gets 0 while there is no server.
    for (bool throughServer : { false, true })
    {
        ParameterValueObject::Ptr p = new ParameterValueObject("Rate", 0.1f, 30.0f);
        p->SetUnits("Hz");
        p->SetValue(2.0, 0);
        if (throughServer)
            p->ChangeUnits(3, "meas", 0.0f, 0.0f);
        else
            p->ChangeUnitsAtTempo(3, "meas", 0.0f, 0.0f, 0.0, 4);
        EXPECT_EQ(p->GetQuantisationMode(), 3);
        EXPECT_EQ(p->GetUnits(), "Hz");
        EXPECT_DOUBLE_EQ(p->GetValueAsDouble(), 2.0);
        EXPECT_DOUBLE_EQ(p->GetMaximum(), 30.0);
    }
}

TEST(ParameterValueObject, StateRoundTripsThroughTheOwnersTree)
{
    ParameterValueObject::Ptr source = new ParameterValueObject("Filter Freq!", 20.0f, 20000.0f);
    source->SetUnits("Hz");
    source->SetValue(440.123456789, 0);
    juce::ValueTree state("STATE");
    source->WriteXml(state);

    auto child = state.getChildWithName("FilterFreq");
    ASSERT_TRUE(child.isValid());
    juce::StringArray order;
    for (int i = 0; i < child.getNumProperties(); ++i)
        order.add(child.getPropertyName(i).toString());
    EXPECT_EQ(order.joinIntoString(","), "units,min,max,QIndex,Post24,value");
    EXPECT_DOUBLE_EQ((double) child["value"], (double) 440.123456789f);

    // Through XML text and back into a fresh parameter of the same name.
    auto reparsed = juce::ValueTree::fromXml(state.toXmlString());
    ParameterValueObject::Ptr loaded = new ParameterValueObject("Filter Freq!");
    loaded->ReadXml(reparsed);
    EXPECT_EQ(loaded->GetUnits(), "Hz");
    EXPECT_DOUBLE_EQ(loaded->GetMinimum(), 20.0);
    EXPECT_DOUBLE_EQ(loaded->GetMaximum(), 20000.0);
    EXPECT_NEAR(loaded->GetValueAsDouble(), 440.123456789, 1e-4);

    // A name without any allowed character is renamed.
    ParameterValueObject::Ptr unnamed = new ParameterValueObject("!!!");
    juce::ValueTree other("STATE");
    unnamed->WriteXml(other);
    EXPECT_EQ(unnamed->GetName(), "noname");
    EXPECT_TRUE(other.getChildWithName("noname").isValid());

    // An identifier replaces the name in the key; a state written under the name is still found.
    ParameterValueObject::Ptr renamed = new ParameterValueObject("Filter Freq!");
    renamed->SetIdentifier("cutoff");
    EXPECT_EQ(renamed->GetStateKey(), "cutoff");
    EXPECT_EQ(renamed->GetParameterName(), "cutoff");
    renamed->ReadXml(reparsed);
    EXPECT_NEAR(renamed->GetValueAsDouble(), 440.123456789, 1e-4);

    // No owner tree: the default proportion.
    ParameterValueObject::Ptr fallback = new ParameterValueObject("Mix", 0.0f, 10.0f);
    fallback->SetDefaultProportion(0.4);
    juce::ValueTree invalid;
    fallback->ReadXml(invalid);
    EXPECT_DOUBLE_EQ(fallback->GetValueAsDouble(), 4.0);
}

TEST(ParameterValueObject, ReadingOlderAndSpecialStates)
{
    auto makeState = [](const char* key, double value, bool post24) {
        juce::ValueTree state("STATE");
        juce::ValueTree child(key);
        child.setProperty("min", 20.0, nullptr).setProperty("max", 20000.0, nullptr).setProperty("value", value, nullptr);
        if (post24)
            child.setProperty("Post24", true, nullptr);
        state.appendChild(child, nullptr);
        return state;
    };

    ParameterValueObject::Ptr oldFreq = new ParameterValueObject("Freq");
    auto oldState = makeState("Freq", 1000.0, false);
    oldFreq->ReadXml(oldState);
    EXPECT_NEAR(oldFreq->GetValueAsDouble(), 27.3, 0.05);

    ParameterValueObject::Ptr newFreq = new ParameterValueObject("Freq");
    auto newState = makeState("Freq", 1000.0, true);
    newFreq->ReadXml(newState);
    EXPECT_DOUBLE_EQ(newFreq->GetValueAsDouble(), 1000.0);

    ParameterValueObject::Ptr bend = new ParameterValueObject("Bend");
    auto bendState = makeState("Bend", 1.7, false);
    bend->ReadXml(bendState);
    EXPECT_DOUBLE_EQ(bend->GetMinimum(), 1.0);
    EXPECT_DOUBLE_EQ(bend->GetMaximum(), 2.0);
    EXPECT_DOUBLE_EQ(bend->GetValueAsDouble(), 1.0);

    // A synced state takes its prefix and skew; a value outside the stored range is clamped.
    juce::ValueTree synced("STATE");
    synced.appendChild(juce::ValueTree("Rate").setProperty("units", "meas", nullptr)
                           .setProperty("min", 0.015625, nullptr).setProperty("max", 1.0, nullptr)
                           .setProperty("QIndex", 3, nullptr).setProperty("value", 4.0, nullptr),
                       nullptr);
    ParameterValueObject::Ptr rate = new ParameterValueObject("Rate", 0.1f, 30.0f);
    rate->SetUnits("Hz");
    rate->ReadXml(synced);
    EXPECT_EQ(rate->GetUnits(), "meas");
    EXPECT_EQ(rate->GetUnitPrefix(), "1/");
    EXPECT_DOUBLE_EQ(rate->GetSkew(), 0.3);
    EXPECT_EQ(rate->GetQuantisationMode(), 3);
    EXPECT_DOUBLE_EQ(rate->GetMaximum(), 1.0);
    EXPECT_DOUBLE_EQ(rate->GetValueAsDouble(), 1.0);
}
