#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// Level meters fed from below the interface. The engine hands levels to the meter data named by a
// four-integer key (data type, data function, index, sub-index); the interface's meter registry
// installs the function that takes them while it exists. Without one (and in programs without an
// interface) levels go nowhere.
//
// Any thread, the audio thread included: pushing reads one atomic pointer and calls the installed
// function, which must not allocate or wait for long.
namespace VULevels
{
struct Key
{
    int dataType = 0;
    int dataFunction = 0;
    int index = 0;
    int subIndex = 0;
};

using Receiver = void (*)(const Key& key, double left, double right);

// Installs the receiver; null takes it away.
void InstallReceiver(Receiver receiver);

// A receiver is installed (the meter registry exists).
bool HasReceiver();

// Hands the level pair to the installed receiver, if any.
void Push(const Key& key, double left, double right);
} // namespace VULevels
