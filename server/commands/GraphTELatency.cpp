// Command handlers of the graph server for latencies.
#include "server/GraphTE.h"

#include "audio/AudioInterfaceProcessor.h"
#include "audio/RecordingCalibrationProcessor.h"
#include "server/DataVar.h"
#include "server/RequestVocabulary.h"

DataVar GraphTE::HandleLatency(int dataType, const DataVar& value1, const DataVar& value2, const DataVar& value3)
{
    juce::ignoreUnused(value1, value2, value3);

    DataVar result;
    switch (dataType)
    {
        case DT_RECORDING_CALIBRATION:
        {
            auto* calibration = GetCalibrationProcessor();
            if (calibration == nullptr)
                return result;
            result.SetInt(calibration->GetResult());
            return result;
        }

        // DT_STREAM_PROCESSOR (a slot's plug-in latency) comes with the processor slots.
        default:
            return result;
    }
}
