#include "core/XmlTextParser.h"

#include <cstring>
#include <string>
#include <vector>

namespace XmlTextParserDetail
{
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsNameChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':'
           || c == '-' || c == '.' || c >= 0x80;
}

bool HasNonSpace(const std::string& text)
{
    for (char c : text)
        if (! IsSpace(c))
            return true;
    return false;
}

void AppendUtf8(std::string& out, juce::uint32 codePoint)
{
    if (codePoint < 0x80)
        out.push_back((char) codePoint);
    else if (codePoint < 0x800)
    {
        out.push_back((char) (0xc0 | (codePoint >> 6)));
        out.push_back((char) (0x80 | (codePoint & 0x3f)));
    }
    else if (codePoint < 0x10000)
    {
        out.push_back((char) (0xe0 | (codePoint >> 12)));
        out.push_back((char) (0x80 | ((codePoint >> 6) & 0x3f)));
        out.push_back((char) (0x80 | (codePoint & 0x3f)));
    }
    else
    {
        out.push_back((char) (0xf0 | (codePoint >> 18)));
        out.push_back((char) (0x80 | ((codePoint >> 12) & 0x3f)));
        out.push_back((char) (0x80 | ((codePoint >> 6) & 0x3f)));
        out.push_back((char) (0x80 | (codePoint & 0x3f)));
    }
}

