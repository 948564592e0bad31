#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "model/AudioEnvelopeData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <iterator>
#include <limits>

namespace AudioEnvelopeDataTestDetail
{
// The fade law: level 0 is silence, otherwise (1 - level) x -50 dB.
double Gain(double level)
{
    level = juce::jlimit(0.0, 1.0, level);
    return level <= 0.0 ? 0.0 : std::pow(10.0, (1.0 - level) * -50.0 / 20.0);
}

double Slope(double px, double py, double qx, double qy)
{
    return (qy - py) / (std::abs(qx - px) >= 0.001 ? qx - px : 0.001);
}

double Soften(double slope)
{
    return std::abs(slope) < 0.75 ? slope * std::abs(slope) : slope;
}

// The textbook cubic Hermite curve through three points with the chord-slope tangents (the end
// tangents softened).
double HermiteAt(const double (&x)[3], const double (&y)[3], double at)
{
    const double d[3] = { Soften(Slope(x[0], y[0], x[1], y[1])), Slope(x[0], y[0], x[2], y[2]),
                          Soften(Slope(x[1], y[1], x[2], y[2])) };
    const int i = at <= x[1] ? 0 : 1;
    const double h = x[i + 1] - x[i];
    const double t = (at - x[i]) / h, t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * y[i] + (t3 - 2 * t2 + t) * h * d[i] + (-2 * t3 + 3 * t2) * y[i + 1]
           + (t3 - t2) * h * d[i + 1];
}

juce::AudioBuffer<float> Filled(int samples, float channel0, float channel1)
{
    juce::AudioBuffer<float> buffer(2, samples);
    juce::FloatVectorOperations::fill(buffer.getWritePointer(0), channel0, samples);
    juce::FloatVectorOperations::fill(buffer.getWritePointer(1), channel1, samples);
    return buffer;
}

// Applies the envelope block by block (sample units) over one buffer.
void ApplyInBlocks(AudioEnvelopeData& envelope, juce::AudioBuffer<float>& buffer, int blockSize, double endPosition)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int length = juce::jmin(blockSize, buffer.getNumSamples() - start);
        envelope.ApplyToBuffer(buffer, start, start, length, 120.0, endPosition);
    }
}

juce::String ToText(const juce::XmlElement& element)
{
    return element.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

std::unique_ptr<juce::XmlElement> Parse(const juce::String& text)
{
    return juce::parseXML(text);
}
} // namespace AudioEnvelopeDataTestDetail

class AudioEnvelopeDataTest : public ::testing::Test
{
protected:
    void SetUp() override { AudioInterfaceProcessor::SetSampleRate(44100.0); }
};

// A new envelope, a level-1 stage and filter mode change nothing.
TEST_F(AudioEnvelopeDataTest, NewEnvelopeLeavesAudioAlone)
{
    using namespace AudioEnvelopeDataTestDetail;
    AudioEnvelopeData fresh;
    fresh.SetDeclickLength(0.0);
    EXPECT_EQ(fresh.GetAttackPoint().level, 1.0);
    EXPECT_FALSE(fresh.GetAttackPoint().enabled);

    AudioEnvelopeData filtered;
    filtered.SetDeclickLength(0.0);
    filtered.SetAttackPoint(441.0, 1.0);
    filtered.SetMode(AudioEnvelopeData::filterMode);

    for (auto* envelope : { &fresh, &filtered })
    {
        auto buffer = Filled(4096, 0.5f, -0.25f);
        ApplyInBlocks(*envelope, buffer, 512, -1.0);
        envelope->ApplyToBuffer(buffer, 0.0, 0.0, 1.0, 120.0, -1.0);   // beat units
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            ASSERT_EQ(buffer.getSample(0, i), 0.5f) << i;
            ASSERT_EQ(buffer.getSample(1, i), -0.25f) << i;
        }
    }
}

