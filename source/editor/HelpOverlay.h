#pragma once

#include <juce_graphics/juce_graphics.h>

#include "editor/EditorFonts.h"

namespace orvane
{
/**
    The help overlay that INFO and UPDATES open over the whole window: the window dimmed, a card
    with the guide's title, and either the INFO page (what each control does) or the UPDATES
    page (the changelog). Only the header's three buttons stay up above it.
*/
struct HelpOverlay
{
    static void paint (juce::Graphics& g, FontCache& fonts, bool updatesPage);
};
} // namespace orvane
