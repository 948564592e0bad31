#include "server/ServerAccessors.h"

#include "model/ProjectData.h"
#include "server/GraphTE.h"

namespace ServerAccessorsDetail
{
// The answer of the one server, or null while there is none.
template <typename Call>
auto FromServer(Call call) -> decltype(call(*g_graph_server))
{
    auto* server = g_graph_server;
    return server != nullptr ? call(*server) : nullptr;
}
} // namespace ServerAccessorsDetail

using ServerAccessorsDetail::FromServer;

SetData* ServerGetSet()
{
    return FromServer([&](GraphTE& server) { return server.GetSet(); });
}

SongData* ServerGetSong(int index)
{
    return FromServer([&](GraphTE& server) { return server.GetSong(index); });
}

TrackData* ServerGetTrack(int index)
{
    return FromServer([&](GraphTE& server) { return server.GetTrack(index); });
}

RackData* ServerGetRack()
{
    return FromServer([&](GraphTE& server) { return server.GetRack(-1); });
}

RackData* ServerGetMasterRack()
{
    return FromServer([&](GraphTE& server) { return server.GetMasterRack(); });
}

SignalChainData* ServerGetSignalChain(int index)
{
    return FromServer([&](GraphTE& server) { return server.GetSignalChain(index); });
}

StreamProcessorData* ServerGetStreamProcessor(int index)
{
    return FromServer([&](GraphTE& server) { return server.GetStreamProcessor(index); });
}

StreamProcessorData* ServerGetSelectedSlotOfChain()
{
    return FromServer([&](GraphTE& server) { return server.GetSelectedSlotOfChain(); });
}

PatternData* ServerGetPattern(int index)
{
    return FromServer([&](GraphTE& server) { return server.GetPattern(index); });
}

PatternData* ServerGetTimelinePattern(int index)
{
    return FromServer([&](GraphTE& server) { return server.GetTimelinePattern(index); });
}

ClipPatternData* ServerGetClipPattern()
{
    return FromServer([&](GraphTE& server) { return server.GetClipPattern(-1); });
}

ClipSceneData* ServerGetClipScene(int index)
{
    return FromServer([&](GraphTE& server) { return server.GetClipScene(index); });
}

NoteData* ServerGetNote(int semitone, int index)
{
    return FromServer([&](GraphTE& server) { return server.GetNote(semitone, index); });
}

AutomationCurve* ServerGetPatternCurve(int index)
{
    return FromServer([&](GraphTE& server) { return server.GetPatternCurve(index); });
}

AutomationCurve* ServerGetDrumSoundCurve()
{
    return FromServer([&](GraphTE& server) { return server.GetDrumSoundCurve(-1); });
}

AutomationCurve* ServerGetRackCurve()
{
    return FromServer([&](GraphTE& server) { return server.GetRackCurve(-1); });
}

AutomationCurve* ServerGetCurveOfType(int dataType, int index)
{
    return FromServer([&](GraphTE& server) { return server.GetCurveOfType(dataType, index); });
}

DrumSampler* ServerGetDrumSampler()
{
    return FromServer([&](GraphTE& server) { return server.GetDrumSampler(); });
}

DrumSound* ServerGetDrumSound(const DataVar& value)
{
    return FromServer([&](GraphTE& server) { return server.GetDrumSoundByVar(value); });
}

AutoTestData* ServerGetAutoTest()
{
    return FromServer([&](GraphTE& server) { return server.GetAutoTest(); });
}

SongStarterLists* ServerGetHomeScreenContent()
{
    return FromServer([&](GraphTE& server) { return server.GetHomeScreenContent(); });
}

ModelClipboard* ServerGetClipboard()
{
    auto* server = g_graph_server;
    auto* project = server != nullptr ? server->GetProject() : nullptr;
    return project != nullptr ? &project->GetClipboard() : nullptr;
}
