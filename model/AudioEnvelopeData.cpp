#include "model/AudioEnvelopeData.h"

#include "audio/AudioInterfaceProcessor.h"
#include "core/FadeCurve.h"
#include "core/FadeSegments.h"
#include "core/MusicalTime.h"
#include "core/NumericCompare.h"
#include "core/XmlHelpers.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <charconv>
#include <cmath>
#include <initializer_list>

namespace AudioEnvelopeDataDetail
{
constexpr double tolerance = g_compare_tolerance;

// Block lengths below this are in beats, the others in samples.
constexpr double firstSampleBlockLength = 4.0;

// The magnitude above which the sample at the start point counts as loud (declick).
constexpr float loudSample = 0.005f;

// Keeps sample positions well inside the range of int.
constexpr double largestSamplePosition = 1.0e9;

struct PointName
{
    const char* key;
    const char* caption;
};

constexpr PointName pointNames[AudioEnvelopeData::pointCount] = {
    { "start", "Start Attack" },      { "attack_control", "Attack Control" },
    { "attack", "End Attack" },       { "hold", "Hold" },
    { "decay_control", "Decay Control" }, { "decay", "Decay" },
    { "sustain", "Start Release" },   { "release_control", "Release Control" },
    { "release", "End Release" },
};

bool AllFinite(std::initializer_list<double> values)
{
    for (double value : values)
        if (!std::isfinite(value))
            return false;
    return true;
}

// A scale that is not a positive finite number counts as 1.
double UsableScale(double scale)
{
    return (std::isfinite(scale) && scale > 0.0) ? scale : 1.0;
}

// The attribute as a number: false when it is missing or not a number as a whole. Infinities are
// numbers; "nan" is not.
bool ReadNumberAttribute(const juce::XmlElement& element, const char* name, double& value)
{
    if (!element.hasAttribute(name))
        return false;
    const std::string text = element.getStringAttribute(name).trim().toStdString();
    if (text.empty())
        return false;
    double parsed = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || std::isnan(parsed))
        return false;
    value = parsed;
    return true;
}

// A position in the call's unit as a sample index; ends of ranges round up in sample units
// (as the fade segments do).
int ToSampleIndex(double position, bool inBeats, double bpm, double sampleRate, bool roundUp)
{
    if (inBeats)
        return BeatsToSamples(position, bpm, sampleRate, sampleRate);
    const double samples = juce::jlimit(-largestSamplePosition, largestSamplePosition, position);
    return (int) (roundUp ? std::ceil(samples) : std::floor(samples));
}

bool SamePoints(const std::array<AudioEnvelopeData::PositionAndLevel, 3>& a,
                const std::array<AudioEnvelopeData::PositionAndLevel, 3>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (!ApproximatelyEqual(a[i].position, b[i].position, tolerance)
            || !ApproximatelyEqual(a[i].level, b[i].level, tolerance))
            return false;
    return true;
}
} // namespace AudioEnvelopeDataDetail

AudioEnvelopeData::AudioEnvelopeData()
    : attackCurve(std::make_unique<FadeCurve>()), releaseCurve(std::make_unique<FadeCurve>())
{
    using namespace AudioEnvelopeDataDetail;
    for (int i = 0; i < pointCount; ++i)
    {
        Point(i).key = pointNames[i].key;
        Point(i).caption = pointNames[i].caption;
    }
    SetStartPoint(0.0, 0.0);
    SetAttackPoint(0.0, 1.0);
    SetSustainPoint(0.0, 1.0);
    SetReleasePoint(0.0, 0.0);
    for (int i : { (int) startIndex, (int) attackIndex, (int) sustainIndex, (int) releaseIndex })
        Point(i).enabled = false;
}

AudioEnvelopeData::~AudioEnvelopeData() = default;

//==============================================================================
void AudioEnvelopeData::SetStartPoint(double position, double level)
{
    Point(startIndex).position = position;
    Point(startIndex).level = level;
    RebuildAttackCurve();
}

void AudioEnvelopeData::SetDecayControlPoint(double position, double level)
{
    Point(decayControlIndex).position = position;
    Point(decayControlIndex).level = level;
}

void AudioEnvelopeData::SetHoldPosition(double position)
{
    Point(holdIndex).position = position;
}

