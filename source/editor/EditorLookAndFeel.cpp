#include "PluginEditor.h"

#include "EditorPalette.h"

#include <cmath>

namespace
{
namespace palette = orvane::palette;

void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float fromAngle, float toAngle,
                float strokeWidth)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, fromAngle, toAngle, true);
    g.strokePath (arc, juce::PathStrokeType (strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

float perceivedBrightness (juce::Colour colour)
{
    const auto red = colour.getFloatRed();
    const auto green = colour.getFloatGreen();
    const auto blue = colour.getFloatBlue();
    return std::sqrt (0.241f * red * red + 0.691f * green * green + 0.068f * blue * blue);
}
} // namespace

//==============================================================================
void KavriProcessorEditor::KnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                              float sliderPos, float rotaryStartAngle,
                                                              float rotaryEndAngle, juce::Slider& slider)
{
    const auto proportion = juce::jlimit (0.0f, 1.0f, sliderPos);
    const auto hover = slider.isMouseOverOrDragging();
    const auto disabled = ! slider.isEnabled();

    // The knob fills the largest square inside the area less 8 on every side.
    const auto areaWidth = (float) juce::jmax (0, width - 16);
    const auto areaHeight = (float) juce::jmax (0, height - 16);
    const auto diameter = juce::jmin (areaWidth, areaHeight);
    const auto radius = diameter / 2.0f;
    const juce::Point<float> centre ((float) x + 8.0f + areaWidth / 2.0f, (float) y + 8.0f + areaHeight / 2.0f);
    const auto left = centre.x - radius;
    const auto top = centre.y - radius;

    // An area too small for a knob draws nothing (the arcs' radius would turn negative).
    if (diameter <= 0.0f)
        return;

    // Hovering wins over disabling: a disabled knob under the mouse uses the hover alphas with
    // its disabled colours.
    const auto stateAlpha = [hover, disabled] (int hoverAlpha, int normalAlpha, int disabledAlpha)
    { return (juce::uint8) (hover ? hoverAlpha : (disabled ? disabledAlpha : normalAlpha)); };

    const auto body =
        disabled ? palette::knob::bodyDisabled.interpolatedWith (palette::knob::bodyDisabledLit, 0.15f * proportion)
                 : palette::knob::bodyAtRest.interpolatedWith (palette::orange, 0.78f * proportion);

    // Drop shadow, then the body lit from above.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (disabled ? 0x33 : 0x5c)));
    g.fillEllipse (left, top + 2.0f, diameter, diameter);

    juce::ColourGradient bodyGradient (body.brighter (disabled ? 0.06f : 0.22f), centre.x, top,
                                       body.darker (disabled ? 0.22f : 0.32f), centre.x, top + diameter, false);
    bodyGradient.addColour (0.55, body);
    g.setGradientFill (bodyGradient);
    g.fillEllipse (left, top, diameter, diameter);

    // Track over the whole travel.
    const auto arcRadius = juce::jmax (0.0f, radius - 2.8f);
    g.setColour (disabled ? palette::knob::trackDisabled : palette::knob::trackOn);
    strokeArc (g, centre, arcRadius, rotaryStartAngle, rotaryEndAngle, 1.5f);

    // Value arc: glow, body and highlight.
    const auto angle = rotaryStartAngle + proportion * (rotaryEndAngle - rotaryStartAngle);
    const auto clampedAngle = juce::jlimit (juce::jmin (rotaryStartAngle, rotaryEndAngle),
                                            juce::jmax (rotaryStartAngle, rotaryEndAngle), angle);
    if (proportion > 0.0001f && clampedAngle - rotaryStartAngle >= 0.0005f)
    {
        const auto arcColour = disabled ? body.interpolatedWith (palette::knob::arcDisabledTint, 0.12f)
                                        : body.interpolatedWith (palette::orange, 0.52f);

        g.setColour (arcColour.withAlpha (stateAlpha (0x2e, 0x1f, 0x1a)));
        strokeArc (g, centre, arcRadius, rotaryStartAngle, clampedAngle, 4.6f);

        g.setColour (arcColour.withAlpha (stateAlpha (0xa3, 0x85, 0x47)));
        strokeArc (g, centre, arcRadius, rotaryStartAngle, clampedAngle, 2.8f);

        const auto highlight = disabled ? palette::knob::highlightDisabled : palette::knob::highlight;
        g.setColour (highlight.withAlpha (stateAlpha (0x6b, 0x4c, 0x38)));
        strokeArc (g, centre, arcRadius, rotaryStartAngle, clampedAngle, 1.35f);
    }

    // Ring.
    const auto ringSize = juce::jmax (0.0f, diameter - 2.2f);
    const auto ring = disabled ? palette::knob::ringDisabled : palette::orange;
    g.setColour (ring.withAlpha (stateAlpha (0xe6, 0xcc, 0x8c)));
    g.drawEllipse (left + 1.1f, top + 1.1f, ringSize, ringSize, 1.4f);

    // Pointer: turns from near-white to near-black as the body warms, with a contrasting halo.
    const auto direction = angle - juce::MathConstants<float>::halfPi;
    const auto tipX = centre.x + 0.29f * diameter * std::cos (direction);
    const auto tipY = centre.y + 0.29f * diameter * std::sin (direction);
    const auto thickness = juce::jmax (2.2f, 0.024f * diameter);
    const auto pointer =
        disabled ? palette::knob::pointerDisabled
                 : palette::knob::pointerLight.interpolatedWith (palette::knob::pointerDark,
                                                                 juce::jlimit (0.0f, 1.0f, (proportion - 0.6f) / 0.4f));

    const auto halo = perceivedBrightness (pointer) > 0.5f ? juce::Colours::black.withAlpha ((juce::uint8) 0x5c)
                                                           : juce::Colours::white.withAlpha ((juce::uint8) 0x3d);
    const juce::Line<float> pointerLine (centre.x, centre.y, tipX, tipY);
    g.setColour (halo);
    g.drawLine (pointerLine, thickness + 1.2f);
    g.setColour (pointer);
    g.drawLine (pointerLine, thickness);
}

