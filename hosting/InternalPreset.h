#pragma once
#include <juce_core/juce_core.h>

#include <memory>

//==============================================================================
// One preset of a built-in processor, read from or written to a file: the processor's state
// element with a name and the three mixing values the processor slot applies around the
// processor (gain before, gain after, wet/dry mix).
//
// Files: ".presets" is an XML document whose root is the state element, or an element "preset"
// whose first child is the state element; the root carries "name", "pre_gain_x", "post_gain_x"
// and "wet_dry_mix". ".presetzip" is a zip archive holding such a document as "lumenhall.preset"
// and any files the state refers to, at paths relative to the archive's root.
//
// A zip preset is extracted into a new folder of the temporary folder, which stays (the
// processor resolves the state's relative file references against it while the state is
// applied). Entries that would land outside that folder are refused by the unpacker.
//
// Any thread (the caller's); reading parses files, so never the audio thread.
class InternalPreset : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<InternalPreset>;

    // Reads the file (".presets" or ".presetzip"; any other extension reads nothing). A zip is
    // extracted into a new folder of tempFolder (the one-argument form: the options' temporary
    // folder). On success the name is the file's name without extension and the three values
    // come from the root, each keeping its current value when absent. False when nothing was read
    // (missing, unparsable, an archive without "lumenhall.preset"); no message either way.
    bool Load(const juce::File& file);
    bool Load(const juce::File& file, const juce::File& tempFolder);

    // The state element of the state file: the root, or for a root "preset" a copy of its first
    // child element. Null when there is no state file, it does not parse, or "preset" is empty.
    std::unique_ptr<juce::XmlElement> GetStateXml() const;

    // Writes element (given the name and the three values as attributes) as the XML document
    // file, creating its folder; the file becomes the state file. Nothing for a null element.
    // The document replaces an existing file only once it is complete.
    bool Save(const juce::File& file, juce::XmlElement* element);

    void SetName(const juce::String& newName) { name = newName; }
    const juce::String& GetName() const { return name; }
    void SetPreGain(double gain) { preGain = gain; }
    double GetPreGain() const { return preGain; }
    void SetPostGain(double gain) { postGain = gain; }
    double GetPostGain() const { return postGain; }
    void SetWetDryMix(double mix) { wetDryMix = mix; }
    double GetWetDryMix() const { return wetDryMix; }
    const juce::File& GetSourceFile() const { return sourceFile; }
    const juce::File& GetStateFile() const { return stateFile; }

    static constexpr const char* kZipStateFileName = "lumenhall.preset";

private:
    juce::String name;
    double preGain = 1.0;
    double postGain = 1.0;
    double wetDryMix = 0.5;
    juce::File sourceFile;
    juce::File stateFile;
};
