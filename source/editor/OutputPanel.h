#pragma once

#include "editor/FinePanel.h"
#include "editor/ValueSliders.h"

class KavriProcessor;

namespace orvane
{
/**
    OUTPUT - FINE CONTROL: the user profile slots (choose, SAVE, LOAD, RENAME), input gain,
    AUTO GAIN and MATCH, output gain, the output pad, the listening simulation and the limiter
    ceiling.
*/
class OutputPanel final : public FinePanel
{
public:
    OutputPanel (KavriProcessor& processor, juce::LookAndFeel& knobLookAndFeel, EditorCallbacks callbacks);

    void showOpen (bool open, const ChainState& chain) override;
    void applyRules (const EditorView& view, bool open, const ChainState& chain) override;
    void paintBackdrop (juce::Graphics& g, FontCache& fonts) const override;
    void resized() override;

    /** The slot names in the box and, unless the user is typing there, in the name field, and
        LOAD only for a slot that holds something. */
    void refreshProfiles();

    /** The slot the profile box has chosen: items 1..5 are slots 0..4; no selection counts as
        the first slot. */
    int selectedSlot() const;

    juce::ComboBox profileBox;
    juce::TextButton saveProfileButton, loadProfileButton;
    juce::TextEditor profileNameEditor;
    juce::TextButton renameProfileButton;
    DecibelSlider inputGainSlider;
    juce::ToggleButton autoGainToggle, matchToggle;
    DecibelSlider outputGainSlider;
    juce::ComboBox outputPadBox, speakerBox;
    DecibelSlider limiterCeilingSlider;

private:
    void profileChosen();
    void saveClicked();
    void loadClicked();
    void renameClicked();
    void showProfileName (const juce::String& name);

    KavriProcessor& processor;
    EditorCallbacks callbacks;

    // What the panel itself last put into the name field. Different text there is typing that
    // no RENAME has taken yet: the field reports a lost focus through the message loop, so a
    // refresh can run between the focus moving away and the RENAME, and must not put the stored
    // name over the typing first.
    juce::String profileNameShown;

    ParameterAttachments attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputPanel)
};
} // namespace orvane
