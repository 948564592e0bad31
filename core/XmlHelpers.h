#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// Small helpers for XML elements whose children hold text, and the one writer of XML files.
// Every reader is null-safe: a null element gives the empty text or the default.

// The first child named tag that has a text node as its first child: that text; else "".
juce::String GetXmlChildText(const juce::XmlElement* element, const juce::String& tag);

// The text of the element's first child when it is a text node; else "".
juce::String GetXmlElementText(const juce::XmlElement* element);

// The first child named tag: its text (as above); the default when there is no such child.
juce::String GetXmlChildTextOr(const juce::XmlElement* element, const juce::String& tag, const juce::String& defaultText);
double GetXmlChildDouble(const juce::XmlElement* element, const juce::String& tag, double defaultValue);
int GetXmlChildInt(const juce::XmlElement* element, const juce::String& tag, int defaultValue);
bool GetXmlChildBool(const juce::XmlElement* element, const juce::String& tag, bool defaultValue);

// The shortest text that reads back as the same double, in the C locale (the framework's own
// conversion keeps only six significant digits).
juce::String FormatXmlDouble(double value);

juce::XmlElement* AddXmlTextElement(juce::XmlElement* parent, const juce::String& tag, const juce::String& text);
juce::XmlElement* AddXmlBoolElement(juce::XmlElement* parent, const juce::String& tag, bool value);
juce::XmlElement* AddXmlIntElement(juce::XmlElement* parent, const juce::String& tag, int value);
juce::XmlElement* AddXmlDoubleElement(juce::XmlElement* parent, const juce::String& tag, double value);
juce::XmlElement* AddXmlChildElement(juce::XmlElement* parent, const juce::String& tag);
bool HasXmlChildElement(const juce::XmlElement* element, const juce::String& tag);

// Every XML file the program reads goes through these. The bytes are taken as UTF-8: a leading
// byte-order mark is dropped, and every byte that is not part of a well-formed UTF-8 sequence (and
// every NUL) becomes U+FFFD, so that a damaged file reads as far as it can. The text is parsed by
// the program's own parser (XmlTextParser), never the framework's, which reads past the end of
// some malformed texts and loops for ever on others. Any thread.
juce::String MakeXmlText(const void* data, size_t size);
juce::String ReadXmlFileText(const juce::File& file);
// The document element, or null when the text is not well-formed XML or the file cannot be read.
std::unique_ptr<juce::XmlElement> ParseXmlBytes(const void* data, size_t size);
std::unique_ptr<juce::XmlElement> ReadXmlFile(const juce::File& file);

// Writes the element as an XML document to the file, creating its folder. With keepBackup, an
// existing file is first copied to "Backup/<name>.<n>.backup" beside it (n the first free number).
// The document goes to a temporary file that replaces the old one only once it is complete, so a
// failed or interrupted write never leaves a truncated file. Any thread.
bool WriteXmlFileWithBackup(const juce::XmlElement& element, const juce::File& file, bool keepBackup);

// Test seam: when set, writes fail after this many bytes of the document (0 = before any byte);
// -1 turns the fault off.
void SetXmlWriteFaultForTesting(int failAfterBytes);
