#pragma once

// A processor with its editor open, as a host shows it, for the editor tests.

#include "editor/PluginEditor.h"
#include "processor/Parameters.h"

#include <memory>

namespace juce
{
// The framework's own step of its message loop; the tests use it to run posted calls.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace orvane::test
{
/** Runs every message already posted to the message thread (asynchronous calls included). */
inline void runPendingMessages()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

struct OpenEditor
{
    OpenEditor() { editor.reset (dynamic_cast<KavriProcessorEditor*> (processor.createEditor())); }

    ~OpenEditor()
    {
        editor.reset();
        runPendingMessages();
    }

    void set (const char* id, float plainValue) { params::writePlain (processor.apvts, id, plainValue); }

    /** Puts the editor into a view the way its header buttons do (the open panel, its header
        flag, the help overlay and the updates page), and refreshes it. */
    void showView (bool advanced, int panel = KavriProcessorEditor::None, bool overlay = false, bool updates = false)
    {
        using E = KavriProcessorEditor;
        editor->advancedView = advanced;
        editor->openModule = panel;
        editor->engineFlag = panel == E::Engine;
        editor->outputFlag = panel == E::Output;
        editor->controlFlag = panel == E::Control;
        editor->eqFlag = panel == E::Eq;
        editor->helpOverlayShown = overlay;
        editor->updatesPageShown = updates;
        editor->updateControlVisibility();
    }

    KavriProcessor processor;
    std::unique_ptr<KavriProcessorEditor> editor;
};
} // namespace orvane::test
