#pragma once
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

//==============================================================================
// A fixed ring of small messages from the audio thread to the message thread: the engine's way
// to send a graph request or post a notice from a block without allocating or locking. The audio
// thread pushes; a message-thread timer drains the ring and performs each message there.
//
// One writer (the audio thread) and one reader (the message thread) at a time. A full ring drops
// the message and counts the drop.
class EngineMessageRing
{
public:
    enum Kind
    {
        graphRequest = 0,   // SendGraphRequest (data type, data function, value)
        guiNotice = 1       // PostGuiNotice (data type, data function, value)
    };

    // What the value of a message is: none (an empty value), a bool, an int or a double.
    enum ValueKind
    {
        noValue = 0,
        boolValue = 1,
        intValue = 2,
        doubleValue = 3
    };

    struct Message
    {
        int kind = graphRequest;
        int dataType = 0;
        int dataFunction = 0;
        int valueKind = noValue;
        double value = 0.0;
    };

    static constexpr int capacity = 256;

    // Audio thread. False (and one more drop) when the ring is full.
    bool Push(const Message& message);
    bool PushRequest(int dataType, int dataFunction, int valueKind = noValue, double value = 0.0);
    bool PushNotice(int dataType, int dataFunction, int valueKind = noValue, double value = 0.0);

    // Message thread: the oldest message, false when the ring is empty.
    bool Pop(Message& message);

    int GetNumDropped() const { return dropped.load(); }

private:
    std::array<Message, capacity> messages {};
    juce::AbstractFifo fifo { capacity };
    std::atomic<int> dropped { 0 };
};
