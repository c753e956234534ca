// The editor's geometry: one design canvas, scaled uniformly and centred in the window.

#include <gtest/gtest.h>

#include "support/EditorTestSupport.h"

namespace
{
using orvane::test::OpenEditor;

// The size of the design canvas. Every design rectangle in these tests is given in these units.
constexpr float designWidth = 1240.0f, designHeight = 840.0f;

// The placement expected for a window: one uniform scale, and the whole-pixel position of the
// canvas's top-left corner.
struct Canvas
{
    float scale;
    int offsetX, offsetY;
};

// The canvas placement for a window size, worked out from the layout rule.
Canvas expectedCanvas (int width, int height)
{
    // The smaller ratio wins, so the whole canvas fits in the window. The 0.1 floor keeps the
    // scale positive for tiny windows. At 720 x 500: min(720/1240 = 0.5806, 500/840 = 0.5952) =
    // 0.5806.
    const auto scale = std::max (0.1f, std::min ((float) width / designWidth, (float) height / designHeight));
    // The scaled size is rounded to whole pixels before centring: 840 x 0.5806 = 487.7 rounds to
    // 488.
    const auto scaledWidth = (int) std::lround (designWidth * scale);
    const auto scaledHeight = (int) std::lround (designHeight * scale);
    // Each offset is half the leftover space, truncated by integer division: (500 - 488) / 2 = 6
    // and (720 - 720) / 2 = 0.
    return { scale, (width - scaledWidth) / 2, (height - scaledHeight) / 2 };
}

// Checks the opening size, the resize limits, and, for four window sizes, the editor's scale and
// offset against fixed numbers and against expectedCanvas.
TEST (EditorLayout, ScaleAndOffsets)
{
    OpenEditor open;
    auto& editor = *open.editor;

    // Opens at its initial size, resizable within its limits.
    EXPECT_EQ (editor.getWidth(), 1080);
    EXPECT_EQ (editor.getHeight(), 732);
    ASSERT_NE (editor.getConstrainer(), nullptr);
    EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 720);
    EXPECT_EQ (editor.getConstrainer()->getMinimumHeight(), 500);
    EXPECT_EQ (editor.getConstrainer()->getMaximumWidth(), 4000);
    EXPECT_EQ (editor.getConstrainer()->getMaximumHeight(), 2400);
    EXPECT_TRUE (editor.isResizable());

    struct Case
    {
        int width, height;
        float scale;
        int offsetX, offsetY;
    };

    // At 1600 x 840, min(1.29, 1.0) = 1, leaving 360 pixels of width and an x offset of 180. At
    // 4000 x 2400, (4000 - 3543) / 2 = 228.
    const Case cases[] = {
        { 1080, 732, 1080.0f / 1240.0f, 0, 0 },   // the initial size fills the window
        { 720, 500, 720.0f / 1240.0f, 0, 6 },     // the minimum: (500 - 488) / 2
        { 1600, 840, 1.0f, 180, 0 },              // wider than the canvas: centred horizontally
        { 4000, 2400, 2400.0f / 840.0f, 228, 0 }, // 1240 x 2.857 = 3543 wide
    };

    for (const auto& c : cases)
    {
        editor.setSize (c.width, c.height);
        // These are read straight after setSize, so the editor must recompute layoutScale and
        // layoutOffset during the resize itself.
        EXPECT_FLOAT_EQ (editor.layoutScale, c.scale) << c.width << " x " << c.height;
        EXPECT_EQ (editor.layoutOffset.x, c.offsetX) << c.width << " x " << c.height;
        EXPECT_EQ (editor.layoutOffset.y, c.offsetY) << c.width << " x " << c.height;

        const auto expected = expectedCanvas (c.width, c.height);
        // This cross-check proves expectedCanvas agrees with the literals, which lets the next
        // test rely on it.
        EXPECT_EQ (editor.layoutOffset.x, expected.offsetX);
        EXPECT_EQ (editor.layoutOffset.y, expected.offsetY);
    }
}

