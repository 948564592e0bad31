#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// Recognising the addresses of the maker's online services.
//
// The service's base addresses (the content-download service, the production, development and
// test web services, the external development server and the subscription web site) are settings
// of the build, which the options hand over with SetServiceBaseAddresses; until then the list is
// empty and no address counts as the service's. A base address is a scheme and a host, with an
// optional port and an optional path ("https://content.example.com", "https://example.com/store").
//
// An address is compared by its parsed parts, never as text: the scheme, the host (ignoring
// letter case) and the port (the scheme's default when none is given) must be equal, and the
// path must lie under the base's path. An address with user information ("user@host"), a
// backslash, white space or control characters before its path, an empty host or a malformed
// port never matches. All functions may be called on any thread.

// True when the text is an address of one of the service's base addresses.
bool IsServiceUrl(const juce::String& text);

// True when the address lies under that one base address (the rule above). Pure.
bool IsUrlUnderBaseAddress(const juce::String& address, const juce::String& baseAddress);

// True when the text is a well-formed http or https address by the same rule (a host, no user
// information, a valid port). Pure.
bool IsWebAddress(const juce::String& text);

// The base addresses in use; SetServiceBaseAddresses replaces them (empty entries are dropped).
juce::StringArray GetServiceBaseAddresses();
void SetServiceBaseAddresses(const juce::StringArray& baseAddresses);
