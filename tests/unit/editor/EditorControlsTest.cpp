// Every control bound to its parameter: ranges, defaults, choice order and the controls that
// share one parameter.

#include <gtest/gtest.h>

#include "support/EditorTestSupport.h"

namespace
{
using orvane::test::OpenEditor;

TEST (EditorControls, SlidersTakeTheirParameterRangeAndDefault)
{
    OpenEditor open;
    auto& e = *open.editor;

    const std::pair<juce::Slider*, const char*> bound[] = {
        { &e.gateKnob, "gate" },
        { &e.loudKnob, "loudness" },
        { &e.detailKnob, "detail" },
        { &e.engineAdaptMixSlider, "adaptmix" },
        { &e.controlAdaptMixSlider, "adaptmix" },
        { &e.inputGainSlider, "inputgain" },
        { &e.outputGainSlider, "outputgain" },
        { &e.limiterCeilingSlider, "limiterceiling" },
        { &e.eqMidSlider, "eqmid" },
        { &e.liveDampingSlider, "revlivedamping" },
        { &e.flavourDecaySlider, "revflavourdecay" },
        { &e.transientBandSlider, "transientband" },
        { &e.limiterBlendSlider, "limpct" },
        { &e.notchSlider2, "fbfreq2" },
    };

    for (const auto& [slider, id] : bound)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (open.processor.apvts.getParameter (id));
        ASSERT_NE (parameter, nullptr) << id;
        const auto& range = parameter->getNormalisableRange();

        EXPECT_DOUBLE_EQ (slider->getMinimum(), range.start) << id;
        EXPECT_DOUBLE_EQ (slider->getMaximum(), range.end) << id;
        EXPECT_DOUBLE_EQ (slider->getValue(), parameter->convertFrom0to1 (parameter->getValue())) << id;
        EXPECT_TRUE (slider->isDoubleClickReturnEnabled()) << id;
        EXPECT_NEAR (slider->getDoubleClickReturnValue(), parameter->convertFrom0to1 (parameter->getDefaultValue()),
                     1.0e-4)
            << id;
        EXPECT_EQ (&slider->getLookAndFeel(), &e.knobLookAndFeel) << id;
    }

    // Examples of the defaults a double-click returns to.
    EXPECT_NEAR (e.transientBandSlider.getDoubleClickReturnValue(), 160.0, 1.0e-4);
    EXPECT_NEAR (e.outputGainSlider.getDoubleClickReturnValue(), -1.5, 1.0e-4);
}

