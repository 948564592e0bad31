// The graph server's share of each audio block: the set's render between the audio interface's
// jacks, and the load meter around the block.
#include "server/GraphTE.h"

#include "audio/AudioInterfaceProcessor.h"
#include "model/ProjectData.h"
#include "model/SetData.h"
#include "model/SongData.h"

void GraphTE::RenderBlock(double timeMs, AudioInterfaceProcessor* box)
{
    // The block's time is the interface's last callback time, which the players read themselves.
    juce::ignoreUnused(timeMs);

    // A recording that waited for input has had its first note: the flag goes down.
    EndRecordStartAfterInput();

    auto* set = GetSet();
    if (set == nullptr)
    {
        if (box != nullptr)
            box->ClearInputs();
        return;
    }

    if (auto* song = set->GetSongAt(-1))
        PublishPlaybackTempo(song->GetBpm(), song->GetTimeSignatureNumerator(), song->GetTimeSignatureDenominator());

    if (box != nullptr)
        box->PassInputsTo(set);

    set->Render();

    if (box != nullptr)
        set->PassOutputsTo(box);
    else
        set->ClearOutputs();
}

void GraphTE::BeginCpuMeasure()
{
    if (project != nullptr)
        project->GetLoadMeter().BeginBlock();
}

void GraphTE::EndCpuMeasure()
{
    if (project != nullptr)
        project->GetLoadMeter().EndBlock();
}
