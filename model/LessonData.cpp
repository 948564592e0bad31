#include "model/LessonData.h"

#include "core/SessionLogger.h"
#include "core/XmlHelpers.h"

bool LessonData::LoadFile(const juce::File& lessonFile)
{
    if (! lessonFile.existsAsFile())
    {
        LogSessionMessage("no lesson file " + lessonFile.getFullPathName(), "LessonData::LoadFile()");
        return false;
    }

    auto parsed = ReadXmlFile(lessonFile);
    if (parsed == nullptr)
    {
        LogSessionMessage("could not read the lesson " + lessonFile.getFullPathName(), "LessonData::LoadFile()");
        return false;
    }

    document = std::move(parsed);
    file = lessonFile;
    currentStep = 0;
    return true;
}

bool LessonData::SaveFile(const juce::File& lessonFile) const
{
    if (document == nullptr || ! WriteXmlFileWithBackup(*document, lessonFile, false))
    {
        LogSessionMessage("could not write the lesson " + lessonFile.getFullPathName(), "LessonData::SaveFile()");
        return false;
    }
    return true;
}

int LessonData::GetNumSteps() const
{
    if (document == nullptr)
        return 0;

    int count = 0;
    for (auto* child : document->getChildWithTagNameIterator("step"))
    {
        juce::ignoreUnused(child);
        ++count;
    }
    return count;
}

bool LessonData::GoToStep(int index)
{
    if (index < 0 || index >= GetNumSteps())
        return false;
    currentStep = index;
    return true;
}

void LessonData::SetDocument(std::unique_ptr<juce::XmlElement> newDocument)
{
    document = std::move(newDocument);
    currentStep = 0;
}
