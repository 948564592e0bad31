#pragma once
#include <juce_core/juce_core.h>

#include "model/SwingPreset.h"

//==============================================================================
// The swing presets of the library's "Swing Presets" folder, sorted by name, and the selected
// one. The graph server owns one; it loads at the server's initialisation and on request.
//
// Threads: no lock of its own; runs on the thread that handles the request, under the graph
// server's lock. Load and Remove touch files: never on the audio thread.
class SwingPresetList
{
public:
    SwingPresetList();
    ~SwingPresetList();

    // Releases every preset, then reads every "*.swing" file of the preset folder and its
    // sub-folders into a new preset each (one that cannot be read keeps the defaults and an empty
    // name) and sorts them by name, comparing code points (upper case before lower case). The
    // selected index is kept. A missing folder gives an empty list.
    void Load();

    // A negative index means the selected preset. Null when there is none or out of range. The
    // pointer is valid until the list changes (Load, Remove, SaveAs); keep a SwingPreset::Ptr to
    // hold a preset longer.
    SwingPreset* GetPreset(int index) const;
    int GetNumPresets() const                       { return presets.size(); }

    int GetSelectedIndex() const                    { return selectedIndex; }
    void SetSelectedIndex(int index)                { selectedIndex = index; }

    // RemoveByName (name), then appends (unsorted) and answers a new preset of that name with
    // every other field at its default. The caller fills and saves it (SwingPreset::SavePresetFile).
    // The reference keeps the preset alive across a later Load, which releases the list's own.
    SwingPreset::Ptr SaveAs(const juce::String& name);

    // The first preset whose name equals the name exactly: its file is deleted and it leaves the
    // list. Nothing when none matches.
    void RemoveByName(const juce::String& name);

    // For a valid index: deletes that preset's file, takes it out of the list and loads again.
    void Remove(int index);

private:
    int selectedIndex = -1;
    juce::ReferenceCountedArray<SwingPreset> presets;

    JUCE_DECLARE_NON_COPYABLE(SwingPresetList)
};
