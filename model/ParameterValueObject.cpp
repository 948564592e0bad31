#include "model/ParameterValueObject.h"

#include "core/ParameterRounding.h"
#include "server/ServerServices.h"

#include <cmath>

namespace ParameterValueObjectDetail
{
const char* const stateKeyCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";

// The single-precision form of 1e-8: values within it are stored as exactly 0.
constexpr double zeroThreshold = 9.99999993922529e-9;

// Tempo and beats per bar assumed while no song has published its own (the server's defaults).
constexpr double defaultTempo = 120.0;
constexpr int defaultBeatsPerBar = 4;

juce::String ReduceToStateKey(const juce::String& text)
{
    return text.retainCharacters(stateKeyCharacters);
}

// Older files stored a "freq" value on another curve; this maps it onto the present one.
double ConvertOldFrequencyValue(double a)
{
    const double t = (a - 20.0) * 0.00005;
    const double power = (double) std::pow(10.0f, (float) (3.0 * t + 1.0));
    const double g = (2.0 * power - 20.0) * 4.537205081669691e-05;
    return g * 19980.0 + 20.0;
}

template <typename ListenerType>
void AddUnique(juce::Array<juce::WeakReference<ListenerType>>& list, ListenerType* listener)
{
    if (listener == nullptr)
        return;
    for (auto& entry : list)
        if (entry.get() == listener)
            return;
    list.add(listener);
}

template <typename ListenerType>
void RemoveAll(juce::Array<juce::WeakReference<ListenerType>>& list, ListenerType* listener)
{
    for (int i = list.size(); --i >= 0;)
        if (list.getReference(i).get() == listener)
            list.remove(i);
}

// Walks from the last entry to the first; a callback may shrink the list, so each index is checked
// again. Dead entries are removed.
template <typename ListenerType>
void CallAll(juce::Array<juce::WeakReference<ListenerType>>& list, ParameterValueObject* parameter)
{
    for (int i = list.size() - 1; i >= 0; --i)
    {
        if (i >= list.size())
            continue;
        if (auto* listener = list.getReference(i).get())
            listener->ParameterValueChanged(parameter);
        else
            list.remove(i);
    }
}
} // namespace ParameterValueObjectDetail

//==============================================================================
ParameterValueObject::SynchronousListener::~SynchronousListener()
{
    masterReference.clear();
}

ParameterValueObject::AsynchronousListener::~AsynchronousListener()
{
    masterReference.clear();
}

//==============================================================================
ParameterValueObject::ParameterValueObject() = default;

ParameterValueObject::ParameterValueObject(const juce::String& newName)
{
    SetName(newName);
}

ParameterValueObject::ParameterValueObject(const juce::String& newName, float newMinimum, float newMaximum)
{
    SetName(newName);
    if (newMinimum < newMaximum)
        SetRange(newMinimum, newMaximum);
}

ParameterValueObject::~ParameterValueObject()
{
    cancelPendingUpdate();
}

juce::String ParameterValueObject::GetParameterName() const
{
    return identifier.isNotEmpty() ? identifier : name;
}

juce::String ParameterValueObject::GetStateKey() const
{
    return ParameterValueObjectDetail::ReduceToStateKey(identifier.isNotEmpty() ? identifier : name);
}

//==============================================================================
void ParameterValueObject::SetRange(double newMinimum, double newMaximum)
{
    minimum = newMinimum;
    maximum = newMaximum;
}

void ParameterValueObject::SetValue(const juce::var& newValue, int mode)
{
    double v = (double) newValue;
    if (v >= -ParameterValueObjectDetail::zeroThreshold && v <= ParameterValueObjectDetail::zeroThreshold)
        v = 0.0;
    v = v < minimum ? minimum : juce::jmin(v, maximum);
    if (quantisationMode >= 0)
        v = QuantizeParameterValue(v, quantisationMode);

    {
        const juce::ScopedLock sl(valueLock);
        if ((double) value != v)
            value = v;
    }
    NotifyListeners(mode);
}

juce::var ParameterValueObject::GetValue() const
{
    const juce::ScopedLock sl(valueLock);
    return value;
}

double ParameterValueObject::GetValueAsDouble() const
{
    const juce::ScopedLock sl(valueLock);
    return (double) value;
}

void ParameterValueObject::SetNormalisedValue(double proportion, int mode)
{
    SetValue(DenormaliseValue(proportion), mode);
}

double ParameterValueObject::GetNormalisedValue() const
{
    return NormaliseValue(GetValueAsDouble());
}

