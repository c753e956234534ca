// What the editor's look-and-feel paints, checked on rendered pixels.

#include <gtest/gtest.h>

#include "editor/PluginEditor.h"

#include <cmath>

namespace
{
// The arc is passed to drawRotarySlider and spans 1.6π radians, from 1.2π to 2.8π.
constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;

// The framework's mixing of two colours, worked out per channel.
juce::Colour mix (juce::uint32 from, juce::uint32 to, float amount)
{
    // Each channel is interpolated linearly and then rounded: halfway between 0 and 255 gives
    // 127.5, which becomes 128. The result is opaque, because only red, green and blue are given.
    const auto channel = [amount] (int a, int b) { return (juce::uint8) std::lround (a + (b - a) * amount); };
    const juce::Colour a (from), b (to);
    return juce::Colour (channel (a.getRed(), b.getRed()), channel (a.getGreen(), b.getGreen()),
                         channel (a.getBlue(), b.getBlue()));
}

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    // A difference greater than the tolerance in any channel, alpha included, fails. The default
    // of 3 absorbs gradient and antialiasing rounding.
    const auto off = [&] (int a, int b) { return std::abs (a - b) > tolerance; };
    if (off (actual.getRed(), expected.getRed()) || off (actual.getGreen(), expected.getGreen())
        || off (actual.getBlue(), expected.getBlue()) || off (actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionFailure()
               << actual.toDisplayString (true) << " instead of " << expected.toDisplayString (true);
    return ::testing::AssertionSuccess();
}

// The knob is painted onto an ARGB image that starts cleared. Any pixel left unpainted keeps alpha
// 0, which the too-small test relies on.
juce::Image drawKnob (float proportion, bool enabled, int size = 200)
{
    KavriProcessorEditor::KnobLookAndFeel laf;
    juce::Slider slider;
    slider.setEnabled (enabled);

    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    laf.drawRotarySlider (g, 0, 0, size, size, proportion, startAngle, endAngle, slider);
    return image;
}

// Four proportions are checked: the body colour on the side away from the pointer, and the colour
// partway along the pointer.
TEST (EditorLookAndFeel, KnobBodyAndPointerFollowTheValue)
{
    // A 200-pixel area: d = 184, the centre at 100, 100, the pointer 0.29 d long.
    constexpr float centre = 100.0f, d = 184.0f, top = 8.0f;
    const auto alongPointer = [] (float proportion)
    {
        // Rotary angles start at twelve o'clock and run clockwise, while cos and sin start on the
        // x axis. Subtracting halfPi converts between the two.
        const auto direction = startAngle + proportion * (endAngle - startAngle) - juce::MathConstants<float>::halfPi;
        // The sample point is 60 % along the pointer: 0.29 x 184 x 0.6 = 32 pixels from the
        // centre.
        const auto distance = 0.29f * d * 0.6f;
        return juce::Point<int> ((int) std::lround (centre + distance * std::cos (direction)),
                                 (int) std::lround (centre + distance * std::sin (direction)));
    };

    struct Case
    {
        float proportion;
        juce::Colour body, pointer;
        int bodySampleX; // on the side away from the pointer
    };

    // The body mix amount is 0.78 times the proportion: 0.39 at 0.5 and 0.624 at 0.8. At p = 0 the
    // direction is 0.7π, pointing left, so the body is sampled at x 130. At p = 0.8 it is 1.98π,
    // pointing right, so the body is sampled at x 70.
    const Case cases[] = {
        { 0.0f, juce::Colour (0xff14171b), juce::Colour (0xfff5f7fa), 130 },
        { 1.0f, mix (0xff14171b, 0xfff15a00, 0.78f), juce::Colour (0xff15181d), 70 },
        { 0.5f, mix (0xff14171b, 0xfff15a00, 0.39f), juce::Colour (0xfff5f7fa), 130 },
        { 0.8f, mix (0xff14171b, 0xfff15a00, 0.624f), mix (0xfff5f7fa, 0xff15181d, 0.5f), 70 },
    };

    for (const auto& c : cases)
    {
        const auto image = drawKnob (c.proportion, true);

        // The body gradient passes through the body colour at 55 % of its height.
        const auto bodyY = (int) std::lround (top + 0.55f * d);
        EXPECT_TRUE (near (image.getPixelAt (c.bodySampleX, bodyY), c.body)) << "body at p = " << c.proportion;

        const auto onPointer = alongPointer (c.proportion);
        EXPECT_TRUE (near (image.getPixelAt (onPointer.x, onPointer.y), c.pointer, 4))
            << "pointer at p = " << c.proportion;
    }

    // Disabled: grey body and pointer.
    const auto disabled = drawKnob (0.0f, false);
    // This uses the same body sample point as the enabled case at p = 0.
    EXPECT_TRUE (near (disabled.getPixelAt (130, (int) std::lround (top + 0.55f * d)), juce::Colour (0xff2c3138)));
    const auto onPointer = alongPointer (0.0f);
    EXPECT_TRUE (near (disabled.getPixelAt (onPointer.x, onPointer.y), juce::Colour (0xff8e96a3), 4));
}

// At 4, 10 and 16 pixels, no pixel may be painted at all. ASSERT stops at the first painted pixel
// instead of reporting hundreds.
TEST (EditorLookAndFeel, KnobTooSmallDrawsNothing)
{
    for (const auto size : { 4, 10, 16 })
    {
        const auto image = drawKnob (0.7f, true, size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << size << " pixels, at " << x << ", " << y;
    }
}

// The button is rendered with a local UiLookAndFeel into a 120 x 30 snapshot. The look-and-feel is
// removed before it goes out of scope, so the button holds no reference to it afterwards.
juce::Colour buttonBody (juce::Button& button)
{
    KavriProcessorEditor::UiLookAndFeel laf;
    button.setLookAndFeel (&laf);
    button.setSize (120, 30);
    const auto image = button.createComponentSnapshot (button.getLocalBounds());
    button.setLookAndFeel (nullptr);
    return image.getPixelAt (8, 15); // inside the body, clear of the centred caption
}

TEST (EditorLookAndFeel, TogglePills)
{
    struct Case
    {
        bool enabled, on;
        juce::uint32 fill;
    };

    // A disabled toggle gets the same fill whether it is on or off.
    for (const auto& c : { Case { true, true, 0xfff15a00 }, Case { true, false, 0xff4a5462 },
                           Case { false, true, 0xff2e343d }, Case { false, false, 0xff2e343d } })
    {
        juce::ToggleButton toggle ("ON");
        toggle.setEnabled (c.enabled);
        toggle.setToggleState (c.on, juce::dontSendNotification);
        EXPECT_TRUE (near (buttonBody (toggle), juce::Colour (c.fill))) << "enabled " << c.enabled << ", on " << c.on;
    }
}

TEST (EditorLookAndFeel, TextButtonsThatToggle)
{
    const auto makeButton = [] (bool toggles, bool on)
    {
        auto button = std::make_unique<juce::TextButton> ("ENGINE");
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1b2128));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff37c4ff));
        button->setClickingTogglesState (toggles);
        button->setToggleState (on, juce::dontSendNotification);
        return button;
    };

    // A toggling button: its on colour, or the fixed off grey.
    EXPECT_TRUE (near (buttonBody (*makeButton (true, true)), juce::Colour (0xff37c4ff)));
    // When off, the button ignores its own buttonColourId and paints a fixed grey instead.
    EXPECT_TRUE (near (buttonBody (*makeButton (true, false)), juce::Colour (0xff3d4654)));

    // Disabled while on: greyed towards mid grey and darkened.
    auto disabled = makeButton (true, true);
    disabled->setEnabled (false);
    // The expected colour moves 40 % of the way toward mid grey and then has its brightness scaled
    // by 0.74.
    EXPECT_TRUE (near (
        buttonBody (*disabled),
        juce::Colour (0xff37c4ff).interpolatedWith (juce::Colour (0xff808080), 0.4f).withMultipliedBrightness (0.74f)));

    // Any other button keeps the framework's own background, not the fixed grey.
    EXPECT_FALSE (near (buttonBody (*makeButton (false, false)), juce::Colour (0xff3d4654), 6));
}