// Sample units: the attack fades in exactly the samples from the start point to the attack point;
// before the start the start level (0) holds, from the attack point on the audio is untouched.
// Split into blocks the fade keeps its course: each block ramps between the gains of the levels at
// its ends.
TEST_F(AudioEnvelopeDataTest, SampleUnitAttackFadesExactlyItsSamples)
{
    using namespace AudioEnvelopeDataTestDetail;
    struct Case
    {
        double start, attack;
        int blockSize;
    };
    for (const Case c : { Case { 0, 441, 44100 }, Case { 0, 441, 100 }, Case { 100, 541, 64 }, Case { 37, 1000, 4096 } })
    {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " attack " << c.attack << " blocks " << c.blockSize);
        AudioEnvelopeData envelope;
        envelope.SetDeclickLength(0.0);
        envelope.SetStartPoint(c.start, 0.0);
        envelope.SetAttackPoint(c.attack, 1.0);

        auto buffer = Filled(8192, 1.0f, 1.0f);
        ApplyInBlocks(envelope, buffer, c.blockSize, -1.0);

        const int start = (int) c.start, attack = (int) c.attack;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float value = buffer.getSample(ch, i);
                if (i < start)
                    ASSERT_EQ(value, 0.0f) << i;
                else if (i >= attack)
                    ASSERT_EQ(value, 1.0f) << i;
                else
                {
                    ASSERT_LT(value, 1.0f) << i;
                    if (i > start)
                        ASSERT_GT(value, buffer.getSample(ch, i - 1)) << i;
                    if (c.blockSize >= attack)
                        ASSERT_NEAR(value, (i - c.start) / (c.attack - c.start), 2e-5) << i;   // one straight ramp
                    if (i % c.blockSize == 0)
                        ASSERT_NEAR(value, Gain((i - c.start) / (c.attack - c.start)), 2e-5) << i;
                }
            }
    }

    // Beat units: a half-beat attack at 120 BPM and 44100 Hz covers 11025 samples.
    AudioEnvelopeData beats;
    beats.SetDeclickLength(0.0);
    beats.SetAttackPoint(0.5, 1.0);
    auto buffer = Filled(22050, 1.0f, 1.0f);
    beats.ApplyToBuffer(buffer, 0.0, 0.0, 1.0, 120.0, -1.0);
    EXPECT_EQ(buffer.getSample(0, 0), 0.0f);
    EXPECT_LT(buffer.getSample(0, 11024), 1.0f);
    EXPECT_EQ(buffer.getSample(0, 11025), 1.0f);
    EXPECT_NEAR(buffer.getSample(0, 5000), 5000.0 / 11025.0, 1e-4);
}

// The release falls from the sustain level to the release level and then holds it; a relative
// release is placed from the end position.
TEST_F(AudioEnvelopeDataTest, ReleaseFallsAndHoldsItsLevel)
{
    using namespace AudioEnvelopeDataTestDetail;
    AudioEnvelopeData absolute;
    absolute.SetDeclickLength(0.0);
    absolute.SetSustainPoint(1000.0, 1.0);
    absolute.SetReleasePoint(1441.0, 0.0);

    AudioEnvelopeData relative;
    relative.SetDeclickLength(0.0);
    relative.SetRelativeRelease();
    const auto element = Parse(R"(<envelope><point name="sustain" x="1441" y="1"/><point name="release" x="1000" y="0"/></envelope>)");
    relative.ReadXml(element.get(), 1.0);
    EXPECT_EQ(relative.GetReleasePoint().position, -1000.0);
    EXPECT_EQ(relative.GetSustainPoint().position, -1441.0);

    struct Case
    {
        AudioEnvelopeData* envelope;
        double endPosition;
        int releaseStart, releaseEnd, blockSize;
    };
    for (const Case c : { Case { &absolute, -1.0, 1000, 1441, 4096 }, Case { &absolute, -1.0, 1000, 1441, 128 },
                          Case { &relative, 2441.0, 1000, 1441, 4096 }, Case { &relative, 3000.0, 1559, 2000, 333 } })
    {
        SCOPED_TRACE(testing::Message() << "release " << c.releaseStart << " blocks " << c.blockSize);
        auto buffer = Filled(8192, 1.0f, 1.0f);
        ApplyInBlocks(*c.envelope, buffer, c.blockSize, c.endPosition);
        const int length = c.releaseEnd - c.releaseStart;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float value = buffer.getSample(1, i);
            if (i < c.releaseStart)
                ASSERT_EQ(value, 1.0f) << i;
            else if (i >= c.releaseEnd)
                ASSERT_EQ(value, 0.0f) << i;
            else
            {
                ASSERT_GT(value, 0.0f) << i;
                if (i > c.releaseStart)
                    ASSERT_LT(value, buffer.getSample(1, i - 1)) << i;
                if (c.blockSize > c.releaseEnd)
                    ASSERT_NEAR(value, 1.0 - (double) (i - c.releaseStart) / length, 2e-5) << i;
            }
        }
    }
}

