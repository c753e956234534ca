#include "LevelLine.h"

#include <tuple>

namespace orvane
{
bool LevelLine::Shape::operator== (const Shape& other) const
{
    return std::tie (width, scale, centreY, amplitude, phase)
           == std::tie (other.width, other.scale, other.centreY, other.amplitude, other.phase);
}

LevelLine::Shape LevelLine::shapeFor (int windowWidth, float scale, int offsetY, float level, float phase)
{
    // The swing grows with the level up to full scale, and stays at its least below zero.
    const auto drive = 1.2f * level;
    const auto amplitude = drive < 0.0f ? scale * 10.0f : scale * (10.0f + 18.0f * juce::jmin (1.0f, drive));
    return { juce::jmax (1, windowWidth), scale, 205.0f * scale + (float) offsetY, amplitude, phase };
}

const juce::Path& LevelLine::pathFor (const Shape& shape)
{
    if (shape == madeFor)
        return path;

    madeFor = shape;

    // clear() keeps the storage for the next shape.
    path.clear();
    for (int x = 0; x <= shape.width; x += 4)
    {
        const auto theta = juce::MathConstants<float>::twoPi * (float) x / (float) shape.width;
        const auto y = shape.centreY + shape.amplitude * std::sin (2.2f * theta + shape.phase)
                       + 4.0f * shape.scale * std::sin (5.0f * theta - 0.6f * shape.phase);
        if (x == 0)
            path.startNewSubPath ((float) x, y);
        else
            path.lineTo ((float) x, y);
    }

    return path;
}
} // namespace orvane
