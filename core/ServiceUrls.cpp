#include "core/ServiceUrls.h"

namespace ServiceUrlsDetail
{
struct ParsedAddress
{
    juce::String scheme; // lower case
    juce::String host;   // lower case; an IPv6 literal keeps its brackets
    int port = 0;
    juce::String path;   // "/" when the address has none
};

bool IsControlOrBlank(juce::juce_wchar c)
{
    return c <= 0x20 || c == 0x7f;
}

bool IsHostCharacter(juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The port text: 1 to 5 digits naming 1 to 65535; 0 when malformed.
int ParsePort(const juce::String& text)
{
    if (text.isEmpty() || text.length() > 5 || !text.containsOnly("0123456789"))
        return 0;
    const int port = text.getIntValue();
    return port >= 1 && port <= 65535 ? port : 0;
}

// Splits an http or https address into its parts; false when it is not one or is malformed.
bool ParseAddress(const juce::String& text, ParsedAddress& result)
{
    const int schemeEnd = text.indexOf("://");
    if (schemeEnd <= 0)
        return false;

    result.scheme = text.substring(0, schemeEnd).toLowerCase();
    int defaultPort = 0;
    if (result.scheme == "https")
        defaultPort = 443;
    else if (result.scheme == "http")
        defaultPort = 80;
    else
        return false;

    const auto rest = text.substring(schemeEnd + 3);
    int authorityEnd = rest.length();
    for (int i = 0; i < rest.length(); ++i)
    {
        const auto c = rest[i];
        if (c == '/' || c == '?' || c == '#')
        {
            authorityEnd = i;
            break;
        }
    }

    const auto authority = rest.substring(0, authorityEnd);
    for (auto p = authority.getCharPointer(); !p.isEmpty(); ++p)
        if (IsControlOrBlank(*p) || *p == '@' || *p == '\\' || *p == '%')
            return false;

    juce::String host, portText;
    bool hasPort = false;
    if (authority.startsWithChar('['))
    {
        const int close = authority.indexOfChar(']');
        if (close < 2)
            return false;
        host = authority.substring(0, close + 1);
        if (!host.substring(1, close).containsOnly("0123456789abcdefABCDEF:."))
            return false;
        const auto after = authority.substring(close + 1);
        if (after.isNotEmpty())
        {
            if (!after.startsWithChar(':'))
                return false;
            hasPort = true;
            portText = after.substring(1);
        }
    }
    else
    {
        const int colon = authority.indexOfChar(':');
        host = colon >= 0 ? authority.substring(0, colon) : authority;
        if (colon >= 0)
        {
            hasPort = true;
            portText = authority.substring(colon + 1);
        }
        if (host.isEmpty())
            return false;
        for (auto p = host.getCharPointer(); !p.isEmpty(); ++p)
            if (!IsHostCharacter(*p))
                return false;
    }

    result.host = host.toLowerCase();
    result.port = hasPort ? ParsePort(portText) : defaultPort;
    if (result.port == 0)
        return false;

    auto path = rest.substring(authorityEnd);
    const int queryStart = path.indexOfAnyOf("?#");
    if (queryStart >= 0)
        path = path.substring(0, queryStart);
    result.path = path.isEmpty() ? juce::String("/") : path;
    return true;
}

// The path lies under the base path, segment by segment; dot segments cannot climb out of it.
bool PathLiesUnder(const juce::String& path, const juce::String& basePath)
{
    auto base = basePath;
    while (base.endsWithChar('/'))
        base = base.dropLastCharacters(1);
    if (base.isEmpty())
        return true;

    if (path != base && !path.startsWith(base + "/"))
        return false;

    const auto segments = juce::StringArray::fromTokens(path, "/", "");
    for (const auto& segment : segments)
        if (segment == ".." || segment == "." || segment.containsIgnoreCase("%2e"))
            return false;
    return true;
}

juce::CriticalSection& BaseAddressLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::StringArray& BaseAddresses()
{
    static juce::StringArray addresses;
    return addresses;
}
} // namespace ServiceUrlsDetail

bool IsUrlUnderBaseAddress(const juce::String& address, const juce::String& baseAddress)
{
    ServiceUrlsDetail::ParsedAddress url, base;
    if (!ServiceUrlsDetail::ParseAddress(address, url) || !ServiceUrlsDetail::ParseAddress(baseAddress, base))
        return false;
    return url.scheme == base.scheme && url.host == base.host && url.port == base.port
        && ServiceUrlsDetail::PathLiesUnder(url.path, base.path);
}

bool IsWebAddress(const juce::String& text)
{
    ServiceUrlsDetail::ParsedAddress parsed;
    return ServiceUrlsDetail::ParseAddress(text, parsed);
}

bool IsServiceUrl(const juce::String& text)
{
    if (text.isEmpty())
        return false;
    for (const auto& base : GetServiceBaseAddresses())
        if (IsUrlUnderBaseAddress(text, base))
            return true;
    return false;
}

juce::StringArray GetServiceBaseAddresses()
{
    const juce::ScopedLock sl(ServiceUrlsDetail::BaseAddressLock());
    return ServiceUrlsDetail::BaseAddresses();
}

void SetServiceBaseAddresses(const juce::StringArray& baseAddresses)
{
    juce::StringArray cleaned;
    for (const auto& address : baseAddresses)
        if (address.trim().isNotEmpty())
            cleaned.add(address.trim());

    const juce::ScopedLock sl(ServiceUrlsDetail::BaseAddressLock());
    ServiceUrlsDetail::BaseAddresses() = cleaned;
}
