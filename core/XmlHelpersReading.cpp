// The program's one XML reader: the bytes repaired where they must be, then parsed by expat into the
// framework's element tree.
#include "core/XmlHelpers.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace XmlReadingDetail
{
constexpr char replacement[] = "\xef\xbf\xbd"; // U+FFFD

bool IsSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool HasNonSpace(const std::string& text)
{
    for (char c : text)
        if (! IsSpace((unsigned char) c))
            return true;
    return false;
}

bool HasByteOrderMark(const unsigned char* bytes, size_t size)
{
    return size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf;
}

// The length (2 to 4) of the well-formed UTF-8 sequence that starts at bytes[i], a byte of 0x80 or
// more; 0 when it is malformed or cut off. No overlong forms, no surrogates, nothing above U+10FFFF.
size_t Utf8SequenceLength(const unsigned char* bytes, size_t i, size_t size)
{
    const unsigned char lead = bytes[i];
    const size_t length = (lead >= 0xc2 && lead <= 0xdf) ? 2 : (lead >= 0xe0 && lead <= 0xef) ? 3
                        : (lead >= 0xf0 && lead <= 0xf4) ? 4 : 0;
    if (length == 0 || size - i < length)
        return 0;
    const unsigned char second = bytes[i + 1];
    if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f) || (lead == 0xf0 && second < 0x90)
        || (lead == 0xf4 && second > 0x8f))
        return 0;
    for (size_t k = 1; k < length; ++k)
        if ((bytes[i + k] & 0xc0) != 0x80)
            return 0;
    return length;
}

bool IsXmlCharacter(juce::uint32 c)
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c < 0xd800) || (c >= 0xe000 && c <= 0xfffd)
           || (c >= 0x10000 && c <= 0x10ffff);
}

// Whether the text after a '&' (n bytes at p) is a reference expat reads: one of the five named
// entities, or a character reference of at most eight digits to a character XML allows ("&#x" may
// also be written "&#X").
bool IsKnownReference(const unsigned char* p, size_t n)
{
    static const std::string_view named[] = { "lt;", "gt;", "amp;", "quot;", "apos;" };
    const std::string_view text(reinterpret_cast<const char*>(p), std::min(n, (size_t) 12));
    for (const auto& name : named)
        if (text.substr(0, name.size()) == name)
            return true;
    if (text.size() < 3 || text[0] != '#')
        return false;

    const bool hex = text[1] == 'x' || text[1] == 'X';
    juce::uint32 value = 0;
    size_t digits = 0;
    for (size_t k = hex ? 2 : 1; k < text.size(); ++k)
    {
        const char c = text[k];
        if (c == ';')
            return digits > 0 && digits <= 8 && IsXmlCharacter(value);
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0 || ++digits > 8)
            return false;
        value = value * (hex ? 16u : 10u) + (juce::uint32) digit;
    }
    return false;
}

// Per place in the text, the bytes the scan must look at; the others pass as they are.
struct ScanTables
{
    ScanTables()
    {
        for (int c = 0; c < 256; ++c)
        {
            const bool always = c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r');
            leading[c] = always || ! IsSpace((unsigned char) c);
            content[c] = always || c == '<' || c == '&';
            tag[c] = always || c == '"' || c == '\'' || c == '>';
            quoted[c] = always || c == '"' || c == '\'' || c == '&';
            comment[c] = always || c == '-';
            cdata[c] = always || c == ']';
        }
    }

    bool leading[256], content[256], tag[256], quoted[256], comment[256], cdata[256];
};

