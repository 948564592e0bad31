#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// The track palette of the current colour scheme. The model links no graphics: the interface
// registers one source (TrackData::SetColourSource) and keeps it alive while it is registered.
// Message thread.
class TrackColourSource
{
public:
    virtual ~TrackColourSource() = default;
    // Entries of the scheme's track palette (0 for an empty palette).
    virtual int GetTrackPaletteSize() const = 0;
    // ARGB of the entry at 0 <= index < size.
    virtual juce::uint32 GetTrackPaletteColour(int index) const = 0;
    // ARGB of the scheme's default colour.
    virtual juce::uint32 GetDefaultColour() const = 0;
};
