// The editor's geometry: one design canvas, scaled uniformly and centred in the window.

#include <gtest/gtest.h>

#include "support/EditorTestSupport.h"

namespace
{
using orvane::test::OpenEditor;

constexpr float designWidth = 1240.0f, designHeight = 840.0f;

struct Canvas
{
    float scale;
    int offsetX, offsetY;
};

// The canvas placement for a window size, worked out from the layout rule.
Canvas expectedCanvas (int width, int height)
{
    const auto scale = std::max (0.1f, std::min ((float) width / designWidth, (float) height / designHeight));
    const auto scaledWidth = (int) std::lround (designWidth * scale);
    const auto scaledHeight = (int) std::lround (designHeight * scale);
    return { scale, (width - scaledWidth) / 2, (height - scaledHeight) / 2 };
}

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

    const Case cases[] = {
        { 1080, 732, 1080.0f / 1240.0f, 0, 0 },   // the initial size fills the window
        { 720, 500, 720.0f / 1240.0f, 0, 6 },     // the minimum: (500 - 488) / 2
        { 1600, 840, 1.0f, 180, 0 },              // wider than the canvas: centred horizontally
        { 4000, 2400, 2400.0f / 840.0f, 228, 0 }, // 1240 x 2.857 = 3543 wide
    };

    for (const auto& c : cases)
    {
        editor.setSize (c.width, c.height);
        EXPECT_FLOAT_EQ (editor.layoutScale, c.scale) << c.width << " x " << c.height;
        EXPECT_EQ (editor.layoutOffset.x, c.offsetX) << c.width << " x " << c.height;
        EXPECT_EQ (editor.layoutOffset.y, c.offsetY) << c.width << " x " << c.height;

        const auto expected = expectedCanvas (c.width, c.height);
        EXPECT_EQ (editor.layoutOffset.x, expected.offsetX);
        EXPECT_EQ (editor.layoutOffset.y, expected.offsetY);
    }
}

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
            { "SHOW ADVANCED", editor.showAdvancedButton, { 34, 18, 156, 28 } },
            { "INFO", editor.infoButton, { 1158, 18, 54, 24 } },
            { "Gate knob (compact, mix)", editor.gateKnob, { 320, 348, 120, 128 } },
            { "Gate toggle", editor.gateKnobToggle, { 354, 478, 52, 22 } },
            { "Detail knob", editor.detailKnob, { 665, 574, 200, 212 } },
            { "Detail toggle", editor.detailKnobToggle, { 739, 788, 52, 22 } },
            { "ANALYZE (mix chain)", editor.analyzeButton, { 34, 764, 150, 34 } },
            { "preset box", editor.presetBox, { 190, 764, 220, 34 } },
        };

        for (const auto& c : cases)
        {
            const auto actual = editor.getLocalArea (&c.control, c.control.getLocalBounds().toFloat());
            const auto expected =
                juce::Rectangle<float> (c.design.getX() * canvas.scale + (float) canvas.offsetX,
                                        c.design.getY() * canvas.scale + (float) canvas.offsetY,
                                        c.design.getWidth() * canvas.scale, c.design.getHeight() * canvas.scale);
            EXPECT_NEAR (actual.getX(), expected.getX(), 0.01f) << c.what << " at " << size.x << " x " << size.y;
            EXPECT_NEAR (actual.getY(), expected.getY(), 0.01f) << c.what << " at " << size.x << " x " << size.y;
            EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 0.01f) << c.what;
            EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 0.01f) << c.what;
        }
    }

    // The initial size scales the canvas by 1080 / 1240 exactly: SHOW ADVANCED starts at 29.6.
    editor.setSize (1080, 732);
    const auto button =
        editor.getLocalArea (&editor.showAdvancedButton, editor.showAdvancedButton.getLocalBounds().toFloat());
    EXPECT_NEAR (button.getX(), 34.0f * 1080.0f / 1240.0f, 0.001f);
}