// With a control point the attack and the release follow the Hermite curve through their three
// points (the gain at each 32-sample step is that of the curve's level); resetting the control
// point makes the attack straight again.
TEST_F(AudioEnvelopeDataTest, CurvesFollowTheHermiteCurveAndResetToStraight)
{
    using namespace AudioEnvelopeDataTestDetail;
    AudioEnvelopeData envelope;
    envelope.SetDeclickLength(0.0);
    envelope.SetAttackPoint(441.0, 1.0);
    envelope.SetAttackControlPoint(100.0, 0.9);
    envelope.SetRelativeRelease();
    envelope.SetSustainPoint(-541.0, 1.0);
    envelope.SetReleaseControlPoint(-400.0, 0.2);
    envelope.SetReleasePoint(-100.0, 0.0);
    ASSERT_TRUE(envelope.IsAttackCurveReady());
    ASSERT_TRUE(envelope.IsReleaseCurveReady());

    const double endPosition = 2000.0;   // the release runs from 1459 to 1900
    auto buffer = Filled(4096, 1.0f, 1.0f);
    envelope.ApplyToBuffer(buffer, 0.0, 0.0, 4096.0, 120.0, endPosition);

    const double attackX[3] = { 0, 100, 441 }, attackY[3] = { 0, 0.9, 1 };
    for (int i = 0; i < 441; i += 32)
        EXPECT_NEAR(buffer.getSample(0, i), Gain(HermiteAt(attackX, attackY, i)), 2e-5) << i;

    const double releaseX[3] = { -541, -400, -100 }, releaseY[3] = { 1, 0.2, 0 };
    for (int i = 0; i < 441; i += 32)
        EXPECT_NEAR(buffer.getSample(1, 1459 + i), Gain(HermiteAt(releaseX, releaseY, -541.0 + i)), 2e-5) << i;
    for (int i = 441; i < 1459; ++i)
        ASSERT_EQ(buffer.getSample(0, i), 1.0f) << i;
    for (int i = 1900; i < 4096; ++i)
        ASSERT_EQ(buffer.getSample(0, i), 0.0f) << i;

    envelope.SetAttackControlPoint(0.0, 0.5);
    EXPECT_FALSE(envelope.GetAttackControlPoint().enabled);
    auto straight = Filled(1024, 1.0f, 1.0f);
    envelope.ApplyToBuffer(straight, 0.0, 0.0, 1024.0, 120.0, -1.0);
    for (int i = 0; i < 441; ++i)
        ASSERT_NEAR(straight.getSample(0, i), i / 441.0, 2e-5) << i;
    EXPECT_EQ(straight.getSample(0, 441), 1.0f);

    // A control point outside its stage cannot bend it: the stage stays straight.
    envelope.SetAttackControlPoint(600.0, 0.9);
    EXPECT_TRUE(envelope.GetAttackControlPoint().enabled);
    EXPECT_FALSE(envelope.IsAttackCurveReady());
    auto outside = Filled(1024, 1.0f, 1.0f);
    envelope.ApplyToBuffer(outside, 0.0, 0.0, 1024.0, 120.0, -1.0);
    EXPECT_NEAR(outside.getSample(0, 200), 200.0 / 441.0, 2e-5);
}

