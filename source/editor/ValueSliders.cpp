/*
 * Supplies slider subclasses that turn values into display text and back: decibels with one
 * decimal, a 0..1 value as a whole percent, and an index into a 19-entry notch table. A helper
 * also styles rotary macro knobs. The notch slider works in indexes 0..18 and reads both its
 * labels and its centre frequencies from the same table. Those labels match, in order, the choices
 * of the feedback-frequency parameters.
 */
#include "ValueSliders.h"

#include "EditorPalette.h"

#include <array>
#include <cmath>

namespace orvane
{
namespace
{
    struct NotchEntry
    {
        const char* label;
        double hz;
    };

    // Index 0 is Off; the others are the notch centres in third-octave steps.
    constexpr std::array<NotchEntry, FeedbackNotchSlider::numNotchChoices> notchTable { {
        { "Off", 0.0 },        { "160 Hz", 160.0 },   { "200 Hz", 200.0 },    { "250 Hz", 250.0 },
        { "315 Hz", 315.0 },   { "400 Hz", 400.0 },   { "500 Hz", 500.0 },    { "630 Hz", 630.0 },
        { "800 Hz", 800.0 },   { "1.0 kHz", 1000.0 }, { "1.25 kHz", 1250.0 }, { "1.6 kHz", 1600.0 },
        { "2.0 kHz", 2000.0 }, { "2.5 kHz", 2500.0 }, { "3.15 kHz", 3150.0 }, { "4.0 kHz", 4000.0 },
        { "5.0 kHz", 5000.0 }, { "6.3 kHz", 6300.0 }, { "8.0 kHz", 8000.0 },
    } };
} // namespace

//==============================================================================
juce::String DecibelSlider::getTextFromValue (double value)
{
    // Values that round to zero are shown without a sign.
    if (std::abs (value) < 0.05)
        return "0.0 dB";

    // One decimal is kept, so -2.5 gives "-2.5 dB"; near-zero values were already caught above.
    return juce::String (value, 1) + " dB";
}

//==============================================================================
double PercentSlider::getValueFromText (const juce::String& text)
{
    // Only text before the first % counts, so "75 %" and "75" both give 0.75. Unparsable text
    // gives 0, and "150%" clamps to 1.
    const auto number = text.upToFirstOccurrenceOf ("%", false, false).trimStart().getDoubleValue();
    return juce::jlimit (0.0, 1.0, number / 100.0);
}

juce::String PercentSlider::getTextFromValue (double value)
{
    // 0.456 becomes 45.6, rounds to 46 and shows as "46%".
    return juce::String (juce::jlimit (0, 100, juce::roundToInt (100.0 * value))) + "%";
}

//==============================================================================
FeedbackNotchSlider::FeedbackNotchSlider()
{
    setSliderStyle (juce::Slider::LinearHorizontal);
    // A step of 1 over 0..18 keeps the value a whole table index.
    setRange (0.0, numNotchChoices - 1.0, 1.0);
    setTextBoxStyle (juce::Slider::TextBoxRight, false, 96, 22);
    setColour (juce::Slider::trackColourId, palette::notchTrack);
    setColour (juce::Slider::backgroundColourId, palette::panel);
    setColour (juce::Slider::thumbColourId, palette::orange);
    setColour (juce::Slider::textBoxTextColourId, palette::valueText);
    setColour (juce::Slider::textBoxOutlineColourId, palette::controlOutline);
    setColour (juce::Slider::textBoxBackgroundColourId, palette::innerBox);
    setTooltip ("Sweep to pick a notch centre, or slide left for Off.");
}

juce::String FeedbackNotchSlider::labelForIndex (int index)
{
    // Out-of-range indexes clamp to the ends: 25 reads as 18, "8.0 kHz", and -3 reads as "Off".
    return notchTable[(size_t) juce::jlimit (0, numNotchChoices - 1, index)].label;
}

double FeedbackNotchSlider::centreFrequencyForIndex (int index)
{
    return notchTable[(size_t) juce::jlimit (0, numNotchChoices - 1, index)].hz;
}

juce::String FeedbackNotchSlider::getTextFromValue (double value)
{
    return labelForIndex (juce::roundToInt (value));
}

double FeedbackNotchSlider::getValueFromText (const juce::String& text)
{
    const auto typed = text.trim().toLowerCase();

    // Because the text is lowercased first, "OFF" also gives 0.
    if (typed.isEmpty() || typed == "off")
        return 0.0;

    for (int index = 1; index < numNotchChoices; ++index)
        if (typed.equalsIgnoreCase (notchTable[(size_t) index].label))
            return index;

    // Anything else is read as a frequency in hertz, so "1.6" means 1.6 Hz, not 1.6 kHz.
    const auto hz = typed.retainCharacters ("0123456789.").getDoubleValue();
    // Text with no digits parses to 0 and lands here as Off, as does a lone ".".
    if (! (hz > 0.0))
        return 0.0;

    // The search starts at 160 Hz, so any positive number maps to a notch rather than to Off. For
    // example, "180" is 20 Hz from both 160 and 200 and keeps 160 (index 1), while "2800" is
    // nearer 2500 than 3150 and gives index 13.
    auto nearest = 1;
    for (int index = 2; index < numNotchChoices; ++index)
    {
        // Strictly nearer only: a tie keeps the lower frequency.
        if (std::abs (notchTable[(size_t) index].hz - hz) < std::abs (notchTable[(size_t) nearest].hz - hz))
            nearest = index;
    }

    return nearest;
}

//==============================================================================
void styleKnob (juce::Slider& knob, juce::LookAndFeel& laf, bool large)
{
    // The range is continuous 0..1 (interval 0) and shown with no decimals. Large knobs get a
    // wider text box and need a longer drag to cover the full range.
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setRange (0.0, 1.0, 0.0);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, large ? 78 : 56, large ? 24 : 20);
    knob.setColour (juce::Slider::textBoxTextColourId, palette::valueText);
    knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    knob.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    knob.setMouseDragSensitivity (large ? 210 : 180);
    knob.setNumDecimalPlacesToDisplay (0);
    knob.setScrollWheelEnabled (false);
    // The knob keeps a pointer to laf, which must outlive it or be replaced first.
    knob.setLookAndFeel (&laf);
}
} // namespace orvane
