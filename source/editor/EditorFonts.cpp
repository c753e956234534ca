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

    // The sizes come from fixed canvas geometry, so a few dozen entries at most are ever made;
    // the bound only guards against a caller that asks for ever new sizes.
    constexpr size_t maxCachedFonts = 64;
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

//==============================================================================
juce::Font FontCache::headline (float size)
{
    return find (Face::headline, size);
}

juce::Font FontCache::ui (float size, bool bold)
{
    return find (bold ? Face::uiBold : Face::ui, size);
}

juce::Font FontCache::display (float size)
{
    return find (Face::display, size);
}

juce::Font FontCache::find (Face face, float size)
{
    for (const auto& entry : entries)
        if (entry.face == face && entry.size == size)
            return entry.font;

    if (entries.size() >= maxCachedFonts)
        entries.clear();

    const auto font = face == Face::headline  ? makeHeadlineFont (size)
                      : face == Face::display ? makeDisplayFont (size)
                                              : makeUiFont (size, face == Face::uiBold);
    entries.push_back ({ face, size, font });
    return font;
}
} // namespace orvane
