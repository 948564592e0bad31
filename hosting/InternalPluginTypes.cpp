#include "hosting/InternalPluginTypes.h"

#include "core/ModeFlags.h"
#include "core/Options.h"

namespace InternalPluginTypesDetail
{
struct TypeRow
{
    const char* name;   // nullptr: no name
    int kind;
};

// Rows 0..51 by id; 33, 34 and 47 are named only under their conditions.
constexpr TypeRow kTypeRows[] = {
    { "Drums", 19 },                 // 0
    { "Compressor", 20 },            // 1
    { "Delay", 20 },                 // 2
    { "Filter", 20 },                // 3
    { "Equalizer", 20 },             // 4
    { "Reverb", 20 },                // 5
    { "Flanger", 20 },               // 6
    { "Chorus", 20 },                // 7
    { "BitCrusher", 20 },            // 8
    { "Limiter", 20 },               // 9
    { "VoltanSynth", 19 },           // 10
    { "VoltanKeys", 19 },            // 11
    { "VoltanGuitar", 19 },          // 12
    { "VoltanBass", 19 },            // 13
    { "VoltanOrgan", 19 },           // 14
    { "Chorder", 22 },               // 15
    { "Phrase Arpeggiator", 22 },    // 16
    { "Tessaro Arpeggiator", 22 },   // 17
    { "Velocity", 22 },              // 18
    { "Octave Shift", 22 },          // 19
    { "Glitch6", 20 },               // 20
    { "AutoWah", 20 },               // 21
    { "AutoFilter", 20 },            // 22
    { "Gater", 20 },                 // 23
    { "VoltanPulse", 19 },           // 24
    { "Drive", 20 },                 // 25
    { "VoltanComposer", 19 },        // 26
    { nullptr, 0 },                  // 27
    { nullptr, 0 },                  // 28
    { nullptr, 0 },                  // 29
    { nullptr, 0 },                  // 30
    { nullptr, 0 },                  // 31
    { nullptr, 0 },                  // 32
    { "XY Filter", 20 },             // 33, loop-builder mode only
    { "XY Glitch", 20 },             // 34, loop-builder mode only
    { "Sonavale", 19 },              // 35
    { "Keldor Flanger", 20 },        // 36
    { "Tessaro Chorus", 20 },        // 37
    { "Keldor Delay", 20 },          // 38
    { "Keldor Doubler", 20 },        // 39
    { "Tessaro EQ", 20 },            // 40
    { "Tessaro SC-Comp", 21 },       // 41
    { "Tessaro PolyVerb", 20 },      // 42
    { "Keldor Filter", 20 },         // 43
    { "Tessaro SC-Pump", 21 },       // 44
    { "Tessaro SC-Envelope", 21 },   // 45
    { "Tessaro Limiter", 20 },       // 46
    { "QX7", 19 },                   // 47, integrated engine only
    { nullptr, 0 },                  // 48
    { "Sample Delay", 20 },          // 49
    { "Phase Invertor", 20 },        // 50
    { "DynamicFilter", 20 },         // 51
};

constexpr int kRowCount = (int) (sizeof(kTypeRows) / sizeof(kTypeRows[0]));
static_assert(kRowCount == 52, "one row per id 0..51");

// Ids searched by name.
constexpr int kLastNamedSearchId = 47;
} // namespace InternalPluginTypesDetail

InternalPluginNameConditions GetInternalPluginNameConditions()
{
    InternalPluginNameConditions conditions;
    conditions.loopBuilderMode = IsLoopBuilderMode();
    // No integrated-engine host exists yet: the engine counts as available when its library
    // folder is there.
    conditions.integratedEngineAvailable = g_options.aurimar_directory != juce::File()
                                           && g_options.aurimar_directory.isDirectory();
    return conditions;
}

juce::String InternalPluginTypeName(int id, int& kind, const InternalPluginNameConditions& conditions)
{
    using namespace InternalPluginTypesDetail;
    if (id < 0 || id >= kRowCount || kTypeRows[id].name == nullptr)
        return {};
    if ((id == 33 || id == 34) && !conditions.loopBuilderMode)
        return {};
    if (id == 47 && !conditions.integratedEngineAvailable)
        return {};

    kind = kTypeRows[id].kind;
    return kTypeRows[id].name;
}

juce::String InternalPluginTypeName(int id, int& kind)
{
    return InternalPluginTypeName(id, kind, GetInternalPluginNameConditions());
}

juce::String InternalPluginTypeName(int id)
{
    int kind = 0;
    return InternalPluginTypeName(id, kind);
}

int InternalPluginTypeFromName(const juce::String& name, const InternalPluginNameConditions& conditions)
{
    if (name == "Parametric EQ")
        return 4;
    if (name == "Sidechain Envelope")
        return 45;
    if (name == "Sidechain Pump")
        return 44;

    for (int id = 0; id <= InternalPluginTypesDetail::kLastNamedSearchId; ++id)
    {
        int kind = 0;
        const auto typeName = InternalPluginTypeName(id, kind, conditions);
        if (typeName.isNotEmpty() && kind != 0 && typeName == name)
            return id;
    }
    return -1;
}

int InternalPluginTypeFromName(const juce::String& name)
{
    return InternalPluginTypeFromName(name, GetInternalPluginNameConditions());
}
