#include "core/XmlHelpers.h"

#include <charconv>

namespace XmlHelpersDetail
{
std::atomic<int> writeFaultAfterBytes { -1 };

const juce::XmlElement* FirstChildNamed(const juce::XmlElement* element, const juce::String& tag)
{
    return element != nullptr ? element->getChildByName(tag) : nullptr;
}
} // namespace XmlHelpersDetail

juce::String GetXmlElementText(const juce::XmlElement* element)
{
    if (element == nullptr)
        return {};
    if (const auto* first = element->getFirstChildElement(); first != nullptr && first->isTextElement())
        return first->getText();
    return {};
}

juce::String GetXmlChildText(const juce::XmlElement* element, const juce::String& tag)
{
    if (element == nullptr)
        return {};
    for (const auto* child : element->getChildWithTagNameIterator(tag))
        if (const auto* first = child->getFirstChildElement(); first != nullptr && first->isTextElement())
            return first->getText();
    return {};
}

juce::String GetXmlChildTextOr(const juce::XmlElement* element, const juce::String& tag, const juce::String& defaultText)
{
    const auto* child = XmlHelpersDetail::FirstChildNamed(element, tag);
    return child != nullptr ? GetXmlElementText(child) : defaultText;
}

double GetXmlChildDouble(const juce::XmlElement* element, const juce::String& tag, double defaultValue)
{
    const auto* child = XmlHelpersDetail::FirstChildNamed(element, tag);
    return child != nullptr ? GetXmlElementText(child).getDoubleValue() : defaultValue;
}

int GetXmlChildInt(const juce::XmlElement* element, const juce::String& tag, int defaultValue)
{
    const auto* child = XmlHelpersDetail::FirstChildNamed(element, tag);
    return child != nullptr ? GetXmlElementText(child).getIntValue() : defaultValue;
}

bool GetXmlChildBool(const juce::XmlElement* element, const juce::String& tag, bool defaultValue)
{
    const auto* child = XmlHelpersDetail::FirstChildNamed(element, tag);
    return child != nullptr ? GetXmlElementText(child).getIntValue() != 0 : defaultValue;
}

juce::XmlElement* AddXmlChildElement(juce::XmlElement* parent, const juce::String& tag)
{
    return parent != nullptr ? parent->createNewChildElement(tag) : nullptr;
}

juce::XmlElement* AddXmlTextElement(juce::XmlElement* parent, const juce::String& tag, const juce::String& text)
{
    auto* child = AddXmlChildElement(parent, tag);
    if (child != nullptr)
        child->addTextElement(text);
    return child;
}

juce::XmlElement* AddXmlBoolElement(juce::XmlElement* parent, const juce::String& tag, bool value)
{
    return AddXmlTextElement(parent, tag, value ? "1" : "0");
}

juce::XmlElement* AddXmlIntElement(juce::XmlElement* parent, const juce::String& tag, int value)
{
    return AddXmlTextElement(parent, tag, juce::String(value));
}

juce::String FormatXmlDouble(double value)
{
    char buffer[64] = {};
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer) - 1, value);
    return juce::String(buffer, (size_t) (result.ptr - buffer));
}

juce::XmlElement* AddXmlDoubleElement(juce::XmlElement* parent, const juce::String& tag, double value)
{
    return AddXmlTextElement(parent, tag, FormatXmlDouble(value));
}

bool HasXmlChildElement(const juce::XmlElement* element, const juce::String& tag)
{
    return XmlHelpersDetail::FirstChildNamed(element, tag) != nullptr;
}

bool WriteXmlFileWithBackup(const juce::XmlElement& element, const juce::File& file, bool keepBackup)
{
    const auto folder = file.getParentDirectory();
    folder.createDirectory();

    if (keepBackup && file.existsAsFile())
    {
        const auto backupFolder = folder.getChildFile("Backup");
        backupFolder.createDirectory();
        for (int n = 0;; ++n)
        {
            const auto backup = backupFolder.getChildFile(file.getFileName() + "." + juce::String(n) + ".backup");
            if (!backup.exists())
            {
                file.copyFileTo(backup);
                break;
            }
        }
    }

    const auto text = element.toString();
    const auto* data = text.toRawUTF8();
    auto size = (size_t) text.getNumBytesAsUTF8();

    const int faultAfter = XmlHelpersDetail::writeFaultAfterBytes.load();
    const bool failing = faultAfter >= 0;
    if (failing)
        size = juce::jmin(size, (size_t) faultAfter);

    // The new document goes beside the file and replaces it only once it is complete.
    juce::TemporaryFile temporary(file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out(temporary.getFile());
        if (out.failedToOpen() || !out.write(data, size))
            return false;
        out.flush();
        if (!out.getStatus().wasOk())
            return false;
    }
    if (failing)
        return false; // the write broke off: the temporary file goes, the old file stays

    return temporary.overwriteTargetFileWithTemporary();
}

void SetXmlWriteFaultForTesting(int failAfterBytes)
{
    XmlHelpersDetail::writeFaultAfterBytes = failAfterBytes;
}
