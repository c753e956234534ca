#include "PluginEditor.h"

#include <cmath>

namespace
{
const juce::Colour orange (0xfff15a00);

juce::Colour withAlphaByte (juce::Colour colour, juce::uint8 alpha)
{
    return colour.withAlpha (alpha);
}

juce::Colour rgbWithAlpha (juce::uint32 rgb, juce::uint8 alpha)
{
    return juce::Colour ((juce::uint32) ((juce::uint32) alpha << 24) | (rgb & 0x00ffffffu));
}

void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float fromAngle, float toAngle, float width)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, fromAngle, toAngle, true);
    g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

float perceivedBrightness (juce::Colour colour)
{
    const auto r = colour.getFloatRed();
    const auto gr = colour.getFloatGreen();
    const auto b = colour.getFloatBlue();
    return std::sqrt (0.241f * r * r + 0.691f * gr * gr + 0.068f * b * b);
}
} // namespace

//==============================================================================
void KavriProcessorEditor::KnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                              float sliderPos, float rotaryStartAngle,
                                                              float rotaryEndAngle, juce::Slider& slider)
{
    const auto p = juce::jlimit (0.0f, 1.0f, sliderPos);
    const auto hover = slider.isMouseOverOrDragging();
    const auto disabled = ! slider.isEnabled();

    const auto aw = (float) juce::jmax (0, width - 16);
    const auto ah = (float) juce::jmax (0, height - 16);
    const auto d = juce::jmin (aw, ah);
    const auto radius = d / 2.0f;
    const auto cx = (float) x + 8.0f + aw / 2.0f;
    const auto cy = (float) y + 8.0f + ah / 2.0f;
    const auto left = cx - radius;
    const auto top = cy - radius;

    // An area too small for a knob draws nothing (the arcs' radius would turn negative).
    if (d <= 0.0f)
        return;

    // Hovering wins over disabling: a disabled knob under the mouse uses the hover alphas with
    // its disabled colours.
    const auto stateAlpha = [hover, disabled] (int hoverAlpha, int normalAlpha, int disabledAlpha)
    { return (juce::uint8) (hover ? hoverAlpha : (disabled ? disabledAlpha : normalAlpha)); };

    const auto body = disabled ? juce::Colour (0xff2c3138).interpolatedWith (juce::Colour (0xff3d444e), 0.15f * p)
                               : juce::Colour (0xff14171b).interpolatedWith (orange, 0.78f * p);

    // Drop shadow, then the body lit from above.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (disabled ? 0x33 : 0x5c)));
    g.fillEllipse (left, top + 2.0f, d, d);

    juce::ColourGradient bodyGradient (body.brighter (disabled ? 0.06f : 0.22f), cx, top,
                                       body.darker (disabled ? 0.22f : 0.32f), cx, top + d, false);
    bodyGradient.addColour (0.55, body);
    g.setGradientFill (bodyGradient);
    g.fillEllipse (left, top, d, d);

    // Track over the whole travel.
    const auto arcRadius = juce::jmax (0.0f, radius - 2.8f);
    g.setColour (juce::Colour (disabled ? 0x6b4a5260u : 0x38f15a00u));
    strokeArc (g, cx, cy, arcRadius, rotaryStartAngle, rotaryEndAngle, 1.5f);

    // Value arc: glow, body and highlight.
    const auto angle = rotaryStartAngle + p * (rotaryEndAngle - rotaryStartAngle);
    const auto clampedAngle = juce::jlimit (juce::jmin (rotaryStartAngle, rotaryEndAngle),
                                            juce::jmax (rotaryStartAngle, rotaryEndAngle), angle);
    if (p > 0.0001f && clampedAngle - rotaryStartAngle >= 0.0005f)
    {
        const auto arcColour =
            disabled ? body.interpolatedWith (juce::Colour (0xff5c6574), 0.12f) : body.interpolatedWith (orange, 0.52f);

        g.setColour (withAlphaByte (arcColour, stateAlpha (0x2e, 0x1f, 0x1a)));
        strokeArc (g, cx, cy, arcRadius, rotaryStartAngle, clampedAngle, 4.6f);

        g.setColour (withAlphaByte (arcColour, stateAlpha (0xa3, 0x85, 0x47)));
        strokeArc (g, cx, cy, arcRadius, rotaryStartAngle, clampedAngle, 2.8f);

        g.setColour (rgbWithAlpha (disabled ? 0x8f97a3u : 0xffb57au, stateAlpha (0x6b, 0x4c, 0x38)));
        strokeArc (g, cx, cy, arcRadius, rotaryStartAngle, clampedAngle, 1.35f);
    }

    // Ring.
    const auto ringSize = juce::jmax (0.0f, d - 2.2f);
    g.setColour (rgbWithAlpha (disabled ? 0x4f5866u : 0xf15a00u, stateAlpha (0xe6, 0xcc, 0x8c)));
    g.drawEllipse (left + 1.1f, top + 1.1f, ringSize, ringSize, 1.4f);

    // Pointer: turns from near-white to near-black as the body warms, with a contrasting halo.
    const auto direction = angle - juce::MathConstants<float>::halfPi;
    const auto tipX = cx + 0.29f * d * std::cos (direction);
    const auto tipY = cy + 0.29f * d * std::sin (direction);
    const auto thickness = juce::jmax (2.2f, 0.024f * d);
    const auto pointer =
        disabled ? juce::Colour (0xff8e96a3)
                 : juce::Colour (0xfff5f7fa)
                       .interpolatedWith (juce::Colour (0xff15181d), juce::jlimit (0.0f, 1.0f, (p - 0.6f) / 0.4f));

    const auto halo = perceivedBrightness (pointer) > 0.5f ? juce::Colours::black.withAlpha ((juce::uint8) 0x5c)
                                                           : juce::Colours::white.withAlpha ((juce::uint8) 0x3d);
    const juce::Line<float> pointerLine (cx, cy, tipX, tipY);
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

    auto p = (float) slider.valueToProportionOfLength (slider.getValue());
    const auto thumbSpan = std::abs (maxSliderPos - minSliderPos);
    if (thumbSpan > 2.5f)
        p = (sliderPos - juce::jmin (minSliderPos, maxSliderPos)) / thumbSpan;
    p = juce::jlimit (0.0f, 1.0f, p);

    const auto x0 = (float) x + 2.0f;
    const auto tw = (float) juce::jmax (0, width - 4);
    const auto yt = (float) y + 0.41f * (float) height;
    const auto th = juce::jmax (5.0f, 0.18f * (float) height);
    const auto fw = juce::jmax (5.0f, p * tw);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (disabled ? 0x33 : 0x6b)));
    g.fillRoundedRectangle (x0, yt + 1.0f, tw, th, 4.0f);

    g.setColour (juce::Colour (0xff1a1f26));
    g.fillRoundedRectangle (x0, yt, tw, th, 4.0f);
    g.setColour (juce::Colour (disabled ? 0x733b4552u : 0xe63b4552u));
    g.drawRoundedRectangle (x0, yt, tw, th, 4.0f, 1.0f);

    const auto fillAlpha = (juce::uint8) (disabled ? 0x6b : 0xff);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffb84a00).withAlpha (fillAlpha), x0, yt + th / 2.0f,
                                             juce::Colour (0xffff9033).withAlpha (fillAlpha), x0 + fw, yt + th / 2.0f,
                                             false));
    g.fillRoundedRectangle (x0, yt, fw, th, 4.0f);

    // Thumb.
    constexpr auto thumbWidth = 14.0f;
    const auto hh = juce::jmin (24.0f, 0.78f * (float) height);
    const auto tx = x0 + p * (tw - thumbWidth);
    const auto ty = (float) y + ((float) height - hh) / 2.0f;

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (disabled ? 0x2e : 0x61)));
    g.fillRoundedRectangle (tx, ty + 1.2f, thumbWidth, hh, 5.0f);

    auto thumb = slider.findColour (juce::Slider::thumbColourId);
    if (slider.isMouseButtonDown())
        thumb = thumb.darker (0.12f);
    else if (slider.isMouseOver())
        thumb = thumb.brighter (0.1f);
    thumb = thumb.withAlpha ((juce::uint8) (disabled ? 0x59 : 0xff));

    g.setColour (thumb.brighter (0.12f));
    g.fillRoundedRectangle (tx + 0.55f, ty + 0.55f, 12.9f, juce::jmax (0.0f, hh - 1.1f), 5.0f);

    const auto edge = juce::Colour ((juce::uint8) (thumb.getRed() * 0.8f), (juce::uint8) (thumb.getGreen() * 0.8f),
                                    (juce::uint8) (thumb.getBlue() * 0.8f), thumb.getAlpha());
    g.setColour (edge);
    g.drawRoundedRectangle (tx + 0.55f, ty + 0.55f, 12.9f, juce::jmax (0.0f, hh - 1.1f), 5.0f, 1.0f);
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
        fill = juce::Colour (0xff3d4654);
        outline = juce::Colour (0xff596372);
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
        fill = fill.interpolatedWith (juce::Colour (0xff808080), 0.4f).withMultipliedBrightness (0.74f);
        outline = outline.withAlpha ((juce::uint8) 0x8c);
    }

    const auto bw = juce::jmax (0.0f, (float) button.getWidth() - 2.4f);
    const auto bh = juce::jmax (0.0f, (float) button.getHeight() - 2.4f);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x38));
    g.fillRoundedRectangle (1.2f, 2.4f, bw, bh, 5.5f);
    g.setColour (fill);
    g.fillRoundedRectangle (1.2f, 1.2f, bw, bh, 5.5f);
    g.setColour (outline);
    g.drawRoundedRectangle (1.2f, 1.2f, bw, bh, 5.5f, 1.0f);
}

