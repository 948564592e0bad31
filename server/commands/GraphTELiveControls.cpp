// Command handlers of the graph server for the live-control surfaces and the MPE channel.
#include "server/GraphTE.h"

#include "model/RackData.h"
#include "server/DataVar.h"
#include "server/RequestVocabulary.h"

DataVar GraphTE::HandleMidiChannel(int dataType, const DataVar& value1, const DataVar& value2, const DataVar& value3)
{
    juce::ignoreUnused(value1, value2, value3);

    switch (dataType)
    {
        case DT_MPE_CHANNEL:
        {
            // A rack that plays MPE gives every new note a channel of its own; otherwise all
            // notes share channel 1.
            const auto* rack = GetRack(-1);
            if (rack != nullptr && rack->IsFirstProcessorMarked())
                return DataVar::FromInt(AllocateMidiChannel());
            return DataVar::FromInt(1);
        }

        // The live controls' types (34, 36, 38, 40: the channel of a control's first action) are
        // not served yet: they answer empty until the live controls' MIDI messages are.
        default:
            return {};
    }
}
