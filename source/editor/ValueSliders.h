#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvane
{
/** Shows its value in decibels with one decimal, never as a negative zero. */
class DecibelSlider : public juce::Slider
{
public:
    juce::String getTextFromValue (double value) override;
};

/** Shows a 0..1 value as a whole percentage and reads typed percentages back. */
class PercentSlider : public juce::Slider
{
public:
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
};

/** Picks one of the anti-feedback notch centres (index 0 is Off) and shows its label. */
class FeedbackNotchSlider : public juce::Slider
{
public:
    static constexpr int numNotchChoices = 19;

    FeedbackNotchSlider();

    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;

    /** Label of a notch index (clamped to the table). */
    static juce::String labelForIndex (int index);

    /** Centre frequency in hertz of a notch index 1..18; 0 for Off. */
    static double centreFrequencyForIndex (int index);
};

/** Gives a macro knob its rotary style, text box, colours and drag feel. */
void styleKnob (juce::Slider& knob, juce::LookAndFeel& laf, bool large);
} // namespace orvane