// A short attack onto loud audio is stretched to the declick window scaled by the sample's
// magnitude (either channel), across blocks; quiet audio keeps the attack.
TEST_F(AudioEnvelopeDataTest, DeclickStretchesShortAttacksOntoLoudAudio)
{
    using namespace AudioEnvelopeDataTestDetail;
    // 0.0625 beat at 120 BPM and 44100 Hz is 1378 samples; half of it 689.
    for (const int blockSize : { 4096, 256 })
    {
        SCOPED_TRACE(blockSize);
        AudioEnvelopeData envelope;
        envelope.SetAttackPoint(0.0, 1.0);
        auto buffer = Filled(4096, 0.1f, -0.5f);
        ApplyInBlocks(envelope, buffer, blockSize, -1.0);
        EXPECT_EQ(buffer.getSample(0, 0), 0.0f);
        for (int i = 1; i < 689; ++i)
            ASSERT_GT(buffer.getSample(0, i), buffer.getSample(0, i - 1)) << i;
        EXPECT_LT(buffer.getSample(0, 688), 0.1f);
        for (int i = 689; i < 4096; ++i)
            ASSERT_EQ(buffer.getSample(0, i), 0.1f) << i;
    }

    AudioEnvelopeData quiet;
    quiet.SetAttackPoint(0.0, 1.0);
    auto buffer = Filled(1024, 0.004f, -0.004f);
    ApplyInBlocks(quiet, buffer, 256, -1.0);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(buffer.getSample(0, i), 0.004f) << i;
}

TEST_F(AudioEnvelopeDataTest, PointSettersAndLookups)
{
    AudioEnvelopeData envelope;
    envelope.SetPoint(AudioEnvelopeData::decayIndex, 3.0, 0.25);
    EXPECT_EQ(envelope.GetPoint(5).position, 3.0);
    EXPECT_EQ(envelope.GetPoint(4).level, 0.25);
    EXPECT_EQ(envelope.GetPoint(9).position, 0.0);
    EXPECT_EQ(envelope.GetPoint(-1).level, 0.0);

    envelope.SetReleaseControlPoint(0.0, 0.00005);   // within 1e-4 of 0: reset
    EXPECT_FALSE(envelope.GetReleaseControlPoint().enabled);
    EXPECT_EQ(envelope.GetReleaseControlPoint().level, 0.5);
    envelope.SetAttackControlPoint(0.0, 0.00005);    // not exactly 0: set
    EXPECT_TRUE(envelope.GetAttackControlPoint().enabled);

    envelope.SetPoint(AudioEnvelopeData::attackIndex, 2.0, 1.0);
    envelope.SetPoint(AudioEnvelopeData::startIndex, 0.5, 0.0);
    EXPECT_TRUE(envelope.GetAttackPoint().enabled);
    EXPECT_FALSE(envelope.GetStartPoint().enabled);
    EXPECT_EQ(envelope.GetAttackLength(), 1.5);
}

