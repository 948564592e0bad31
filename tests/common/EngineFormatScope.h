#pragma once
#include "audio/AudioInterfaceProcessor.h"

//==============================================================================
// Sets the process-wide engine rate and block size for one scope and hands them back, with the
// recording latency, when it ends: the engine values are shared by every test of a program.
class EngineFormatScope
{
public:
    EngineFormatScope(double rate, int block)
        : previousRate(AudioInterfaceProcessor::GetSampleRate()), previousBlock(AudioInterfaceProcessor::GetBufferSize()),
          previousLatency(AudioInterfaceProcessor::GetRecordingLatency())
    {
        AudioInterfaceProcessor::SetSampleRate(rate);
        AudioInterfaceProcessor::SetBufferSize(block);
    }

    ~EngineFormatScope()
    {
        AudioInterfaceProcessor::SetSampleRate(previousRate);
        AudioInterfaceProcessor::SetBufferSize(previousBlock);
        AudioInterfaceProcessor::SetRecordingLatency(previousLatency);
    }

    EngineFormatScope(const EngineFormatScope&) = delete;
    EngineFormatScope& operator=(const EngineFormatScope&) = delete;

private:
    double previousRate;
    int previousBlock;
    int previousLatency;
};
