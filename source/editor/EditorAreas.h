#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The boxes on the design canvas whose content changes while the view stays the same: painting
    draws each readout inside its box, and the refresh repaints just that box when the readout
    changes.
*/
namespace orvane::editorarea
{
/** The LUFS meter, top right in the mix chain. */
inline const juce::Rectangle<float> lufsBox { 892.0f, 78.0f, 326.0f, 54.0f };

/** The last command's status message, bottom right of the advanced main page. */
inline const juce::Rectangle<float> statusBox { 872.0f, 742.0f, 322.0f, 24.0f };

/** The CALIBRATE readout, bottom left. */
inline const juce::Rectangle<float> calibrateBox { 34.0f, 662.0f, 346.0f, 94.0f };

/** The ANALYZE readout of the ENGINE panel, with its description, which runs 4 units below. */
inline const juce::Rectangle<float> analyzeBox { 56.0f, 500.0f, 1128.0f, 72.0f };

/** An open panel's opaque frame: the CONTROL panel's runs down to the bottom of the canvas. */
inline juce::Rectangle<float> panelFrame (bool controlPanel)
{
    return { 34.0f, 78.0f, 1172.0f, controlPanel ? 820.0f : 498.0f };
}

/** The radius of the panel frame's rounded corners. */
constexpr float panelCornerSize = 10.0f;

/** Added around each box (canvas units) for outlines, anti-aliasing and glyph overhang. */
constexpr float margin = 4.0f;

/** Added around the level line's points (window pixels) for its stroke and anti-aliasing. */
constexpr float levelLineMargin = 3.0f;
} // namespace orvane::editorarea
