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

// Every XML file the program reads goes through these, parsed by expat into the framework's tree.
// The bytes are taken as UTF-8 whatever the declaration says. A damaged text reads as far as it can:
// a leading byte-order mark is dropped, every byte outside a well-formed UTF-8 sequence and every
// character XML does not allow (NUL and other control characters) becomes U+FFFD, processing
// instructions (the XML declaration among them) are skipped, and a '&' that starts no reference
// XML knows stays as written. Character data is kept only when it is not all white space (leading
// and trailing white space included; line ends read as XML has them, "\r\n" as "\n"); a CDATA
// section is a text element of its own; comments and a document type declaration without entities
// are skipped; attributes keep their order. Refused, with the reason: text that is not well-formed
// XML (a cut-off file among it), an unclosed processing instruction, elements nested deeper than
// maxXmlDepth or with more than maxXmlAttributes attributes, any entity declaration (so no entity is
// ever expanded; nothing outside the text is ever loaded). Linear in the size; the nesting never
// reaches the stack. Any thread.
constexpr int maxXmlDepth = 256;
constexpr int maxXmlAttributes = 1024;
// The document element, or null when the text is refused or the file cannot be read (the reason
// in error when one is given; empty on success).
std::unique_ptr<juce::XmlElement> ParseXmlBytes(const void* data, size_t size, juce::String* error = nullptr);
std::unique_ptr<juce::XmlElement> ReadXmlFile(const juce::File& file, juce::String* error = nullptr);
// The bytes as text with the UTF-8 repair above (byte-order mark, malformed sequences, NULs) and
// nothing else.
juce::String MakeXmlText(const void* data, size_t size);

// Writes the element as an XML document to the file, creating its folder. With keepBackup, an
// existing file is first copied to "Backup/<name>.<n>.backup" beside it (n the first free number).
// The document goes to a temporary file that replaces the old one only once it is complete, so a
// failed or interrupted write never leaves a truncated file. Any thread.
bool WriteXmlFileWithBackup(const juce::XmlElement& element, const juce::File& file, bool keepBackup);

// Test seam: when set, writes fail after this many bytes of the document (0 = before any byte);
// -1 turns the fault off.
void SetXmlWriteFaultForTesting(int failAfterBytes);
