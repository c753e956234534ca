#include "EditorFonts.h"

namespace orvane
{
namespace
{
    // The typefaces are asked for by name; where one is not installed the framework's fallback
    // face is used at the same height and style.
    juce::Font makeNamedFont (const char* typefaceName, float size, int styleFlags, float extraKerning)
    {
        juce::Font font (size, styleFlags);
        font.setTypefaceName (typefaceName);
        font.setExtraKerningFactor (extraKerning);
        return font;
    }
} // namespace

juce::Font makeHeadlineFont (float size)
{
    return makeNamedFont ("Avenir Next Condensed", size, juce::Font::bold, 0.04f);
}

juce::Font makeUiFont (float size, bool bold)
{
    return makeNamedFont ("Avenir Next", size, bold ? juce::Font::bold : juce::Font::plain, 0.015f);
}

juce::Font makeDisplayFont (float size)
{
    return makeNamedFont ("Impact", size, juce::Font::bold, 0.05f);
}
} // namespace orvane
