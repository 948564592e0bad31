#pragma once
#include <juce_core/juce_core.h>

// The format choices of one song export view ("create_mix_view", "create_stems_view").
struct ExportFormatSettings
{
    juce::String audio_format { ".wav" };   // ".wav", ".ogg" or ".flac"
    juce::String ogg_quality { "256 kbps" }; // "256 kbps", "320 kbps" or "500 kbps"
    int mix_mode = 0;                        // 0 or 1
};
