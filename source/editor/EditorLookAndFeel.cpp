/*
 * Draws the editor's own versions of JUCE controls and picks their fonts: rotary knobs, horizontal
 * linear sliders, text buttons that toggle and toggle pills. Each rotary knob is built in one
 * pass. drawRotarySlider packs the value, hover and disabled flags into a KnobState, sizes a
 * square and picks a body colour. It then paints the body, the arcs, the ring and the pointer in
 * that order, each layer over the last. Any style or button these routines don't handle goes to
 * LookAndFeel_V4 unchanged. All colours come from the palette, and all fonts come from the shared
 * `fonts` object's headline and ui faces.
 */
#include "PluginEditor.h"

#include "EditorPalette.h"

#include <cmath>

namespace
{
namespace palette = orvane::palette;

// Strokes the arc of a circle around centre between two angles, with rounded caps so each end of a
// short arc looks like a soft dot.
void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float fromAngle, float toAngle,
                float strokeWidth)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, fromAngle, toAngle, true);
    g.strokePath (arc, juce::PathStrokeType (strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Takes a weighted root of the squared channels, each in 0..1. The weights sum to 1, so the result
// stays in 0..1: white gives 1, black 0 and pure green about 0.83.
float perceivedBrightness (juce::Colour colour)
{
    const auto red = colour.getFloatRed();
    const auto green = colour.getFloatGreen();
    const auto blue = colour.getFloatBlue();
    return std::sqrt (0.241f * red * red + 0.691f * green * green + 0.068f * blue * blue);
}

/** How a knob is drawn in its state: its position along the travel, whether the mouse is over it
    or dragging it, and whether it works. */
struct KnobState
{
    // Value along the travel, 0..1; drawRotarySlider clamps it before any drawing.
    float proportion;
    bool hover, disabled;

    /** Hovering wins over disabling: a disabled knob under the mouse uses the hover alphas with
        its disabled colours. */
    juce::uint8 alpha (int hoverAlpha, int normalAlpha, int disabledAlpha) const
    {
        return (juce::uint8) (hover ? hoverAlpha : (disabled ? disabledAlpha : normalAlpha));
    }
};

/** The drop shadow, then the body lit from above (the knob's square and its centre's x). */
void drawKnobBody (juce::Graphics& g, juce::Rectangle<float> knob, float centreX, juce::Colour body,
                   const KnobState& state)
{
    // The shadow is the knob's own ellipse moved 2 pixels down, so only its lower rim shows once
    // the body covers it.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (state.disabled ? 0x33 : 0x5c)));
    g.fillEllipse (knob.getX(), knob.getY() + 2.0f, knob.getWidth(), knob.getHeight());

    // A vertical gradient from the top of the square to its bottom, lit at the top and darker at
    // the bottom; a disabled knob gets less contrast.
    juce::ColourGradient bodyGradient (body.brighter (state.disabled ? 0.06f : 0.22f), centreX, knob.getY(),
                                       body.darker (state.disabled ? 0.22f : 0.32f), centreX,
                                       knob.getY() + knob.getHeight(), false);
    // A stop at 0.55 puts the unshaded body colour just below the middle.
    bodyGradient.addColour (0.55, body);
    g.setGradientFill (bodyGradient);
    g.fillEllipse (knob.getX(), knob.getY(), knob.getWidth(), knob.getHeight());
}

/** The track over the whole travel, and the value arc over it up to the value: glow, body and
    highlight. */
void drawKnobArcs (juce::Graphics& g, juce::Point<float> centre, float arcRadius, float startAngle, float endAngle,
                   float valueAngle, juce::Colour body, const KnobState& state)
{
    // The track covers the whole travel and is drawn first, so the value arc lies on top of it.
    g.setColour (state.disabled ? palette::knob::trackDisabled : palette::knob::trackOn);
    strokeArc (g, centre, arcRadius, startAngle, endAngle, 1.5f);

    // Clamps the value angle into the travel whichever way the start and end angles run.
    const auto arcEnd = juce::jlimit (juce::jmin (startAngle, endAngle), juce::jmax (startAngle, endAngle), valueAngle);
    // A knob at or near its minimum shows only the track, with no stub of value arc.
    if (! (state.proportion > 0.0001f && arcEnd - startAngle >= 0.0005f))
        return;

    // Enabled arcs mix the body colour halfway towards orange; disabled ones only tint it slightly
    // grey.
    const auto arcColour = state.disabled ? body.interpolatedWith (palette::knob::arcDisabledTint, 0.12f)
                                          : body.interpolatedWith (palette::orange, 0.52f);

    // Three strokes from widest to narrowest (glow 4.6, body 2.8, highlight 1.35), so each
    // narrower one stays visible over the one below.
    g.setColour (arcColour.withAlpha (state.alpha (0x2e, 0x1f, 0x1a)));
    strokeArc (g, centre, arcRadius, startAngle, arcEnd, 4.6f);

    g.setColour (arcColour.withAlpha (state.alpha (0xa3, 0x85, 0x47)));
    strokeArc (g, centre, arcRadius, startAngle, arcEnd, 2.8f);

    const auto highlight = state.disabled ? palette::knob::highlightDisabled : palette::knob::highlight;
    g.setColour (highlight.withAlpha (state.alpha (0x6b, 0x4c, 0x38)));
    strokeArc (g, centre, arcRadius, startAngle, arcEnd, 1.35f);
}

/** The pointer from the centre towards the value: it turns from near-white to near-black as the
    body warms, over a halo that contrasts with it. */
void drawKnobPointer (juce::Graphics& g, juce::Point<float> centre, float diameter, float valueAngle,
                      const KnobState& state)
{
    // Rotary angles run clockwise from 12 o'clock, while cos and sin run from 3 o'clock with y
    // pointing down. Subtracting half pi maps them: an angle of 0 gives a direction of -pi/2, a
    // tip straight above the centre.
    const auto direction = valueAngle - juce::MathConstants<float>::halfPi;
    // The tip sits 0.29 of the diameter from the centre, which is 58% of the radius.
    const auto tipX = centre.x + 0.29f * diameter * std::cos (direction);
    const auto tipY = centre.y + 0.29f * diameter * std::sin (direction);
    // At least 2.2 pixels thick; the width only grows with size on knobs over about 92 pixels
    // across.
    const auto thickness = juce::jmax (2.2f, 0.024f * diameter);
    // The pointer stays light up to proportion 0.6, then blends to dark and is fully dark at 1.0.
    // At 0.8 it is halfway: (0.8 - 0.6) / 0.4 = 0.5.
    const auto pointer =
        state.disabled ? palette::knob::pointerDisabled
                       : palette::knob::pointerLight.interpolatedWith (
                           palette::knob::pointerDark, juce::jlimit (0.0f, 1.0f, (state.proportion - 0.6f) / 0.4f));

    // A bright pointer gets a dark halo and a dark one a light halo, with a threshold of 0.5 on
    // perceivedBrightness.
    const auto halo = perceivedBrightness (pointer) > 0.5f ? juce::Colours::black.withAlpha ((juce::uint8) 0x5c)
                                                           : juce::Colours::white.withAlpha ((juce::uint8) 0x3d);
    const juce::Line<float> pointerLine (centre.x, centre.y, tipX, tipY);
    g.setColour (halo);
    // The halo line is 1.2 wider and drawn first, leaving a 0.6-pixel fringe on each side of the
    // pointer.
    g.drawLine (pointerLine, thickness + 1.2f);
    g.setColour (pointer);
    g.drawLine (pointerLine, thickness);
}
} // namespace

//==============================================================================
void KavriProcessorEditor::KnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                              float sliderPos, float rotaryStartAngle,
                                                              float rotaryEndAngle, juce::Slider& slider)
{
    const KnobState state { juce::jlimit (0.0f, 1.0f, sliderPos), slider.isMouseOverOrDragging(),
                            ! slider.isEnabled() };

    // The knob fills the largest square inside the area less 8 on every side. An area too small
    // for a knob draws nothing (the arcs' radius would turn negative).
    const auto areaWidth = (float) juce::jmax (0, width - 16);
    const auto areaHeight = (float) juce::jmax (0, height - 16);
    // For example, a 100 x 80 area gives a 84 x 64 inset and a diameter of 64.
    const auto diameter = juce::jmin (areaWidth, areaHeight);
    if (diameter <= 0.0f)
        return;

    const auto radius = diameter / 2.0f;
    // The centre of the inset area, so the knob sits in the middle along its longer side. In the
    // example it is at (x + 50, y + 40).
    const juce::Point<float> centre ((float) x + 8.0f + areaWidth / 2.0f, (float) y + 8.0f + areaHeight / 2.0f);
    const juce::Rectangle<float> knob (centre.x - radius, centre.y - radius, diameter, diameter);

    // The body warms with the value. Enabled, it blends up to 78% towards orange, so 0.5 gives
    // 39%. Disabled, it lightens by at most 15%.
    const auto body =
        state.disabled
            ? palette::knob::bodyDisabled.interpolatedWith (palette::knob::bodyDisabledLit, 0.15f * state.proportion)
            : palette::knob::bodyAtRest.interpolatedWith (palette::orange, 0.78f * state.proportion);
    drawKnobBody (g, knob, centre.x, body, state);

    const auto valueAngle = rotaryStartAngle + state.proportion * (rotaryEndAngle - rotaryStartAngle);
    // The arcs run 2.8 pixels inside the body's edge; the radius is clamped at 0 for tiny knobs.
    drawKnobArcs (g, centre, juce::jmax (0.0f, radius - 2.8f), rotaryStartAngle, rotaryEndAngle, valueAngle, body,
                  state);

    // The ring just inside the body's edge.
    const auto ringSize = juce::jmax (0.0f, diameter - 2.2f);
    const auto ring = state.disabled ? palette::knob::ringDisabled : palette::orange;
    g.setColour (ring.withAlpha (state.alpha (0xe6, 0xcc, 0x8c)));
    // Inset by 1.1 and shrunk by 2.2, the ring stays concentric with the body.
    g.drawEllipse (knob.getX() + 1.1f, knob.getY() + 1.1f, ringSize, ringSize, 1.4f);

    // Drawn last so the pointer sits over the ring and arcs.
    drawKnobPointer (g, centre, diameter, valueAngle, state);
}

