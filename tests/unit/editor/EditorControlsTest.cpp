// Every control bound to its parameter: ranges, defaults, choice order and the controls that
// share one parameter.

#include <gtest/gtest.h>

#include "support/EditorTestSupport.h"

namespace
{
using orvane::test::OpenEditor;

// Each slider is checked against its parameter for four things: the same range ends, the current
// value in plain units, a double-click return to the default, and the editor's shared knob
// look-and-feel.
TEST (EditorControls, SlidersTakeTheirParameterRangeAndDefault)
{
    OpenEditor open;
    auto& e = *open.editor;

    // "adaptmix" is listed twice because two sliders on different panels bind to the same
    // parameter, and each one must carry that parameter's range and default.
    const std::pair<juce::Slider*, const char*> bound[] = {
        { &e.mainPage.gateKnob, "gate" },
        { &e.mainPage.loudKnob, "loudness" },
        { &e.mainPage.detailKnob, "detail" },
        { &e.enginePanel.engineAdaptMixSlider, "adaptmix" },
        { &e.controlPanel.controlAdaptMixSlider, "adaptmix" },
        { &e.outputPanel.inputGainSlider, "inputgain" },
        { &e.outputPanel.outputGainSlider, "outputgain" },
        { &e.outputPanel.limiterCeilingSlider, "limiterceiling" },
        { &e.eqPanel.eqMidSlider, "eqmid" },
        { &e.reverbPanel.liveDampingSlider, "revlivedamping" },
        { &e.reverbPanel.flavourDecaySlider, "revflavourdecay" },
        { &e.controlPanel.transientBandSlider, "transientband" },
        { &e.controlPanel.limiterBlendSlider, "limpct" },
        { &e.enginePanel.notchSlider2, "fbfreq2" },
    };

    for (const auto& [slider, id] : bound)
    {
        // The cast returns null for an unknown ID or for a parameter that is not ranged. The
        // ASSERT then ends this test instead of dereferencing null.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (open.processor.apvts.getParameter (id));
        ASSERT_NE (parameter, nullptr) << id;
        const auto& range = parameter->getNormalisableRange();

        EXPECT_DOUBLE_EQ (slider->getMinimum(), range.start) << id;
        EXPECT_DOUBLE_EQ (slider->getMaximum(), range.end) << id;
        // getValue is the normalised 0..1 value, so convertFrom0to1 maps it back into the slider's
        // plain units before the two are compared.
        EXPECT_DOUBLE_EQ (slider->getValue(), parameter->convertFrom0to1 (parameter->getValue())) << id;
        EXPECT_TRUE (slider->isDoubleClickReturnEnabled()) << id;
        // The default goes to 0..1 and back through the range, which need not round-trip exactly,
        // hence the 1e-4 tolerance rather than an exact match.
        EXPECT_NEAR (slider->getDoubleClickReturnValue(), parameter->convertFrom0to1 (parameter->getDefaultValue()),
                     1.0e-4)
            << id;
        EXPECT_EQ (&slider->getLookAndFeel(), &e.knobLookAndFeel) << id;
    }

    // Examples of the defaults a double-click returns to.
    EXPECT_NEAR (e.controlPanel.transientBandSlider.getDoubleClickReturnValue(), 160.0, 1.0e-4);
    // The loop only compares each slider with its parameter. These fixed numbers also fail if a
    // parameter's default itself changes.
    EXPECT_NEAR (e.outputPanel.outputGainSlider.getDoubleClickReturnValue(), -1.5, 1.0e-4);
}

// Each step parses text with the slider's own getValueFromText and sets it with a synchronous
// notification. The parameter is therefore already written when the next line reads it.
TEST (EditorControls, TypedTextReachesTheParameter)
{
    OpenEditor open;
    auto& e = *open.editor;
    auto& apvts = open.processor.apvts;

    e.controlPanel.revBlendSlider.setValue (e.controlPanel.revBlendSlider.getValueFromText ("45%"),
                                            juce::sendNotificationSync);
    // "45%" lands as 0.45 in the raw value, so revpct stores a fraction while its slider shows a
    // percentage.
    EXPECT_NEAR (apvts.getRawParameterValue ("revpct")->load(), 0.45f, 1.0e-6f);

    e.controlPanel.transientBandSlider.setValue (e.controlPanel.transientBandSlider.getValueFromText ("200"),
                                                 juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (apvts.getRawParameterValue ("transientband")->load(), 200.0f);
    // Formatting shows whole hertz with a " Hz" suffix, so 200.0 prints with no decimals.
    EXPECT_EQ (e.controlPanel.transientBandSlider.getTextFromValue (200.0), "200 Hz");

    e.enginePanel.notchSlider1.setValue (e.enginePanel.notchSlider1.getValueFromText ("2.0 kHz"),
                                         juce::sendNotificationSync);
    // The notch slider runs on a choice index: "2.0 kHz" parses to index 12, and readChoice must
    // then report 12 for fbfreq1.
    EXPECT_EQ (orvane::params::readChoice (apvts, "fbfreq1", 18), 12);

    // The classes' own texts win over the parameter's.
    EXPECT_EQ (e.mainPage.gateKnob.getTextFromValue (0.26), "26%");
    // -0.04 rounds to one decimal and is shown without a minus sign, as "0.0 dB".
    EXPECT_EQ (e.eqPanel.eqMidSlider.getTextFromValue (-0.04), "0.0 dB");
    // Index 12 formats back to the same text parsed above, so parsing and formatting agree in both
    // directions.
    EXPECT_EQ (e.enginePanel.notchSlider1.getTextFromValue (12.0), "2.0 kHz");
}

// In each pair, two sliders share one parameter. A change to either slider, sent synchronously,
// must reach the other through that parameter. The two writes use different values so that a stale
// value cannot pass.
TEST (EditorControls, ControlsSharingAParameterMoveTogether)
{
    OpenEditor open;
    auto& e = *open.editor;

    const std::pair<juce::Slider*, juce::Slider*> pairs[] = {
        { &e.mainPage.liveKnob, &e.reverbPanel.liveAmountSlider },
        { &e.mainPage.flavourKnob, &e.reverbPanel.flavourAmountSlider },
        { &e.enginePanel.engineAdaptMixSlider, &e.controlPanel.controlAdaptMixSlider },
    };

    for (const auto& [first, second] : pairs)
    {
        first->setValue (0.73, juce::sendNotificationSync);
        EXPECT_NEAR (second->getValue(), 0.73, 1.0e-6);
        // Writing back through the second control makes a link that works in only one direction
        // fail.
        second->setValue (0.12, juce::sendNotificationSync);
        EXPECT_NEAR (first->getValue(), 0.12, 1.0e-6);
    }
}

// Each box must list its parameter's choices in the same text and order, with item IDs equal to
// index plus one. Its selection must match the parameter's current index.
TEST (EditorControls, ComboBoxesListTheChoicesInOrder)
{
    OpenEditor open;
    auto& e = *open.editor;

    const std::pair<juce::ComboBox*, const char*> bound[] = {
        { &e.enginePanel.limiterSpeedBox, "lookahead" },    { &e.enginePanel.responseProfileBox, "responseprofile" },
        { &e.enginePanel.outputTargetBox, "outputtarget" }, { &e.enginePanel.chainModeBox, "chainmode" },
        { &e.enginePanel.beastModeBox, "mixmode" },         { &e.enginePanel.venueBox, "venue" },
        { &e.outputPanel.outputPadBox, "output" },          { &e.outputPanel.speakerBox, "speaker" },
    };

    for (const auto& [box, id] : bound)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (open.processor.apvts.getParameter (id));
        ASSERT_NE (choice, nullptr) << id;
        // The count is asserted first, so the loop below can never index past the end of choices.
        ASSERT_EQ (box->getNumItems(), choice->choices.size()) << id;
        for (int i = 0; i < box->getNumItems(); ++i)
        {
            EXPECT_EQ (box->getItemText (i), choice->choices[i]) << id;
            // JUCE reserves item ID 0 for "nothing selected", so IDs start at 1.
            EXPECT_EQ (box->getItemId (i), i + 1) << id;
        }
        EXPECT_EQ (box->getSelectedItemIndex(), choice->getIndex()) << id;
    }

    // A choice made in a box reaches its parameter.
    e.enginePanel.outputTargetBox.setSelectedItemIndex (4, juce::sendNotificationSync);
    // Selecting index 4 with a synchronous notification must store choice 4 in the parameter.
    EXPECT_EQ (orvane::params::readChoice (open.processor.apvts, "outputtarget", 4), 4);
}

// The microphone box lists its items in a different order from the parameter. Only the mapping is
// checked: for each item, its ID minus one must index the choice with the same text.
TEST (EditorControls, MicrophoneBoxIdentifiersAreChoiceIndicesPlusOne)
{
    OpenEditor open;
    auto& box = open.editor->enginePanel.micBox;
    auto* mic = dynamic_cast<juce::AudioParameterChoice*> (open.processor.apvts.getParameter ("mic"));
    ASSERT_NE (mic, nullptr);

    ASSERT_EQ (box.getNumItems(), mic->choices.size());
    for (int i = 0; i < box.getNumItems(); ++i)
        EXPECT_EQ (box.getItemText (i), mic->choices[box.getItemId (i) - 1]) << "item " << i;

    // Grouped by maker: SM58 is third in the list but choice index 3.
    EXPECT_EQ (box.getItemText (2), "Shure SM58");
    // The item at position 2 has ID 4, which is choice index 3. Position and ID therefore differ
    // by more than one here.
    EXPECT_EQ (box.getItemId (2), 4);
}

// Each switch must first match its bool parameter. It is then flipped with a synchronous
// notification, and the parameter must follow it.
TEST (EditorControls, SwitchesFollowTheirParameters)
{
    OpenEditor open;
    auto& e = *open.editor;

    const std::pair<juce::Button*, const char*> bound[] = {
        { &e.mainPage.gateKnobToggle, "gateknobon" },       { &e.controlPanel.punchKnobToggle, "punchknobon" },
        { &e.mainPage.detailKnobToggle, "detailknobon" },   { &e.controlPanel.bypassToggle, "bypass" },
        { &e.controlPanel.wildcardToggle, "wildcardmode" }, { &e.controlPanel.learnPercussionToggle, "adaptivehit" },
        { &e.outputPanel.autoGainToggle, "autogain" },      { &e.outputPanel.matchToggle, "loudnessmatch" },
        { &e.controlPanel.meterToggle, "loudnessmeter" },   { &e.controlPanel.limiterModuleToggle, "limiteron" },
        { &e.eqPanel.linearPhaseToggle, "lineareq" },
    };

    for (const auto& [button, id] : bound)
    {
        EXPECT_EQ (button->getToggleState(), orvane::params::readBool (open.processor.apvts, id)) << id;
        // Inverting the current state tests a real change whatever the default is.
        button->setToggleState (! button->getToggleState(), juce::sendNotificationSync);
        EXPECT_EQ (button->getToggleState(), orvane::params::readBool (open.processor.apvts, id)) << id;
    }

    EXPECT_EQ (e.mainPage.gateKnobToggle.getButtonText(), "ON");
    // This toggle exists on the control panel but is hidden in the view the editor opens with.
    EXPECT_FALSE (e.controlPanel.antiFeedbackToggle.isVisible());
}
} // namespace