void KavriProcessorEditor::KnobLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                              float sliderPos, float minSliderPos, float maxSliderPos,
                                                              juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearBar
        && style != juce::Slider::TwoValueHorizontal && style != juce::Slider::ThreeValueHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
        return;
    }

    const auto disabled = ! slider.isEnabled();

    auto proportion = (float) slider.valueToProportionOfLength (slider.getValue());
    const auto thumbSpan = std::abs (maxSliderPos - minSliderPos);
    if (thumbSpan > 2.5f)
        proportion = (sliderPos - juce::jmin (minSliderPos, maxSliderPos)) / thumbSpan;
    proportion = juce::jlimit (0.0f, 1.0f, proportion);

    // The track, and its fill up to the value (never less than a 5-pixel stub).
    const auto trackLeft = (float) x + 2.0f;
    const auto trackWidth = (float) juce::jmax (0, width - 4);
    const auto trackTop = (float) y + 0.41f * (float) height;
    const auto trackHeight = juce::jmax (5.0f, 0.18f * (float) height);
    const auto fillWidth = juce::jmax (5.0f, proportion * trackWidth);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (disabled ? 0x33 : 0x6b)));
    g.fillRoundedRectangle (trackLeft, trackTop + 1.0f, trackWidth, trackHeight, 4.0f);

    g.setColour (palette::slider::trackBody);
    g.fillRoundedRectangle (trackLeft, trackTop, trackWidth, trackHeight, 4.0f);
    g.setColour (disabled ? palette::slider::trackOutlineDisabled : palette::slider::trackOutline);
    g.drawRoundedRectangle (trackLeft, trackTop, trackWidth, trackHeight, 4.0f, 1.0f);

    const auto fillAlpha = (juce::uint8) (disabled ? 0x6b : 0xff);
    const auto trackMiddle = trackTop + trackHeight / 2.0f;
    g.setGradientFill (juce::ColourGradient (palette::slider::fillStart.withAlpha (fillAlpha), trackLeft, trackMiddle,
                                             palette::slider::fillEnd.withAlpha (fillAlpha), trackLeft + fillWidth,
                                             trackMiddle, false));
    g.fillRoundedRectangle (trackLeft, trackTop, fillWidth, trackHeight, 4.0f);

    // Thumb.
    constexpr auto thumbWidth = 14.0f;
    const auto thumbHeight = juce::jmin (24.0f, 0.78f * (float) height);
    const auto thumbLeft = trackLeft + proportion * (trackWidth - thumbWidth);
    const auto thumbTop = (float) y + ((float) height - thumbHeight) / 2.0f;

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (disabled ? 0x2e : 0x61)));
    g.fillRoundedRectangle (thumbLeft, thumbTop + 1.2f, thumbWidth, thumbHeight, 5.0f);

    auto thumb = slider.findColour (juce::Slider::thumbColourId);
    if (slider.isMouseButtonDown())
        thumb = thumb.darker (0.12f);
    else if (slider.isMouseOver())
        thumb = thumb.brighter (0.1f);
    thumb = thumb.withAlpha ((juce::uint8) (disabled ? 0x59 : 0xff));

    const auto faceHeight = juce::jmax (0.0f, thumbHeight - 1.1f);
    g.setColour (thumb.brighter (0.12f));
    g.fillRoundedRectangle (thumbLeft + 0.55f, thumbTop + 0.55f, 12.9f, faceHeight, 5.0f);

    const auto edge = juce::Colour ((juce::uint8) (thumb.getRed() * 0.8f), (juce::uint8) (thumb.getGreen() * 0.8f),
                                    (juce::uint8) (thumb.getBlue() * 0.8f), thumb.getAlpha());
    g.setColour (edge);
    g.drawRoundedRectangle (thumbLeft + 0.55f, thumbTop + 0.55f, 12.9f, faceHeight, 5.0f, 1.0f);
}