//==============================================================================
// The bytes expat reads: the caller's own bytes when they need no repair (a leading byte-order
// mark and leading processing instructions are skipped by starting later), else a repaired copy.
// What is repaired anywhere: every byte outside a well-formed UTF-8 sequence and every character
// XML does not allow (NUL, control characters, U+FFFE, U+FFFF) becomes U+FFFD. In character data
// and attribute values, a '&' that starts no known reference becomes "&amp;" (it reads as
// written). Processing instructions in content and in a document type declaration are cut out.
// A light scan tells these places apart: markup inside a tag, a comment or a CDATA section is
// left as it is for expat to judge.
class ExpatInput
{
public:
    // False (with the reason) when the bytes are refused before expat sees them.
    bool Prepare(const unsigned char* data, size_t length)
    {
        bytes = data;
        size = data != nullptr ? length : 0;
        begin = copiedTo = HasByteOrderMark(bytes, size) ? 3 : 0;

        Where where = Where::content;
        Where afterComment = Where::content;
        unsigned char quote = 0;
        int brackets = 0;
        bool leading = true; // nothing yet but white space and processing instructions

        static const ScanTables tables;
        size_t i = begin;
        while (i < size)
        {
            const bool* look = where == Where::content ? (leading ? tables.leading : tables.content)
                             : where == Where::tag     ? tables.tag
                             : where == Where::quoted  ? tables.quoted
                             : where == Where::comment ? tables.comment
                             : where == Where::cdata   ? tables.cdata
                                                       : nullptr; // a document type: every byte
            if (look != nullptr)
            {
                while (i < size && ! look[bytes[i]])
                    ++i;
                if (i == size)
                    break;
            }

            const unsigned char c = bytes[i];
            if (c >= 0x80)
            {
                const auto sequence = Utf8SequenceLength(bytes, i, size);
                if (sequence == 0)
                    Replace(i, i + 1, replacement, 3);
                else if (sequence == 3 && c == 0xef && bytes[i + 1] == 0xbf && bytes[i + 2] >= 0xbe)
                    Replace(i, i + 3, replacement, 3);
                i += std::max(sequence, (size_t) 1);
                leading = false;
                continue;
            }
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            {
                Replace(i, i + 1, replacement, 3);
                ++i;
                leading = false;
                continue;
            }

            switch (where)
            {
                case Where::content:
                    if (c == '<')
                    {
                        if (At(i + 1, "?"))
                        {
                            if (! SkipProcessingInstruction(i, leading))
                                return false;
                            continue;
                        }
                        leading = false;
                        if (At(i, "<!--"))
                        {
                            where = Where::comment;
                            afterComment = Where::content;
                            i += 4;
                            continue;
                        }
                        if (At(i, "<![CDATA["))
                        {
                            where = Where::cdata;
                            i += 9;
                            continue;
                        }
                        if (At(i, "<!DOCTYPE"))
                        {
                            where = Where::doctype;
                            quote = 0;
                            brackets = 0;
                            i += 9;
                            continue;
                        }
                        where = Where::tag;
                    }
                    else if (c == '&')
                    {
                        leading = false;
                        KeepReference(i);
                    }
                    else if (! IsSpace(c))
                        leading = false;
                    break;

                case Where::tag:
                    if (c == '"' || c == '\'')
                    {
                        // A value with nothing in it to look at passes in one go.
                        size_t end = i + 1;
                        while (end < size && ! tables.quoted[bytes[end]])
                            ++end;
                        if (end < size && bytes[end] == c)
                        {
                            i = end + 1;
                            continue;
                        }
                        quote = c;
                        where = Where::quoted;
                        i = end;
                        continue;
                    }
                    else if (c == '>')
                        where = Where::content;
                    break;

                case Where::quoted:
                    if (c == quote)
                        where = Where::tag;
                    else if (c == '&')
                        KeepReference(i);
                    break;

                case Where::comment:
                    if (At(i, "-->"))
                    {
                        where = afterComment;
                        i += 3;
                        continue;
                    }
                    break;

                case Where::cdata:
                    if (At(i, "]]>"))
                    {
                        where = Where::content;
                        i += 3;
                        continue;
                    }
                    break;

                case Where::doctype:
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
                    else if (c == '<' && At(i + 1, "?"))
                    {
                        if (! SkipProcessingInstruction(i, false))
                            return false;
                        continue;
                    }
                    else if (At(i, "<!--"))
                    {
                        where = Where::comment;
                        afterComment = Where::doctype;
                        i += 4;
                        continue;
                    }
                    else if (c == '>' && brackets <= 0)
                        where = Where::content;
                    break;
            }
            ++i;
        }

        if (copying)
            copy.append(reinterpret_cast<const char*>(bytes + copiedTo), size - copiedTo);
        return true;
    }

    const char* GetData() const
    {
        return copying ? copy.data() : reinterpret_cast<const char*>(bytes + begin);
    }

    size_t GetSize() const { return copying ? copy.size() : size - begin; }

    juce::String reason;

private:
    enum class Where
    {
        content,
        tag,
        quoted,
        comment,
        cdata,
        doctype
    };

