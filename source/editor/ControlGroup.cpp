/*
 * Gives the editor's control groups their pass-through behaviour and shares the set-up of their
 * controls. A group takes no clicks itself and is ignored by accessibility clients, and its focus
 * traverser wraps the editor's, so focus moves among the controls as if they were the editor's
 * own. ParameterAttachments owns one framework attachment per bound control, and the free
 * functions apply the palette's colours, captions and styles.
 */
#include "ControlGroup.h"

#include "editor/EditorFonts.h"

namespace orvane
{
namespace
{
    /** A group's own keyboard focus steps: it never picks a control itself, so when a focused
        control is hidden the editor decides where the focus goes, as it does for its own
        children; moving on from a control is the editor's traversal. */
    class PassFocusToEditor final : public juce::ComponentTraverser
    {
    public:
        // Takes ownership of the traverser the group's parent would use, and keeps the group only
        // to recognise it.
        PassFocusToEditor (const juce::Component& groupToSkip, std::unique_ptr<juce::ComponentTraverser> outer)
            : group (groupToSkip)
            , editorTraverser (std::move (outer))
        {
        }

        juce::Component* getDefaultComponent (juce::Component* parent) override
        {
            // Asked for the group's own default, it answers nullptr so the group never picks a
            // control; for any other parent the editor's traverser decides.
            return parent == &group ? nullptr : editorTraverser->getDefaultComponent (parent);
        }

        juce::Component* getNextComponent (juce::Component* current) override
        {
            // Moving forward, moving back and listing all controls go to the editor's traverser
            // unchanged.
            return editorTraverser->getNextComponent (current);
        }

        juce::Component* getPreviousComponent (juce::Component* current) override
        {
            return editorTraverser->getPreviousComponent (current);
        }

        std::vector<juce::Component*> getAllComponents (juce::Component* parent) override
        {
            return editorTraverser->getAllComponents (parent);
        }

    private:
        const juce::Component& group;
        std::unique_ptr<juce::ComponentTraverser> editorTraverser;
    };
} // namespace

ControlGroup::ControlGroup()
{
    // The group takes no clicks on itself but lets its children take theirs, so a click beside a
    // control reaches what lies below.
    setInterceptsMouseClicks (false, true);
}

std::unique_ptr<juce::ComponentTraverser> ControlGroup::createKeyboardFocusTraverser()
{
    auto* parent = getParentComponent();
    // A group with no parent yet falls back to the framework's plain keyboard traverser.
    return std::make_unique<PassFocusToEditor> (*this, parent != nullptr
                                                           ? parent->createKeyboardFocusTraverser()
                                                           : std::make_unique<juce::KeyboardFocusTraverser>());
}

std::unique_ptr<juce::AccessibilityHandler> ControlGroup::createAccessibilityHandler()
{
    // An ignored handler makes accessibility clients skip the group and reach its controls
    // directly.
    return createIgnoredAccessibilityHandler (*this);
}

void ControlGroup::addControls (std::initializer_list<juce::Component*> controlsInStackingOrder)
{
    for (auto* control : controlsInStackingOrder)
    {
        // Each control is added hidden and then shown; a child added later stacks above the
        // earlier ones, and the controls list keeps the same order.
        addChildComponent (control);
        control->setVisible (true);
        controls.push_back (control);
    }
}

//==============================================================================
ParameterAttachments::ParameterAttachments (juce::AudioProcessorValueTreeState& stateToBind)
    : state (stateToBind)
{
}

void ParameterAttachments::attach (juce::Slider& slider, const char* parameterId)
{
    // The arrays own each attachment and delete it with this object; attaching the same control
    // twice makes two attachments bound to it.
    sliders.add (new juce::AudioProcessorValueTreeState::SliderAttachment (state, parameterId, slider));
}

void ParameterAttachments::attach (juce::Button& button, const char* parameterId)
{
    buttons.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (state, parameterId, button));
}

void ParameterAttachments::attach (juce::ComboBox& box, const char* parameterId)
{
    boxes.add (new juce::AudioProcessorValueTreeState::ComboBoxAttachment (state, parameterId, box));
}

//==============================================================================
void setUpTextButton (juce::TextButton& button, const juce::String& caption, const palette::ButtonColours& colours,
                      bool togglesOnClick)
{
    button.setButtonText (caption);
    button.setColour (juce::TextButton::buttonColourId, colours.body);
    button.setColour (juce::TextButton::buttonOnColourId, colours.bodyOn);
    button.setColour (juce::TextButton::textColourOffId, colours.text);
    button.setColour (juce::TextButton::textColourOnId, colours.textOn);
    button.setClickingTogglesState (togglesOnClick);
}

void setUpComboBox (juce::ComboBox& box, std::initializer_list<const char*> items)
{
    // Identifiers start at 1 because the framework reserves 0 for no selection.
    auto id = 1;
    for (const auto* item : items)
        box.addItem (item, id++);

    box.setColour (juce::ComboBox::backgroundColourId, palette::controlBody);
    box.setColour (juce::ComboBox::textColourId, palette::lightText);
    box.setColour (juce::ComboBox::outlineColourId, palette::controlOutline);
    box.setColour (juce::ComboBox::arrowColourId, palette::comboArrow);
}

void setUpLinearSlider (juce::Slider& slider, juce::LookAndFeel& knobLookAndFeel, int textBoxWidth, int textBoxHeight)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, textBoxWidth, textBoxHeight);
    // From here on the slider draws with the given look-and-feel, in place of the one it would
    // inherit from its parents.
    slider.setLookAndFeel (&knobLookAndFeel);
}

void setUpLabel (juce::Label& label, const juce::String& text, float fontSize, juce::Colour colour,
                 juce::Justification justification)
{
    // dontSendNotification keeps set-up from firing the label's listeners.
    label.setText (text, juce::dontSendNotification);
    label.setFont (EditorFonts()->ui (fontSize, true));
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (justification);
}

void setUpToggle (juce::ToggleButton& toggle, const juce::String& caption, const juce::String& tooltip)
{
    toggle.setButtonText (caption);
    // An empty tooltip leaves whatever tooltip the toggle already had untouched.
    if (tooltip.isNotEmpty())
        toggle.setTooltip (tooltip);
}

void setTextIfChanged (juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
        button.setButtonText (text);
}

void setAllVisible (std::initializer_list<juce::Component*> components, bool visible)
{
    for (auto* component : components)
        component->setVisible (visible);
}
} // namespace orvane
