#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// Texts shared by several subsystems: numbered names, lesson alignment keywords, processor slot
// kinds, byte sizes and counts, user display names, reply fields and the default device name.
// Pure functions of their arguments (TranslateNumberedName also of the loaded locale's strings);
// any thread.

// Translates a name through the loaded locale's strings while keeping its trailing number out of
// the lookup: when the name ends with " " and a number n > 0, every " n" is removed, the rest is
// translated and " n" appended ("Track 3" -> translate ("Track") + " 3"). Otherwise the whole
// name is translated.
juce::String TranslateNumberedName(const juce::String& name);

// The next name of a numbered series: "Bass" -> "Bass 2", "Bass 2" -> "Bass 3", "Bass 9" ->
// "Bass 10", "Take 007" -> "Take 008"; trailing white space is dropped first. A name whose number
// is 0, or that has no blank before its last word ("Track3"), gets " 2" appended. Numbers of any
// length count on without overflow.
juce::String IncrementNameNumber(const juce::String& name);

// Alignment keywords of lesson steps, compared exactly: "auto" 1, "bottom" 2, "top" 3, "left" 4,
// "right" 5, "center" 6. Another text gives 1, another value "auto".
int AlignmentFromName(const juce::String& text);
juce::String AlignmentToName(int value);

// The kind label of a processor slot. For the stream-processor data type: slots other than the
// chain's generator slot are "Effect"; the generator slot is labelled by its built-in processor
// type ("Instrument", "Plugin" or "Effect"). The live-control data type gives "Live Control",
// any other data type "". The caller reads the selected chain's generator slot index and that
// slot's built-in processor type from the graph server.
juce::String GetProcessorKindLabel(int dataTypeId, int slotIndex, int generatorSlotIndex, int generatorProcessorType);

// Byte counts as text without a blank: "1023", "1KB", "1MB" up to "10239MB", then "10GB"
// (whole units, rounded down).
juce::String FormatByteSize(juce::int64 byteCount);

// Decimal digits grouped by "," in threes from the right: 1234567 -> "1,234,567".
juce::String FormatWithThousandsSeparators(juce::int64 value);

// The name when it is not empty; otherwise the e-mail address without its blanks, cut before
// its first "@".
juce::String GetUserDisplayName(const juce::String& name, const juce::String& emailAddress);

// The trimmed text of the element's first child with the name or, when there is none and the
// fallback name is not empty, of its first child with the fallback name; "" otherwise or when
// the element is null.
juce::String GetChildElementText(const juce::XmlElement* element, const juce::String& name,
                                 const juce::String& fallbackName = {});

// The computer's network name, at most 127 characters: the default of the option "device_name".
juce::String GetDefaultDeviceName();
