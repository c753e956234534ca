/*
 * Tests the state XML reader. The local parse passes a string's bytes to parseDocument, which
 * returns an element tree or null. One test writes a tree with the framework's writer, in both
 * single-line and default layout, and reads it back. The others check which well-formed extras are
 * accepted, that malformed or over-limit documents are refused, and that isValidUtf8 matches a
 * table of byte sequences.
 */
#include "support/StateTestSupport.h"

#include "processor/StateXml.h"

using orvane::state::isValidUtf8;
using orvane::state::parseDocument;

namespace
{
std::unique_ptr<juce::XmlElement> parse (const std::string& text)
{
    // Passes the size explicitly, so the reader is bounded by the length rather than by a
    // terminator.
    return parseDocument (text.data(), text.size());
}
} // namespace

TEST (StateXmlReader, ReadsWhatTheFrameworkWritesToAnEquivalentTree)
{
    juce::XmlElement root ("ORVANEV3_STATE");
    root.setAttribute ("version", "3");
    auto* profile = root.createNewChildElement ("USER_PROFILES")->createNewChildElement ("PROFILE");
    profile->setAttribute ("slot", 1);
    // Markup characters, whitespace, multi-byte UTF-8 and a control byte all have to survive
    // escaping and unescaping.
    profile->setAttribute ("name", juce::String::fromUTF8 ("<&>\"' \t\n\r \xc3\xa9\xf0\x9f\x8e\xa4 \x01"));
    profile->createNewChildElement ("PARAMS")->createNewChildElement ("PARAM")->setAttribute ("value", 0.1);
    root.createNewChildElement ("EMPTY");

    // The default format adds a declaration, line breaks and indentation, so the reader must skip
    // whitespace between elements in one pass but not the other.
    for (const auto& format : { juce::XmlElement::TextFormat().singleLine(), juce::XmlElement::TextFormat() })
    {
        const auto text = root.toString (format).toStdString();
        const auto parsed = parse (text);
        ASSERT_NE (parsed, nullptr) << text;
        // Passing false makes attribute order significant, so the reader must keep attributes in
        // document order.
        EXPECT_TRUE (parsed->isEquivalentTo (&root, false)) << parsed->toString();
    }
}

TEST (StateXmlReader, AcceptsTheWellFormedVariants)
{
    const auto parsed =
        parse ("\xef\xbb\xbf<?xml version='1.0'?>\n<!-- saved by hand -->\n"
               "<R a='single &apos;quotes&apos;' b=\"&#65;&#x42;&#x1F3A4;\" c = \"&lt;&gt;&amp;&quot;\" >"
               "text &amp; more<![CDATA[ <not an element> ]]><?pi x?><C/><!-- c --><C x=\"1\"></C>"
               "</R >\n<!-- after -->\n");
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getTagName(), "R");
    EXPECT_EQ (parsed->getStringAttribute ("a"), "single 'quotes'");
    EXPECT_EQ (parsed->getStringAttribute ("b"), juce::String::fromUTF8 ("AB\xf0\x9f\x8e\xa4"));
    EXPECT_EQ (parsed->getStringAttribute ("c"), "<>&\"");
    // Only the two C elements count as children. The comment and processing instruction inside R
    // add none either.
    ASSERT_EQ (parsed->getNumChildElements(), 2) << "text and CDATA are not kept";
    EXPECT_EQ (parsed->getChildElement (1)->getStringAttribute ("x"), "1");
}

TEST (StateXmlReader, RefusesWhatIsNotAWellFormedDocument)
{
    std::string deepest;
    for (int i = 0; i < orvane::state::maxElementDepth; ++i)
        deepest += "<a>";
    for (int i = 0; i < orvane::state::maxElementDepth; ++i)
        deepest += "</a>";
    ASSERT_NE (parse (deepest), nullptr) << "the deepest allowed nesting";

    std::string manyNames = "<r>";
    for (int i = 0; i < 300; ++i)
        manyNames += "<n" + std::to_string (i) + "/>";
    manyNames += "</r>";

    // Each entry breaks one rule, for example an unclosed or mismatched end tag, a second root or
    // trailing text. Others use duplicate, unquoted or valueless attributes, unknown or
    // unterminated references, or character references that are zero, surrogate, out of range or
    // malformed. The rest have a bad name start, an unterminated comment, CDATA or processing
    // instruction, or a DTD declaration.
    const char* const cases[] = {
        "",
        "   ",
        "<?xml version=\"1.0\"?>",
        "text",
        "<a>",
        "<a></b>",
        "<a></A>",
        "<a/><b/>",
        "<a/>x",
        "<a x=\"1\" x=\"2\"/>",
        "<a x=1/>",
        "<a x/>",
        "<a x=\"1/>",
        "<a x=\"<\"/>",
        "<a>&unknown;</a>",
        "<a>&amp</a>",
        "<a x=\"&#0;\"/>",
        "<a x=\"&#xD800;\"/>",
        "<a x=\"&#1114112;\"/>",
        "<a x=\"&#;\"/>",
        "<a x=\"&#12a;\"/>",
        "<1a/>",
        "< a/>",
        "<a><!-- open </a>",
        "<a><![CDATA[ open </a>",
        "<a><? open </a>",
        "<!DOCTYPE a><a/>",
        "<a><!ELEMENT x></a>",
    };

    for (const auto* text : cases)
        EXPECT_EQ (parse (text), nullptr) << "'" << text << "'";

    EXPECT_EQ (parse ("<a>" + deepest + "</a>"), nullptr) << "one level too deep";
    // Each child has a distinct name, n0 to n299, which together with r exceeds what the reader
    // accepts.
    EXPECT_EQ (parse (manyNames), nullptr) << "too many distinct names";
}

TEST (StateXmlReader, Utf8ValidationTable)
{
    const std::pair<std::string, bool> cases[] = {
        { "plain", true },
        { "\xc3\xa9", true },
        { "\xe2\x82\xac", true },
        { "\xf0\x9f\x8e\xa4", true },
        { "\xf4\x8f\xbf\xbf", true },
        { "\xc3", false },             // cut short
        { "\xe2\x82", false },         // cut short
        { "\xc0\xaf", false },         // overlong
        { "\xe0\x80\xaf", false },     // overlong
        { "\xf0\x80\x80\xaf", false }, // overlong
        { "\xed\xa0\x80", false },     // surrogate
        { "\xf4\x90\x80\x80", false }, // above U+10FFFF
        { "\xff", false },
        { "\x80", false },     // lone continuation
        { "\xc3\x28", false }, // bad continuation
    };

    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ (isValidUtf8 (bytes.data(), bytes.size()), valid)
            << juce::String::toHexString (bytes.data(), (int) bytes.size());
}
