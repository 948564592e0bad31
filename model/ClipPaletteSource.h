#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// The clip colour palette of the current colour scheme, for clip scenes and clips. The model
// links no graphics: the interface registers one source (ClipSceneListData::SetPaletteSource)
// and keeps it alive while it is registered. Message thread.
class ClipPaletteSource
{
public:
    virtual ~ClipPaletteSource() = default;
    // Entries of the clip palette (0 for an empty palette).
    virtual int GetClipPaletteSize() const = 0;
    // ARGB of the entry's background1 colour (the colour of a scene or clip as a model object),
    // 0 <= index < size.
    virtual juce::uint32 GetClipBackgroundColour(int index) const = 0;
    // ARGB of the entry's fill colour (the colour that tints the launcher images).
    virtual juce::uint32 GetClipFillColour(int index) const = 0;
    // ARGB of the background1 colour of a default scheme entry.
    virtual juce::uint32 GetDefaultClipColour() const = 0;
};
