/*
 * Reads a state block into an XmlElement tree. readStateBlock checks the magic and the length
 * field, cuts the text at the first zero byte and checks it with isValidUtf8, then hands it to
 * parseDocument, which runs one DocumentReader. The reader walks the bytes once with a pos/end
 * pointer pair. It keeps an explicit stack of OpenElement entries instead of recursing: each start
 * tag builds an element, its children collect in that entry, and they are attached when the
 * matching end tag is read. Names are cached in a per-reader map. Any malformed construct makes
 * read return nullptr, and the unique_ptrs free whatever was built so far.
 */
#include "StateXml.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::state
{
namespace
{
    // Every distinct element or attribute name ends up in the framework's global string pool,
    // which grows by sorted insertion: a document made of endless new names would take
    // quadratic time there. A state uses about twenty.
    constexpr std::size_t maxDistinctNames = 256;

    bool isXmlSpace (char c) noexcept
    {
        // Only these four bytes count as XML whitespace; any other control byte stays part of text
        // or of a name.
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    bool endsName (char c) noexcept
    {
        // The bytes that stop a name scan in readName. Everything else, including the bytes of
        // multi-byte UTF-8 characters, is taken into the name and left for isValidXmlName to
        // judge.
        return isXmlSpace (c) || c == '/' || c == '>' || c == '<' || c == '=' || c == '"' || c == '\'' || c == '&';
    }

    bool isAllowedCodePoint (juce::uint32 codePoint) noexcept
    {
        // Refuses U+0000, the surrogate range D800–DFFF and anything above U+10FFFF, so a
        // reference such as "&#xD800;" fails the read.
        return codePoint != 0 && codePoint <= 0x10ffff && (codePoint < 0xd800 || codePoint > 0xdfff);
    }

    void appendUtf8 (std::string& out, juce::uint32 codePoint)
    {
        const auto byte = [] (juce::uint32 bits) { return static_cast<char> (static_cast<unsigned char> (bits)); };

        // Expects a code point that has already passed isAllowedCodePoint. For example, U+00E9
        // takes the two-byte branch: 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) = 0xA9.
        if (codePoint < 0x80)
        {
            out += byte (codePoint);
        }
        else if (codePoint < 0x800)
        {
            out += byte (0xc0 | (codePoint >> 6));
            out += byte (0x80 | (codePoint & 0x3f));
        }
        else if (codePoint < 0x10000)
        {
            out += byte (0xe0 | (codePoint >> 12));
            out += byte (0x80 | ((codePoint >> 6) & 0x3f));
            out += byte (0x80 | (codePoint & 0x3f));
        }
        else
        {
            out += byte (0xf0 | (codePoint >> 18));
            out += byte (0x80 | ((codePoint >> 12) & 0x3f));
            out += byte (0x80 | ((codePoint >> 6) & 0x3f));
            out += byte (0x80 | (codePoint & 0x3f));
        }
    }

    juce::String toJuceString (const std::string& utf8)
    {
        // The byte count is passed explicitly, so the string need not end in a zero.
        return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
    }

    /** One element whose end tag has not been read yet, with the children read so far. The
        children are attached when it closes: the framework's own append walks the whole list,
        which would make wide documents quadratic. */
    struct OpenElement
    {
        juce::XmlElement* element = nullptr;
        std::vector<std::unique_ptr<juce::XmlElement>> children;

        void close()
        {
            // Each prepend puts the child at the front, so walking the list backwards keeps
            // document order. The first child read is prepended last and ends up first. release
            // hands ownership to the element.
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                element->prependChildElement (it->release());

            // All entries are null after the releases; clearing drops them.
            children.clear();
        }
    };

    class DocumentReader
    {
    public:
        DocumentReader (const char* text, std::size_t numBytes)
            : pos (text)
            , end (text + numBytes)
        {
        }

        // Strips a UTF-8 byte-order mark and skips the prolog, then reads the root start tag. It
        // loops over the content until no element is left open, and finally requires that only
        // misc remains up to the very end.
        std::unique_ptr<juce::XmlElement> read()
        {
            if (remaining().substr (0, 3) == "\xef\xbb\xbf")
                pos += 3;

            // The first thing after the prolog must be a tag; empty input or leading text gives
            // nullptr.
            if (! skipMisc() || ! isAt ('<'))
                return {};

            auto isEmpty = false;
            auto root = readStartTag (isEmpty);
            if (root == nullptr)
                return {};

            std::vector<OpenElement> open;
            // A self-closing root such as "<a/>" leaves the stack empty, so the loop is skipped
            // and only the epilogue is checked.
            if (! isEmpty)
                open.push_back ({ root.get(), {} });

            while (! open.empty())
            {
                // Running out of input while elements are still open means the document is
                // unfinished.
                if (pos == end)
                    return {};

                // A reference to the innermost open element. It stays valid only until something
                // is pushed onto open.
                auto& current = open.back();

                if (*pos != '<')
                {
                    if (! skipText())
                        return {};
                }
                else if (startsWith ("</"))
                {
                    pos += 2;
                    const auto* name = readName();
                    skipSpace();

                    // The end tag must name the innermost open element. For example, "<a><b></a>"
                    // fails here because current is b.
                    if (name == nullptr || ! consume ('>') || name->toString() != current.element->getTagName())
                        return {};

                    // Attaches the collected children before the entry that owns them is popped.
                    current.close();
                    open.pop_back();
                }
                else if (startsWith ("<!--"))
                {
                    if (! skipPast ("-->"))
                        return {};
                }
                else if (startsWith ("<![CDATA["))
                {
                    if (! skipPast ("]]>"))
                        return {};
                }
                else if (startsWith ("<?"))
                {
                    if (! skipPast ("?>"))
                        return {};
                }
                else if (startsWith ("<!"))
                {
                    return {}; // document type declarations and the like: never part of a state
                }
                else
                {
                    // open.size() counts the open ancestors, so a child is refused once 256 are
                    // open, keeping the depth at most maxElementDepth.
                    if (static_cast<int> (open.size()) >= maxElementDepth)
                        return {};

                    auto child = readStartTag (isEmpty);
                    if (child == nullptr)
                        return {};

                    auto* raw = child.get();
                    // The parent's pending list now owns the child. raw stays valid because
                    // growing the vector moves the unique_ptr, not the element it points to.
                    current.children.push_back (std::move (child));

                    if (! isEmpty)
                        open.push_back ({ raw, {} }); // may move `current`: not used again this pass
                }
            }

            // Only whitespace, comments and processing instructions may follow the root. A second
            // root element or stray text leaves pos short of end.
            if (! skipMisc() || pos != end)
                return {};

            return root;
        }

    private:
        std::string_view remaining() const noexcept { return { pos, static_cast<std::size_t> (end - pos) }; }

        bool isAt (char c) const noexcept { return pos != end && *pos == c; }

        bool startsWith (std::string_view prefix) const noexcept
        {
            // substr clamps to what is left, so a prefix longer than the rest of the input simply
            // compares unequal.
            return remaining().substr (0, prefix.size()) == prefix;
        }

        bool consume (char c) noexcept
        {
            if (! isAt (c))
                return false;

            ++pos;
            return true;
        }

        void skipSpace() noexcept
        {
            while (pos != end && isXmlSpace (*pos))
                ++pos;
        }

        /** Moves past the next occurrence of the marker; false when there is none. */
        bool skipPast (std::string_view marker) noexcept
        {
            const auto found = remaining().find (marker);
            if (found == std::string_view::npos)
                return false;

            pos += found + marker.size();
            return true;
        }

        /** Whitespace, comments and processing instructions (the XML declaration among them). */
        bool skipMisc() noexcept
        {
            // Loops until the next thing is neither a comment nor a processing instruction. An
            // unterminated one makes the whole read fail.
            for (;;)
            {
                skipSpace();

                if (startsWith ("<?"))
                {
                    if (! skipPast ("?>"))
                        return false;
                }
                else if (startsWith ("<!--"))
                {
                    if (! skipPast ("-->"))
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        /** A valid XML name at the current position, or nullptr. */
        const juce::Identifier* readName()
        {
            // Scans up to the first byte that ends a name. Names already seen are found in the
            // map, which skips validation and building a new Identifier.
            const auto* start = pos;
            while (pos != end && ! endsName (*pos))
                ++pos;

            const auto key = std::string (start, static_cast<std::size_t> (pos - start));
            if (const auto known = names.find (key); known != names.end())
                return &known->second;

            const auto name = toJuceString (key);
            // Once 256 distinct names are known, any further new name fails the read; names
            // already known still resolve through the lookup above.
            if (names.size() >= maxDistinctNames || ! juce::XmlElement::isValidXmlName (name))
                return nullptr;

            // Returns a pointer into the map. std::map nodes do not move on later inserts, so
            // pointers handed out earlier stay valid.
            return &names.emplace (key, juce::Identifier (name)).first->second;
        }

        /** At '&': decodes one entity or character reference. */
        bool readReference (std::string& out)
        {
            // Skips the '&'.
            ++pos;

            if (consume ('#'))
            {
                const auto isHex = consume ('x');
                juce::uint32 codePoint = 0;
                auto numDigits = 0;

                // Consumes digits until ';'. Any non-digit, or the end of input, ends or fails the
                // reference.
                for (; pos != end && *pos != ';'; ++pos, ++numDigits)
                {
                    const auto digit = isHex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *pos)
                                             : (*pos >= '0' && *pos <= '9' ? *pos - '0' : -1);

                    if (digit < 0)
                        return false;

                    // The value is checked after every digit, so it is at most 0x10FFFF before
                    // each multiply, and 0x10FFFF * 16 + 15 still fits in 32 bits. For example,
                    // "&#x41;" accumulates 4 and then 0x41 and appends 'A'.
                    codePoint = codePoint * (isHex ? 16u : 10u) + static_cast<juce::uint32> (digit);
                    if (codePoint > 0x10ffff)
                        return false;
                }

                // Refuses "&#;" (no digits), "&#65" (no semicolon) and any code point that
                // isAllowedCodePoint rejects.
                if (numDigits == 0 || ! consume (';') || ! isAllowedCodePoint (codePoint))
                    return false;

                appendUtf8 (out, codePoint);
                return true;
            }

            // Each name includes its semicolon, so "&amp" without one is refused.
            static constexpr std::pair<std::string_view, char> predefined[] = {
                { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' },
            };

            for (const auto& [name, character] : predefined)
            {
                if (startsWith (name))
                {
                    pos += name.size();
                    out += character;
                    return true;
                }
            }

            // Any other entity name, such as one a DTD would declare, fails the read.
            return false;
        }

        /** Character data up to the next '<'. A state holds none, and a parameter tree could not
            keep it, so it is only checked for well-formed references. */
        bool skipText()
        {
            // References are decoded only to check them; the result is thrown away.
            std::string ignored;

            while (pos != end && *pos != '<')
            {
                if (*pos == '&')
                {
                    if (! readReference (ignored))
                        return false;
                }
                else
                {
                    ++pos;
                }
            }

            return true;
        }

        /** At '<': the tag name and attributes, up to and including '>' or "/>". */
        std::unique_ptr<juce::XmlElement> readStartTag (bool& isEmpty)
        {
            // Skips the '<'.
            ++pos;
            const auto* tagName = readName();
            if (tagName == nullptr)
                return {};

            auto element = std::make_unique<juce::XmlElement> (*tagName);

            for (;;)
            {
                skipSpace();

                if (startsWith ("/>"))
                {
                    pos += 2;
                    isEmpty = true;
                    return element;
                }

                if (consume ('>'))
                {
                    isEmpty = false;
                    return element;
                }

                const auto* attributeName = readName();
                // A second attribute with the same name makes the element, and so the document,
                // invalid.
                if (attributeName == nullptr || element->hasAttribute (attributeName->toString()))
                    return {};

                skipSpace();
                if (! consume ('='))
                    return {};

                skipSpace();
                // Either quote character may open a value.
                if (pos == end || (*pos != '"' && *pos != '\''))
                    return {};

                // Only the same quote closes the value, so the other kind may appear inside it.
                const auto quote = *pos++;
                std::string value;

                while (pos != end && *pos != quote)
                {
                    // A raw '<' inside an attribute value is refused.
                    if (*pos == '<')
                        return {};

                    if (*pos == '&')
                    {
                        if (! readReference (value))
                            return {};
                    }
                    else
                    {
                        // Other bytes are copied as they are, whitespace included, without
                        // normalising.
                        value += *pos++;
                    }
                }

                if (! consume (quote))
                    return {};

                element->setAttribute (*attributeName, toJuceString (value));
            }
        }

        const char* pos;
        const char* const end;
        // Cache of names seen by this reader, keyed by their raw bytes; it also bounds how many
        // distinct names one document may use.
        std::map<std::string, juce::Identifier> names;
    };
} // namespace

bool isValidUtf8 (const char* text, std::size_t numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    std::size_t i = 0;

    while (i < numBytes)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t extra = 0;
        juce::uint32 codePoint = 0;

        // The two-byte range starts at 0xC2 because leads 0xC0 and 0xC1 could only encode values
        // below 0x80. Continuation bytes 0x80–0xBF and leads above 0xF4 reach the else branch.
        if (lead >= 0xc2 && lead <= 0xdf)
        {
            extra = 1;
            codePoint = lead & 0x1fu;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            codePoint = lead & 0x0fu;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            codePoint = lead & 0x07u;
        }
        else
        {
            return false;
        }

        // numBytes - i counts the lead byte plus whatever follows it. With the lead at the last
        // byte and extra 1, 1 <= 1 refuses the truncated sequence.
        if (numBytes - i <= extra)
            return false;

        for (std::size_t k = 1; k <= extra; ++k)
        {
            const auto next = bytes[i + k];
            if ((next & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        // Two-byte overlongs are already excluded by the lead range. E0 80 80, for example, gives
        // 0, which is below 0x800.
        const auto overlong = (extra == 2 && codePoint < 0x800) || (extra == 3 && codePoint < 0x10000);
        // F4 90 80 80 gives 0x110000, which is above the limit; ED A0 80 gives 0xD800, a
        // surrogate.
        if (overlong || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parseDocument (const char* text, std::size_t numBytes)
{
    // A null pointer is refused here. Non-null text with zero bytes goes on, and read finds no
    // '<'.
    if (text == nullptr)
        return {};

    return DocumentReader (text, numBytes).read();
}

std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes)
{
    // Fewer than 9 bytes leaves no room for the 8-byte header plus at least one byte of text.
    if (data == nullptr || sizeInBytes < 9)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    // littleEndianInt reads the four bytes in little-endian order whatever the host's byte order.
    if (juce::ByteOrder::littleEndianInt (bytes) != containerMagic)
        return {};

    // The length field is unsigned on disk; read as a signed number, anything from 2^31 up is
    // negative and so refused, as is 0.
    const auto length = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return {};

    const auto* text = bytes + 8;
    // For example, a length of 1000 in a 108-byte block gives 100 text bytes. sizeInBytes is at
    // least 9 here, so the subtraction stays positive.
    const auto available = std::min (static_cast<std::size_t> (length), static_cast<std::size_t> (sizeInBytes - 8));
    const auto* terminator = static_cast<const char*> (std::memchr (text, 0, available));
    // Text stops at the first zero byte in the available range; when there is none, every
    // available byte is used.
    const auto numBytes = terminator != nullptr ? static_cast<std::size_t> (terminator - text) : available;

    if (! isValidUtf8 (text, numBytes))
        return {};

    return parseDocument (text, numBytes);
}
} // namespace orvane::state
