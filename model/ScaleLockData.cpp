#include "model/ScaleLockData.h"

#include "core/NumericCompare.h"
#include "core/SessionLogger.h"

#include <cstdlib>
#include <limits>

namespace ScaleLockDataDetail
{
struct ScaleDefinition
{
    const char* name;
    const char* shortName;
    int noteCount;
    int intervals[ScaleLockData::maximumNoteCount];
};

// Indexed by scale id. Some scales share their intervals (12 and 30, 15 and 39, 11 and 25) and
// keep their own ids.
constexpr ScaleDefinition scales[ScaleLockData::modeCount] = {
    { "Major",                          "Major",       7, { 0, 2, 4, 5, 7, 9, 11 } },
    { "Minor (Natural)",                "Minor",       7, { 0, 2, 3, 5, 7, 8, 10 } },
    { "Minor (Harmonic)",               "H. Minor",    7, { 0, 2, 3, 5, 7, 8, 11 } },
    { "Pentatonic",                     "Pent",        5, { 0, 2, 4, 7, 9 } },
    { "Dorian",                         "Dorian",      7, { 0, 2, 3, 5, 7, 9, 10 } },
    { "Phrygian",                       "Phrygian",    7, { 0, 1, 3, 5, 7, 8, 10 } },
    { "Lydian",                         "Lydian",      7, { 0, 2, 4, 6, 7, 9, 11 } },
    { "Mixolydian",                     "Mixolyd",     7, { 0, 2, 4, 5, 7, 9, 10 } },
    { "Locrian",                        "Locrian",     7, { 0, 1, 3, 5, 6, 8, 10 } },
    { "Gypsy",                          "Gypsy",       7, { 0, 2, 3, 6, 7, 8, 10 } },
    { "Augmented",                      "Augment",     6, { 0, 3, 4, 7, 8, 11 } },
    { "Arabian",                        "Arabian",     8, { 0, 2, 3, 5, 6, 8, 9, 11 } },
    { "Byzantine",                      "Byzantine",   7, { 0, 1, 4, 5, 7, 8, 11 } },
    { "Far East",                       "Far East",    7, { 0, 1, 4, 5, 6, 9, 11 } },
    { "Japanese",                       "Japanese",    5, { 0, 2, 3, 5, 8 } },
    { "Indian",                         "Indian",      5, { 0, 1, 5, 7, 8 } },
    { "Jewish",                         "Jewish",      7, { 0, 1, 4, 5, 7, 8, 10 } },
    { "Minor Pentatonic",               "Min Pent",    5, { 0, 3, 5, 7, 10 } },
    { "Minor Blues",                    "Min Blues",   6, { 0, 3, 5, 6, 7, 10 } },
    { "Bebop Minor (Bebop Dorian)",     "Bebop Min",   8, { 0, 2, 3, 4, 5, 7, 9, 10 } },
    { "Melodic Minor",                  "Melodic Min", 7, { 0, 2, 3, 5, 7, 9, 11 } },
    { "Major Blues",                    "Maj Blues",   6, { 0, 2, 3, 4, 7, 9 } },
    { "Bebop Major",                    "Bebop Maj",   8, { 0, 2, 4, 5, 7, 8, 9, 11 } },
    { "Altered",                        "Altered",     7, { 0, 1, 3, 4, 6, 8, 10 } },
    { "Whole Tone",                     "Whl Tone",    6, { 0, 2, 4, 6, 8, 10 } },
    { "Diminished Whole-Half",          "Whl-Half",    8, { 0, 2, 3, 5, 6, 8, 9, 11 } },
    { "Diminished Half-Whole",          "Half-Whl",    8, { 0, 1, 3, 4, 6, 7, 9, 10 } },
    { "Gypsy Minor (Hungarian Minor)",  "Gypsy Min",   7, { 0, 2, 3, 6, 7, 8, 11 } },
    { "Roman Minor (Ukrainian Dorian)", "Roman",       7, { 0, 2, 3, 6, 7, 9, 10 } },
    { "Spanish 8 Notes",                "Spanish",     8, { 0, 1, 3, 4, 5, 6, 8, 10 } },
    { "Bhairav Thaat",                  "Bhairav",     7, { 0, 1, 4, 5, 7, 8, 11 } },
    { "Marva Thaat",                    "Marva",       7, { 0, 1, 4, 6, 7, 9, 11 } },
    { "Purvi Thaat",                    "Purvi",       7, { 0, 1, 4, 6, 7, 8, 11 } },
    { "Todi Thaat",                     "Todi",        7, { 0, 1, 3, 6, 7, 8, 11 } },
    { "Arabic",                         "Arabic",      7, { 0, 2, 4, 5, 6, 8, 10 } },
    { "Egyptian",                       "Egyptian",    5, { 0, 2, 5, 7, 10 } },
    { "Chinese",                        "Chinese",     5, { 0, 4, 6, 7, 11 } },
    { "Pelog",                          "Pelog",       5, { 0, 1, 3, 7, 8 } },
    { "Hirajoshi",                      "Hirajoshi",   5, { 0, 2, 3, 7, 8 } },
    { "Miyakobushi",                    "Miyakobushi", 5, { 0, 1, 5, 7, 8 } },
    { "Ryukyu",                         "Ryukyu",      5, { 0, 4, 5, 7, 11 } },
};

constexpr const char* sharpKeyNames[ScaleLockData::keyCount] = {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", "NONE"
};
constexpr const char* flatKeyNames[ScaleLockData::keyCount] = {
    "C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B", "NONE"
};

// The degree of each key in C major, a black key taking the degree of the white key below.
constexpr int whiteKeyDegrees[12] = { 0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6 };

// The white key of each degree of C major.
constexpr int degreeWhiteKeys[7] = { 0, 2, 4, 5, 7, 9, 11 };

// The pitch class 0...11 of any note, negative notes wrapping upwards.
int PitchClassOf(int note)
{
    const int remainder = note % 12;
    return remainder < 0 ? remainder + 12 : remainder;
}

// The quotient rounded down (towards minus infinity), count > 0.
int FloorDivide(int value, int count)
{
    const int quotient = value / count;
    return (value % count != 0 && value < 0) ? quotient - 1 : quotient;
}

bool IsWhitePitch(int value)
{
    if (value <= 0)
        return false;
    switch (value % 12)
    {
        case 0: case 2: case 4: case 5: case 7: case 9: case 11: return true;
        default: return false;
    }
}

bool IsBlackPitch(int value)
{
    return value > 0 && !IsWhitePitch(value);
}

// The attribute as a whole number, limited to the range of int; false when it is missing or is
// not one (a sign, digits and surrounding blanks only).
bool ReadWholeNumber(const juce::XmlElement& element, const char* name, int& result)
{
    if (!element.hasAttribute(name))
        return false;
    const auto text = element.getStringAttribute(name).trim();
    const auto digits = text.startsWithChar('-') || text.startsWithChar('+') ? text.substring(1) : text;
    if (digits.isEmpty() || digits.length() > 18 || !digits.containsOnly("0123456789"))
        return false;
    result = (int) juce::jlimit((juce::int64) std::numeric_limits<int>::min(),
                                (juce::int64) std::numeric_limits<int>::max(), text.getLargeIntValue());
    return true;
}
} // namespace ScaleLockDataDetail