void AudioEnvelopeData::SetAttackPoint(double position, double level)
{
    Point(attackIndex) = { Point(attackIndex).key, Point(attackIndex).caption, position, level, true };
    RebuildAttackCurve();
}

void AudioEnvelopeData::SetSustainPoint(double position, double level)
{
    Point(sustainIndex) = { Point(sustainIndex).key, Point(sustainIndex).caption, position, level, true };
    RebuildReleaseCurve();
}

void AudioEnvelopeData::SetReleasePoint(double position, double level)
{
    Point(releaseIndex) = { Point(releaseIndex).key, Point(releaseIndex).caption, position, level, true };
    RebuildReleaseCurve();
}

void AudioEnvelopeData::SetSustainEnabled(bool enabled)
{
    Point(sustainIndex).enabled = enabled;
}

void AudioEnvelopeData::SetAttackControlPoint(double position, double level)
{
    auto& control = Point(attackControlIndex);
    const bool isSet = position != 0.0 || (!ApproximatelyEqual(level, 0.5, g_compare_tolerance) && level != 0.0);
    control.position = isSet ? position : 0.0;
    control.level = isSet ? level : 0.5;
    control.enabled = isSet;
    RebuildAttackCurve();
}

void AudioEnvelopeData::SetReleaseControlPoint(double position, double level)
{
    auto& control = Point(releaseControlIndex);
    const bool isSet = position != 0.0
                       || (!ApproximatelyEqual(level, 0.5, g_compare_tolerance)
                           && !ApproximatelyEqual(level, 0.0, g_compare_tolerance));
    control.position = isSet ? position : 0.0;
    control.level = isSet ? level : 0.5;
    control.enabled = isSet;
    RebuildReleaseCurve();
}

AudioEnvelopeData::PositionAndLevel AudioEnvelopeData::GetPoint(int index) const
{
    if (index < 0 || index >= pointCount)
        return {};
    const auto& point = Point(index == decayIndex ? (int) decayControlIndex : index);
    return { point.position, point.level };
}

void AudioEnvelopeData::SetPoint(int index, double position, double level)
{
    switch (index)
    {
        case startIndex:            SetStartPoint(position, level); break;
        case attackControlIndex:    SetAttackControlPoint(position, level); break;
        case attackIndex:           SetAttackPoint(position, level); break;
        case holdIndex:             SetHoldPosition(position); break;
        case decayControlIndex:
        case decayIndex:            SetDecayControlPoint(position, level); break;
        case sustainIndex:          SetSustainPoint(position, level); break;
        case releaseControlIndex:   SetReleaseControlPoint(position, level); break;
        case releaseIndex:          SetReleasePoint(position, level); break;
        default:                    break;
    }
}

double AudioEnvelopeData::GetAttackLength() const
{
    return Point(attackIndex).position - Point(startIndex).position;
}

double AudioEnvelopeData::GetReleaseLength() const
{
    return Point(releaseIndex).position - Point(sustainIndex).position;
}

void AudioEnvelopeData::Clear()
{
    for (auto& point : points)
    {
        point.position = 0.0;
        point.level = 0.0;
        point.enabled = false;
    }
    RebuildAttackCurve();
    RebuildReleaseCurve();
}

//==============================================================================
void AudioEnvelopeData::SetAbsoluteRelease()
{
    absoluteRelease = true;
}

void AudioEnvelopeData::SetRelativeRelease()
{
    absoluteRelease = false;
}

void AudioEnvelopeData::SetReleaseEnabled(bool enabled)
{
    releaseEnabled = enabled;
    RebuildReleaseCurve();
}

void AudioEnvelopeData::SetFilterResonance(double value)
{
    if (value != filterResonance)
    {
        filterResonance = value;
        filterResonanceDirty = true;
    }
}

void AudioEnvelopeData::SetFilterIndex(int index)
{
    if (index != filterIndex)
    {
        filterIndex = index;
        filterIndexDirty = true;
    }
}

//==============================================================================
void AudioEnvelopeData::RebuildAttackCurve()
{
    RebuildCurve(startIndex, *attackCurve, attackCurvePoints, attackCurveReady);
}