TEST (EditorLookAndFeel, Fonts)
{
    KavriProcessorEditor::UiLookAndFeel laf;
    juce::TextButton button;

    // The font height depends on the button height. These three points pin heights 19, 24 and 34
    // to fonts of 12, 16 and 20.
    EXPECT_FLOAT_EQ (laf.getTextButtonFont (button, 19).getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (laf.getTextButtonFont (button, 24).getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (laf.getTextButtonFont (button, 34).getHeight(), 20.0f);
    EXPECT_TRUE (laf.getTextButtonFont (button, 24).isBold());
    EXPECT_EQ (laf.getTextButtonFont (button, 24).getTypefaceName(), "Avenir Next Condensed");

    juce::Label small, large;
    small.setFont (juce::Font (9.0f));
    large.setFont (juce::Font (13.8f));
    // A 9-point label font comes back at 12 while 13.8 is kept, so small label fonts are raised.
    EXPECT_FLOAT_EQ (laf.getLabelFont (small).getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (laf.getLabelFont (large).getHeight(), 13.8f);
    EXPECT_EQ (laf.getLabelFont (large).getTypefaceName(), "Avenir Next Condensed");

    juce::ComboBox box;
    const auto boxFont = laf.getComboBoxFont (box);
    EXPECT_EQ (boxFont.getTypefaceName(), "Avenir Next");
    EXPECT_FLOAT_EQ (boxFont.getHeight(), 14.0f);
    EXPECT_TRUE (boxFont.isBold());
    // The kerning factor is compared as a float, not to the nearest whole step.
    EXPECT_FLOAT_EQ (boxFont.getExtraKerningFactor(), 0.015f);
    EXPECT_FLOAT_EQ (laf.getPopupMenuFont().getHeight(), 14.0f);
}
} // namespace
