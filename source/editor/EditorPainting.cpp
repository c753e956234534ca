#include "PluginEditor.h"

// Everything the editor draws that is not a child component: the background, the level line,
// the header, the meters, the panel frames and captions and the help pages.

void KavriProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff020304));
}

void KavriProcessorEditor::paintOverChildren (juce::Graphics&)
{
    // The CONTROL panel's header, drawn above that panel's controls.
}