void AudioEnvelopeData::RebuildReleaseCurve()
{
    if (!releaseEnabled)
        return;
    RebuildCurve(sustainIndex, *releaseCurve, releaseCurvePoints, releaseCurveReady);
}

void AudioEnvelopeData::RebuildCurve(int firstIndex, FadeCurve& curve, std::array<PositionAndLevel, 3>& builtFrom,
                                     bool& ready)
{
    using namespace AudioEnvelopeDataDetail;
    const auto& first = Point(firstIndex);
    const auto& control = Point(firstIndex + 1);
    const auto& last = Point(firstIndex + 2);
    if (!control.enabled)
    {
        ready = false;
        return;
    }

    const std::array<PositionAndLevel, 3> wanted { { { first.position, first.level },
                                                     { control.position, control.level },
                                                     { last.position, last.level } } };
    if (ready && SamePoints(wanted, builtFrom))
        return;

    ready = AllFinite({ first.level, control.level, last.level })
            && BuildFadeCurve(first.position, first.level, control.position, control.level, last.position, last.level,
                              curve);
    builtFrom = wanted;
}

//==============================================================================
void AudioEnvelopeData::ApplyToBuffer(juce::AudioBuffer<float>& buffer, double position, double offset,
                                      double length, double tempo, double endPosition)
{
    using namespace AudioEnvelopeDataDetail;

    // Filter mode drives the filter of the channel strip, which is not part of the program yet.
    if (mode != gainMode)
        return;

    const auto& start = Point(startIndex);
    const auto& attack = Point(attackIndex);
    const auto& sustain = Point(sustainIndex);
    const auto& release = Point(releaseIndex);
    if (!(length > 0.0) || buffer.getNumChannels() <= 0 || buffer.getNumSamples() <= 0
        || !AllFinite({ position, offset, length, tempo, endPosition, start.position, start.level, attack.position,
                        attack.level, sustain.position, sustain.level, release.position, release.level }))
        return;

    const double sampleRate = AudioInterfaceProcessor::GetSampleRate();
    const double bpm = tempo == 0.0 ? 120.0 : tempo;
    const bool inBeats = length < firstSampleBlockLength;
    const double blockEnd = position + length;
    const int numSamples = buffer.getNumSamples();

    // The samples of the block from "from" to "to" (both on the envelope's time line) at a
    // constant gain. A gain of 1 leaves them alone, 0 clears them.
    const auto applyConstant = [&](double from, bool roundFromUp, double to, bool roundToUp, double level) {
        const int first = juce::jmax(0, ToSampleIndex(offset + (from - position), inBeats, bpm, sampleRate, roundFromUp));
        const int last = juce::jmin(numSamples,
                                    ToSampleIndex(offset + (to - position), inBeats, bpm, sampleRate, roundToUp));
        if (last > first)
            buffer.applyGain(first, last - first, (float) FadeAmountToGain(level));
    };

    // 1. Times and levels, in the call's unit.
    const double startTime = start.position;
    double attackEnd = attack.position;
    const double declickInUnit = inBeats ? declickLength : (double) BeatsToSamples(declickLength, bpm, sampleRate, sampleRate);

    // 2. Declick of the attack: a short attack onto loud audio is stretched to a window that
    // follows the loudness of the sample at the start point; the decision is taken in the block
    // that holds the start point and kept for the following blocks.
    double window = declickInUnit;
    if (window > 0.0 && attack.position - startTime < window && DefinitelyLess(startTime, blockEnd, tolerance)
        && LessOrNearlyEqual(position, startTime + declickInUnit, tolerance))
    {
        if (LessOrNearlyEqual(position, startTime, tolerance))
        {
            const int index = juce::jlimit(0, numSamples - 1,
                                           ToSampleIndex(offset + (startTime - position), inBeats, bpm, sampleRate, false));
            float magnitude = std::abs(buffer.getSample(0, index));
            if (buffer.getNumChannels() >= 2)
                magnitude = juce::jmax(magnitude, std::abs(buffer.getSample(1, index)));
            declickActive = magnitude > loudSample;
            declickPeak = juce::jlimit(0.0f, 1.0f, magnitude);
        }
        if (declickActive)
        {
            window *= declickPeak;
            attackEnd = juce::jmax(attackEnd, startTime + window);
        }
    }
    else
    {
        declickActive = false;
    }

    // 3. The release, moved with the end position when it is relative.
    const double releaseShift = absoluteRelease ? 0.0 : endPosition;
    double releaseStart = juce::jmax(sustain.position + releaseShift, attackEnd);
    const double releaseEnd = juce::jmax(release.position + releaseShift, releaseStart);

    // 4. Declick of the release: a short release onto loud audio starts a window earlier.
    if (window > 0.0 && sustain.enabled && releaseEnd - releaseStart < window
        && DefinitelyLess(releaseStart, blockEnd + declickInUnit, tolerance)
        && LessOrNearlyEqual(position, releaseStart, tolerance))
        releaseStart = juce::jmax(releaseStart - window, attackEnd > 0.0 ? attackEnd : 0.0);

    // Stage 1: before the start point, the start level.
    if (startTime > 0.0 && DefinitelyLess(position, startTime, tolerance) && !outsideUntouched)
        applyConstant(position, false, position + juce::jmin(startTime - position, length), false, start.level);

    // Stage 2: the attack, curved when its control point is set.
    if (attackEnd > 0.0 && DefinitelyLess(startTime, blockEnd, tolerance) && DefinitelyLess(position, attackEnd, tolerance))
    {
        const auto& control = Point(attackControlIndex);
        if (control.enabled && GetAttackLength() > 0.0 && attackCurveReady && control.position > 0.0)
            ApplyCurveFadeSegment(&buffer, bpm, sampleRate, position, offset, length, startTime, control.position,
                                  attack.position, *attackCurve);
        else
            ApplyLinearFadeSegment(&buffer, bpm, sampleRate, position, offset, length, startTime, attackEnd - startTime,
                                   true, start.level, attack.level);
    }

    // Stage 3: from the attack level to the sustain level.
    if (DefinitelyLess(attackEnd, blockEnd, tolerance) && DefinitelyLess(position, releaseStart, tolerance))
        ApplyLinearFadeSegment(&buffer, bpm, sampleRate, position, offset, length, attackEnd, releaseStart - attackEnd,
                               true, attack.level, sustain.level);

    // Stage 4: the release, curved when its control point is set; after its end within this block
    // the release level.
    if (releaseEnabled && releaseStart >= 0.0 && DefinitelyLess(releaseStart, blockEnd, tolerance)
        && DefinitelyLess(position, releaseEnd, tolerance))
    {
        // The curve is built at the stored positions: the block moves instead of the curve.
        const double curveShift = (!absoluteRelease && endPosition > 0.0) ? endPosition : 0.0;
        const auto& control = Point(releaseControlIndex);
        int processed = 0;
        if (control.enabled && GetReleaseLength() > 0.0 && releaseCurveReady && control.position + curveShift > 0.0)
            processed = ApplyCurveFadeSegment(&buffer, bpm, sampleRate, position - curveShift, offset, length,
                                              sustain.position, control.position + curveShift, release.position,
                                              *releaseCurve);
        else
            processed = ApplyLinearFadeSegment(&buffer, bpm, sampleRate, position, offset, length, releaseStart,
                                               releaseEnd - releaseStart, false, release.level, sustain.level);

        if (processed > 0 && DefinitelyLess(releaseEnd, blockEnd, tolerance))
            applyConstant(releaseEnd, true, blockEnd, true, release.level);
    }

    // Stage 5: after the release, the release level.
    if (releaseEnabled && releaseEnd > 0.0 && release.enabled && LessOrNearlyEqual(releaseEnd, position, tolerance)
        && !outsideUntouched)
        applyConstant(position, false, blockEnd, true, release.level);
}

