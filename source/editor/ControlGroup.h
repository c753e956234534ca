#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/EditorPalette.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace orvane
{
/**
    One group of the editor's controls: a fine-control panel, the main page or the header.

    A group is a component the size of the design canvas, which the editor scales into its
    window; it owns its controls, places them on the canvas and decides when each one is shown,
    enabled and how opaque it is. The group itself draws nothing and takes no click or keyboard
    focus of its own: what lies under its controls is painted by the editor in its place in the
    painting order, a click beside its controls reaches whatever lies below, and the keyboard
    focus and accessibility clients move among the editor's controls as if they all were the
    editor's own.
*/
class ControlGroup : public juce::Component
{
public:
    ControlGroup();

    /** The group's controls in stacking order: each is drawn above those before it. */
    const std::vector<juce::Component*>& getControls() const noexcept { return controls; }

    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    /** Adds the controls as the group's children, each drawn above the ones before it, and
        makes them visible; the group's rules then decide what is shown. */
    void addControls (std::initializer_list<juce::Component*> controlsInStackingOrder);

private:
    std::vector<juce::Component*> controls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlGroup)
};

/** What a group's commands ask of the editor around them. */
struct EditorCallbacks
{
    std::function<void (const juce::String& message)> showStatus; // a command's status message
    std::function<void()> parametersReplaced; // a preset or profile was loaded: the view may follow the chain
};

/**
    The attachments that bind a group's controls to their parameters. Declare it after the
    controls it binds: members are destroyed in reverse order, and an attachment has to go before
    its control.
*/
class ParameterAttachments
{
public:
    explicit ParameterAttachments (juce::AudioProcessorValueTreeState& state);

    void attach (juce::Slider& slider, const char* parameterId);
    void attach (juce::Button& button, const char* parameterId);
    void attach (juce::ComboBox& box, const char* parameterId);

private:
    juce::AudioProcessorValueTreeState& state;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliders;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> buttons;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ComboBoxAttachment> boxes;

    JUCE_DECLARE_NON_COPYABLE (ParameterAttachments)
};

//==============================================================================
// Set-up shared by the groups' controls.

/** Caption, colours and whether a click toggles the button. */
void setUpTextButton (juce::TextButton& button, const juce::String& caption, const palette::ButtonColours& colours,
                      bool togglesOnClick = false);

/** Items with identifiers 1, 2, 3, ... and the combo boxes' colours. */
void setUpComboBox (juce::ComboBox& box, std::initializer_list<const char*> items);

/** A horizontal slider with its text box on the right, drawn by the knob look-and-feel. */
void setUpLinearSlider (juce::Slider& slider, juce::LookAndFeel& knobLookAndFeel, int textBoxWidth, int textBoxHeight);

/** A heading or row label of the CONTROL panel, in the bold body face. */
void setUpLabel (juce::Label& label, const juce::String& text, float fontSize, juce::Colour colour,
                 juce::Justification justification);

/** Caption, and a tooltip where there is one. */
void setUpToggle (juce::ToggleButton& toggle, const juce::String& caption, const juce::String& tooltip = {});

/** Replaces a button's caption only when it differs: setting it repaints the button. */
void setTextIfChanged (juce::Button& button, const juce::String& text);

/** Shows or hides each component. */
void setAllVisible (std::initializer_list<juce::Component*> components, bool visible);
} // namespace orvane