double ParameterValueObject::NormaliseValue(double x) const
{
    const double width = maximum - minimum;
    if (width == 0.0)
        return 0.0;
    x = x < minimum ? minimum : juce::jmin(x, maximum);
    return juce::jlimit(0.0, 1.0, (x - minimum) / width);
}

double ParameterValueObject::DenormaliseValue(double p) const
{
    return minimum + juce::jlimit(0.0, 1.0, p) * (maximum - minimum);
}

float ParameterValueObject::ToValueProportion(float p) const
{
    if (p <= 0.0f)
        return p;
    if (skew != 1.0)
        p = (float) std::exp((double) std::log(p) / skew);
    return juce::jlimit(0.0f, 1.0f, p);
}

float ParameterValueObject::ToControlProportion(float p) const
{
    if (p <= 0.0f)
        return p;
    if (skew != 1.0)
        p = (float) std::exp((double) std::log(p) * skew);
    return juce::jlimit(0.0f, 1.0f, p);
}

//==============================================================================
double ParameterValueObject::ConvertUnitValue(const juce::String& newUnits, const juce::String& presentUnits,
                                              double v, double tempo, int beatsPerBar, bool& converts)
{
    converts = true;
    const double beats = beatsPerBar;
    const bool fromMeasures = presentUnits == "meas";
    const bool toMeasures = newUnits == "meas";

    if (newUnits == "Hz" && fromMeasures)
        return (beats > 0 && v > 0 && tempo > 0) ? tempo / (60.0 * beats * v) : 0.0;
    if (toMeasures && presentUnits == "Hz")
        return beats > 0 ? tempo / (60.0 * beats * v) : 0.0;
    if (newUnits == "ms" && fromMeasures)
        return (beats > 0 && tempo > 0) ? 60000.0 * beats * v / tempo : 0.0;
    if (toMeasures && presentUnits == "ms")
        return beats > 0 ? tempo * v / (60000.0 * beats) : 0.0;
    if (newUnits == "sec" && fromMeasures)
        return (beats > 0 && tempo > 0) ? 60.0 * beats * v / tempo : 0.0;
    if (toMeasures && presentUnits == "sec")
        return beats > 0 ? tempo * (1000.0 * v) / (60000.0 * beats) : 0.0;

    converts = false;
    return v;
}

void ParameterValueObject::ChangeUnits(juce::int32 mode, const juce::String& newUnits, float newMinimum,
                                       float newMaximum)
{
    int numerator = 0, denominator = 0;
    ServerGetPlaybackTimeSignature(numerator, denominator);
    ChangeUnitsAtTempo(mode, newUnits, newMinimum, newMaximum, ServerGetPlaybackTempo(), numerator);
}

void ParameterValueObject::ChangeUnitsAtTempo(juce::int32 mode, const juce::String& requestedUnits,
                                              float newMinimum, float newMaximum, double tempo, int beatsPerBar)
{
    juce::String target = requestedUnits;
    if (target.isEmpty())
    {
        if (units == "meas")
            target = mode > 0 ? "meas" : (name.containsIgnoreCase("freq") ? "Hz" : "ms");
        else if ((units == "Hz" || units == "ms") && mode > 0)
            target = "meas";
    }

    quantisationMode = mode;
    if (tempo == 0.0)
        return;

    const double present = GetValueAsDouble();
    bool converts = false;
    const double f = ConvertUnitValue(target, units, present, tempo, beatsPerBar, converts);
    float low = newMinimum, high = newMaximum;
    if (converts && newMinimum == 0.0f && newMaximum == 0.0f)
    {
        bool unused = false;
        low = (float) ConvertUnitValue(target, units, minimum, tempo, beatsPerBar, unused);
        high = (float) ConvertUnitValue(target, units, maximum, tempo, beatsPerBar, unused);
    }
    if (converts && target == "Hz" && units == "meas")
        skew = 1.0;

    if (target == "meas")
    {
        unitPrefix = "1/";
        skew = 0.3;
    }
    else if (target == "Hz" || target == "ms")
    {
        unitPrefix = {};
    }
    if (target.isNotEmpty())
        units = target;

    if (std::abs(low - high) >= 1.0e-6f)
    {
        SetRange(juce::jmin(low, high), juce::jmax(low, high));
        if (std::abs(f - present) >= 0.0001)
            SetValue(f, 1);
    }
}

bool ParameterValueObject::IsSameParameter(const ParameterValueObject* other) const
{
    return other != nullptr && other->identity == identity;
}

//==============================================================================
void ParameterValueObject::AddSynchronousListener(SynchronousListener* listener)
{
    const juce::ScopedLock sl(synchronousListLock);
    ParameterValueObjectDetail::AddUnique(synchronousListeners, listener);
}

