#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// The base of the jacks through which audio and MIDI move between the objects of the engine
// (AudioJack, MidiJack, owned by an IOBox). A jack answers a level pair for meters.
class VUJack
{
public:
    // Two level values for a meter; both 0 for an empty jack.
    struct Level
    {
        double first = 0.0;
        double second = 0.0;
    };

    VUJack() = default;
    virtual ~VUJack();

    VUJack(const VUJack&) = delete;
    VUJack& operator=(const VUJack&) = delete;

    // The level of what the jack holds now. Any thread (meters read it on the message thread).
    virtual Level GetLevel() const = 0;
};