    bool At(size_t i, std::string_view text) const
    {
        return size - std::min(i, size) >= text.size() && std::memcmp(bytes + i, text.data(), text.size()) == 0;
    }

    // The bytes [from, to) are replaced by the text in what expat reads.
    void Replace(size_t from, size_t to, const char* with, size_t length)
    {
        if (! copying)
        {
            copy.reserve(size - begin + size / 64 + 64);
            copying = true;
        }
        copy.append(reinterpret_cast<const char*>(bytes + copiedTo), from - copiedTo);
        copy.append(with, length);
        copiedTo = to;
    }

    void KeepReference(size_t i)
    {
        if (! IsKnownReference(bytes + i + 1, size - i - 1))
            Replace(i, i + 1, "&amp;", 5);
        else if (At(i + 1, "#X"))
            Replace(i + 2, i + 3, "x", 1); // expat reads only the small x
    }

    // The processing instruction at i goes (before anything else, the text simply starts after it);
    // i moves past it. An unclosed one refuses the text.
    bool SkipProcessingInstruction(size_t& i, bool leading)
    {
        const std::string_view text(reinterpret_cast<const char*>(bytes), size);
        const auto close = text.find("?>", i + 2);
        if (close == std::string_view::npos)
        {
            reason = "unclosed processing instruction at byte " + juce::String((juce::int64) i);
            return false;
        }
        const auto end = close + 2;
        if (leading && ! copying)
            begin = copiedTo = end;
        else
            Replace(i, end, "", 0);
        i = end;
        return true;
    }

    const unsigned char* bytes = nullptr;
    size_t size = 0;
    size_t begin = 0;
    size_t copiedTo = 0;
    bool copying = false;
    std::string copy;
};

//==============================================================================
// Builds the element tree from expat's events. The children of the open elements wait in one list
// and are attached when their element closes (appending one by one walks the element's list each
// time). Nothing recurses: the nesting lives in vectors, bounded by maxXmlDepth.
class ExpatReader
{
public:
    std::unique_ptr<juce::XmlElement> Read(const char* data, size_t size, juce::String& reason)
    {
        parser = XML_ParserCreate("UTF-8"); // whatever the declaration says: the bytes are UTF-8 by now
        if (parser == nullptr)
        {
            reason = "no memory for the XML parser";
            return nullptr;
        }
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, OnStart, OnEnd);
        XML_SetCharacterDataHandler(parser, OnCharacters);
        XML_SetCdataSectionHandler(parser, OnCdataStart, OnCdataEnd);
        // No entity is ever declared (so none expands), and nothing outside the text is loaded:
        // there is no external entity handler, and the document type's external subset is not read.
        XML_SetEntityDeclHandler(parser, OnEntityDeclaration);
        XML_SetSkippedEntityHandler(parser, OnSkippedEntity);
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

