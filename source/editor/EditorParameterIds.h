#pragma once

/**
    The editor's lists of parameter identifiers, gathered here until they are made from the one
    parameter table. Each control names the parameter it is bound to where it is made; these are
    the lists the editor as a whole works through.
*/
namespace orvane::editorids
{
/** The knob enable switches, in the order of their toggles; each also colours its knob's
    caption, one bit each in what a refresh compares. */
inline constexpr const char* knobSwitches[] = {
    "gateknobon",  "smackknobon", "punchknobon",   "loudknobon",  "widthknobon", "airknobon",
    "smartknobon", "liveknobon",  "flavourknobon", "beastknobon", "subknobon",   "detailknobon",
};

/** The parameters the editor listens to, in the order it registers for them: a change can
    change what is shown or enabled. "limiteron" and "chainmode" are refreshed by the timer and by
    the editor's own commands instead. */
inline constexpr const char* listened[] = {
    "wildcardmode", "wildcardhybridfx", "eqon",        "dynamicson", "saturationon", "reverbon",    "widthon",
    "gateknobon",   "smackknobon",      "punchknobon", "loudknobon", "widthknobon",  "airknobon",   "smartknobon",
    "liveknobon",   "flavourknobon",    "beastknobon", "subknobon",  "detailknobon", "adaptivehit",
};
} // namespace orvane::editorids
