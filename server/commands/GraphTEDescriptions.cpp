// Command handlers of the graph server for description texts.
#include "server/GraphTE.h"

#include "audio/AudioInterfaceProcessor.h"
#include "audio/RecordingCalibrationProcessor.h"
#include "server/DataVar.h"
#include "server/RequestVocabulary.h"

DataVar GraphTE::HandleDescription(int dataType, const DataVar& value1, const DataVar& value2, const DataVar& value3)
{
    juce::ignoreUnused(value1, value2, value3);

    DataVar result;
    switch (dataType)
    {
        // Read only: the latency tester's status text.
        case DT_RECORDING_CALIBRATION:
        {
            auto* calibration = GetCalibrationProcessor();
            if (calibration == nullptr)
                return result;
            result.SetString(calibration->GetStatusText());
            return result;
        }

        // The model objects' descriptions, the live controls, the set, lesson steps and the
        // controller map's entries come with their objects' commands.
        default:
            return result;
    }
}