        bool parsed = true;
        for (size_t done = 0;;)
        {
            const auto chunk = std::min(size - done, (size_t) (INT_MAX / 2));
            const bool last = done + chunk == size;
            if (XML_Parse(parser, data + done, (int) chunk, last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
            {
                parsed = false;
                break;
            }
            done += chunk;
            if (last)
                break;
        }

        if (! parsed && refusal.isEmpty())
            refusal = juce::String(XML_ErrorString(XML_GetErrorCode(parser))) + Where();
        XML_ParserFree(parser);
        parser = nullptr;

        if (! parsed || root == nullptr)
        {
            reason = refusal.isNotEmpty() ? refusal : juce::String("no document element");
            return nullptr;
        }
        return std::move(root);
    }

    // Whether the last Read refused the text for a fault that no repair mends.
    bool RefusedForGood() const { return refusedForGood; }

private:
    static ExpatReader& Of(void* user) { return *static_cast<ExpatReader*>(user); }

    // The text as a string, copied whole (expat has checked it is UTF-8).
    static juce::String Utf8(const XML_Char* text, size_t length)
    {
        return length > 0 ? juce::String(juce::CharPointer_UTF8(text), juce::CharPointer_UTF8(text + length)) : juce::String();
    }

    static juce::String Utf8(const XML_Char* text) { return Utf8(text, std::strlen(text)); }

    // " at line l, column c" of the text expat reads, both counted from 1.
    juce::String Where() const
    {
        return " at line " + juce::String((juce::int64) XML_GetCurrentLineNumber(parser)) + ", column "
               + juce::String((juce::int64) XML_GetCurrentColumnNumber(parser) + 1);
    }

    // A final refusal holds for the repaired text too (no repair changes it).
    void Refuse(const juce::String& why, bool final = true)
    {
        if (stopped)
            return;
        refusedForGood = final;
        refusal = why + Where();
        stopped = true;
        XML_StopParser(parser, XML_FALSE);
    }

    // The character data collected since the last element boundary becomes a text child, unless it
    // is all white space.
    void KeepCharacters()
    {
        if (! open.empty() && HasNonSpace(characters))
            children.emplace_back(juce::XmlElement::createTextElement(Utf8(characters.data(), characters.size())));
        characters.clear();
    }

    // Names repeat from element to element: each is made once per text (the framework pools every
    // attribute name behind one lock). Expat hands the same name at the same address most of the
    // time, so a small table by address, checked by text, answers before the map by text.
    template <typename Name>
    struct Names
    {
        struct Recent
        {
            const XML_Char* address = nullptr;
            std::string text;
            const Name* name = nullptr;
        };

        const Name& Get(const XML_Char* name)
        {
            auto& recent = recents[(reinterpret_cast<std::uintptr_t>(name) >> 3) % std::size(recents)];
            if (recent.address == name && std::strcmp(recent.text.c_str(), name) == 0)
                return *recent.name;

            recent.text.assign(name);
            auto found = byText.find(recent.text);
            if (found == byText.end())
                found = byText.emplace(recent.text, Name(Utf8(name))).first;
            recent.address = name;
            recent.name = &found->second; // elements of an unordered map stay where they are
            return found->second;
        }

        Recent recents[64];
        std::unordered_map<std::string, Name> byText;
    };

    // Short attribute values repeat too ("0", "1", a version, a colour): the text of one is shared
    // by the attributes that hold it, from a small table by text that never grows.
    struct Values
    {
        struct Recent
        {
            std::string text;
            juce::String value;
        };

        juce::String Get(const XML_Char* text)
        {
            size_t length = 0;
            juce::uint32 hash = 2166136261u;
            for (; length <= maxShared && text[length] != 0; ++length)
                hash = (hash ^ (unsigned char) text[length]) * 16777619u;
            if (length == 0 || length > maxShared)
                return Utf8(text);

            auto& recent = recents[hash % std::size(recents)];
            if (recent.text.size() != length || std::memcmp(recent.text.data(), text, length) != 0)
            {
                recent.text.assign(text, length);
                recent.value = Utf8(text, length);
            }
            return recent.value;
        }

        static constexpr size_t maxShared = 15; // what a std::string holds without allocating
        Recent recents[1024];
    };

    static void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char** attributes)
    {
        auto& reader = Of(user);
        if (reader.stopped)
            return;
        reader.KeepCharacters();
        if ((int) reader.open.size() >= maxXmlDepth)
        {
            reader.Refuse("elements nested deeper than " + juce::String(maxXmlDepth) + " levels");
            return;
        }

        // Only the attributes written in the tag: defaults from a document type are not read. The
        // framework's element looks through its attributes for each one set, so their number is
        // bounded to keep the read linear.
        const int specified = XML_GetSpecifiedAttributeCount(reader.parser);
        if (specified / 2 > maxXmlAttributes)
        {
            reader.Refuse("an element with more than " + juce::String(maxXmlAttributes) + " attributes");
            return;
        }
        auto element = std::make_unique<juce::XmlElement>(reader.tagNames.Get(name));
        for (int i = 0; i + 1 < specified; i += 2)
            element->setAttribute(reader.attributeNames.Get(attributes[i]), reader.values.Get(attributes[i + 1]));

        auto* raw = element.get();
        if (reader.open.empty())
            reader.root = std::move(element);
        else
            reader.children.push_back(std::move(element));
        reader.open.push_back(raw);
        reader.firstChild.push_back(reader.children.size());
    }

    static void XMLCALL OnEnd(void* user, const XML_Char*)
    {
        auto& reader = Of(user);
        if (reader.stopped || reader.open.empty())
            return;
        reader.KeepCharacters();
        auto* element = reader.open.back();
        const auto first = reader.firstChild.back();
        for (auto k = reader.children.size(); k > first; --k)
            element->prependChildElement(reader.children[k - 1].release());
        reader.children.resize(first);
        reader.open.pop_back();
        reader.firstChild.pop_back();
    }

