#include "model/SwingPresetList.h"

#include "core/Profiler.h"
#include "core/SharedConstants.h"

#include <algorithm>

SwingPresetList::SwingPresetList() = default;

SwingPresetList::~SwingPresetList() = default;

void SwingPresetList::Load()
{
    Profiler profiler("SwingPresetList::Load", true);
    presets.clear();

    const auto folder = SwingPreset::GetPresetFolder();
    if (folder == juce::File() || !folder.isDirectory())
        return;

    // A linked folder that leads back up is walked once, not forever.
    const auto files = folder.findChildFiles(juce::File::findFiles, true,
                                             juce::String("*") + g_swing_preset_extension,
                                             juce::File::FollowSymlinks::noCycles);
    for (const auto& file : files)
    {
        SwingPreset::Ptr preset = new SwingPreset();
        preset->LoadFromFile(file);
        preset->SetSourceFile(file);
        presets.add(preset);
    }

    std::stable_sort(presets.begin(), presets.end(), [](const SwingPreset* a, const SwingPreset* b) {
        return a->GetName().compare(b->GetName()) < 0;
    });
}

SwingPreset* SwingPresetList::GetPreset(int index) const
{
    return presets[index < 0 ? selectedIndex : index].get();
}

SwingPreset::Ptr SwingPresetList::SaveAs(const juce::String& name)
{
    RemoveByName(name);
    SwingPreset::Ptr preset = new SwingPreset();
    preset->SetName(name);
    presets.add(preset);
    return preset;
}

void SwingPresetList::RemoveByName(const juce::String& name)
{
    for (int i = 0; i < presets.size(); ++i)
    {
        if (presets.getUnchecked(i)->GetName() == name)
        {
            SwingPreset::DeletePresetFile(presets.getUnchecked(i).get());
            presets.remove(i);
            return;
        }
    }
}

void SwingPresetList::Remove(int index)
{
    if (!juce::isPositiveAndBelow(index, presets.size()))
        return;
    SwingPreset::DeletePresetFile(presets.getUnchecked(index).get());
    presets.remove(index);
    Load();
}