//==============================================================================
void AudioEnvelopeData::CopyFrom(const AudioEnvelopeData* other)
{
    if (other == nullptr || other == this)
        return;

    points = other->points;
    absoluteRelease = other->absoluteRelease;
    releaseEnabled = other->releaseEnabled;
    outsideUntouched = other->outsideUntouched;
    positionsInSamples = other->positionsInSamples;
    declickLength = other->declickLength;
    SetFilterResonance(other->filterResonance);
    SetFilterIndex(other->filterIndex);

    // The curves follow from the points.
    RebuildAttackCurve();
    RebuildReleaseCurve();
}

bool AudioEnvelopeData::Equals(const AudioEnvelopeData* other) const
{
    if (other == nullptr)
        return false;
    for (int i = 0; i < pointCount; ++i)
        if (!ApproximatelyEqual(Point(i).position, other->Point(i).position, g_compare_tolerance)
            || !ApproximatelyEqual(Point(i).level, other->Point(i).level, g_compare_tolerance))
            return false;
    return absoluteRelease == other->absoluteRelease && releaseEnabled == other->releaseEnabled
           && outsideUntouched == other->outsideUntouched && positionsInSamples == other->positionsInSamples;
}

void AudioEnvelopeData::MirrorInTime(double length)
{
    if (!releaseEnabled)
        return;

    const auto original = points;
    const auto mirrored = [length](double position) { return juce::jmax(length - position, 0.0); };
    const auto take = [&](int target, int source) {
        auto& point = Point(target);
        point.enabled = original[(size_t) source].enabled;
        point.position = mirrored(original[(size_t) source].position);
        point.level = original[(size_t) source].level;
    };
    const auto takeControl = [&](int target, int source) {
        const auto& from = original[(size_t) source];
        auto& point = Point(target);
        point.enabled = from.enabled;
        point.position = from.enabled ? mirrored(from.position) : 0.0;
        point.level = from.enabled ? from.level : 0.0;
    };

    take(startIndex, releaseIndex);
    takeControl(attackControlIndex, releaseControlIndex);
    take(attackIndex, sustainIndex);
    take(sustainIndex, attackIndex);
    takeControl(releaseControlIndex, attackControlIndex);
    take(releaseIndex, startIndex);

    RebuildAttackCurve();
    RebuildReleaseCurve();
}

