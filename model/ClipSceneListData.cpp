#include "model/ClipSceneListData.h"
#include "model/ClipPatternData.h"

#include "model/ClipPaletteSource.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

std::atomic<ClipPaletteSource*> ClipSceneListData::paletteSource { nullptr };

ClipSceneListData::ClipSceneListData() = default;
ClipSceneListData::~ClipSceneListData() = default;

void ClipSceneListData::SetPaletteSource(ClipPaletteSource* source)
{
    paletteSource = source;
}

ClipPaletteSource* ClipSceneListData::GetPaletteSource()
{
    return paletteSource.load();
}

int ClipSceneListData::GetPaletteSize()
{
    auto* source = paletteSource.load();
    return source != nullptr ? juce::jmax(0, source->GetClipPaletteSize()) : 0;
}

bool ClipSceneListData::ReadXml(const juce::XmlElement* element)
{
    if (element == nullptr || ! element->hasTagName("clip_scene_list"))
        return false;

    Clear();

    // The list's own keys are read back too, so its identity and selected scene survive a save.
    ChildListData::ReadXml(element);
    const int selected = GetStoredSelectedIndex();

    for (auto* child : element->getChildWithTagNameIterator("clip_scene"))
    {
        ClipSceneData::Ptr scene = new ClipSceneData();
        scene->ReadXml(child);
        AddChild(scene.get(), -1);
    }

    SelectChild(juce::isPositiveAndBelow(selected, GetNumChildren()) ? selected : -1, true);
    return true;
}

void ClipSceneListData::WriteXml(juce::XmlElement* element) const
{
    if (element == nullptr)
        return;

    ChildListData::WriteXml(element);

    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* scene = GetScene(i))
            scene->WriteXml(element->createNewChildElement("clip_scene"));
}

void ClipSceneListData::RemoveChild(int index, bool keepPlace)
{
    ChildListData::RemoveChild(index, keepPlace);

    if (viewportEnd > (double) GetNumChildren())
        viewportEnd = (double) GetNumChildren();
}

ClipSceneData* ClipSceneListData::GetScene(int index) const
{
    return dynamic_cast<ClipSceneData*>(GetChild(index));
}

ClipSceneData* ClipSceneListData::CreateScene(const juce::String& name, int index)
{
    ClipSceneData::Ptr scene = new ClipSceneData();
    scene->SetName(name, false);

    const int paletteSize = GetPaletteSize();
    if (paletteSize > 0)
    {
        scene->SetColorIndex(nextColourCounter % paletteSize);
        nextColourCounter = (nextColourCounter + 1) % paletteSize;
    }

    const auto letter = (juce::juce_wchar) ('A' + nextNameCounter % sceneLetterCount);
    scene->SetName(juce::String::charToString(letter), false);
    ++nextNameCounter;

    AddChild(scene.get(), index);
    return scene.get();
}

void ClipSceneListData::SetViewportStart(double x)
{
    x = juce::jmax(x, 0.0);
    if (std::abs(x - viewportStart) < 1.0e-4)
        return;

    viewportStart = x;
    PostGuiNotice(DT_CLIP_SCENE, DF_VIEWPORT_START);
}

void ClipSceneListData::SetViewportEnd(double x)
{
    x = juce::jmin(x, (double) (GetNumChildren() - 1));
    if (std::abs(x - viewportEnd) < 1.0e-4)
        return;

    viewportEnd = x;
    PostGuiNotice(DT_CLIP_SCENE, DF_VIEWPORT_END);
}

double ClipSceneListData::MoveViewport(double x)
{
    const double width = viewportEnd - viewportStart;
    const double highest = juce::jmax(0.0, (double) (GetNumChildren() - 1) - width);
    viewportStart = juce::jlimit(0.0, highest, x);
    viewportEnd = viewportStart + width;
    return viewportEnd;
}