// At three window sizes, each control's area in editor pixels must equal its design rectangle,
// scaled by the canvas scale and shifted by the offset.
TEST (EditorLayout, ControlsInWindowPixels)
{
    OpenEditor open;
    auto& editor = *open.editor;

    struct Case
    {
        const char* what;
        juce::Component& control;
        juce::Rectangle<float> design;
    };

    for (const auto size : { juce::Point<int> (1080, 732), juce::Point<int> (720, 500), juce::Point<int> (1600, 840) })
    {
        editor.setSize (size.x, size.y);
        const auto canvas = expectedCanvas (size.x, size.y);

        const Case cases[] = {
            { "SHOW ADVANCED", editor.header.showAdvancedButton, { 34, 18, 156, 28 } },
            { "INFO", editor.header.infoButton, { 1158, 18, 54, 24 } },
            { "Gate knob (compact, mix)", editor.mainPage.gateKnob, { 320, 348, 120, 128 } },
            { "Gate toggle", editor.mainPage.gateKnobToggle, { 354, 478, 52, 22 } },
            { "Detail knob", editor.mainPage.detailKnob, { 665, 574, 200, 212 } },
            { "Detail toggle", editor.mainPage.detailKnobToggle, { 739, 788, 52, 22 } },
            { "ANALYZE (mix chain)", editor.mainPage.analyzeButton, { 34, 764, 150, 34 } },
            { "preset box", editor.mainPage.presetBox, { 190, 764, 220, 34 } },
        };

        for (const auto& c : cases)
        {
            // getLocalArea maps the control's bounds through its parents and any transform into
            // editor coordinates, so this is where the control is actually drawn.
            const auto actual = editor.getLocalArea (&c.control, c.control.getLocalBounds().toFloat());
            // For example, at 720 x 500 the gate knob's x is 320 x 0.5806 = 185.8 and its y is 348
            // x 0.5806 + 6 = 208.1.
            const auto expected =
                juce::Rectangle<float> (c.design.getX() * canvas.scale + (float) canvas.offsetX,
                                        c.design.getY() * canvas.scale + (float) canvas.offsetY,
                                        c.design.getWidth() * canvas.scale, c.design.getHeight() * canvas.scale);
            EXPECT_NEAR (actual.getX(), expected.getX(), 0.01f) << c.what << " at " << size.x << " x " << size.y;
            EXPECT_NEAR (actual.getY(), expected.getY(), 0.01f) << c.what << " at " << size.x << " x " << size.y;
            // Width and height take only the scale, not the offset.
            EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 0.01f) << c.what;
            EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 0.01f) << c.what;
        }
    }

    // The initial size scales the canvas by 1080 / 1240 exactly: SHOW ADVANCED starts at 29.6.
    editor.setSize (1080, 732);
    const auto button = editor.getLocalArea (&editor.header.showAdvancedButton,
                                             editor.header.showAdvancedButton.getLocalBounds().toFloat());
    // The tolerance here is ten times tighter than in the loop, so any rounding of the scale would
    // show.
    EXPECT_NEAR (button.getX(), 34.0f * 1080.0f / 1240.0f, 0.001f);
}

// For each of the four view and chain combinations, every listed knob must sit at its canvas
// position and be visible, and no other knob may be visible.
TEST (EditorLayout, KnobRowsFollowViewAndChain)
{
    OpenEditor open;
    auto& editor = *open.editor;

    // Left edges on the canvas; an absent entry means the knob is not in that row.
    struct Row
    {
        const char* what;
        bool advanced, live;
        // Small knobs sit at y 348 with size 120 x 128, and large knobs at y 574 with size 200 x
        // 212. Only the left edge varies.
        std::vector<std::pair<juce::Slider*, int>> small, large;
    };

    auto& e = editor;
    const Row rows[] = {
        { "compact mix",
          false,
          false,
          { { &e.mainPage.gateKnob, 320 },
            { &e.mainPage.smackKnob, 480 },
            { &e.mainPage.loudKnob, 640 },
            { &e.mainPage.flavourKnob, 800 } },
          { { &e.mainPage.subKnob, 375 }, { &e.mainPage.detailKnob, 665 } } },
        { "compact live",
          false,
          true,
          { { &e.mainPage.gateKnob, 320 },
            { &e.mainPage.smackKnob, 480 },
            { &e.mainPage.loudKnob, 640 },
            { &e.mainPage.smartKnob, 800 } },
          { { &e.mainPage.beastKnob, 375 }, { &e.mainPage.detailKnob, 665 } } },
        { "advanced mix",
          true,
          false,
          { { &e.mainPage.gateKnob, 116 },
            { &e.mainPage.smackKnob, 264 },
            { &e.mainPage.loudKnob, 412 },
            { &e.mainPage.widthKnob, 560 },
            { &e.mainPage.airKnob, 708 },
            { &e.mainPage.liveKnob, 856 },
            { &e.mainPage.flavourKnob, 1004 } },
          { { &e.mainPage.subKnob, 375 }, { &e.mainPage.detailKnob, 665 } } },
        { "advanced live",
          true,
          true,
          { { &e.mainPage.gateKnob, 112 },
            { &e.mainPage.smackKnob, 240 },
            { &e.mainPage.loudKnob, 368 },
            { &e.mainPage.widthKnob, 496 },
            { &e.mainPage.airKnob, 624 },
            { &e.mainPage.smartKnob, 752 },
            { &e.mainPage.liveKnob, 880 },
            { &e.mainPage.flavourKnob, 1008 } },
          { { &e.mainPage.beastKnob, 230 }, { &e.mainPage.subKnob, 520 }, { &e.mainPage.detailKnob, 810 } } },
    };

    for (const auto& row : rows)
    {
        // In this test, 1.0 selects the live chain and 0.0 the mix chain.
        open.set ("chainmode", row.live ? 1.0f : 0.0f);
        open.showView (row.advanced);

        for (const auto& [knob, x] : row.small)
        {
            EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (x, 348, 120, 128)) << row.what;
            EXPECT_TRUE (knob->isVisible()) << row.what << " knob at " << x;
        }
        for (const auto& [knob, x] : row.large)
        {
            EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (x, 574, 200, 212)) << row.what;
            EXPECT_TRUE (knob->isVisible()) << row.what << " knob at " << x;
        }

        // Knobs outside the row are hidden.
        auto shown = 0;
        // All eleven main-page knobs are counted. Extra visible knobs make the count exceed the
        // row's entries, even when the listed knobs are placed correctly.
        for (auto* knob : { &e.mainPage.gateKnob, &e.mainPage.smackKnob, &e.mainPage.loudKnob, &e.mainPage.widthKnob,
                            &e.mainPage.airKnob, &e.mainPage.smartKnob, &e.mainPage.liveKnob, &e.mainPage.flavourKnob,
                            &e.mainPage.beastKnob, &e.mainPage.subKnob, &e.mainPage.detailKnob })
            shown += knob->isVisible() ? 1 : 0;
        EXPECT_EQ (shown, (int) (row.small.size() + row.large.size())) << row.what;
    }
}

