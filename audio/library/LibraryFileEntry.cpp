#include "audio/library/LibraryFileEntry.h"

#include "core/NameTexts.h"
#include "core/SystemInfo.h"

namespace LibraryFileEntryDetail
{
constexpr const char* fileNameAttribute = "FileName";
constexpr const char* fullPathAttribute = "FullPath";
constexpr const char* nameAttribute = "Name";
} // namespace LibraryFileEntryDetail

LibraryFileEntry::LibraryFileEntry(const juce::File& sourceFile) : file(sourceFile)
{
    using namespace LibraryFileEntryDetail;
    attributes.set(fullPathAttribute, file.getFullPathName());
    attributes.set(fileNameAttribute, file.getFileName());
    name = file.getFileNameWithoutExtension();
    RebuildTranslations();
}

juce::String LibraryFileEntry::GetAttribute(const juce::String& attributeName) const
{
    if (attributeName.isEmpty())
        return {};
    if (const auto* value = attributes.getVarPointer(juce::Identifier(attributeName)))
        return value->toString();
    return {};
}

void LibraryFileEntry::SetAttribute(const juce::String& attributeName, const juce::String& value)
{
    if (attributeName.isNotEmpty())
        attributes.set(juce::Identifier(attributeName), value);
}

void LibraryFileEntry::SetFile(const juce::File& newFile)
{
    attributes.set(LibraryFileEntryDetail::fullPathAttribute, newFile.getFullPathName());
    file = newFile;
}

void LibraryFileEntry::SetName(const juce::String& newName)
{
    attributes.set(LibraryFileEntryDetail::nameAttribute, newName);
    name = newName;
}

void LibraryFileEntry::RebuildTranslations()
{
    using namespace LibraryFileEntryDetail;
    translations.clear();
    for (const auto& attribute : attributes)
    {
        const auto key = attribute.name.toString();
        if (key.equalsIgnoreCase(fileNameAttribute) || key.equalsIgnoreCase(fullPathAttribute))
            continue;
        const auto value = attribute.value.toString();
        translations.set(attribute.name,
                         key.equalsIgnoreCase(nameAttribute) ? TranslateNumberedName(value) : juce::translate(value));
    }
}

bool LibraryFileEntry::MatchesText(const juce::String& text) const
{
    for (const auto& translation : translations)
        if (translation.value.toString().containsIgnoreCase(text))
            return true;
    return false;
}

bool LibraryFileEntry::MatchesSearch(const juce::String& text, const juce::StringArray& words,
                                     const juce::String& translatedText,
                                     const juce::StringArray& translatedWords) const
{
    if (text.isEmpty())
        return true;

    const auto language = GetInterfaceLanguageCode();
    const bool english = language.equalsIgnoreCase("en");
    const bool differs = !text.equalsIgnoreCase(translatedText);

    if (MatchesText(text))
        return true;
    if (!english && differs && MatchesText(translatedText))
        return true;

    // Several words: each must be found, in itself or (outside English) in its translation.
    if (text.indexOfChar(1, ' ') > 0)
    {
        bool result = true;
        for (int i = 0; i < words.size(); ++i)
        {
            const auto& word = words[i];
            if (word.isEmpty())
                continue;
            if (MatchesText(word))
                continue;
            if (english)
                return false;
            const auto translatedWord = translatedWords[i];
            if (translatedWord.equalsIgnoreCase(word))
                return false;
            result = MatchesText(translatedWord);
            if (!result)
                break;
        }
        return result;
    }
    return false;
}

juce::String LibraryFileEntry::GetInterfaceLanguageCode()
{
    return GetTranslationLanguageCode("en");
}
