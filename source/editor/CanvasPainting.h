#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The drawing steps every painted part of the editor shares, on the 1240 x 840 design canvas.

    The refresh usually repaints only small regions (the level line, a meter), so whatever lies
    wholly outside the region being repainted is skipped before its text is laid out.
*/
namespace orvane::canvas
{
/** A rectangle on the canvas: x, y, width, height. */
inline juce::Rectangle<float> box (float x, float y, float width, float height)
{
    return { x, y, width, height };
}

/** Whether anything drawn inside drawnArea can land in the region being repainted. The margin
    covers anti-aliasing, outlines and, for text, glyphs reaching past their box. */
bool mayShow (juce::Graphics& g, juce::Rectangle<float> drawnArea, float margin);

/** The same for a line of text in the given font. */
bool mayShowText (juce::Graphics& g, juce::Rectangle<float> textArea, const juce::Font& font);

/** One line of text, shortened with an ellipsis when it does not fit. */
void drawLine (juce::Graphics& g, const juce::String& line, juce::Colour colour, const juce::Font& font,
               juce::Rectangle<float> area, juce::Justification justification = juce::Justification::centredLeft);

/** The same for a fixed caption, which becomes a string only when it is drawn. */
void drawLine (juce::Graphics& g, const char* line, juce::Colour colour, const juce::Font& font,
               juce::Rectangle<float> area, juce::Justification justification = juce::Justification::centredLeft);
} // namespace orvane::canvas
