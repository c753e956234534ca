#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvane
{
/** Condensed bold face of titles, captions, buttons and labels. */
juce::Font makeHeadlineFont (float size);

/** Body face of texts, boxes and menus. */
juce::Font makeUiFont (float size, bool bold);

/** Heavy display face of the large titles. */
juce::Font makeDisplayFont (float size);
} // namespace orvane
