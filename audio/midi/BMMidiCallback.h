#pragma once

//==============================================================================
// Receives the events of the maker's MIDI driver: (a, b, status, data 1, data 2, f, g); the
// further integers are the driver's and travel unchanged.
class BMMidiCallback
{
public:
    virtual void OnDriverEvent(int a, int b, int status, int data1, int data2, int f, int g) = 0;
    virtual ~BMMidiCallback() = default;
};
