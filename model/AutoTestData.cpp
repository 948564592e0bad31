#include "model/AutoTestData.h"

#include "core/SessionLogger.h"
#include "core/XmlHelpers.h"

AutoTestData::AutoTestData() = default;
AutoTestData::~AutoTestData() = default;

bool AutoTestData::ReadFile(const juce::File& file)
{
    if (! file.existsAsFile())
    {
        LogSessionMessage("No test record at " + file.getFullPathName(), "AutoTestData::ReadFile()");
        return false;
    }

    auto root = ReadXmlFile(file);
    if (root == nullptr)
    {
        LogSessionMessage("Unreadable test record " + file.getFullPathName(), "AutoTestData::ReadFile()");
        return false;
    }

    element = std::move(root);
    return true;
}

bool AutoTestData::WriteFile(const juce::File& file) const
{
    if (element == nullptr)
    {
        LogSessionMessage("Nothing to write to " + file.getFullPathName(), "AutoTestData::WriteFile()");
        return false;
    }

    if (! WriteXmlFileWithBackup(*element, file, false))
    {
        LogSessionMessage("Could not write " + file.getFullPathName(), "AutoTestData::WriteFile()");
        return false;
    }

    return true;
}
