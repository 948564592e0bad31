#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// One catalogued sound or content file: its attributes (as an index file lists them, plus
// "FullPath" and, where it was derived, "Name"), their translations into the interface language,
// the file and its display name.
//
// Attributes with a fixed meaning: "FileName" (path relative to the index file's folder, or the
// file's own name for a loose file), "FullPath", "Name", "Pack", "InstrumentType", "SubType".
// Every other attribute is kept by name and is translated, and so searched, like them.
//
// A record belongs to its collection (AudioFileCollection), which deletes it. It has no lock of
// its own: the collection's lock covers changes to the records it holds.
class LibraryFileEntry
{
public:
    // A loose file: "FullPath" its full path, "FileName" its name with extension, the display name
    // its name without extension; then the translations.
    explicit LibraryFileEntry(const juce::File& file);

    // The attribute's value as text; empty when the record has no such attribute.
    juce::String GetAttribute(const juce::String& attributeName) const;

    // Sets or adds the attribute. The translations are not rebuilt.
    void SetAttribute(const juce::String& attributeName, const juce::String& value);

    const juce::File& GetPath() const { return file; }

    // "FullPath" becomes the file's full path and the record names that file.
    void SetFile(const juce::File& newFile);

    // The display name, also kept as the attribute "Name".
    void SetName(const juce::String& newName);
    const juce::String& GetName() const { return name; }

    // Every attribute but "FileName" and "FullPath" (names compared ignoring case) in the current
    // interface language: "Name" keeps its trailing number out of the translation, every other
    // value is translated whole.
    void RebuildTranslations();

    // True when any translated value contains the text, ignoring case.
    bool MatchesText(const juce::String& text) const;

    // The search rule: an empty text matches; then the text itself, then (in a language other
    // than English, when the translation differs) the translated text; a text with a blank after
    // its first character matches when every non-empty word does, a word that is not found
    // being tried once more in its translation outside English.
    bool MatchesSearch(const juce::String& text, const juce::StringArray& words, const juce::String& translatedText,
                       const juce::StringArray& translatedWords) const;

    // The language code that MatchesSearch reads: the loaded translations' ("en" without any).
    static juce::String GetInterfaceLanguageCode();

private:
    juce::NamedValueSet attributes;
    juce::NamedValueSet translations;
    juce::File file;
    juce::String name;

    JUCE_DECLARE_NON_COPYABLE(LibraryFileEntry)
};