//==============================================================================
void KavriProcessorEditor::UiLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                const juce::Colour& backgroundColour,
                                                                bool shouldDrawButtonAsHighlighted,
                                                                bool shouldDrawButtonAsDown)
{
    auto* textButton = dynamic_cast<juce::TextButton*> (&button);
    if (textButton == nullptr || ! button.getClickingTogglesState())
    {
        juce::LookAndFeel_V4::drawButtonBackground (g, button, backgroundColour, shouldDrawButtonAsHighlighted,
                                                    shouldDrawButtonAsDown);
        return;
    }

    const auto on = button.getToggleState();
    juce::Colour fill, outline;
    if (on)
    {
        fill = button.findColour (juce::TextButton::buttonOnColourId);
        outline = fill.brighter (0.2f).withAlpha (fill.getAlpha());
    }
    else
    {
        fill = palette::button::offBody;
        outline = palette::button::offOutline;
    }

    if (shouldDrawButtonAsDown)
    {
        fill = fill.darker (0.14f);
        outline = outline.darker (0.12f);
    }
    else if (shouldDrawButtonAsHighlighted)
    {
        fill = fill.brighter (on ? 0.06f : 0.14f);
        outline = outline.brighter (0.1f);
    }

    if (! button.isEnabled())
    {
        fill = fill.interpolatedWith (palette::button::disabledTint, 0.4f).withMultipliedBrightness (0.74f);
        outline = outline.withAlpha ((juce::uint8) 0x8c);
    }

    const auto bodyWidth = juce::jmax (0.0f, (float) button.getWidth() - 2.4f);
    const auto bodyHeight = juce::jmax (0.0f, (float) button.getHeight() - 2.4f);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x38));
    g.fillRoundedRectangle (1.2f, 2.4f, bodyWidth, bodyHeight, 5.5f);
    g.setColour (fill);
    g.fillRoundedRectangle (1.2f, 1.2f, bodyWidth, bodyHeight, 5.5f);
    g.setColour (outline);
    g.drawRoundedRectangle (1.2f, 1.2f, bodyWidth, bodyHeight, 5.5f, 1.0f);
}

juce::Font KavriProcessorEditor::UiLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    if (buttonHeight < 20)
        return fonts->headline (12.0f);

    return fonts->headline ((float) juce::jmin (buttonHeight - 8, 20));
}

void KavriProcessorEditor::UiLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                            bool shouldDrawButtonAsHighlighted,
                                                            bool shouldDrawButtonAsDown)
{
    const auto enabled = button.isEnabled();
    const auto on = button.getToggleState();

    auto fill = palette::toggle::disabledBody;
    auto outline = palette::toggle::disabledOutline;
    auto text = palette::toggle::disabledText;
    if (enabled && on)
    {
        fill = palette::orange;
        outline = palette::toggle::onOutline;
        text = palette::toggle::onText;
    }
    else if (enabled)
    {
        fill = palette::toggle::offBody;
        outline = palette::toggle::offOutline;
        text = palette::toggle::offText;
    }

    if (shouldDrawButtonAsDown)
    {
        fill = fill.darker (0.12f);
        outline = outline.darker (0.15f);
    }
    else if (enabled && shouldDrawButtonAsHighlighted)
    {
        fill = fill.brighter (on ? 0.08f : 0.12f);
        outline = outline.brighter (0.12f);
    }

    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto bodyWidth = juce::jmax (0.0f, (float) width - 1.6f);
    const auto bodyHeight = juce::jmax (0.0f, (float) height - 1.6f);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x42));
    g.fillRoundedRectangle (0.8f, 1.8f, bodyWidth, bodyHeight, 5.5f);
    g.setColour (fill.withAlpha (1.0f));
    g.fillRoundedRectangle (0.8f, 0.8f, bodyWidth, bodyHeight, 5.5f);
    g.setColour (outline.withAlpha (1.0f));
    g.drawRoundedRectangle (0.8f, 0.8f, bodyWidth, bodyHeight, 5.5f, 1.0f);

    g.setColour (text);
    g.setFont (fonts->headline (juce::jmax (11.0f, bodyHeight - 10.0f)));
    g.drawFittedText (button.getButtonText(),
                      juce::Rectangle<int> (8, 1, juce::jmax (0, width - 16), juce::jmax (0, height - 2)),
                      juce::Justification::centred, 1);
}

juce::Font KavriProcessorEditor::UiLookAndFeel::getPopupMenuFont()
{
    return fonts->ui (14.0f, true);
}

juce::Font KavriProcessorEditor::UiLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return fonts->ui (14.0f, true);
}

juce::Font KavriProcessorEditor::UiLookAndFeel::getLabelFont (juce::Label& label)
{
    return fonts->headline (juce::jmax (12.0f, label.getFont().getHeight()));
}
