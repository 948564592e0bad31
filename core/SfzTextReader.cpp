#include "core/SfzTextReader.h"

#include <juce_data_structures/juce_data_structures.h>

#include <string>

namespace SfzTextReaderDetail
{
// The text as characters, so that positions in a line cost nothing to reach.
using Characters = std::basic_string<juce::juce_wchar>;

constexpr const char* rootTypeName = "SFZTree";
constexpr juce::juce_wchar commentMark[] = { '/', '/', 0 };

bool IsBlank(juce::juce_wchar c)
{
    return juce::CharacterFunctions::isWhitespace(c);
}

// The characters [from, to) as trimmed text.
juce::String TrimmedText(const Characters& line, size_t from, size_t to)
{
    return juce::String(juce::CharPointer_UTF32(line.data() + from), juce::CharPointer_UTF32(line.data() + to)).trim();
}

// The position of the last blank in [from, to), or npos.
size_t FindLastBlank(const Characters& line, size_t from, size_t to)
{
    for (size_t i = to; i > from; --i)
        if (IsBlank(line[i - 1]))
            return i - 1;
    return Characters::npos;
}

// Sets the opcodes of the line from the position on, on the node; a null node drops them.
void ReadOpcodes(const Characters& line, size_t position, juce::ValueTree* node)
{
    // Each round moves the position past at least one "=", so the loop ends.
    for (size_t equals = line.find('=', position); equals != Characters::npos; equals = line.find('=', position))
    {
        const auto name = TrimmedText(line, position, equals);
        const size_t valueStart = equals + 1;
        const size_t nextEquals = line.find('=', valueStart);

        size_t valueEnd = line.size();
        size_t restStart = Characters::npos;
        if (nextEquals != Characters::npos)
        {
            restStart = FindLastBlank(line, valueStart, nextEquals);
            if (restStart == Characters::npos)
                return;   // "a=1b=2": no way to tell where the value ends
            valueEnd = restStart;
        }

        const auto value = TrimmedText(line, valueStart, valueEnd);
        if (node != nullptr && name.isNotEmpty() && value.isNotEmpty())
            node->setProperty(juce::Identifier(name), value, nullptr);

        if (restStart == Characters::npos)
            return;
        position = restStart;
    }
}

struct TreeBuilder
{
    juce::ValueTree root { juce::Identifier(rootTypeName) };
    juce::ValueTree current = root;
    bool dropping = false;   // inside a header without a name

    void ReadLine(const Characters& line)
    {
        size_t start = 0;
        while (start < line.size() && IsBlank(line[start]))
            ++start;

        const size_t comment = line.find(commentMark, start);
        if (comment == start)
            return;
        const size_t end = comment == Characters::npos ? line.size() : comment;
        const Characters text = line.substr(start, end - start);

        size_t opcodes = 0;
        if (!text.empty() && text[0] == '<')
        {
            const size_t close = text.find('>');
            const auto name = close == Characters::npos
                                  ? juce::String()
                                  : juce::String(juce::CharPointer_UTF32(text.data() + 1),
                                                 juce::CharPointer_UTF32(text.data() + close));
            dropping = name.trim().isEmpty();
            if (!dropping)
            {
                current = juce::ValueTree(juce::Identifier(name));
                root.appendChild(current, nullptr);
            }
            opcodes = close == Characters::npos ? text.size() : close + 1;
        }

        ReadOpcodes(text, opcodes, dropping ? nullptr : &current);
    }
};
} // namespace SfzTextReaderDetail

juce::ValueTree ParseSfzTextToTree(const juce::String& text)
{
    using namespace SfzTextReaderDetail;
    const Characters characters(text.toUTF32().getAddress());
    TreeBuilder builder;

    // Lines end at "\n"; a "\r" before it belongs to the line break.
    for (size_t lineStart = 0; lineStart < characters.size();)
    {
        size_t lineEnd = characters.find('\n', lineStart);
        const size_t next = lineEnd == Characters::npos ? characters.size() : lineEnd + 1;
        if (lineEnd == Characters::npos)
            lineEnd = characters.size();
        if (lineEnd > lineStart && characters[lineEnd - 1] == '\r')
            --lineEnd;

        builder.ReadLine(characters.substr(lineStart, lineEnd - lineStart));
        lineStart = next;
    }
    return builder.root;
}

juce::ValueTree ParseSfzToTree(const juce::File& file)
{
    if (!file.existsAsFile())
        return juce::ValueTree(juce::Identifier(SfzTextReaderDetail::rootTypeName));
    return ParseSfzTextToTree(file.loadFileAsString());
}
