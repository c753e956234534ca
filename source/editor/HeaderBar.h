#pragma once

#include "editor/ControlGroup.h"
#include "editor/EditorFonts.h"
#include "editor/EditorRules.h"

namespace orvane
{
/**
    The header: SHOW / HIDE ADVANCED, the five module buttons, UPDATES and INFO, and the title
    drawn beneath them. What the buttons do is the editor's (they change its view); the header
    shows the view on its buttons.
*/
class HeaderBar final : public ControlGroup
{
public:
    HeaderBar();

    /** Visibility, captions and toggle states for the view. */
    void showView (const EditorView& view, bool updatesPageShown);

    /** The title and subtitle, drawn on the canvas unless a panel covers them. */
    void paintTitle (juce::Graphics& g, FontCache& fonts) const;

    void resized() override;

    juce::TextButton showAdvancedButton, engineButton, outputButton, eqButton, reverbButton, controlButton, closeButton,
        infoButton, updatesButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};
} // namespace orvane