TEST (EditorLayout, KnobRowsFollowViewAndChain)
{
    OpenEditor open;
    auto& editor = *open.editor;

    // Left edges on the canvas; an absent entry means the knob is not in that row.
    struct Row
    {
        const char* what;
        bool advanced, live;
        std::vector<std::pair<juce::Slider*, int>> small, large;
    };

    auto& e = editor;
    const Row rows[] = {
        { "compact mix",
          false,
          false,
          { { &e.gateKnob, 320 }, { &e.smackKnob, 480 }, { &e.loudKnob, 640 }, { &e.flavourKnob, 800 } },
          { { &e.subKnob, 375 }, { &e.detailKnob, 665 } } },
        { "compact live",
          false,
          true,
          { { &e.gateKnob, 320 }, { &e.smackKnob, 480 }, { &e.loudKnob, 640 }, { &e.smartKnob, 800 } },
          { { &e.beastKnob, 375 }, { &e.detailKnob, 665 } } },
        { "advanced mix",
          true,
          false,
          { { &e.gateKnob, 116 },
            { &e.smackKnob, 264 },
            { &e.loudKnob, 412 },
            { &e.widthKnob, 560 },
            { &e.airKnob, 708 },
            { &e.liveKnob, 856 },
            { &e.flavourKnob, 1004 } },
          { { &e.subKnob, 375 }, { &e.detailKnob, 665 } } },
        { "advanced live",
          true,
          true,
          { { &e.gateKnob, 112 },
            { &e.smackKnob, 240 },
            { &e.loudKnob, 368 },
            { &e.widthKnob, 496 },
            { &e.airKnob, 624 },
            { &e.smartKnob, 752 },
            { &e.liveKnob, 880 },
            { &e.flavourKnob, 1008 } },
          { { &e.beastKnob, 230 }, { &e.subKnob, 520 }, { &e.detailKnob, 810 } } },
    };

    for (const auto& row : rows)
    {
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
        for (auto* knob : { &e.gateKnob, &e.smackKnob, &e.loudKnob, &e.widthKnob, &e.airKnob, &e.smartKnob, &e.liveKnob,
                            &e.flavourKnob, &e.beastKnob, &e.subKnob, &e.detailKnob })
            shown += knob->isVisible() ? 1 : 0;
        EXPECT_EQ (shown, (int) (row.small.size() + row.large.size())) << row.what;
    }
}

TEST (EditorLayout, OutputTargetAndChainModeBothReachable)
{
    OpenEditor open;
    auto& editor = *open.editor;
    open.showView (true, KavriProcessorEditor::Engine);

    EXPECT_EQ (editor.outputTargetBox.getBounds(), juce::Rectangle<int> (494, 194, 360, 30));
    EXPECT_TRUE (editor.outputTargetBox.isVisible());
    EXPECT_TRUE (editor.chainModeBox.isVisible());
    EXPECT_FALSE (editor.chainModeBox.getBounds().intersects (editor.outputTargetBox.getBounds()));
    EXPECT_TRUE (juce::Rectangle<int> (0, 0, 1240, 840).contains (editor.chainModeBox.getBounds()));

    // Nothing else on the open panel covers either box.
    for (auto* control : editor.getAllControls())
    {
        if (control == &editor.outputTargetBox || control == &editor.chainModeBox || ! control->isVisible())
            continue;
        EXPECT_FALSE (control->getBounds().intersects (editor.outputTargetBox.getBounds()))
            << control->getName() << " " << control->getBounds().toString();
        EXPECT_FALSE (control->getBounds().intersects (editor.chainModeBox.getBounds()))
            << control->getName() << " " << control->getBounds().toString();
    }

    // ANALYZE moves into the ENGINE panel.
    EXPECT_EQ (editor.analyzeButton.getBounds(), juce::Rectangle<int> (494, 492, 360, 28));
}
} // namespace