ScaleLockData::ScaleLockData()
{
    Rebuild();
}

ScaleLockData::~ScaleLockData() = default;

//==============================================================================
juce::String ScaleLockData::GetKeyName(int keyIndex, bool useSharpNames)
{
    if (keyIndex < 0 || keyIndex >= keyCount)
        return {};
    return useSharpNames ? ScaleLockDataDetail::sharpKeyNames[keyIndex] : ScaleLockDataDetail::flatKeyNames[keyIndex];
}

juce::String ScaleLockData::GetModeName(int modeId)
{
    return IsValidMode(modeId) ? juce::String(ScaleLockDataDetail::scales[modeId].name) : juce::String();
}

juce::String ScaleLockData::GetModeShortName(int modeId)
{
    return IsValidMode(modeId) ? juce::String(ScaleLockDataDetail::scales[modeId].shortName) : juce::String();
}

int ScaleLockData::GetModeNoteCount(int modeId)
{
    return IsValidMode(modeId) ? ScaleLockDataDetail::scales[modeId].noteCount : 7;
}

//==============================================================================
void ScaleLockData::SetActive(bool shouldBeActive)
{
    if (shouldBeActive)
        Rebuild();
    active = shouldBeActive;
}

void ScaleLockData::SetRootKey(int newKey)
{
    const int limited = juce::jlimit(0, maximumKey, newKey);
    if (limited == key)
        return;
    key = limited;
    Rebuild();
}

bool ScaleLockData::SetMode(int newMode)
{
    if (newMode == mode)
        return true;
    if (!IsValidMode(newMode))
        return false;
    mode = newMode;
    noteCount = GetModeNoteCount(newMode);
    Rebuild();
    return true;
}

void ScaleLockData::CopyFrom(const ScaleLockData* other)
{
    if (other == nullptr || other == this)
        return;
    key = other->key;
    mode = other->mode;
    active = other->active;
    noteCount = other->noteCount;
    Rebuild();
}

//==============================================================================
void ScaleLockData::ReadXml(const juce::XmlElement* owner)
{
    using ScaleLockDataDetail::ReadWholeNumber;

    const auto* element = owner != nullptr ? owner->getChildByName("scale_lock") : nullptr;
    if (element == nullptr)
        return;

    int value = 0;
    if (ReadWholeNumber(*element, "active", value))
        active = value != 0;
    if (ReadWholeNumber(*element, "key", value))
        SetRootKey(value);

    if (element->hasAttribute("mode"))
    {
        if (!ReadWholeNumber(*element, "mode", value) || !SetMode(value))
            LogSessionMessage("Unknown scale \"" + element->getStringAttribute("mode") + "\" kept as \""
                                  + GetModeName(mode) + "\"",
                              "ScaleLockData::ReadXml()");
    }

}

