#include "PluginEditor.h"

// The 16 ms refresh: polls the processor's published values, then reruns the visibility rules
// (limiteron and chainmode have no listener and rely on this) and repaints.

void KavriProcessorEditor::timerCallback()
{
    updatePanelVisibility();
    updateControlVisibility();
}
