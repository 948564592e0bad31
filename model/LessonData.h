#pragma once
#include <juce_core/juce_core.h>

#include <memory>

//==============================================================================
// The lesson that travels with a song: the parsed document of its ".lesson2" file, kept whole and
// written back as read, and the step the lesson is at. The lesson player and editor build on this.
// Runs on the thread that loads or saves the song.
class LessonData
{
public:
    LessonData() = default;

    // Replaces the document with the file's. False (nothing changed, logged) when the file does
    // not exist or is not XML. The step goes back to 0.
    bool LoadFile(const juce::File& file);
    // Writes the document to the file (complete or not at all, no backup). False, logged, when
    // there is no document or the write fails.
    bool SaveFile(const juce::File& file) const;

    // The number of "step" children of the document (0 without a document).
    int GetNumSteps() const;
    // Goes to the step; false (unchanged) for an index outside 0 ... GetNumSteps() - 1.
    bool GoToStep(int index);
    int GetCurrentStep() const                      { return currentStep; }

    const juce::XmlElement* GetDocument() const     { return document.get(); }
    void SetDocument(std::unique_ptr<juce::XmlElement> newDocument);
    const juce::File& GetFile() const               { return file; }

private:
    std::unique_ptr<juce::XmlElement> document;
    juce::File file;
    int currentStep = 0;

    JUCE_DECLARE_NON_COPYABLE(LessonData)
};
