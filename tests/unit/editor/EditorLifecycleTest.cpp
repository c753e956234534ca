// Opening and closing the editor while audio runs, as hosts do when the user shows and hides
// the plug-in window.

#include <gtest/gtest.h>

#include "support/EditorTestSupport.h"

#include <atomic>
#include <malloc.h>
#include <thread>

namespace
{
using orvane::test::runPendingMessages;

size_t heapInUse()
{
    runPendingMessages();
    return mallinfo2().uordblks;
}

TEST (EditorLifecycle, OpenAndCloseWhileAudioRuns)
{
    KavriProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            auto phase = 0.0f;
            while (running.load())
            {
                for (int i = 0; i < buffer.getNumSamples(); ++i, phase += 0.06f)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, 0.3f * std::sin (phase));
                processor.processBlock (buffer, midi);
                blocks.fetch_add (1);
            }
        });

    const auto openAndClose = [&processor] (int cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (dynamic_cast<KavriProcessorEditor*> (editor.get()), nullptr);
        editor->setSize (cycle % 2 == 0 ? 720 : 1400, cycle % 2 == 0 ? 500 : 900);

        auto& kavri = static_cast<KavriProcessorEditor&> (*editor);
        kavri.advancedView = (cycle % 3) != 0;
        kavri.openModule = cycle % 6;
        kavri.updateControlVisibility();

        // A listened parameter changes just before the window closes: its posted refresh must
        // find the editor gone and do nothing.
        orvane::params::writePlain (processor.apvts, "reverbon", cycle % 2 == 0 ? 0.0f : 1.0f);
        editor.reset();
        runPendingMessages();
    };

    // The first openings fill the framework's caches (typefaces, glyphs); later ones must not grow.
    openAndClose (0);
    openAndClose (1);

    // What one open editor holds, to size the allowance below.
    size_t editorFootprint = 0;
    {
        const auto closed = heapInUse();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        editorFootprint = heapInUse() - closed;
    }

    const auto before = heapInUse();

    constexpr int cycles = 40;
    for (int cycle = 0; cycle < cycles; ++cycle)
        openAndClose (cycle);

    const auto after = heapInUse();

    running = false;
    audio.join();
    processor.releaseResources();

    EXPECT_GT (blocks.load(), 0);

    // The allocator's own bookkeeping drifts by a few hundred bytes per opening even though
    // nothing of the editor survives it (checked under valgrind); a leaked editor, or a leaked
    // fraction of one, would exceed this allowance many times over.
    const auto growth = after > before ? after - before : 0;
    EXPECT_GT (editorFootprint, (size_t) 100 * 1024);
    RecordProperty ("editorFootprint", (int) editorFootprint);
    RecordProperty ("heapGrowth", (int) growth);
    EXPECT_LT (growth, cycles * editorFootprint / 50)
        << "heap grew by " << growth << " bytes over " << cycles << " openings; one editor holds " << editorFootprint;
}

TEST (EditorLifecycle, ReopeningStartsFromTheCompactView)
{
    KavriProcessor processor;
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto& kavri = static_cast<KavriProcessorEditor&> (*editor);
        kavri.advancedView = true;
        kavri.openModule = KavriProcessorEditor::Reverb;
        kavri.updateControlVisibility();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& kavri = static_cast<KavriProcessorEditor&> (*editor);
    EXPECT_FALSE (kavri.advancedView);
    EXPECT_EQ (kavri.openModule, KavriProcessorEditor::None);
    EXPECT_TRUE (kavri.mainPage.gateKnob.isVisible());
    EXPECT_FALSE (kavri.reverbPanel.liveDecaySlider.isVisible());
    editor.reset();
    runPendingMessages();
}
} // namespace
