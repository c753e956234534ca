#pragma once

#include "editor/ControlGroup.h"
#include "editor/EditorFonts.h"
#include "editor/EditorRules.h"

namespace orvane
{
/**
    A fine-control panel of the advanced view (ENGINE, OUTPUT, EQ, REVERB, CONTROL): its
    controls are shown while the panel is open, over an opaque frame with the panel's title.
    Each panel states its own rules: what is shown while it is open, and what is enabled and how
    opaque, from the view and the chain.
*/
class FinePanel : public ControlGroup
{
public:
    /** Shows the panel's controls while it is open and hides them otherwise. */
    virtual void showOpen (bool open, const ChainState& chain) = 0;

    /** Enabling and opacity of the panel's controls, and the colours the framework may reset. */
    virtual void applyRules (const EditorView& view, bool open, const ChainState& chain) = 0;

    /** What lies under the open panel's controls: the frame, the title and the captions. */
    virtual void paintBackdrop (juce::Graphics& g, FontCache& fonts) const = 0;

    /** The hint every open panel shows beside its title. */
    static const char* const hint;

    /** Where the controls of the ENGINE, OUTPUT, EQ and REVERB panels start on the canvas. */
    static constexpr int controlColumn = 494;

protected:
    /** The opaque frame (down to the canvas' bottom for the CONTROL panel), the title and the
        hint. */
    static void paintFrame (juce::Graphics& g, FontCache& fonts, const char* title, bool controlPanel);

    /** A caption beside a row of controls, 28 units high. */
    struct RowLabel
    {
        const char* text;
        float x, y, width;
    };

    static void paintRowLabels (juce::Graphics& g, FontCache& fonts, std::initializer_list<RowLabel> rows);

    /** A control that works by its rule while its panel is open, and is clear while it is not. */
    static void applyPanelRule (juce::Component& control, bool panelOpen, bool enabled, float opacityWhenShown);

    /** Full while the modules may run, dimmed otherwise. */
    static float mayRunOpacity (const ChainState& chain)
    {
        return chain.modulesMayRun ? opacity::full : opacity::dimmed;
    }

    /** Full when active, dimmed otherwise. */
    static float activeOpacity (bool active) { return active ? opacity::full : opacity::dimmed; }
};
} // namespace orvane
