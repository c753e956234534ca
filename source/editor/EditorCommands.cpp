#include "PluginEditor.h"

// What the buttons, boxes and the profile name field do when used. Controls bound to a
// parameter by an attachment need no command here.

void KavriProcessorEditor::showAdvancedClicked() {}
void KavriProcessorEditor::moduleClicked (ModuleId) {}
void KavriProcessorEditor::closePanelClicked() {}
void KavriProcessorEditor::infoClicked() {}
void KavriProcessorEditor::updatesClicked() {}
void KavriProcessorEditor::legendClicked() {}
void KavriProcessorEditor::analyzeClicked() {}
void KavriProcessorEditor::calibrateClicked() {}
void KavriProcessorEditor::learnClicked (int) {}
void KavriProcessorEditor::clearLearnClicked() {}
void KavriProcessorEditor::mixMasterClicked() {}
void KavriProcessorEditor::liveTightClicked() {}
void KavriProcessorEditor::presetChosen() {}
void KavriProcessorEditor::profileChosen() {}
void KavriProcessorEditor::saveProfileClicked() {}
void KavriProcessorEditor::loadProfileClicked() {}
void KavriProcessorEditor::renameProfileClicked() {}
void KavriProcessorEditor::micChosen() {}
