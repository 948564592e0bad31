#pragma once
#include <juce_core/juce_core.h>

#include <memory>

//==============================================================================
// The automated-test record of a song, kept in "auto_test.xml" in the song folder. The steps and
// their playback arrive with the in-house test tools; until then the record is the file's root
// element, kept as read and written back unchanged, so a song that carries a test keeps it.
//
// Runs on the thread that loads or saves the song, under the graph server's lock.
class AutoTestData
{
public:
    // The name of the record's file in the song folder.
    static constexpr const char* fileName = "auto_test.xml";

    AutoTestData();
    ~AutoTestData();

    // Reads the file as an XML document. False (the record unchanged, logged) when it does not
    // exist or does not parse.
    bool ReadFile(const juce::File& file);
    // Writes the kept document to the file through the one XML writer (a complete new document
    // or nothing). False (logged) without a kept document or when the write fails.
    bool WriteFile(const juce::File& file) const;

    // The kept root element, null before a successful read.
    const juce::XmlElement* GetElement() const      { return element.get(); }

private:
    std::unique_ptr<juce::XmlElement> element;

    JUCE_DECLARE_NON_COPYABLE(AutoTestData)
};