// With the advanced view and the ENGINE panel open, both boxes must be visible and must not
// overlap each other or any other visible control. The chain box must also lie inside the canvas.
TEST (EditorLayout, OutputTargetAndChainModeBothReachable)
{
    OpenEditor open;
    auto& editor = *open.editor;
    open.showView (true, KavriProcessorEditor::Engine);

    EXPECT_EQ (editor.enginePanel.outputTargetBox.getBounds(), juce::Rectangle<int> (494, 194, 360, 30));
    EXPECT_TRUE (editor.enginePanel.outputTargetBox.isVisible());
    EXPECT_TRUE (editor.enginePanel.chainModeBox.isVisible());
    EXPECT_FALSE (
        editor.enginePanel.chainModeBox.getBounds().intersects (editor.enginePanel.outputTargetBox.getBounds()));
    // The rectangle is the canvas in the same units that getBounds reports here.
    EXPECT_TRUE (juce::Rectangle<int> (0, 0, 1240, 840).contains (editor.enginePanel.chainModeBox.getBounds()));

    // Nothing else on the open panel covers either box.
    for (auto* control : editor.getAllControls())
    {
        // The two boxes themselves are skipped, and so are hidden controls, which may overlap them
        // freely.
        if (control == &editor.enginePanel.outputTargetBox || control == &editor.enginePanel.chainModeBox
            || ! control->isVisible())
            continue;
        // The failure message names the covering control and prints its bounds.
        EXPECT_FALSE (control->getBounds().intersects (editor.enginePanel.outputTargetBox.getBounds()))
            << control->getName() << " " << control->getBounds().toString();
        EXPECT_FALSE (control->getBounds().intersects (editor.enginePanel.chainModeBox.getBounds()))
            << control->getName() << " " << control->getBounds().toString();
    }

    // ANALYZE moves into the ENGINE panel.
    EXPECT_EQ (editor.mainPage.analyzeButton.getBounds(), juce::Rectangle<int> (494, 492, 360, 28));
}
} // namespace

// For each view, the order in which focus visits the controls must equal those same controls
// sorted by y, then by x.
TEST (EditorLayout, KeyboardFocusVisitsTheControlsInCanvasOrder)
{
    // The controls sit in groups that span the canvas, yet the keyboard focus visits them as it
    // would if they were the editor's own children: top to bottom, then left to right.
    using E = KavriProcessorEditor;
    struct View
    {
        const char* name;
        bool advanced, live;
        int panel;
        bool overlay;
    };

    const View views[] = {
        { "compact, mix", false, false, E::None, false }, { "compact, live", false, true, E::None, false },
        { "advanced, live", true, true, E::None, false }, { "ENGINE", true, false, E::Engine, false },
        { "OUTPUT", true, false, E::Output, false },      { "EQ", true, true, E::Eq, false },
        { "REVERB", true, false, E::Reverb, false },      { "CONTROL", true, false, E::Control, false },
        { "help overlay", true, false, E::Output, true },
    };

    for (const auto& view : views)
    {
        // Each view gets a fresh editor, so no state carries over from the previous view.
        OpenEditor open;
        open.set ("chainmode", view.live ? 1.0f : 0.0f);
        open.showView (view.advanced, view.panel, view.overlay);
        auto& editor = *open.editor;

        const auto controls = editor.getAllControls();
        std::vector<juce::Component*> visited;
        // The traverser also returns components that are not controls. Only members of
        // getAllControls are kept, and they stay in the traverser's order.
        for (auto* component : editor.createKeyboardFocusTraverser()->getAllComponents (&editor))
            if (std::find (controls.begin(), controls.end(), component) != controls.end())
                visited.push_back (component);

        auto byPosition = visited;
        // stable_sort leaves controls with equal y and x in the traverser's order, so ties cannot
        // cause a mismatch.
        std::stable_sort (byPosition.begin(), byPosition.end(),
                          [] (const juce::Component* a, const juce::Component* b)
                          { return std::make_pair (a->getY(), a->getX()) < std::make_pair (b->getY(), b->getX()); });

        // Requiring more than two controls stops an empty or trivial list from passing the order
        // check.
        EXPECT_GT (visited.size(), (size_t) 2) << view.name;
        EXPECT_TRUE (visited == byPosition) << view.name;
    }
}