//==============================================================================
std::unique_ptr<juce::XmlElement> AudioEnvelopeData::WriteXml(const juce::String& tagName, double scale) const
{
    using namespace AudioEnvelopeDataDetail;
    const double usableScale = UsableScale(scale);
    auto element = std::make_unique<juce::XmlElement>(tagName);
    if (positionsInSamples)
        element->setAttribute("sample_rate", juce::roundToInt(AudioInterfaceProcessor::GetSampleRate()));

    for (const auto& point : points)
    {
        const double position = std::isfinite(point.position) ? point.position : 1.0;
        if (position == 0.0)
            continue;
        auto* child = element->createNewChildElement("point");
        child->setAttribute("name", point.key);
        child->setAttribute("x", FormatXmlDouble(position / usableScale));
        child->setAttribute("y", FormatXmlDouble(std::isfinite(point.level) ? point.level : 1.0));
    }
    return element;
}

void AudioEnvelopeData::ReadXml(const juce::XmlElement* element, double scale)
{
    using namespace AudioEnvelopeDataDetail;
    if (element == nullptr)
        return;

    double usableScale = UsableScale(scale);
    double storedRate = 0.0;
    if (ReadNumberAttribute(*element, "sample_rate", storedRate) && std::isfinite(storedRate) && storedRate > 0.0)
    {
        positionsInSamples = true;
        const double currentRate = AudioInterfaceProcessor::GetSampleRate();
        if (!ApproximatelyEqual(storedRate, currentRate, g_compare_tolerance) && currentRate > 0.0)
            usableScale = currentRate / storedRate;
    }

    for (auto* child : element->getChildIterator())
    {
        const juce::String name = child->getStringAttribute("name");
        const bool isControl = name == "attack_control" || name == "release_control";

        double x = 0.0;
        if (!ReadNumberAttribute(*child, "x", x) || !std::isfinite(x))
            x = 0.0;

        double level = isControl ? 0.5 : 0.0;
        if (name == "sustain" || name == "attack")
            level = 1.0;
        else if (ReadNumberAttribute(*child, "y", level) && !std::isfinite(level))
            level = 1.0;

        if (!absoluteRelease && x > 0.0 && (name == "sustain" || name == "release_control" || name == "release"))
            x = -x;

        for (auto& point : points)
        {
            if (point.key == name)
            {
                point.level = level;
                point.position = x * usableScale;
                point.enabled = x != 0.0;
                break;
            }
        }
    }

    RebuildAttackCurve();
    RebuildReleaseCurve();
}
