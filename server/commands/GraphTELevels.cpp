// Command handlers of the graph server for levels: post gains and sensitivities. Levels travel as
// fader positions: 0 silence, 0.8 unity gain, 1.0 +10 dB, with a floor of -50 dB.
#include "server/GraphTE.h"

#include "audio/AudioInterfaceProcessor.h"
#include "audio/RecordingCalibrationProcessor.h"
#include "core/NumericCompare.h"
#include "server/DataVar.h"
#include "server/RequestVocabulary.h"

namespace GraphTELevelsDetail
{
constexpr double unityPosition = 0.8;
constexpr double floorDecibels = -50.0;

double PositionToGain(double position)
{
    return FaderPositionToGain(position, unityPosition, floorDecibels);
}

double GainToPosition(double gain)
{
    return GainToFaderPosition(gain, unityPosition, floorDecibels);
}
} // namespace GraphTELevelsDetail

DataVar GraphTE::HandlePostGain(int dataType, const DataVar& value1, const DataVar& value2, const DataVar& value3)
{
    using namespace GraphTELevelsDetail;
    juce::ignoreUnused(value1, value3);

    // The model's post gains record their undo step (type, DF_POST_GAIN) before a change; the
    // latency tester's tone level is not part of the document and has none.
    DataVar result;
    switch (dataType)
    {
        case DT_RECORDING_CALIBRATION:
        {
            auto* calibration = GetCalibrationProcessor();
            if (calibration == nullptr)
                return result;
            // The knob's range 0...1 covers positions 0...0.8: its top is unity gain.
            if (value2.GetKind() == DataVar::kindDouble)
                calibration->SetToneAmplitude(PositionToGain(value2.GetDouble() * 0.8));
            result.SetDouble(GainToPosition(calibration->GetToneAmplitude()) * 1.25);
            return result;
        }

        // The songs, tracks, patterns, racks, chains, slots, the global gain, the metronome and the
        // drum sampler come with the mixer's level commands.
        default:
            return result;
    }
}

DataVar GraphTE::HandleSensitivity(int dataType, const DataVar& value1, const DataVar& value2, const DataVar& value3)
{
    using namespace GraphTELevelsDetail;
    juce::ignoreUnused(value1, value3);

    DataVar result;
    switch (dataType)
    {
        case DT_RECORDING_CALIBRATION:
        {
            auto* calibration = GetCalibrationProcessor();
            if (calibration == nullptr)
                return result;
            if (value2.GetKind() == DataVar::kindDouble)
                calibration->SetSensitivity(PositionToGain(value2.GetDouble()));
            result.SetDouble(GainToPosition(calibration->GetSensitivity()));
            return result;
        }

        // The live controls' sensitivity comes with the live-control surfaces.
        default:
            return result;
    }
}
