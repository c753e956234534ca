#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Every colour the editor draws with, each written once: the palette the whole editor shares,
    the colour sets of the text buttons, then the shades only one look-and-feel routine uses.
    ARGB, written 0xAARRGGBB. Shadows are black at an opacity that belongs to the drawing routine
    and are not listed here.
*/
namespace orvane::palette
{
// Surfaces, darkest first.
inline const juce::Colour background (0xff020304);
inline const juce::Colour panel (0xff0c0e12);
inline const juce::Colour dimButton (0xff111419); // the legend button's body
inline const juce::Colour innerBox (0xff12161d);  // readout boxes, the name field, the notch text boxes
inline const juce::Colour controlBody (0xff1b2128);
inline const juce::Colour notchTrack (0xff1d2229);
inline const juce::Colour track (0xff20242c); // progress tracks and hit meter pills
inline const juce::Colour separator (0xff262b33);
inline const juce::Colour controlOutline (0xff37414d);

// Accents.
inline const juce::Colour orange (0xfff15a00);
inline const juce::Colour amber (0xfff6b05c);
inline const juce::Colour cyan (0xff37c4ff);
inline const juce::Colour comboArrow (0xff7fa6c9);

// Text, brightest first.
inline const juce::Colour titleText (0xfff3f4f8);
inline const juce::Colour valueText (0xffeceff5); // slider text boxes
inline const juce::Colour lightText (0xffd7dde7); // button and box captions, body text
inline const juce::Colour pillText (0xffced6e1);
inline const juce::Colour detailText (0xffb8c0cb);
inline const juce::Colour groupHeading (0xffaab6c8);
inline const juce::Colour secondaryText (0xff9ea7b4);
inline const juce::Colour calibrateHint (0xff9399a4);
inline const juce::Colour overlaySubtitle (0xff8d97a5);
inline const juce::Colour captionOn (0xff838b96);
inline const juce::Colour updatesIntro (0xff7f8b9a);
inline const juce::Colour hint (0xff7d8694);
inline const juce::Colour disabledValueText (0xff6c7480);
inline const juce::Colour largeCaptionOff (0xff6a5a48);
inline const juce::Colour rerunHint (0xff5f6772);
inline const juce::Colour placeholderText (0xff5c6570);
inline const juce::Colour captionOff (0xff4f5866);

// Painted marks that carry their own opacity.
inline const juce::Colour levelLine (0x7af15a00);
inline const juce::Colour lufsBoxFill (0xf00c0e12);
inline const juce::Colour lufsBoxOutline (0x8c37c4ff);
inline const juce::Colour overlayDimming (0xdb000000);

// The help overlay's card and its UPDATES page.
inline const juce::Colour overlayCardOutline (0xff2a313c);
inline const juce::Colour updatesPage (0xff10151c);
inline const juce::Colour updatesPageOutline (0xff27303a);

/** The four colours a text button is given: body, body while on, caption, caption while on. */
struct ButtonColours
{
    juce::Colour body, bodyOn, text, textOn;
};

namespace buttons
{
    inline const ButtonColours standard { controlBody, orange, lightText, background };
    inline const ButtonColours mixMaster { controlBody, cyan, cyan, background };
    inline const ButtonColours amberCaption { controlBody, orange, amber, background };
    inline const ButtonColours orangeCaption { controlBody, orange, orange, background };
    inline const ButtonColours amberWhenOn { controlBody, amber, lightText, background };
    inline const ButtonColours legend { dimButton, orange, lightText, background };
} // namespace buttons

/** The knob look-and-feel's rotary knobs. */
namespace knob
{
    inline const juce::Colour bodyAtRest (0xff14171b);
    inline const juce::Colour bodyDisabled (0xff2c3138);
    inline const juce::Colour bodyDisabledLit (0xff3d444e);
    inline const juce::Colour trackOn (0x38f15a00);
    inline const juce::Colour trackDisabled (0x6b4a5260);
    inline const juce::Colour arcDisabledTint (0xff5c6574);
    inline const juce::Colour highlight (0xffffb57a);
    inline const juce::Colour highlightDisabled (0xff8f97a3);
    inline const juce::Colour ringDisabled = captionOff;
    inline const juce::Colour pointerLight (0xfff5f7fa);
    inline const juce::Colour pointerDark (0xff15181d);
    inline const juce::Colour pointerDisabled (0xff8e96a3);
} // namespace knob

/** The knob look-and-feel's linear sliders. */
namespace slider
{
    inline const juce::Colour trackBody (0xff1a1f26);
    inline const juce::Colour trackOutline (0xe63b4552);
    inline const juce::Colour trackOutlineDisabled (0x733b4552);
    inline const juce::Colour fillStart (0xffb84a00);
    inline const juce::Colour fillEnd (0xffff9033);
} // namespace slider

/** The UI look-and-feel's text buttons that toggle. */
namespace button
{
    inline const juce::Colour offBody (0xff3d4654);
    inline const juce::Colour offOutline (0xff596372);
    inline const juce::Colour disabledTint (0xff808080);
} // namespace button

/** The UI look-and-feel's toggle pills: body, outline and caption in each state. */
namespace toggle
{
    inline const juce::Colour disabledBody (0xff2e343d);
    inline const juce::Colour disabledOutline (0xff3e4650);
    inline const juce::Colour disabledText (0xff6b727c);
    inline const juce::Colour offBody (0xff4a5462);
    inline const juce::Colour offOutline (0xff5f6b7a);
    inline const juce::Colour offText (0xffb8c0cc);
    inline const juce::Colour onOutline (0xffff8a3d);
    inline const juce::Colour onText (0xff0b0c0f);
} // namespace toggle
} // namespace orvane::palette
