#pragma once

#include "processor/Parameters.h"

/**
    The editor's lists of parameter identifiers, made from the parameter table (where each
    parameter says whether it is a knob switch or a parameter the editor listens to). Each
    control names the parameter it is bound to where it is made; these are the lists the
    editor as a whole works through.
*/
namespace orvane::editorids
{
/** The knob enable switches, in the order of their toggles; each also colours its knob's
    caption, one bit each in what a refresh compares. */
inline const std::vector<const char*>& knobSwitches()
{
    return knobSwitchIds();
}

/** The parameters the editor listens to: a change can change what is shown or enabled.
    "limiteron" and "chainmode" are refreshed by the timer and by the editor's own commands
    instead. */
inline const std::vector<const char*>& listened()
{
    return editorListenedIds();
}
} // namespace orvane::editorids
