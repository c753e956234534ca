#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace orvane
{
/** Condensed bold face of titles, captions, buttons and labels. */
juce::Font makeHeadlineFont (float size);

/** Body face of texts, boxes and menus. */
juce::Font makeUiFont (float size, bool bold);

/** Heavy display face of the large titles. */
juce::Font makeDisplayFont (float size);

/**
    The fonts of the three makers above, each built once and then handed out as cheap copies
    that share it.

    Painting asks for the same handful of fonts many times a second; a newly made font costs
    allocations and a typeface look-up by name every time, where a shared one has its typeface
    already resolved. The fonts are identical to the makers', so what is drawn does not change.
    Message thread only.
*/
class FontCache
{
public:
    juce::Font headline (float size);
    juce::Font ui (float size, bool bold);
    juce::Font display (float size);

private:
    enum class Face
    {
        headline,
        ui,
        uiBold,
        display
    };

    struct Entry
    {
        Face face;
        float size;
        juce::Font font;
    };

    juce::Font find (Face face, float size);

    std::vector<Entry> entries;
};

/** The one font cache of the editor: its look-and-feel, its painting and its controls all ask
    it for their fonts. Made with the first holder and released with the last. */
using EditorFonts = juce::SharedResourcePointer<FontCache>;
} // namespace orvane