TEST (EditorControls, TypedTextReachesTheParameter)
{
    OpenEditor open;
    auto& e = *open.editor;
    auto& apvts = open.processor.apvts;

    e.revBlendSlider.setValue (e.revBlendSlider.getValueFromText ("45%"), juce::sendNotificationSync);
    EXPECT_NEAR (apvts.getRawParameterValue ("revpct")->load(), 0.45f, 1.0e-6f);

    e.transientBandSlider.setValue (e.transientBandSlider.getValueFromText ("200"), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (apvts.getRawParameterValue ("transientband")->load(), 200.0f);
    EXPECT_EQ (e.transientBandSlider.getTextFromValue (200.0), "200 Hz");

    e.notchSlider1.setValue (e.notchSlider1.getValueFromText ("2.0 kHz"), juce::sendNotificationSync);
    EXPECT_EQ (orvane::params::readChoice (apvts, "fbfreq1", 18), 12);

    // The classes' own texts win over the parameter's.
    EXPECT_EQ (e.gateKnob.getTextFromValue (0.26), "26%");
    EXPECT_EQ (e.eqMidSlider.getTextFromValue (-0.04), "0.0 dB");
    EXPECT_EQ (e.notchSlider1.getTextFromValue (12.0), "2.0 kHz");
}

TEST (EditorControls, ControlsSharingAParameterMoveTogether)
{
    OpenEditor open;
    auto& e = *open.editor;

    const std::pair<juce::Slider*, juce::Slider*> pairs[] = {
        { &e.liveKnob, &e.liveAmountSlider },
        { &e.flavourKnob, &e.flavourAmountSlider },
        { &e.engineAdaptMixSlider, &e.controlAdaptMixSlider },
    };

    for (const auto& [first, second] : pairs)
    {
        first->setValue (0.73, juce::sendNotificationSync);
        EXPECT_NEAR (second->getValue(), 0.73, 1.0e-6);
        second->setValue (0.12, juce::sendNotificationSync);
        EXPECT_NEAR (first->getValue(), 0.12, 1.0e-6);
    }
}

TEST (EditorControls, ComboBoxesListTheChoicesInOrder)
{
    OpenEditor open;
    auto& e = *open.editor;

    const std::pair<juce::ComboBox*, const char*> bound[] = {
        { &e.limiterSpeedBox, "lookahead" },    { &e.responseProfileBox, "responseprofile" },
        { &e.outputTargetBox, "outputtarget" }, { &e.chainModeBox, "chainmode" },
        { &e.beastModeBox, "mixmode" },         { &e.venueBox, "venue" },
        { &e.outputPadBox, "output" },          { &e.speakerBox, "speaker" },
    };

    for (const auto& [box, id] : bound)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (open.processor.apvts.getParameter (id));
        ASSERT_NE (choice, nullptr) << id;
        ASSERT_EQ (box->getNumItems(), choice->choices.size()) << id;
        for (int i = 0; i < box->getNumItems(); ++i)
        {
            EXPECT_EQ (box->getItemText (i), choice->choices[i]) << id;
            EXPECT_EQ (box->getItemId (i), i + 1) << id;
        }
        EXPECT_EQ (box->getSelectedItemIndex(), choice->getIndex()) << id;
    }

    // A choice made in a box reaches its parameter.
    e.outputTargetBox.setSelectedItemIndex (4, juce::sendNotificationSync);
    EXPECT_EQ (orvane::params::readChoice (open.processor.apvts, "outputtarget", 4), 4);
}

TEST (EditorControls, MicrophoneBoxIdentifiersAreChoiceIndicesPlusOne)
{
    OpenEditor open;
    auto& box = open.editor->micBox;
    auto* mic = dynamic_cast<juce::AudioParameterChoice*> (open.processor.apvts.getParameter ("mic"));
    ASSERT_NE (mic, nullptr);

    ASSERT_EQ (box.getNumItems(), mic->choices.size());
    for (int i = 0; i < box.getNumItems(); ++i)
        EXPECT_EQ (box.getItemText (i), mic->choices[box.getItemId (i) - 1]) << "item " << i;

    // Grouped by maker: SM58 is third in the list but choice index 3.
    EXPECT_EQ (box.getItemText (2), "Shure SM58");
    EXPECT_EQ (box.getItemId (2), 4);
}

TEST (EditorControls, SwitchesFollowTheirParameters)
{
    OpenEditor open;
    auto& e = *open.editor;

    const std::pair<juce::Button*, const char*> bound[] = {
        { &e.gateKnobToggle, "gateknobon" },     { &e.punchKnobToggle, "punchknobon" },
        { &e.detailKnobToggle, "detailknobon" }, { &e.bypassToggle, "bypass" },
        { &e.wildcardToggle, "wildcardmode" },   { &e.learnPercussionToggle, "adaptivehit" },
        { &e.autoGainToggle, "autogain" },       { &e.matchToggle, "loudnessmatch" },
        { &e.meterToggle, "loudnessmeter" },     { &e.limiterModuleToggle, "limiteron" },
        { &e.linearPhaseToggle, "lineareq" },
    };

    for (const auto& [button, id] : bound)
    {
        EXPECT_EQ (button->getToggleState(), orvane::params::readBool (open.processor.apvts, id)) << id;
        button->setToggleState (! button->getToggleState(), juce::sendNotificationSync);
        EXPECT_EQ (button->getToggleState(), orvane::params::readBool (open.processor.apvts, id)) << id;
    }

    EXPECT_EQ (e.gateKnobToggle.getButtonText(), "ON");
    EXPECT_FALSE (e.antiFeedbackToggle.isVisible());
}
} // namespace