// Copy takes points, curves and flags but not the mode; compare ignores the enabled flags; mirror
// reverses the envelope.
TEST_F(AudioEnvelopeDataTest, CopyCompareAndMirror)
{
    AudioEnvelopeData source;
    source.SetAttackPoint(4.0, 1.0);
    source.SetAttackControlPoint(1.0, 0.8);
    source.SetSustainPoint(10.0, 1.0);
    source.SetReleasePoint(12.0, 0.0);
    source.SetOutsideUntouched();
    source.SetMode(AudioEnvelopeData::filterMode);
    source.SetFilterIndex(2);

    AudioEnvelopeData copy;
    EXPECT_TRUE(copy.Differs(&source));
    copy.CopyFrom(&source);
    EXPECT_TRUE(copy.Equals(&source));
    EXPECT_TRUE(copy.IsOutsideUntouched());
    EXPECT_TRUE(copy.IsAttackCurveReady());
    EXPECT_EQ(copy.GetMode(), AudioEnvelopeData::gainMode);
    EXPECT_EQ(copy.GetFilterIndex(), 2);

    copy.SetSustainEnabled(false);
    EXPECT_TRUE(copy.Equals(&source));
    copy.SetStartPoint(0.00005, 0.0);
    EXPECT_TRUE(copy.Equals(&source));
    copy.SetStartPoint(0.001, 0.0);
    EXPECT_FALSE(copy.Equals(&source));
    EXPECT_FALSE(copy.Equals(nullptr));

    source.MirrorInTime(16.0);
    EXPECT_EQ(source.GetStartPoint().position, 4.0);     // from release 12
    EXPECT_EQ(source.GetStartPoint().level, 0.0);
    EXPECT_EQ(source.GetAttackPoint().position, 6.0);    // from sustain 10
    EXPECT_EQ(source.GetSustainPoint().position, 12.0);  // from attack 4
    EXPECT_EQ(source.GetReleasePoint().position, 16.0);  // from start 0
    EXPECT_EQ(source.GetReleaseControlPoint().position, 15.0);
    EXPECT_EQ(source.GetReleaseControlPoint().level, 0.8);
    EXPECT_FALSE(source.GetAttackControlPoint().enabled);
    EXPECT_EQ(source.GetAttackControlPoint().level, 0.0);
    EXPECT_TRUE(source.IsReleaseCurveReady());
}

// The element in its exact form; write, read, write gives the same bytes; points at position 0
// are left out and keep their values when read back.
TEST_F(AudioEnvelopeDataTest, XmlFormAndRoundTrip)
{
    using namespace AudioEnvelopeDataTestDetail;
    AudioEnvelopeData envelope;
    envelope.SetPositionsInSamples();
    envelope.SetStartPoint(12.0, 0.125);
    envelope.SetAttackControlPoint(100.5, 0.7);
    envelope.SetAttackPoint(441.0, 1.0);
    envelope.SetHoldPosition(500.0);
    envelope.SetDecayControlPoint(600.0, 0.3);
    envelope.SetSustainPoint(1000.0, 1.0);
    envelope.SetReleaseControlPoint(1100.0, 0.1);
    envelope.SetReleasePoint(1441.0, 0.05);

    const auto first = envelope.WriteXml("pattern_envelope", 1.0);
    EXPECT_EQ(ToText(*first),
              R"(<pattern_envelope sample_rate="44100"><point name="start" x="12" y="0.125"/>)"
              R"(<point name="attack_control" x="100.5" y="0.7"/><point name="attack" x="441" y="1"/>)"
              R"(<point name="hold" x="500" y="0"/><point name="decay_control" x="600" y="0.3"/>)"
              R"(<point name="sustain" x="1000" y="1"/><point name="release_control" x="1100" y="0.1"/>)"
              R"(<point name="release" x="1441" y="0.05"/></pattern_envelope>)");

    AudioEnvelopeData read;
    read.ReadXml(first.get(), 1.0);
    EXPECT_TRUE(read.ArePositionsInSamples());
    EXPECT_TRUE(read.Equals(&envelope));
    EXPECT_EQ(ToText(*read.WriteXml("pattern_envelope", 1.0)), ToText(*first));

    // Scale: positions are written divided by it and read multiplied by it.
    AudioEnvelopeData beats;
    beats.SetAttackPoint(0.1, 1.0);
    beats.SetReleasePoint(1.0 / 3.0, 0.0);
    const auto scaled = beats.WriteXml("timeline_envelope", 0.5);
    AudioEnvelopeData beatsRead;
    beatsRead.ReadXml(scaled.get(), 0.5);
    EXPECT_EQ(ToText(*beatsRead.WriteXml("timeline_envelope", 0.5)), ToText(*scaled));
    EXPECT_EQ(ToText(*beats.WriteXml("envelope", 1.0)),
              R"(<envelope><point name="attack" x="0.1" y="1"/><point name="release" x="0.3333333333333333" y="0"/></envelope>)");

    // Written at another engine rate: positions follow the rate.
    AudioInterfaceProcessor::SetSampleRate(48000.0);
    AudioEnvelopeData faster;
    faster.ReadXml(first.get(), 1.0);
    EXPECT_NEAR(faster.GetAttackPoint().position, 441.0 * 48000.0 / 44100.0, 1e-9);
    AudioInterfaceProcessor::SetSampleRate(44100.0);

    // Left out at position 0, kept when read.
    AudioEnvelopeData zero;
    zero.SetAttackPoint(0.0, 1.0);
    const auto empty = zero.WriteXml("envelope", 1.0);
    EXPECT_EQ(ToText(*empty), "<envelope/>");
    read.ReadXml(empty.get(), 1.0);
    EXPECT_EQ(read.GetAttackPoint().position, 441.0);
}

