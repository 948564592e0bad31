#pragma once
#include <juce_core/juce_core.h>

#include <memory>

//==============================================================================
// The program's XML parser: every XML file it reads goes through it (hosting/XmlHelpers). It reads
// the documents the framework's writer produces and refuses anything that is not well-formed, in
// time linear in the text and with a bounded nesting depth, so that a damaged or hostile file can
// neither hang nor crash the reader. (The framework's own parser reads past the end of some
// malformed texts and loops for ever on others.)
//
// Read: elements with attributes (single or double quotes), character data (kept only when it is
// not all white space, as the framework's reader does, leading and trailing white space included),
// CDATA sections (kept as text), the five named entities and numeric character references.
// Skipped: a byte-order mark, the XML declaration and other processing instructions, comments, a
// DOCTYPE declaration.
// An unknown named entity stays as written. A repeated attribute keeps its last value.
//
// Any thread; no state between calls.
class XmlTextParser
{
public:
    static constexpr int maxDepth = 256;

    // The document element of the text, or null when the text is not well-formed XML (the reason,
    // with its byte offset, in error when one is given).
    static std::unique_ptr<juce::XmlElement> Parse(const juce::String& text, juce::String* error = nullptr);
};