void ParameterValueObject::AddAsynchronousListener(AsynchronousListener* listener)
{
    const juce::ScopedLock sl(asynchronousListLock);
    ParameterValueObjectDetail::AddUnique(asynchronousListeners, listener);
}

void ParameterValueObject::RemoveSynchronousListener(SynchronousListener* listener)
{
    const juce::ScopedLock sl(synchronousListLock);
    ParameterValueObjectDetail::RemoveAll(synchronousListeners, listener);
}

void ParameterValueObject::RemoveAsynchronousListener(AsynchronousListener* listener)
{
    const juce::ScopedLock sl(asynchronousListLock);
    ParameterValueObjectDetail::RemoveAll(asynchronousListeners, listener);
}

void ParameterValueObject::NotifyListeners(int mode)
{
    if (mode == 1 || mode == 2)
        CallSynchronousListeners();
    if (mode == 1 || mode == 3)
        triggerAsyncUpdate();
}

void ParameterValueObject::handleAsyncUpdate()
{
    CallAsynchronousListeners();
}

void ParameterValueObject::CallSynchronousListeners()
{
    // The lock is re-entrant, so a listener may remove itself (or others) while it is called.
    const juce::ScopedLock sl(synchronousListLock);
    ParameterValueObjectDetail::CallAll(synchronousListeners, this);
}

void ParameterValueObject::CallAsynchronousListeners()
{
    const juce::ScopedLock sl(asynchronousListLock);
    ParameterValueObjectDetail::CallAll(asynchronousListeners, this);
}

//==============================================================================
void ParameterValueObject::WriteXml(juce::ValueTree& ownerState)
{
    if (GetStateKey().isEmpty())
        SetName("noname");
    const auto key = GetStateKey();
    if (!ownerState.isValid())
        return;

    auto child = ownerState.getOrCreateChildWithName(juce::Identifier(key), nullptr);
    child.setProperty("units", units, nullptr);
    child.setProperty("min", minimum, nullptr);
    child.setProperty("max", maximum, nullptr);
    child.setProperty("QIndex", (int) quantisationMode, nullptr);
    if (key.containsIgnoreCase("freq"))
        child.setProperty("Post24", true, nullptr);
    child.setProperty("value", (double) (float) GetValueAsDouble(), nullptr);
}

void ParameterValueObject::ReadXml(juce::ValueTree& ownerState)
{
    if (!ownerState.isValid())
    {
        SetNormalisedValue(defaultProportion, 1);
        return;
    }

    auto key = GetStateKey();
    auto child = key.isNotEmpty() ? ownerState.getChildWithName(juce::Identifier(key)) : juce::ValueTree();
    if (!child.isValid())
    {
        // A state written under the name before an identifier was set; else an empty child, so
        // that the defaults apply.
        auto nameKey = ParameterValueObjectDetail::ReduceToStateKey(name);
        if (nameKey.isEmpty())
            nameKey = "noname";
        child = ownerState.getOrCreateChildWithName(juce::Identifier(nameKey), nullptr);
    }

    if (name.equalsIgnoreCase("freq") && !child.hasProperty("Post24") && child.hasProperty("value"))
        child.setProperty("value", ParameterValueObjectDetail::ConvertOldFrequencyValue((double) child["value"]),
                          nullptr);

    const juce::String readUnits = child.getProperty("units", units).toString();
    double readMinimum = (double) child.getProperty("min", minimum);
    double readMaximum = (double) child.getProperty("max", maximum);
    const int readMode = (int) child.getProperty("QIndex", 0);
    const bool isBend = name.equalsIgnoreCase("bend");
    if (isBend)
    {
        readMinimum = 1.0;
        readMaximum = 2.0;
    }

    // The units read are the present ones after this, so nothing converts and the tempo only
    // decides whether the range is taken: without a published tempo the defaults stand in, so
    // that a state loaded before the first block still gets its range.
    units = readUnits;
    int numerator = 0, denominator = 0;
    ServerGetPlaybackTimeSignature(numerator, denominator);
    double tempo = ServerGetPlaybackTempo();
    if (tempo <= 0.0)
    {
        tempo = ParameterValueObjectDetail::defaultTempo;
        numerator = ParameterValueObjectDetail::defaultBeatsPerBar;
    }
    ChangeUnitsAtTempo(readMode, readUnits, (float) readMinimum, (float) readMaximum, tempo, numerator);

    double readValue = isBend ? 1.0 : (double) child.getProperty("value", GetValueAsDouble());
    readValue = readValue < minimum ? minimum : juce::jmin(readValue, maximum);
    SetValue(readValue, 1);
}
