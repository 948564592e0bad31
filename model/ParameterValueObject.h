#pragma once
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

//==============================================================================
// The value behind every parameter of a built-in processor and behind many controls: a named
// number with a range, units, an optional quantisation, an optional skew of the control curve and
// two lists of listeners.
//
// Synchronous listeners (built-in processors) hear each change on the thread that made it, inside
// the setter; asynchronous listeners (controls) hear it later on the message thread, once for a
// burst of changes. A parameter stores itself as one child of its owner's state tree.
//
// A change carries a notification mode: 0 none, 1 synchronous listeners and then an asynchronous
// update, 2 synchronous only, 3 asynchronous only.
//
// Objects are shared by reference count; the last release deletes the object.
//
// Threads: SetValue, GetValue, GetValueAsDouble and NotifyListeners may run on any thread (the
// audio thread included). The value lock guards only the stored value; range, units, skew and
// names are plain fields set while the owner builds the parameter. Listeners are added and
// removed on the message thread or while the owner builds the parameter; each list has its own
// lock, held while the list is walked or changed.
class ParameterValueObject : public juce::ReferenceCountedObject, public juce::AsyncUpdater
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterValueObject>;

    //==========================================================================
    // Hears each change on the thread that made it, before the setter returns.
    class SynchronousListener
    {
    public:
        virtual void ParameterValueChanged(ParameterValueObject* parameter) = 0;
        // A listener that goes without removing itself leaves a dead entry, which the next
        // notification skips and removes.
        virtual ~SynchronousListener();

    private:
        friend class juce::WeakReference<SynchronousListener>;
        juce::WeakReference<SynchronousListener>::Master masterReference;
    };

    // Hears changes later, on the message thread.
    class AsynchronousListener
    {
    public:
        virtual void ParameterValueChanged(ParameterValueObject* parameter) = 0;
        virtual ~AsynchronousListener();

    private:
        friend class juce::WeakReference<AsynchronousListener>;
        juce::WeakReference<AsynchronousListener>::Master masterReference;
    };

    //==========================================================================
    // Name "unnamed", range 0..1, value 0, linear, no units, no quantisation, a random identity.
    ParameterValueObject();
    explicit ParameterValueObject(const juce::String& name);
    // The range is taken only when minimum < maximum.
    ParameterValueObject(const juce::String& name, float minimum, float maximum);
    // Cancels a pending asynchronous update.
    ~ParameterValueObject() override;

    //==========================================================================
    // Names and text.
    void SetName(const juce::String& newName) { name = newName; }
    const juce::String& GetName() const { return name; }
    void SetIdentifier(const juce::String& newIdentifier) { identifier = newIdentifier; }
    const juce::String& GetIdentifier() const { return identifier; }
    // The identifier when it is not empty, else the name (the name reported to hosts).
    juce::String GetParameterName() const;
    // The identifier (or, without one, the name) reduced to letters, digits and '_'.
    juce::String GetStateKey() const;
    void SetUnits(const juce::String& newUnits) { units = newUnits; }
    const juce::String& GetUnits() const { return units; }
    void SetUnitPrefix(const juce::String& prefix) { unitPrefix = prefix; }
    const juce::String& GetUnitPrefix() const { return unitPrefix; }
    void SetShowUnits(bool show) { showUnits = show; }
    bool GetShowUnits() const { return showUnits; }
    void SetIndex(juce::int32 newIndex) { index = newIndex; }
    juce::int32 GetIndex() const { return index; }
    juce::int32 GetQuantisationMode() const { return quantisationMode; }
    void SetSkew(double newSkew) { skew = newSkew; }
    double GetSkew() const { return skew; }
    void SetDefaultProportion(double proportion) { defaultProportion = proportion; }
    double GetDefaultProportion() const { return defaultProportion; }

    //==========================================================================
    // Range and value.

    // Stored without checks: callers pass minimum below maximum. The value is not clamped again.
    void SetRange(double newMinimum, double newMaximum);
    double GetMinimum() const { return minimum; }
    double GetMaximum() const { return maximum; }

    // Any thread. Values within ±1e-8 (single precision) become 0; then the value is clamped to
    // the range and snapped by the quantisation mode (the snapped value is not clamped again),
    // stored when it differs, and the listeners are notified by the mode whether it changed or not.
    void SetValue(const juce::var& newValue, int mode);
    // Any thread. A copy of the value taken under the value lock.
    juce::var GetValue() const;
    double GetValueAsDouble() const;

    void SetNormalisedValue(double proportion, int mode);
    void SetNormalisedValue(double proportion) { SetNormalisedValue(proportion, 1); }
    double GetNormalisedValue() const;
    // x clamped to the range, as 0..1; 0 for a range of zero width.
    double NormaliseValue(double x) const;
    // p clamped to 0..1, mapped linearly onto the range (the skew is not applied).
    double DenormaliseValue(double p) const;

    // The skew curve between control and value proportions: p <= 0 comes back unchanged; else,
    // with a skew other than 1, exp(ln p / skew) (ToValueProportion) or exp(ln p × skew)
    // (ToControlProportion), clamped to 0..1.
    float ToValueProportion(float p) const;
    float ToControlProportion(float p) const;

    // Changes units with conversion of value and range at the selected song's playback tempo and
    // time signature (asked of the graph server; with a tempo of 0, only the quantisation mode
    // changes). Empty units choose them from the present ones; limits 0 and 0 convert the
    // present range.
    void ChangeUnits(juce::int32 mode, const juce::String& newUnits, float newMinimum, float newMaximum);
    // The same at a given tempo (beats per minute) and beats per bar.
    void ChangeUnitsAtTempo(juce::int32 mode, const juce::String& newUnits, float newMinimum, float newMaximum,
                            double tempo, int beatsPerBar);

    // Any thread; pure. A value in presentUnits expressed in newUnits at the tempo and beats per
    // bar. Only the pairs Hz↔meas, ms↔meas and sec↔meas convert: converts is set to whether the
    // pair is one of them, and the result is 0 when its guard fails (beats per bar not above 0,
    // and for the conversions from "meas" a tempo not above 0 or, to "Hz", a value not above 0).
    // Any other pair gives the value unchanged.
    static double ConvertUnitValue(const juce::String& newUnits, const juce::String& presentUnits, double value,
                                   double tempo, int beatsPerBar, bool& converts);

    bool IsSameParameter(const ParameterValueObject* other) const;
    const juce::Uuid& GetIdentity() const { return identity; }

    //==========================================================================
    // Listeners. Adding a listener already in the list does nothing.
    void AddSynchronousListener(SynchronousListener* listener);
    void AddAsynchronousListener(AsynchronousListener* listener);
    void RemoveSynchronousListener(SynchronousListener* listener);
    void RemoveAsynchronousListener(AsynchronousListener* listener);

    // Any thread. Mode 1: the synchronous listeners, then an asynchronous update; 2: synchronous
    // only; 3: asynchronous only; anything else: nothing.
    void NotifyListeners(int mode);

    // Message thread: calls the asynchronous listeners.
    void handleAsyncUpdate() override;

    //==========================================================================
    // State: one child of the owner's state tree, named by the state key, with the properties
    // "units", "min", "max", "QIndex", "Post24" (keys containing "freq") and "value".
    void WriteXml(juce::ValueTree& ownerState);
    void ReadXml(juce::ValueTree& ownerState);

private:
    void CallSynchronousListeners();
    void CallAsynchronousListeners();

    juce::int32 index = -1;
    double skew = 1.0;
    double defaultProportion = 0.0;
    juce::String name { "unnamed" };
    juce::String identifier;
    juce::String units;
    juce::String unitPrefix;
    juce::int32 quantisationMode = -1;
    juce::var value { 0.0 };
    double maximum = 1.0;
    double minimum = 0.0;
    juce::Uuid identity;
    juce::CriticalSection valueLock;
    juce::CriticalSection synchronousListLock;
    juce::CriticalSection asynchronousListLock;
    juce::Array<juce::WeakReference<SynchronousListener>> synchronousListeners;
    juce::Array<juce::WeakReference<AsynchronousListener>> asynchronousListeners;
    bool showUnits = true;

    JUCE_DECLARE_NON_COPYABLE(ParameterValueObject)
};
