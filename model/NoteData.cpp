#include "model/NoteData.h"

#include "core/NumericCompare.h"
#include "core/XmlHelpers.h"
#include "model/AutomationCurve.h"
#include "model/AutomationPoint.h"
#include "server/RequestVocabulary.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace NoteDataDetail
{
    // True when the first non-blank character is 1, t, T, y or Y.
    bool ReadFlagText(const juce::String& text)
    {
        const auto trimmed = text.trimStart();
        if (trimmed.isEmpty())
            return false;
        const auto c = trimmed[0];
        return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
    }

    bool ReadFlag(const juce::XmlElement& element, const char* key, bool current)
    {
        return element.hasAttribute(key) ? ReadFlagText(element.getStringAttribute(key)) : current;
    }

    double ReadDouble(const juce::XmlElement& element, const char* key, double current)
    {
        return element.hasAttribute(key) ? element.getDoubleAttribute(key, current) : current;
    }

    int ReadInt(const juce::XmlElement& element, const char* key, int current)
    {
        return element.hasAttribute(key) ? element.getIntAttribute(key, current) : current;
    }

    void WriteDouble(juce::XmlElement& element, const char* key, double value)
    {
        element.setAttribute(key, FormatXmlDouble(value));
    }

    struct MpeLane { int function; const char* tag; };
    constexpr MpeLane mpeLanes[] = { { DF_MPE_PRESSURE, "MPE_Pressure" },
                                     { DF_MPE_PITCH, "MPE_Pitch" },
                                     { DF_MPE_TIMBRE, "MPE_Timbre" } };
}

NoteData::NoteData() = default;

NoteData::NoteData(const NoteData& other)
    : GraphTEObject()
{
    CopyFrom(&other);
}

NoteData::~NoteData() = default;

void NoteData::SetStart(double x)
{
    if (x != start)
        start = x;
}

void NoteData::SetEnd(double x)
{
    if (x != end)
        end = x;
}

void NoteData::SetLength(double length)
{
    if (length > 0.0)
        end = start + length;
}

double NoteData::Move(double x, bool absolute)
{
    if (absolute)
    {
        end = end - start + x;
        start = x;
    }
    else
    {
        start += x;
        end += x;
    }
    return start;
}

double NoteData::GetPlayStart() const
{
    return juce::jmin(start + swingOffset, end);
}

double NoteData::GetPlayEnd() const
{
    return juce::jmax(end + endOffset, start);
}

void NoteData::SetEndOffset(double x)
{
    endOffset = x < 0.0 ? x : 0.0;
}

void NoteData::ExtendToCover(const NoteData* other)
{
    if (other == nullptr)
        return;
    start = juce::jmin(start, other->start);
    end = juce::jmax(end, other->end);
}

void NoteData::QuantizeStart(double grid, double strength)
{
    // A grid of 0 (or a negative one) would divide by zero: nothing to snap to.
    if (! (grid > 0.0))
        return;
    const double n = std::nearbyint(start / grid);   // the default rounding mode: ties to even
    const double s = juce::jlimit(0.0, 1.0, strength);
    Move((1.0 - s) * (start - n * grid) + n * grid, true);
}

NoteData::Ptr NoteData::SplitAt(double x)
{
    if (! (start < x && x < end))
        return nullptr;
    Ptr copy = new NoteData(*this);
    copy->SetStart(x);
    SetEnd(x);
    return copy;
}

void NoteData::SetSemitone(int pitch)
{
    if (! recording)
        semitone = pitch;
}

int NoteData::GetVelocity() const
{
    return juce::jlimit(0, 127, velocity);
}

void NoteData::SetVelocity(int v)
{
    velocity = juce::jlimit(1, 127, v);
}

void NoteData::SetRecording(bool flag)
{
    recording = flag;
    if (! flag)
        recordCursor = -1;
}

double NoteData::GetPan() const
{
    return juce::jlimit(-1.0, 1.0, pan);
}

void NoteData::SetPan(double x)
{
    pan = juce::jlimit(-1.0, 1.0, x);
}

void NoteData::SetFilterLowCut(double x)
{
    filterLowCut = juce::jlimit(0.0, filterHighCut, x);
}

