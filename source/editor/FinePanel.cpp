/*
 * Painting and rule helpers shared by the fine-control panels: the frame with its title and hint,
 * captions beside control rows, and the rule that sets each control's enabling and opacity.
 */
#include "FinePanel.h"

#include "editor/CanvasPainting.h"
#include "editor/EditorAreas.h"

namespace orvane
{
const char* const FinePanel::hint = "Click the same module again to close it, or select another module to switch.";

void FinePanel::paintFrame (juce::Graphics& g, FontCache& fonts, const char* title, bool controlPanel)
{
    g.setColour (palette::panel);
    g.fillRoundedRectangle (editorarea::panelFrame (controlPanel), editorarea::panelCornerSize);

    canvas::drawLine (g, title, palette::orange, fonts.headline (18.0f), canvas::box (48, 84, 1158, 24));
    // The hint is right-justified in a box ending at x 1192, so it sits at the far end of the
    // title's row.
    canvas::drawLine (g, hint, palette::secondaryText, fonts.ui (12.8f, false), canvas::box (34, 86, 1158, 22),
                      juce::Justification::centredRight);
}

void FinePanel::paintRowLabels (juce::Graphics& g, FontCache& fonts, std::initializer_list<RowLabel> rows)
{
    const auto font = fonts.headline (13.0f);
    for (const auto& row : rows)
        canvas::drawLine (g, row.text, palette::secondaryText, font, canvas::box (row.x, row.y, row.width, 28));
}

void FinePanel::applyPanelRule (juce::Component& control, bool panelOpen, bool enabled, float opacityWhenShown)
{
    // Enabling follows the rule even while the panel is closed; only the opacity depends on
    // whether it is open.
    control.setEnabled (enabled);
    control.setAlpha (panelOpen ? opacityWhenShown : opacity::clear);
}
} // namespace orvane
