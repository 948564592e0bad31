#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <optional>

//==============================================================================
// One MIDI message together with where it came from: MIDI input devices, the on-screen keyboard,
// pads and live controls hand it to the graph server (DF_MIDI_INPUT_MESSAGE, the "buffer" kind
// of DataVar), the processing stream's MIDI particles embed one, and the song render uses its
// controller tests.
//
// A value type: copying copies the message and every field; the owner of a record owns its
// message. The message is held in place (no heap for messages of up to eight bytes), so records
// may be copied and tested on the audio thread. No lock: a record belongs to one thread at a time.
class MidiEventRecord
{
public:
    static constexpr int flagCount = 7;
    // Value of origin B whose pedal and wheel controllers are not treated as such (while origin A
    // is above 0).
    static constexpr int originBWithoutPedals = 11;

    // A pitch-wheel message on channel 1 at the centre (8192).
    MidiEventRecord();
    explicit MidiEventRecord(const juce::MidiMessage& message);
    MidiEventRecord(const juce::MidiMessage& message, int sourceIndex);
    // Used by the MIDI device callback.
    MidiEventRecord(const juce::MidiMessage& message, int sourceIndex, int sourceValue, int originA,
                    int originB, juce::uint8 originFlag);

    MidiEventRecord(const MidiEventRecord&) = default;
    MidiEventRecord& operator=(const MidiEventRecord&) = default;
    MidiEventRecord(MidiEventRecord&&) = default;
    MidiEventRecord& operator=(MidiEventRecord&&) = default;

    void CopyFrom(const MidiEventRecord& other);

    //==========================================================================
    bool HasMessage() const                         { return message.has_value(); }
    // Null when the record holds no message.
    const juce::MidiMessage* GetMessage() const     { return message ? &*message : nullptr; }
    void SetMessage(const juce::MidiMessage& newMessage) { message = newMessage; }
    void ClearMessage()                             { message.reset(); }

    int GetSourceIndex() const                      { return sourceIndex; }
    void SetSourceIndex(int value)                  { sourceIndex = value; }
    int GetSourceValue() const                      { return sourceValue; }
    void SetSourceValue(int value)                  { sourceValue = value; }
    int GetOriginA() const                          { return originA; }
    void SetOriginA(int value)                      { originA = value; }
    int GetOriginB() const                          { return originB; }
    void SetOriginB(int value)                      { originB = value; }
    juce::uint8 GetOriginFlag() const               { return originFlag; }
    void SetOriginFlag(juce::uint8 value)           { originFlag = value; }

    // The seven flag bytes (index 0..6; all 0 except index 4, which is 1). Outside: 0 / nothing.
    juce::uint8 GetFlag(int index) const;
    void SetFlag(int index, juce::uint8 value);
    // The second flag byte: set by the MIDI input processor for events passed through.
    bool GetThroughFlag() const                     { return flags[1] != 0; }
    void SetThroughFlag(bool through)               { flags[1] = through ? 1 : 0; }

    //==========================================================================
    // The second data byte (controller value or velocity) / 127; 0 without a message or for a
    // message shorter than three bytes.
    float GetNormalisedValue() const;
    // For a controller message: (channel - 1) * 128 + controller number (0..2047); else 0.
    int GetControllerKey() const;
    // 1..16; 0 for system messages or without a message.
    int GetChannel() const;

    // Controllers 1, 64 and 11; not when origin A is above 0 and origin B is 11.
    bool IsModulationWheel() const;
    bool IsSustainPedal() const;
    bool IsExpression() const;
    // Controllers 66 and 67 (no origin rule).
    bool IsSostenutoPedal() const;
    bool IsSoftPedal() const;
    // A controller that is none of modulation wheel, expression and sustain pedal.
    bool IsOtherController() const;

    // "status data1 data2 sourceIndex sourceValue originA originB originFlag", e.g.
    // "144 60 100 0 -1 0 0 0". Bytes the message does not have read as 0. Allocates.
    juce::String ToText() const;

private:
    bool IsControllerNumber(int number) const;
    bool OriginKeepsPedals() const;

    std::optional<juce::MidiMessage> message;
    int sourceIndex = -1;
    int sourceValue = -1;
    int originA = 0;
    int originB = 0;
    juce::uint8 originFlag = 0;
    std::array<juce::uint8, flagCount> flags { { 0, 0, 0, 0, 1, 0, 0 } };
};