    static void XMLCALL OnCharacters(void* user, const XML_Char* text, int length)
    {
        auto& reader = Of(user);
        if (! reader.stopped)
            (reader.inCdata ? reader.cdata : reader.characters).append(text, (size_t) length);
    }

    // A CDATA section is a text element of its own, white space or not.
    static void XMLCALL OnCdataStart(void* user)
    {
        auto& reader = Of(user);
        if (reader.stopped)
            return;
        reader.KeepCharacters();
        reader.inCdata = true;
        reader.cdata.clear();
    }

    static void XMLCALL OnCdataEnd(void* user)
    {
        auto& reader = Of(user);
        if (reader.stopped)
            return;
        reader.inCdata = false;
        reader.children.emplace_back(juce::XmlElement::createTextElement(Utf8(reader.cdata.data(), reader.cdata.size())));
    }

    static void XMLCALL OnEntityDeclaration(void* user, const XML_Char* name, int, const XML_Char*, int,
                                            const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
    {
        Of(user).Refuse("the document type declares the entity " + Utf8(name) + " (entities are not read)");
    }

    static void XMLCALL OnSkippedEntity(void* user, const XML_Char* name, int)
    {
        Of(user).Refuse("the entity " + Utf8(name) + " is not declared", false); // the repair keeps it as written
    }

    XML_Parser parser = nullptr;
    std::unique_ptr<juce::XmlElement> root;
    std::vector<juce::XmlElement*> open;                      // outermost first
    std::vector<size_t> firstChild;                           // per open element, its first child in children
    std::vector<std::unique_ptr<juce::XmlElement>> children;  // waiting for their element to close
    Names<juce::Identifier> tagNames; // an element made with an identifier skips the framework's pool
    Names<juce::Identifier> attributeNames;
    Values values;
    std::string characters, cdata;
    bool inCdata = false;
    bool stopped = false;
    bool refusedForGood = false;
    juce::String refusal;
};
} // namespace XmlReadingDetail

//==============================================================================
juce::String MakeXmlText(const void* data, size_t size)
{
    using namespace XmlReadingDetail;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (bytes == nullptr)
        return {};

    std::string text;
    text.reserve(size);
    for (size_t i = HasByteOrderMark(bytes, size) ? 3 : 0; i < size;)
    {
        const unsigned char lead = bytes[i];
        const size_t length = lead >= 0x80 ? Utf8SequenceLength(bytes, i, size) : lead != 0 ? 1 : 0;
        if (length > 0)
            text.append(reinterpret_cast<const char*>(bytes + i), length);
        else
            text.append(replacement, 3);
        i += std::max(length, (size_t) 1);
    }
    return juce::String::fromUTF8(text.data(), (int) text.size());
}

std::unique_ptr<juce::XmlElement> ParseXmlBytes(const void* data, size_t size, juce::String* error)
{
    using namespace XmlReadingDetail;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (bytes == nullptr)
        size = 0;

    // Most texts need no repair: expat reads them as they are, and the tree is the one the repaired
    // text gives (expat skips processing instructions and a byte-order mark itself; everything
    // else the repair changes, expat refuses). Only a text it refuses is repaired and read again.
    juce::String reason;
    auto reader = std::make_unique<ExpatReader>();
    auto document = reader->Read(reinterpret_cast<const char*>(bytes), size, reason);
    if (document == nullptr && ! reader->RefusedForGood())
    {
        ExpatInput input;
        reason.clear();
        if (input.Prepare(bytes, size))
            document = std::make_unique<ExpatReader>()->Read(input.GetData(), input.GetSize(), reason);
        else
            reason = input.reason;
    }

    if (error != nullptr)
        *error = document != nullptr ? juce::String() : reason;
    return document;
}

std::unique_ptr<juce::XmlElement> ReadXmlFile(const juce::File& file, juce::String* error)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData(bytes))
    {
        if (error != nullptr)
            *error = "cannot read " + file.getFullPathName();
        return nullptr;
    }
    return ParseXmlBytes(bytes.getData(), bytes.getSize(), error);
}