// A character reference's code point ("#65", "#x41"); 0 when it names no character XML allows.
juce::uint32 ParseCharacterReference(const std::string& name)
{
    const bool hex = name.size() > 2 && (name[1] == 'x' || name[1] == 'X');
    const size_t first = hex ? 2 : 1;
    if (name.size() <= first || name.size() - first > 8)
        return 0;

    juce::uint32 value = 0;
    for (size_t i = first; i < name.size(); ++i)
    {
        const char c = name[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return 0;
        value = value * (hex ? 16u : 10u) + (juce::uint32) digit;
    }
    const bool allowed = (value == 0x9 || value == 0xa || value == 0xd || (value >= 0x20 && value < 0xd800)
                          || (value >= 0xe000 && value <= 0xfffd) || (value >= 0x10000 && value <= 0x10ffff));
    return allowed ? value : 0;
}

class Reader
{
public:
    explicit Reader(const std::string& source) : text(source) {}

    std::unique_ptr<juce::XmlElement> ReadDocument()
    {
        if (StartsWith("\xef\xbb\xbf"))
            pos = 3;
        SkipMarkupOutsideTheElement();
        if (failed)
            return nullptr;
        if (! At('<'))
            return Fail("no document element");

        auto root = ReadElement(0);
        if (root == nullptr)
            return nullptr;

        SkipMarkupOutsideTheElement();
        if (failed)
            return nullptr;
        if (pos != text.size())
            return Fail("text after the document element");
        return root;
    }

    juce::String error;

private:
    std::nullptr_t Fail(const juce::String& why)
    {
        if (! failed)
            error = why + " at byte " + juce::String((juce::int64) pos);
        failed = true;
        return nullptr;
    }

    bool At(char c) const { return pos < text.size() && text[pos] == c; }
    bool StartsWith(const char* s) const { return text.compare(pos, std::strlen(s), s) == 0; }

    void SkipSpace()
    {
        while (pos < text.size() && IsSpace(text[pos]))
            ++pos;
    }

    bool SkipPast(const char* terminator, const char* what)
    {
        const auto end = text.find(terminator, pos);
        if (end == std::string::npos)
        {
            Fail(juce::String("unterminated ") + what);
            return false;
        }
        pos = end + std::strlen(terminator);
        return true;
    }

    // White space, comments, processing instructions (the declaration among them) and a DOCTYPE
    // before or after the document element.
    void SkipMarkupOutsideTheElement()
    {
        for (;;)
        {
            SkipSpace();
            if (StartsWith("<?"))
            {
                if (! SkipPast("?>", "processing instruction"))
                    return;
            }
            else if (StartsWith("<!--"))
            {
                pos += 4;
                if (! SkipPast("-->", "comment"))
                    return;
            }
            else if (StartsWith("<!DOCTYPE"))
            {
                if (! SkipDoctype())
                    return;
            }
            else
                return;
        }
    }

    // To the '>' that closes the declaration, past quoted texts and an internal subset in brackets.
    bool SkipDoctype()
    {
        int brackets = 0;
        char quote = 0;
        for (pos += 9; pos < text.size(); ++pos)
        {
            const char c = text[pos];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '[')
                ++brackets;
            else if (c == ']')
                --brackets;
            else if (c == '>' && brackets <= 0)
            {
                ++pos;
                return true;
            }
        }
        Fail("unterminated DOCTYPE");
        return false;
    }

    bool ReadName(juce::String& name)
    {
        const auto start = pos;
        while (pos < text.size() && IsNameChar((unsigned char) text[pos]))
            ++pos;
        if (pos == start)
        {
            Fail("name expected");
            return false;
        }
        name = juce::String::fromUTF8(text.data() + start, (int) (pos - start));
        return true;
    }

    // The reference at pos ('&'), decoded into out; one that names nothing known stays as written.
    void ReadReference(std::string& out)
    {
        const auto end = text.find(';', pos);
        if (end == std::string::npos || end - pos > 12)
        {
            out.push_back('&');
            ++pos;
            return;
        }

        const auto name = text.substr(pos + 1, end - pos - 1);
        if (name == "lt")
            out.push_back('<');
        else if (name == "gt")
            out.push_back('>');
        else if (name == "amp")
            out.push_back('&');
        else if (name == "quot")
            out.push_back('"');
        else if (name == "apos")
            out.push_back('\'');
        else if (const auto codePoint = name.size() > 1 && name[0] == '#' ? ParseCharacterReference(name) : 0u)
            AppendUtf8(out, codePoint);
        else
            out.append(text, pos, end - pos + 1);
        pos = end + 1;
    }

    static juce::String FromUtf8(const std::string& s)
    {
        return juce::String::fromUTF8(s.data(), (int) s.size());
    }

    std::unique_ptr<juce::XmlElement> ReadElement(int depth)
    {
        if (depth >= XmlTextParser::maxDepth)
            return Fail("elements nested too deeply");

        ++pos; // '<'
        juce::String tag;
        if (! ReadName(tag))
            return nullptr;
        auto element = std::make_unique<juce::XmlElement>(tag);

        for (;;)
        {
            SkipSpace();
            if (pos >= text.size())
                return Fail("unterminated tag <" + tag + ">");
            if (StartsWith("/>"))
            {
                pos += 2;
                return element;
            }
            if (At('>'))
            {
                ++pos;
                break;
            }

            juce::String name;
            if (! ReadName(name))
                return nullptr;
            SkipSpace();
            if (! At('='))
                return Fail("'=' expected after attribute " + name);
            ++pos;
            SkipSpace();
            if (! At('"') && ! At('\''))
                return Fail("quoted value expected for attribute " + name);

            const char quote = text[pos++];
            std::string value;
            while (pos < text.size() && text[pos] != quote)
            {
                if (text[pos] == '&')
                    ReadReference(value);
                else if (text[pos] == '<')
                    return Fail("'<' in the value of attribute " + name);
                else
                    value.push_back(text[pos++]);
            }
            if (pos >= text.size())
                return Fail("unterminated value of attribute " + name);
            ++pos;
            element->setAttribute(name, FromUtf8(value));
        }

        // The children are collected and attached at the end: appending one by one walks the
        // element's list each time.
        std::vector<std::unique_ptr<juce::XmlElement>> children;
        std::string characters;
        const auto keepCharacters = [&]
        {
            if (HasNonSpace(characters))
                children.emplace_back(juce::XmlElement::createTextElement(FromUtf8(characters)));
            characters.clear();
        };

        for (;;)
        {
            if (pos >= text.size())
                return Fail("element <" + tag + "> is not closed");

            const char c = text[pos];
            if (c == '&')
            {
                ReadReference(characters);
                continue;
            }
            if (c != '<')
            {
                characters.push_back(c);
                ++pos;
                continue;
            }

            if (StartsWith("</"))
            {
                keepCharacters();
                pos += 2;
                juce::String closing;
                if (! ReadName(closing))
                    return nullptr;
                if (closing != tag)
                    return Fail("</" + closing + "> closes <" + tag + ">");
                SkipSpace();
                if (! At('>'))
                    return Fail("'>' expected after </" + closing);
                ++pos;
                break;
            }
            if (StartsWith("<!--"))
            {
                pos += 4;
                if (! SkipPast("-->", "comment"))
                    return nullptr;
                continue;
            }
            if (StartsWith("<![CDATA["))
            {
                keepCharacters();
                pos += 9;
                const auto end = text.find("]]>", pos);
                if (end == std::string::npos)
                    return Fail("unterminated CDATA section");
                children.emplace_back(juce::XmlElement::createTextElement(FromUtf8(text.substr(pos, end - pos))));
                pos = end + 3;
                continue;
            }
            if (StartsWith("<?"))
            {
                if (! SkipPast("?>", "processing instruction"))
                    return nullptr;
                continue;
            }

            keepCharacters();
            auto child = ReadElement(depth + 1);
            if (child == nullptr)
                return nullptr;
            children.push_back(std::move(child));
        }

        for (auto it = children.rbegin(); it != children.rend(); ++it)
            element->prependChildElement(it->release());
        return element;
    }

    const std::string& text;
    size_t pos = 0;
    bool failed = false;
};
} // namespace XmlTextParserDetail

std::unique_ptr<juce::XmlElement> XmlTextParser::Parse(const juce::String& text, juce::String* error)
{
    const auto bytes = text.toStdString();
    XmlTextParserDetail::Reader reader(bytes);
    auto document = reader.ReadDocument();
    if (error != nullptr)
        *error = document != nullptr ? juce::String() : reader.error;
    return document;
}
