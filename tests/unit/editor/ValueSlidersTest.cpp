// The editor's value sliders: the texts they show and what typed text becomes.

#include <gtest/gtest.h>

#include "editor/ValueSliders.h"

#include <cmath>

namespace
{
// Typed notch text must map to an index from 0 to 18. Empty, blank, unreadable or zero text means
// Off. Any other number picks the nearest centre, with kHz scaling by a thousand and a bare number
// read as hertz.
TEST (ValueSliders, NotchParsing)
{
    // The notch centres, by index, as the anti-feedback choices list them.
    const double centres[] = { 0,    160,  200,  250,  315,  400,  500,  630,  800, 1000,
                               1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000 };

    // Nearest centre to a frequency, a tie going to the lower one (the list is ascending).
    const auto nearestIndex = [&centres] (double hz)
    {
        // Starting at index 1 means Off is never chosen as nearest, and the strict less-than keeps
        // the earlier, lower centre on a tie.
        auto best = 1;
        for (int i = 2; i < 19; ++i)
            if (std::abs (centres[i] - hz) < std::abs (centres[best] - hz))
                best = i;
        return best;
    };

    struct Case
    {
        const char* typed;
        int expected;
    };

    // Worked ties: 1800 is 200 from both 1600 and 2000 and gives 11; 715 is 85 from both 630 and
    // 800 and gives 7; 1.6 and 5 Hz both fall nearest to 160 and give 1.
    const Case cases[] = {
        { "OFF", 0 },
        { "off", 0 },
        { "Off", 0 },
        { "", 0 },
        { "   ", 0 },
        { "2.0 KHZ", 12 },
        { "  1.6 kHz ", 11 },
        { "160 hz", 1 },
        { "1.6", 1 }, // a bare number is hertz
        { "1800", nearestIndex (1800) },
        { "1800", 11 },
        { "180", 1 }, // tie between 160 and 200
        { "9000", 18 },
        { "0", 0 },
        { "abc", 0 },
        { "-5", 1 }, // the minus sign is dropped
        { "3.2 kHz", nearestIndex (3.2) },
        { "700 Hz", 7 }, // 630 is nearer than 800
        { "715", 7 },    // tie between 630 and 800
    };

    orvane::FeedbackNotchSlider slider;
    for (const auto& c : cases)
        EXPECT_EQ (slider.getValueFromText (c.typed), (double) c.expected) << "typed \"" << c.typed << "\"";
}

TEST (ValueSliders, NotchLabels)
{
    orvane::FeedbackNotchSlider slider;

    EXPECT_EQ (slider.getTextFromValue (0.0), "Off");
    EXPECT_EQ (slider.getTextFromValue (1.0), "160 Hz");
    EXPECT_EQ (slider.getTextFromValue (10.4), "1.25 kHz");
    EXPECT_EQ (slider.getTextFromValue (11.6), "2.0 kHz");
    EXPECT_EQ (slider.getTextFromValue (18.0), "8.0 kHz");
    EXPECT_EQ (slider.getTextFromValue (40.0), "8.0 kHz");
    EXPECT_EQ (slider.getTextFromValue (-3.0), "Off");

    // Every label reads back as its own index.
    for (int index = 0; index < orvane::FeedbackNotchSlider::numNotchChoices; ++index)
        EXPECT_EQ (slider.getValueFromText (slider.getTextFromValue (index)), index);

    // Its own set-up: 19 steps, text box on the right.
    EXPECT_EQ (slider.getMinimum(), 0.0);
    // A default-constructed slider already has the 0 to 18 range in unit steps, one step per notch
    // choice.
    EXPECT_EQ (slider.getMaximum(), 18.0);
    EXPECT_EQ (slider.getInterval(), 1.0);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ (slider.findColour (juce::Slider::thumbColourId), juce::Colour (0xfff15a00));
}

TEST (ValueSliders, PercentTexts)
{
    orvane::PercentSlider slider;

    const std::pair<double, const char*> shown[] = {
        { 0.0, "0%" },     { 0.004, "0%" }, { 0.006, "1%" }, { 0.26, "26%" },
        { 0.995, "100%" }, { 1.0, "100%" }, { 1.7, "100%" }, { -0.2, "0%" },
    };
    for (const auto& [value, text] : shown)
        EXPECT_EQ (slider.getTextFromValue (value), text) << "value " << value;

    const std::pair<const char*, double> typed[] = {
        { "45%", 0.45 }, { "45", 0.45 }, { "  45 %", 0.45 }, { "150%", 1.0 },      { "-20", 0.0 },
        { "abc", 0.0 },  { "", 0.0 },    { "12.5%", 0.125 }, { "30% of 90", 0.3 },
    };
    for (const auto& [text, value] : typed)
        EXPECT_DOUBLE_EQ (slider.getValueFromText (text), value) << "typed \"" << text << "\"";
}

// One decimal place. For example, -0.05 shows -0.1 dB, while -0.049 and -0.04 show 0.0 dB with no
// minus sign.
TEST (ValueSliders, DecibelTexts)
{
    orvane::DecibelSlider slider;

    const std::pair<double, const char*> shown[] = {
        { 0.0, "0.0 dB" }, { 0.049, "0.0 dB" }, { -0.049, "0.0 dB" }, { -0.04, "0.0 dB" },  { -6.0, "-6.0 dB" },
        { 1.3, "1.3 dB" }, { -1.5, "-1.5 dB" }, { 12.0, "12.0 dB" },  { -0.05, "-0.1 dB" },
    };
    for (const auto& [value, text] : shown)
        EXPECT_EQ (slider.getTextFromValue (value), text) << "value " << value;
}

// styleKnob sets rotary drag, an editable text box below and no scroll wheel. The large flag
// widens the text box and raises the drag sensitivity.
TEST (ValueSliders, StyleKnob)
{
    juce::LookAndFeel_V4 laf;
    juce::Slider small, large;
    orvane::styleKnob (small, laf, false);
    orvane::styleKnob (large, laf, true);

    EXPECT_EQ (small.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (small.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (small.getTextBoxWidth(), 56);
    EXPECT_EQ (small.getTextBoxHeight(), 20);
    EXPECT_EQ (large.getTextBoxWidth(), 78);
    EXPECT_EQ (large.getTextBoxHeight(), 24);
    EXPECT_EQ (small.getMouseDragSensitivity(), 180);
    EXPECT_EQ (large.getMouseDragSensitivity(), 210);
    EXPECT_FALSE (small.isScrollWheelEnabled());
    EXPECT_TRUE (small.isTextBoxEditable());
    EXPECT_EQ (small.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0x00000000));
    EXPECT_EQ (&small.getLookAndFeel(), &laf);

    // Detaches both sliders from laf, so neither still refers to it when the locals are destroyed.
    small.setLookAndFeel (nullptr);
    large.setLookAndFeel (nullptr);
}
} // namespace