// Missing, malformed and infinite values take their defaults; unknown names, a bad rate, a bad
// scale and a missing element change nothing; attack and sustain always read level 1.
TEST_F(AudioEnvelopeDataTest, ReadXmlCopesWithBadInput)
{
    using namespace AudioEnvelopeDataTestDetail;
    AudioEnvelopeData envelope;
    envelope.SetHoldPosition(7.0);
    envelope.ReadXml(nullptr, 1.0);
    EXPECT_EQ(envelope.GetHoldPoint().position, 7.0);

    const auto element = Parse(R"(<envelope sample_rate="fast">)"
                               R"(<point name="start" x="inf" y="0.3"/>)"
                               R"(<point name="attack_control" x="abc" y="0.9"/>)"
                               R"(<point name="attack" x=" 2 " y="0.2"/>)"
                               R"(<point name="hold" x="3" y="-inf"/>)"
                               R"(<point name="decay_control" x="1e999" y="nan"/>)"
                               R"(<point name="sustain" x="5"/>)"
                               R"(<point name="release_control" x="6" y="junk"/>)"
                               R"(<point name="release" x="8x" y="0.5"/>)"
                               R"(<point name="bogus" x="9" y="1"/><point x="4"/></envelope>)");
    envelope.ReadXml(element.get(), std::numeric_limits<double>::quiet_NaN());

    struct Expected
    {
        juce::String name;
        double position, level;
        bool enabled;
    };
    const Expected expected[] = {
        { "start", 0, 0.3, false },      { "attack_control", 0, 0.9, false }, { "attack", 2, 1, true },
        { "hold", 3, 1, true },           { "decay_control", 0, 0, false },    { "sustain", 5, 1, true },
        { "release_control", 6, 0.5, true }, { "release", 0, 0.5, false },
    };
    const AudioEnvelopeData::EnvelopePoint got[] = {
        envelope.GetStartPoint(),        envelope.GetAttackControlPoint(), envelope.GetAttackPoint(),
        envelope.GetHoldPoint(),         envelope.GetDecayControlPoint(),  envelope.GetSustainPoint(),
        envelope.GetReleaseControlPoint(), envelope.GetReleasePoint(),
    };
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(got[i].key, expected[i].name);
        EXPECT_EQ(got[i].position, expected[i].position);
        EXPECT_EQ(got[i].level, expected[i].level);
        EXPECT_EQ(got[i].enabled, expected[i].enabled);
    }
    EXPECT_FALSE(envelope.ArePositionsInSamples());

    // Bad blocks leave the audio alone.
    AudioEnvelopeData fade;
    fade.SetDeclickLength(0.0);
    fade.SetAttackPoint(441.0, 1.0);
    auto buffer = Filled(512, 1.0f, 1.0f);
    fade.ApplyToBuffer(buffer, std::numeric_limits<double>::quiet_NaN(), 0.0, 512.0, 120.0, -1.0);
    fade.ApplyToBuffer(buffer, 0.0, 0.0, 0.0, 120.0, -1.0);
    fade.ApplyToBuffer(buffer, 0.0, 600.0, 512.0, 120.0, -1.0);   // offset past the buffer's end
    juce::AudioBuffer<float> empty;
    fade.ApplyToBuffer(empty, 0.0, 0.0, 512.0, 120.0, -1.0);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(buffer.getSample(0, i), 1.0f) << i;
}