void NoteData::SetFilterHighCut(double x)
{
    filterHighCut = juce::jlimit(filterLowCut, 1.0, x);
}

double NoteData::GetVelocityJitter() const
{
    return juce::jlimit(0.0, 1.0, velocityJitter);
}

double NoteData::GetPanJitter() const
{
    return juce::jlimit(0.0, 1.0, panJitter);
}

void NoteData::SetProbability(double x)
{
    probability = juce::jlimit(0.0, 1.0, x);
}

bool NoteData::HasEffects() const
{
    return reverse || pitchOffset != 0;
}

bool NoteData::HasSameEffects(const NoteData& other) const
{
    return reverse == other.reverse && pitchOffset == other.pitchOffset;
}

void NoteData::SetMpeEnabled(bool on)
{
    if (mpeEnabled == on && pressureCurve != nullptr && pitchCurve != nullptr && timbreCurve != nullptr)
        return;
    mpeEnabled = on;
    if (! on)
        return;
    for (const auto& lane : NoteDataDetail::mpeLanes)
    {
        auto& curve = lane.function == DF_MPE_PRESSURE ? pressureCurve
                    : lane.function == DF_MPE_PITCH    ? pitchCurve : timbreCurve;
        if (curve != nullptr)
            continue;
        curve = new AutomationCurve(DT_MPE_NOTE_AUTOMATION_CURVE);
        curve->SetMpeTarget(lane.function);
        curve->SetRange(0.0, 1.0);
        curve->SetMidiChannel(1);
    }
}

void NoteData::SetMidiChannel(int channel)
{
    midiChannel = juce::jlimit(1, 16, channel);
    SetMpeEnabled(midiChannel > 1);
    for (auto* curve : { pressureCurve.get(), pitchCurve.get(), timbreCurve.get() })
        if (curve != nullptr)
            curve->SetMidiChannel(midiChannel);
}

AutomationCurve* NoteData::GetMpeCurve(int function) const
{
    if (function == 0)
        function = mpeFunction;
    switch (function)
    {
        case DF_MPE_PRESSURE: return pressureCurve.get();
        case DF_MPE_PITCH:    return pitchCurve.get();
        case DF_MPE_TIMBRE:   return timbreCurve.get();
        default:              return nullptr;
    }
}

void NoteData::HalveMpePitchDeviation()
{
    if (pitchCurve == nullptr)
        return;
    for (int i = 0; i < pitchCurve->GetNumPoints(); ++i)
        if (auto* point = pitchCurve->GetPoint(i))
            point->SetValue((point->GetValue() + 0.5) / 2.0);
    pitchCurve->BuildAllSplines();
}

void NoteData::CopyFrom(const GraphTEObject* otherObject)
{
    const auto* other = dynamic_cast<const NoteData*>(otherObject);
    if (otherObject == nullptr || otherObject == this)
        return;
    GraphTEObject::CopyFrom(otherObject);
    if (other == nullptr)
        return;
    recording = false;
    recordCursor = -1;
    mute = other->mute;
    velocity = other->velocity;
    semitone = other->semitone;
    start = other->start;
    end = other->end;
    active = other->active;
    pan = other->pan;
    pitchOffset = other->pitchOffset;
    subDivision = other->subDivision;
    reverse = other->reverse;
    velocityJitter = other->velocityJitter;
    panJitter = other->panJitter;
    filterLowCut = other->filterLowCut;
    filterHighCut = other->filterHighCut;
    probability = other->probability;
    SetMpeEnabled(other->mpeEnabled);
    for (const auto& lane : NoteDataDetail::mpeLanes)
    {
        auto* mine = GetMpeCurve(lane.function);
        const auto* theirs = other->GetMpeCurve(lane.function);
        if (mine != nullptr && theirs != nullptr)
            mine->CopyFrom(theirs);
    }
}

