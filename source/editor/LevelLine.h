#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvane
{
/**
    The level line: a wave across the whole window, in window pixels, that swings wider with the
    output level and drifts with its phase. Its path is made again only when one of its inputs
    changed since it was last made.
*/
class LevelLine
{
public:
    /** What the line's shape follows from. */
    struct Shape
    {
        int width = -1;         // window pixels, at least 1
        float scale = 0.0f;     // of the design canvas
        float centreY = 0.0f;   // window pixels
        float amplitude = 0.0f; // window pixels
        float phase = 0.0f;

        bool operator== (const Shape& other) const;
    };

    /** The shape for a window width, the canvas scale and vertical offset, and the timer's
        smoothed level and phase. */
    static Shape shapeFor (int windowWidth, float scale, int offsetY, float level, float phase);

    /** The path of a shape: one point every 4 pixels. */
    const juce::Path& pathFor (const Shape& shape);

private:
    Shape madeFor;
    juce::Path path;
};
} // namespace orvane
