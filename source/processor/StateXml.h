#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace orvane::state
{
/** First four bytes of a state block: "VC2!" read as a little-endian number. */
constexpr juce::uint32 containerMagic = 0x21324356;

/** Deepest element nesting a state document may have. The deepest the plug-in writes is five
    (root, profiles, profile, snapshot, parameter); anything far beyond that is not a state. */
constexpr int maxElementDepth = 256;

/**
    Reads the XML document out of a state block: the magic, a length field above 0, then the
    UTF-8 text from offset 8, at most the length field or the bytes present, whichever is
    smaller, and ending early at a zero byte.

    Returns nullptr when the block must be ignored: too short, wrong magic, length 0 or
    negative, text that is not valid UTF-8, or text that is not a well-formed document.
*/
std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes);

/**
    Parses one XML document strictly and without recursion.

    Host projects are outside our control, so a state document is read as untrusted input:
    elements must nest and close properly (up to maxElementDepth levels), attribute values must
    be quoted and unique per element, references must be one of the five predefined entities or
    a character reference, and document type declarations are refused, so nothing in a document
    can expand or pull in text from elsewhere. Character data and CDATA sections are checked and
    dropped: a state has none, and the parameter and fingerprint trees it turns into cannot
    hold any.

    Everything the framework writes with XmlElement::writeTo reads back to an equivalent tree.
    Returns nullptr for anything that is not a well-formed document. The text must be valid UTF-8.
*/
std::unique_ptr<juce::XmlElement> parseDocument (const char* text, std::size_t numBytes);

/** True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
    U+10FFFF). */
bool isValidUtf8 (const char* text, std::size_t numBytes) noexcept;
} // namespace orvane::state