void KavriProcessorEditor::KnobLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                              float sliderPos, float minSliderPos, float maxSliderPos,
                                                              juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only horizontal and bar styles are drawn here; vertical and other styles use LookAndFeel_V4.
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearBar
        && style != juce::Slider::TwoValueHorizontal && style != juce::Slider::ThreeValueHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
        return;
    }

    const auto disabled = ! slider.isEnabled();

    // The value's proportion honours the slider's range mapping. If the thumb has more than 2.5
    // pixels of travel, its pixel position is used instead. With minSliderPos 10, maxSliderPos 210
    // and sliderPos 60, that gives 50 / 200 = 0.25.
    auto proportion = (float) slider.valueToProportionOfLength (slider.getValue());
    const auto thumbSpan = std::abs (maxSliderPos - minSliderPos);
    if (thumbSpan > 2.5f)
        proportion = (sliderPos - juce::jmin (minSliderPos, maxSliderPos)) / thumbSpan;
    proportion = juce::jlimit (0.0f, 1.0f, proportion);

    // The track, and its fill up to the value (never less than a 5-pixel stub).
    const auto trackLeft = (float) x + 2.0f;
    const auto trackWidth = (float) juce::jmax (0, width - 4);
    // The track's top sits at 41% of the height and it is 18% tall, at least 5 pixels. A height of
    // 40 gives a top at y + 16.4 and a height of 7.2.
    const auto trackTop = (float) y + 0.41f * (float) height;
    const auto trackHeight = juce::jmax (5.0f, 0.18f * (float) height);
    const auto fillWidth = juce::jmax (5.0f, proportion * trackWidth);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (disabled ? 0x33 : 0x6b)));
    // The shadow is the track shifted 1 pixel down, drawn before the body covers it.
    g.fillRoundedRectangle (trackLeft, trackTop + 1.0f, trackWidth, trackHeight, 4.0f);

    g.setColour (palette::slider::trackBody);
    g.fillRoundedRectangle (trackLeft, trackTop, trackWidth, trackHeight, 4.0f);
    g.setColour (disabled ? palette::slider::trackOutlineDisabled : palette::slider::trackOutline);
    g.drawRoundedRectangle (trackLeft, trackTop, trackWidth, trackHeight, 4.0f, 1.0f);

    const auto fillAlpha = (juce::uint8) (disabled ? 0x6b : 0xff);
    const auto trackMiddle = trackTop + trackHeight / 2.0f;
    // The gradient spans only the fill, so the bright end colour always sits at the fill's right
    // edge whatever the value.
    g.setGradientFill (juce::ColourGradient (palette::slider::fillStart.withAlpha (fillAlpha), trackLeft, trackMiddle,
                                             palette::slider::fillEnd.withAlpha (fillAlpha), trackLeft + fillWidth,
                                             trackMiddle, false));
    g.fillRoundedRectangle (trackLeft, trackTop, fillWidth, trackHeight, 4.0f);

    // Thumb.
    constexpr auto thumbWidth = 14.0f;
    // The thumb is 78% of the height, capped at 24, and centred vertically on the next lines.
    const auto thumbHeight = juce::jmin (24.0f, 0.78f * (float) height);
    // The thumb travels over the track less its own 14-pixel width, so at 1.0 its right edge meets
    // the track's end. A 196-pixel track lets its left edge move over 182 pixels.
    const auto thumbLeft = trackLeft + proportion * (trackWidth - thumbWidth);
    const auto thumbTop = (float) y + ((float) height - thumbHeight) / 2.0f;

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (disabled ? 0x2e : 0x61)));
    g.fillRoundedRectangle (thumbLeft, thumbTop + 1.2f, thumbWidth, thumbHeight, 5.0f);

    auto thumb = slider.findColour (juce::Slider::thumbColourId);
    // Pressing darkens and hovering brightens; while pressed, the hover state is ignored.
    if (slider.isMouseButtonDown())
        thumb = thumb.darker (0.12f);
    else if (slider.isMouseOver())
        thumb = thumb.brighter (0.1f);
    // This replaces the thumb colour's own alpha rather than scaling it.
    thumb = thumb.withAlpha ((juce::uint8) (disabled ? 0x59 : 0xff));

    const auto faceHeight = juce::jmax (0.0f, thumbHeight - 1.1f);
    g.setColour (thumb.brighter (0.12f));
    // 12.9 is the 14-pixel width less 0.55 on each side; faceHeight trims the same 1.1 in total
    // from the height.
    g.fillRoundedRectangle (thumbLeft + 0.55f, thumbTop + 0.55f, 12.9f, faceHeight, 5.0f);

    // Each channel is scaled to 80% with the alpha kept, giving an outline one shade darker than
    // the face.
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
    // Only text buttons that toggle when clicked are drawn here; every other button uses
    // LookAndFeel_V4.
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
        // The on outline is 20% brighter than the on colour but keeps the fill's alpha.
        outline = fill.brighter (0.2f).withAlpha (fill.getAlpha());
    }
    else
    {
        fill = palette::button::offBody;
        outline = palette::button::offOutline;
    }

    // Pressed takes precedence over highlighted. Both are applied before the disabled step, so
    // disabling greys out whatever state colour results.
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
        // Disabled buttons move 40% towards the grey tint and drop to 74% brightness; the outline
        // gets a fixed, partly transparent alpha.
        fill = fill.interpolatedWith (palette::button::disabledTint, 0.4f).withMultipliedBrightness (0.74f);
        outline = outline.withAlpha ((juce::uint8) 0x8c);
    }

    // The body is inset 1.2 on each side. The shadow is the same rectangle 1.2 pixels lower.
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
    // Buttons under 20 pixels get a 12-point font. Taller ones get their height less 8, capped at
    // 20: 24 gives 16 and 30 gives 20.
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

    // Starts from the disabled colours. Only an enabled pill switches to its on or off set, so a
    // disabled pill looks the same on or off.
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

    // Pressing darkens a pill even when disabled, but the hover brightening applies only to
    // enabled pills.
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
    // Fill and outline are forced opaque whatever alpha the palette gives them.
    g.setColour (fill.withAlpha (1.0f));
    g.fillRoundedRectangle (0.8f, 0.8f, bodyWidth, bodyHeight, 5.5f);
    g.setColour (outline.withAlpha (1.0f));
    g.drawRoundedRectangle (0.8f, 0.8f, bodyWidth, bodyHeight, 5.5f, 1.0f);

    g.setColour (text);
    // The caption's size follows the body: bodyHeight less 10, at least 11. A 30-pixel pill has a
    // 28.4 body and gets an 18.4 font.
    g.setFont (fonts->headline (juce::jmax (11.0f, bodyHeight - 10.0f)));
    // The text box is inset 8 pixels left and right and 1 top and bottom, and holds one line.
    g.drawFittedText (button.getButtonText(),
                      juce::Rectangle<int> (8, 1, juce::jmax (0, width - 16), juce::jmax (0, height - 2)),
                      juce::Justification::centred, 1);
}

juce::Font KavriProcessorEditor::UiLookAndFeel::getPopupMenuFont()
{
    // Popup menus use the same ui font as combo boxes below.
    return fonts->ui (14.0f, true);
}

juce::Font KavriProcessorEditor::UiLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return fonts->ui (14.0f, true);
}

juce::Font KavriProcessorEditor::UiLookAndFeel::getLabelFont (juce::Label& label)
{
    // Labels keep their own font height, raised to at least 12, but are drawn in the headline
    // face.
    return fonts->headline (juce::jmax (12.0f, label.getFont().getHeight()));
}