void ScaleLockData::WriteXml(juce::XmlElement* owner) const
{
    if (owner == nullptr)
        return;
    auto* element = owner->createNewChildElement("scale_lock");
    element->setAttribute("active", active ? 1 : 0);
    element->setAttribute("key", key);
    element->setAttribute("mode", mode);
}

//==============================================================================
int ScaleLockData::GetScalePitchClass(int index) const
{
    return (index >= 0 && index < maximumNoteCount) ? scalePitchClasses[index] : -1;
}

ScaleLockData::PitchClassEntry ScaleLockData::GetPitchClassEntry(int note) const
{
    return pitchClasses[ScaleLockDataDetail::PitchClassOf(note)];
}

bool ScaleLockData::IsNoteInScale(int note) const
{
    if (!active || note < 0 || note > 127)
        return true;
    return !pitchClasses[note % 12].notInScale;
}

int ScaleLockData::GetDegree(int note) const
{
    const int pitchClass = ScaleLockDataDetail::PitchClassOf(note);
    return active ? pitchClasses[pitchClass].degree : ScaleLockDataDetail::whiteKeyDegrees[pitchClass];
}

int ScaleLockData::GetAbsoluteDegree(int note) const
{
    if (!active || note < 0)
        return note;
    const auto& entry = pitchClasses[note % 12];
    return (note / 12 - (entry.belowRoot ? 1 : 0)) * noteCount + entry.degree;
}

int ScaleLockData::TransposeInScale(int note, int steps) const
{
    if (!active)
        return note + steps;

    // A degree below the root's lowest octave (a note under the root, or a step downwards past
    // it) belongs to the octave below: round the octave down, not towards zero, or the note
    // would jump an octave up.
    const int degree = GetAbsoluteDegree(note) + steps;
    const int pitchClass = scalePitchClasses[WrapIndex(degree, noteCount)];
    return pitchClass + (pitchClass < key ? 12 : 0) + ScaleLockDataDetail::FloorDivide(degree, noteCount) * 12;
}

int ScaleLockData::MapWhiteKeyToScale(int note) const
{
    if (!active)
        return note;
    const int pitchClass = ScaleLockDataDetail::PitchClassOf(note);
    const int octave = ScaleLockDataDetail::FloorDivide(note, 12);
    const int p = scalePitchClasses[ScaleLockDataDetail::whiteKeyDegrees[pitchClass]];
    return p + 12 * octave + 12 * ((p < key ? 1 : 0) + (key < 6 ? 1 : 0) - 1);
}

int ScaleLockData::MapScaleToWhiteKey(int note) const
{
    if (!active)
        return note;
    const int degree = pitchClasses[ScaleLockDataDetail::PitchClassOf(note)].degree;
    const int whiteKey = (degree >= 0 && degree < 7) ? ScaleLockDataDetail::degreeWhiteKeys[degree] : 0;
    return whiteKey + (key >= 6 ? 12 : 0) + ((note - key) / 12) * 12;
}

//==============================================================================
void ScaleLockData::Rebuild()
{
    using namespace ScaleLockDataDetail;

    const int count = juce::jlimit(1, maximumNoteCount, noteCount);
    for (int i = 0; i < maximumNoteCount; ++i)
        intervals[i] = (IsValidMode(mode) && i < count) ? scales[mode].intervals[i] : 0;
    for (int i = 0; i < maximumNoteCount; ++i)
        scalePitchClasses[i] = (key + intervals[juce::jmin(i, count - 1)]) % 12;

    // Walk the pitch classes upwards from the root: each one either is the next degree of the
    // scale or keeps the degree of the scale note below it.
    const int root = key % 12;
    int current = 0;
    pitchClasses[root] = { 0, false, root < key };
    for (int step = 1; step < 12; ++step)
    {
        const int x = (root + step) % 12;
        const int next = (current + 1) % count;
        if (x == scalePitchClasses[next])
        {
            current = next;
            pitchClasses[x] = { current, false, x < key };
        }
        else
        {
            pitchClasses[x] = { current, true, x < key };
        }
    }

    blackToWhiteSemitone = false;
    whiteToBlackSemitone = false;
    for (int i = 0; i <= count; ++i)
    {
        const int c = scalePitchClasses[i % count];
        const int d = scalePitchClasses[(i + 1) % count];
        const int e = d < c ? d + 12 : d;
        if (std::abs(e - c) != 1)
            continue;
        if (IsBlackPitch(c) && IsWhitePitch(e))
        {
            blackToWhiteSemitone = true;
            break;
        }
        if (IsWhitePitch(c) && IsBlackPitch(e))
        {
            whiteToBlackSemitone = true;
            break;
        }
    }
}
