#include "model/ClipSceneData.h"

#include "model/ClipPaletteSource.h"
#include "model/ClipPatternData.h"
#include "model/ClipSceneListData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataVar.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

#include <atomic>

namespace ClipSceneDataDetail
{
std::atomic<bool> songIsPlaying { false };
std::atomic<int> playingSceneIndex { -1 };
}

ClipSceneData::ClipSceneData() = default;
ClipSceneData::~ClipSceneData() = default;

int ClipSceneData::GetDataType() const
{
    return DT_CLIP_SCENE;
}

bool ClipSceneData::ReadXml(const juce::XmlElement* element)
{
    if (! ChildListData::ReadXml(element))
        return false;

    followActive = element->getBoolAttribute("follow_active", followActive);
    SetFollowLoopCount(element->getIntAttribute("follow_loop_count", followLoopCount));
    SetColorIndex(element->getIntAttribute("color_index", colorIndex));
    return true;
}

void ClipSceneData::WriteXml(juce::XmlElement* element) const
{
    if (element == nullptr)
        return;

    ChildListData::WriteXml(element);
    element->setAttribute("follow_active", followActive ? 1 : 0);
    element->setAttribute("follow_loop_count", followLoopCount);
    element->setAttribute("color_index", colorIndex);
}

void ClipSceneData::SetValue(int dataFunction, int index, const DataVar& value, bool recordAutomation)
{
    juce::ignoreUnused(index, value, recordAutomation);
    PostGuiNotice(DT_CLIP_SCENE, dataFunction);
}

DataVar ClipSceneData::GetValue(int dataFunction, int index)
{
    if (dataFunction == DF_PLAY)
        return DataVar::FromBool(ClipSceneDataDetail::songIsPlaying.load()
                                 && ClipSceneDataDetail::playingSceneIndex.load() == index);
    return {};
}

juce::uint32 ClipSceneData::GetColour() const
{
    auto* source = ClipSceneListData::GetPaletteSource();
    if (source == nullptr)
        return GraphTEObject::GetColour();

    if (juce::isPositiveAndBelow(colorIndex, source->GetClipPaletteSize()))
        return source->GetClipBackgroundColour(colorIndex);
    return source->GetDefaultClipColour();
}

bool ClipSceneData::ShouldStopOnPlayRequest(bool songIsPlaying, int playingSceneIndex, int sceneIndex)
{
    return songIsPlaying && playingSceneIndex >= 0 && playingSceneIndex == sceneIndex;
}

void ClipSceneData::SetPlayingState(bool songIsPlaying, int playingSceneIndex)
{
    ClipSceneDataDetail::songIsPlaying = songIsPlaying;
    ClipSceneDataDetail::playingSceneIndex = playingSceneIndex;
}

void ClipSceneData::SetColorIndex(int index)
{
    const int paletteSize = ClipSceneListData::GetPaletteSize();
    if (paletteSize > 0)
        index = juce::jmax(index, 0) % paletteSize;

    colorIndex = index;
}

void ClipSceneData::SetFollowActive(bool on)
{
    if (on == followActive)
        return;

    followActive = on;
    PostGuiNotice(DT_CLIP_SCENE, DF_FOLLOW_PLAY_CURSOR);
}

void ClipSceneData::CopyFrom(const GraphTEObject* other)
{
    auto* scene = dynamic_cast<const ClipSceneData*>(other);
    if (other == nullptr || other == this)
        return;

    ChildListData::CopyFrom(other);

    if (scene == nullptr)
        return;

    SetColorIndex(scene->colorIndex);
    followActive = scene->followActive;
    followLoopCount = scene->followLoopCount;
    clips = scene->clips;
}

void ClipSceneData::CollectClips(const SongData* song, int index)
{
    clips.clear();
    if (song == nullptr)
        return;

    for (int i = 0; i < song->GetNumTracks(); ++i)
    {
        auto* track = song->GetTrack(i);
        clips.add(track != nullptr && index >= 0 ? track->GetClipPattern(index).get() : nullptr);
    }
}

ClipPatternData* ClipSceneData::GetClip(int position) const
{
    return juce::isPositiveAndBelow(position, clips.size()) ? clips.getUnchecked(position).get() : nullptr;
}
