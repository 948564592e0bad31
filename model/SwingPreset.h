#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// A groove: for grid positions inside a loop of `length` quarter notes, how far a note on that
// position moves (its offset in quarter notes, negative = earlier), scaled by the strength.
// Every song holds one as its current groove (the "swing_preset" element of the song file), and
// the library's "Swing Presets" folder holds them as ".swing" files (one "swing_preset" root
// element each), which the SwingPresetList loads.
//
// Element format, written in this order (only these keys are written):
//   <swing_preset name="" version="int" length="double" grid_size="double" strength="double">
//     <swing_beat position="double" offset="double"/> ...
//   </swing_preset>
// Reading also accepts the older keys "loop_end_ppq" (length), "grid_size_ppq" (grid size),
// "grid_position_ppq" (position), "swing_offset_ppq" (offset) and the child name
// "swing_beat_offset"; where both keys are present the newer one wins.
//
// Threads: no lock of its own; used on the thread that handles the request, under the graph
// server's lock. The reference count is atomic.
class SwingPreset : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SwingPreset>;

    // One groove position and its offset, both in quarter notes.
    struct Beat
    {
        double position = 0.0;
        double offset = 0.0;
    };

    static constexpr int currentVersion = 2;
    static constexpr double tolerance = 1.0e-4;

    // Empty name, version 2, no beats, length 0, grid size 0, strength 1.
    SwingPreset();
    ~SwingPreset() override;

    // Clears the beats, copies name, length, grid size, strength (never the version) and every
    // beat in order. Nothing for null or for this preset itself.
    void CopyFrom(const SwingPreset* other);

    const juce::String& GetName() const             { return name; }
    void SetName(const juce::String& newName)       { name = newName; }
    int GetVersion() const                          { return version; }
    double GetStrength() const                      { return strength; }
    void SetStrength(double x)                      { strength = x; }
    double GetGridSize() const                      { return gridSize; }
    void SetGridSize(double x)                      { gridSize = x; }
    double GetLength() const                        { return length; }
    void SetLength(double x)                        { length = x; }

    int GetNumBeats() const                         { return beats.size(); }
    // Null when the index is out of range.
    Beat* GetBeat(int index) const                  { return beats[index]; }
    bool HasBeats() const                           { return !beats.isEmpty(); }

    // Appends a beat; an offset within 1e-4 of 0 adds nothing and answers null.
    Beat* AddBeat(double position, double offset);
    // The beat at fmod (x, length) (the C remainder: negative for negative x) within 1e-4; the
    // walk goes in array order and stops at the first beat after that position, so the beats must
    // be in ascending order. Null when the length is 0 or less or when no beat matches.
    Beat* FindBeat(double x) const;
    // AddBeat when FindBeat (position) finds nothing.
    void AddBeatIfMissing(double position, double offset);
    void ClearBeats()                               { beats.clear(true); }

    //==========================================================================
    // Reads the element's attributes (missing ones keep their value; malformed numbers read as 0)
    // and appends its beats to those held. The name is nameOverride when that is not empty.
    // Nothing for null.
    void ReadXml(const juce::XmlElement* element, const juce::String& nameOverride);
    // Sets the attributes and adds one "swing_beat" child per beat. Nothing for null.
    void WriteXml(juce::XmlElement* element) const;

    // When the file parses as XML with the root "swing_preset": ReadXml (root, the file name
    // without extension), and true. Otherwise the preset is unchanged, and false.
    bool LoadFromFile(const juce::File& file);

    // The file the preset was loaded from (none for a preset that was never loaded). The list
    // records it also for a file that could not be read, so that such an entry can be removed.
    const juce::File& GetSourceFile() const         { return sourceFile; }
    void SetSourceFile(const juce::File& file)      { sourceFile = file; }

    //==========================================================================
    // The library's swing preset folder.
    static juce::File GetPresetFolder();
    // The file a preset of this name is saved to: "<name>.swing" directly inside the folder.
    // None for a name that is empty or is not a plain file name (separators, "..", characters
    // that a file name cannot hold), so that a name never reaches another folder.
    static juce::File GetPresetFile(const juce::File& folder, const juce::String& presetName);

    // Writes a "swing_preset" element filled by WriteXml to "<name>.swing" in the preset folder,
    // replacing the file only with a complete document. False (and a log line) when the name
    // cannot be a file name or the write fails.
    static bool SavePresetFile(const SwingPreset* preset);
    // Deletes the preset's file: the file it was loaded from, else "<name>.swing" in the preset
    // folder. A missing file changes nothing.
    static void DeletePresetFile(const SwingPreset* preset);

private:
    juce::String name;
    int version = currentVersion;
    juce::OwnedArray<Beat> beats;
    double length = 0.0;
    double gridSize = 0.0;
    double strength = 1.0;
    juce::File sourceFile;

    JUCE_DECLARE_NON_COPYABLE(SwingPreset)
};
