#include "core/NotchOptions.h"

#include "core/LibraryLocations.h"
#include "core/SessionLogger.h"
#include "core/XmlHelpers.h"

// g_notch_setting is defined in shell/ProcessObjects.cpp (process-wide object order).

juce::File GetNotchOptionsFile()
{
    return GetDefaultLibraryFolder().getChildFile("Skins").getChildFile("NotchOptions.xml");
}

bool SaveNotchOptions()
{
    juce::XmlElement root("notch_options");
    AddXmlIntElement(AddXmlChildElement(&root, "general"), "notch_setting", g_notch_setting.load());
    if (WriteXmlFileWithBackup(root, GetNotchOptionsFile(), false))
        return true;
    LogSessionMessage("Could not write " + GetNotchOptionsFile().getFullPathName(), "SaveNotchOptions()");
    return false;
}

void LoadNotchOptions()
{
    const auto file = GetNotchOptionsFile();
    if (!file.existsAsFile())
        return;
    const auto root = ReadXmlFile(file);
    if (root == nullptr || !root->hasTagName("notch_options"))
        return;
    for (const auto* general : root->getChildWithTagNameIterator("general"))
    {
        const auto text = GetXmlChildText(general, "notch_setting").trim();
        if (text.containsOnly("0123") && text.length() == 1) // only the four known settings
            g_notch_setting = text.getIntValue();
    }
}
