/*
 * Tests whether a drawing can reach the region being repainted, and draws single text lines only
 * when it can, so text outside that region is never laid out or drawn.
 */
#include "CanvasPainting.h"

namespace orvane::canvas
{
bool mayShow (juce::Graphics& g, juce::Rectangle<float> drawnArea, float margin)
{
    return g.clipRegionIntersects (drawnArea.expanded (margin).getSmallestIntegerContainer());
}

bool mayShowText (juce::Graphics& g, juce::Rectangle<float> textArea, const juce::Font& font)
{
    return mayShow (g, textArea, font.getHeight() + 2.0f);
}

void drawLine (juce::Graphics& g, const juce::String& line, juce::Colour colour, const juce::Font& font,
               juce::Rectangle<float> area, juce::Justification justification)
{
    if (! mayShowText (g, area, font))
        return;

    g.setColour (colour);
    g.setFont (font);
    g.drawText (line, area, justification, true);
}

void drawLine (juce::Graphics& g, const char* line, juce::Colour colour, const juce::Font& font,
               juce::Rectangle<float> area, juce::Justification justification)
{
    // Tests before building the string, so a caption outside the region costs no string; the
    // String overload then tests once more.
    if (mayShowText (g, area, font))
        drawLine (g, juce::String (line), colour, font, area, justification);
}
} // namespace orvane::canvas
