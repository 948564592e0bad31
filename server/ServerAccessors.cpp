#include "server/ServerAccessors.h"

#include "model/ProjectData.h"
#include "server/GraphTE.h"

SetData* ServerGetSet()
{
    auto* server = g_graph_server;
    return server != nullptr ? server->GetSet() : nullptr;
}

SongData* ServerGetSong(int index)
{
    auto* server = g_graph_server;
    return server != nullptr ? server->GetSong(index) : nullptr;
}

TrackData* ServerGetTrack(int index)
{
    auto* server = g_graph_server;
    return server != nullptr ? server->GetTrack(index) : nullptr;
}

RackData* ServerGetRack()
{
    auto* server = g_graph_server;
    return server != nullptr ? server->GetRack(-1) : nullptr;
}

RackData* ServerGetMasterRack()
{
    auto* server = g_graph_server;
    return server != nullptr ? server->GetMasterRack() : nullptr;
}

SignalChainData* ServerGetSignalChain(int index)
{
    auto* server = g_graph_server;
    return server != nullptr ? server->GetSignalChain(index) : nullptr;
}

StreamProcessorData* ServerGetStreamProcessor(int index)
{
    auto* server = g_graph_server;
    return server != nullptr ? server->GetStreamProcessor(index) : nullptr;
}

StreamProcessorData* ServerGetSelectedSlotOfChain()
{
    auto* server = g_graph_server;
    return server != nullptr ? server->GetSelectedSlotOfChain() : nullptr;
}

PatternData* ServerGetPattern(int index)
{
    auto* server = g_graph_server;
    return server != nullptr ? server->GetPattern(index) : nullptr;
}

PatternData* ServerGetTimelinePattern(int index)
{
    auto* server = g_graph_server;
    return server != nullptr ? server->GetTimelinePattern(index) : nullptr;
}

ClipPatternData* ServerGetClipPattern()
{
    auto* server = g_graph_server;
    return server != nullptr ? server->GetClipPattern(-1) : nullptr;
}

ClipSceneData* ServerGetClipScene(int index)
{
    auto* server = g_graph_server;
    return server != nullptr ? server->GetClipScene(index) : nullptr;
}

NoteData* ServerGetNote(int semitone, int index)
{
    auto* server = g_graph_server;
    return server != nullptr ? server->GetNote(semitone, index) : nullptr;
}

AutomationCurve* ServerGetPatternCurve(int index)
{
    auto* server = g_graph_server;
    return server != nullptr ? server->GetPatternCurve(index) : nullptr;
}

AutomationCurve* ServerGetDrumSoundCurve()
{
    auto* server = g_graph_server;
    return server != nullptr ? server->GetDrumSoundCurve(-1) : nullptr;
}

AutomationCurve* ServerGetRackCurve()
{
    auto* server = g_graph_server;
    return server != nullptr ? server->GetRackCurve(-1) : nullptr;
}

AutomationCurve* ServerGetCurveOfType(int dataType, int index)
{
    auto* server = g_graph_server;
    return server != nullptr ? server->GetCurveOfType(dataType, index) : nullptr;
}

DrumSampler* ServerGetDrumSampler()
{
    auto* server = g_graph_server;
    return server != nullptr ? server->GetDrumSampler() : nullptr;
}

DrumSound* ServerGetDrumSound(const DataVar& value)
{
    auto* server = g_graph_server;
    return server != nullptr ? server->GetDrumSoundByVar(value) : nullptr;
}

AutoTestData* ServerGetAutoTest()
{
    auto* server = g_graph_server;
    return server != nullptr ? server->GetAutoTest() : nullptr;
}

SongStarterLists* ServerGetHomeScreenContent()
{
    auto* server = g_graph_server;
    return server != nullptr ? server->GetHomeScreenContent() : nullptr;
}

ModelClipboard* ServerGetClipboard()
{
    auto* server = g_graph_server;
    auto* project = server != nullptr ? server->GetProject() : nullptr;
    return project != nullptr ? &project->GetClipboard() : nullptr;
}