juce::Font KavriProcessorEditor::UiLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    if (buttonHeight < 20)
        return fonts.headline (12.0f);

    return fonts.headline ((float) juce::jmin (buttonHeight - 8, 20));
}

void KavriProcessorEditor::UiLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                            bool shouldDrawButtonAsHighlighted,
                                                            bool shouldDrawButtonAsDown)
{
    const auto enabled = button.isEnabled();
    const auto on = button.getToggleState();

    juce::Colour fill (0xff2e343d), outline (0xff3e4650), text (0xff6b727c);
    if (enabled && on)
    {
        fill = juce::Colour (0xfff15a00);
        outline = juce::Colour (0xffff8a3d);
        text = juce::Colour (0xff0b0c0f);
    }
    else if (enabled)
    {
        fill = juce::Colour (0xff4a5462);
        outline = juce::Colour (0xff5f6b7a);
        text = juce::Colour (0xffb8c0cc);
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
    const auto bw = juce::jmax (0.0f, (float) width - 1.6f);
    const auto bh = juce::jmax (0.0f, (float) height - 1.6f);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x42));
    g.fillRoundedRectangle (0.8f, 1.8f, bw, bh, 5.5f);
    g.setColour (fill.withAlpha (1.0f));
    g.fillRoundedRectangle (0.8f, 0.8f, bw, bh, 5.5f);
    g.setColour (outline.withAlpha (1.0f));
    g.drawRoundedRectangle (0.8f, 0.8f, bw, bh, 5.5f, 1.0f);

    g.setColour (text);
    g.setFont (fonts.headline (juce::jmax (11.0f, bh - 10.0f)));
    g.drawFittedText (button.getButtonText(),
                      juce::Rectangle<int> (8, 1, juce::jmax (0, width - 16), juce::jmax (0, height - 2)),
                      juce::Justification::centred, 1);
}

juce::Font KavriProcessorEditor::UiLookAndFeel::getPopupMenuFont()
{
    return fonts.ui (14.0f, true);
}

juce::Font KavriProcessorEditor::UiLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return fonts.ui (14.0f, true);
}

juce::Font KavriProcessorEditor::UiLookAndFeel::getLabelFont (juce::Label& label)
{
    return fonts.headline (juce::jmax (12.0f, label.getFont().getHeight()));
}