bool NoteData::ReadXml(const juce::XmlElement* element)
{
    using namespace NoteDataDetail;
    if (! GraphTEObject::ReadXml(element))
        return false;
    const auto& e = *element;
    mute = ReadFlag(e, "mute", mute);
    start = ReadDouble(e, "start", start);
    end = ReadDouble(e, "end", end);
    velocity = ReadInt(e, "velocity", velocity);
    semitone = ReadInt(e, "semitone", semitone);
    if (e.hasAttribute("active"))
        active = e.getIntAttribute("active") > 0;
    if (e.hasAttribute("pan"))
        pan = InvertBipolarDbCurve(e.getDoubleAttribute("pan"));
    else
        pan = ReadDouble(e, "pan_linear", pan);
    pitchOffset = ReadInt(e, "pitch_offset", pitchOffset);
    subDivision = ReadInt(e, "sub_division", subDivision);
    reverse = ReadFlag(e, "reverse", reverse);
    velocityJitter = ReadDouble(e, "velocity_jitter", velocityJitter);
    panJitter = ReadDouble(e, "pan_jitter", panJitter);
    filterLowCut = ReadDouble(e, "filter_low_cut", filterLowCut);
    filterHighCut = ReadDouble(e, "filter_high_cut", filterHighCut);
    probability = ReadDouble(e, "probability", probability);

    // Infinite positions (and, likewise, "nan" text) would poison every comparison of the row.
    if (! std::isfinite(start))
        start = 0.0;
    if (! std::isfinite(end))
        end = 0.25;
    // A non-finite pan would pass every clamp unchanged.
    if (! std::isfinite(pan))
        pan = 0.0;

    for (const auto& lane : mpeLanes)
    {
        if (const auto* child = e.getChildByName(lane.tag))
        {
            SetMpeEnabled(true);
            if (auto* curve = GetMpeCurve(lane.function))
                curve->ReadXml(child);
        }
    }
    return true;
}

std::unique_ptr<juce::XmlElement> NoteData::CreateXml() const
{
    using namespace NoteDataDetail;
    auto element = std::make_unique<juce::XmlElement>("note");
    GraphTEObject::WriteXml(element.get());
    auto& e = *element;
    WriteDouble(e, "start", start);
    WriteDouble(e, "end", end);
    e.setAttribute("velocity", velocity);
    e.setAttribute("semitone", semitone);
    e.setAttribute("active", active ? 1 : 0);
    if (mute)
        e.setAttribute("mute", 1);
    if (! ApproximatelyEqual(pan, 0.0, positionTolerance))
        WriteDouble(e, "pan_linear", pan);
    if (pitchOffset != 0)
        e.setAttribute("pitch_offset", pitchOffset);
    if (subDivision > 0)
        e.setAttribute("sub_division", subDivision);
    if (reverse)
        e.setAttribute("reverse", 1);
    if (velocityJitter > 0.0)
        WriteDouble(e, "velocity_jitter", velocityJitter);
    if (panJitter > 0.0)
        WriteDouble(e, "pan_jitter", panJitter);
    if (probability < 1.0 - positionTolerance)
        WriteDouble(e, "probability", probability);
    if (filterLowCut > 0.0)
        WriteDouble(e, "filter_low_cut", filterLowCut);
    if (filterHighCut < 1.0 - positionTolerance)
        WriteDouble(e, "filter_high_cut", filterHighCut);
    if (mpeEnabled)
        for (const auto& lane : mpeLanes)
            if (const auto* curve = GetMpeCurve(lane.function))
                e.addChildElement(curve->CreateXml(lane.tag).release());
    return element;
}

void NoteData::RecordMpeMessage(const juce::MidiMessage& message, double position)
{
    SetMpeEnabled(true);
    if (message.isNoteOn(false))
    {
        Move(position, true);
        semitone = message.getNoteNumber();
        velocity = message.getVelocity();
        return;
    }
    if (message.isNoteOff(true))
    {
        SetEnd(position);
        releaseVelocity = message.getVelocity();
        return;
    }
    AutomationCurve* curve = nullptr;
    double value = 0.0;
    if (message.isChannelPressure())
    {
        curve = pressureCurve.get();
        value = message.getChannelPressureValue() / 127.0;
    }
    else if (message.isPitchWheel())
    {
        curve = pitchCurve.get();
        value = message.getPitchWheelValue() / 16383.0;
    }
    else if (message.isControllerOfType(74))
    {
        curve = timbreCurve.get();
        value = message.getControllerValue() / 127.0;
    }
    if (curve == nullptr)
        return;
    constexpr int linePoint = 2;
    curve->InsertPoint(new AutomationPoint(juce::jmax(position - start, 0.0), value, linePoint));
}
