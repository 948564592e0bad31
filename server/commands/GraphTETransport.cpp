// Command handlers of the graph server for the transport: play and stop.
#include "server/GraphTE.h"

#include "audio/AudioInterfaceProcessor.h"
#include "audio/RecordingCalibrationProcessor.h"
#include "server/DataVar.h"
#include "server/RequestVocabulary.h"

namespace GraphTETransportDetail
{
// A flag is a number or a bool.
bool IsFlag(const DataVar& value)
{
    const int kind = value.GetKind();
    return kind == DataVar::kindInt || kind == DataVar::kindDouble || kind == DataVar::kindBool;
}
} // namespace GraphTETransportDetail

DataVar GraphTE::HandlePlay(int dataType, const DataVar& value1, const DataVar& value2, const DataVar& value3)
{
    using namespace GraphTETransportDetail;
    juce::ignoreUnused(value1, value3);

    DataVar result;
    switch (dataType)
    {
        case DT_RECORDING_CALIBRATION:
        {
            auto* calibration = GetCalibrationProcessor();
            if (calibration == nullptr)
                return result;
            if (IsFlag(value2))
            {
                if (value2.GetBool())
                    calibration->Start();
                else
                    calibration->Stop();
                PostGuiNotice(DT_RECORDING_CALIBRATION, DF_PLAY, {}, {}, {});
            }
            result.SetBool(calibration->IsRunning());
            return result;
        }

        // DT_SONG, DT_PATTERN, DT_METRONOME and DT_CLIP_SCENE come with the song transport.
        default:
            return result;
    }
}

DataVar GraphTE::HandleStop(int dataType, const DataVar& value1, const DataVar& value2, const DataVar& value3)
{
    using namespace GraphTETransportDetail;
    juce::ignoreUnused(value1, value3);

    DataVar result;
    switch (dataType)
    {
        case DT_RECORDING_CALIBRATION:
        {
            auto* calibration = GetCalibrationProcessor();
            if (calibration == nullptr)
                return result;
            if (IsFlag(value2))
                calibration->Stop();
            result.SetBool(! calibration->IsRunning());
            return result;
        }

        // DT_SONG, DT_PATTERN, DT_DRUM_SOUND and DT_CLIP_SCENE come with the song transport.
        default:
            return result;
    }
}
