/*
 * Paints the help overlay in one pass: it dims the whole canvas, draws a rounded card with the
 * guide's title and subtitle, and then fills the card with either the changelog page or the info
 * page. The info page lays out a fixed table of titled entries in two columns through
 * drawInfoItem. The changelog builds its bulleted text once and reuses it on later paints. Nothing
 * is kept between paints except those static tables and the joined list.
 */
#include "HelpOverlay.h"

#include "editor/CanvasPainting.h"
#include "editor/EditorPalette.h"

namespace orvane
{
namespace
{
    using canvas::box;

    /** A help page entry: an orange title row and up to four lines of body text below it. */
    void drawInfoItem (juce::Graphics& g, FontCache& fonts, juce::Rectangle<int> area, const char* title,
                       const char* body)
    {
        // The title row takes at most 20 units, so an area shorter than that gets only a clipped
        // title.
        const auto titleHeight = juce::jmin (area.getHeight(), 20);
        canvas::drawLine (g, title, palette::orange, fonts.headline (14.5f), area.withHeight (titleHeight).toFloat());

        // The body starts 4 units below the title. A 64-high entry leaves 64 - 20 - 4 = 40 units
        // and the 34-high last entry leaves 10, while jmax keeps a very short area at zero rather
        // than negative.
        const juce::Rectangle<int> bodyArea (area.getX(), area.getY() + titleHeight + 4, area.getWidth(),
                                             juce::jmax (0, area.getHeight() - titleHeight - 4));
        if (bodyArea.getHeight() <= 0)
            return;

        const auto font = fonts.ui (12.5f, false);
        // mayShowText decides from the area and the font whether the body is drawn at all; when it
        // does not allow it, only the title shows.
        if (! canvas::mayShowText (g, bodyArea.toFloat(), font))
            return;

        g.setColour (palette::lightText);
        g.setFont (font);
        // The body is fitted into at most 4 lines inside its area.
        g.drawFittedText (juce::String::fromUTF8 (body), bodyArea, juce::Justification::topLeft, 4);
    }

    void paintUpdatesPage (juce::Graphics& g, FontCache& fonts)
    {
        // The changelog page spans 100..1140 by 160..750, inside the card, with its own fill and a
        // 1-unit outline over the card.
        const auto page = box (100, 160, 1040, 590);
        g.setColour (palette::updatesPage);
        g.fillRoundedRectangle (page, 10.0f);
        g.setColour (palette::updatesPageOutline);
        g.drawRoundedRectangle (page, 10.0f, 1.0f);

        canvas::drawLine (g, "V3 CHANGELOG", palette::orange, fonts.display (24.0f), box (120, 176, 1000, 34));
        canvas::drawLine (g,
                          "Orvane v3 is the dedicated mix and master plugin for recorded beatbox (SM58 takes, studio "
                          "bus, YouTube and streaming exports). Live stage beatboxing now has its own plugin: KORDAL.",
                          palette::updatesIntro, fonts.ui (12.8f, false), box (120, 210, 1000, 44),
                          juce::Justification::topLeft);

        // Static, so the table exists once; each entry becomes one bullet line of the list below.
        static const char* const changes[] = {
            "Product focus: mix and master only \xe2\x80\x94 not a live PA plugin",
            "Default Mix / Master mode with SM58-recorded beatbox endpoint preset",
            "Mix macros: Smack, Loud, Width, Air, Live reverb, Flavour reverb, Sub, Detail",
            "Compact view: Smack, Loud, Room (Flavour), Air + Sub and Detail",
            "YouTube -14 LUFS output target with true-peak safe limiter",
            "Subtle Flavour reverb on by default for mix glue (~20% Room)",
            "Advanced pages: ENGINE, OUTPUT, EQ, REVERB and CONTROL",
            "Dual reverb buses in Advanced: Live (short) and Flavour (room)",
            "Click-free module bypass crossfades (~20 ms) on EQ / DYN / SAT / REV / WIDTH / LIM",
            "Live-only tools kept for legacy sessions: gate, adaptive hit, beast mode, stage notches",
            "For live battles, loops and stage use: install KORDAL instead",
            "UI: centered mix layout, full-width visualizer in fullscreen, unified button styling",
            "AU validation fixes and clearer plugin identity in DAW browsers",
        };

        const juce::Rectangle<int> listArea { 120, 264, 1000, 470 };
        const auto listFont = fonts.ui (12.2f, false);
        // When the list cannot be shown at this size, the page keeps only its frame, title and
        // intro.
        if (! canvas::mayShowText (g, listArea.toFloat(), listFont))
            return;

        // The joined list is built on the first paint that reaches this point and reused
        // afterwards; each entry is read as UTF-8 and prefixed with "- ".
        static const auto list = []
        {
            juce::StringArray lines;
            for (const auto* change : changes)
                lines.add ("- " + juce::String::fromUTF8 (change));
            return lines.joinIntoString ("\n");
        }();

        g.setColour (palette::secondaryText);
        g.setFont (listFont);
        // 22 lines are allowed for 13 entries, which leaves room for some entries to wrap.
        g.drawFittedText (list, listArea, juce::Justification::topLeft, 22);
    }

    void paintInfoPage (juce::Graphics& g, FontCache& fonts)
    {
        struct Item
        {
            int x, y, height;
            const char* title;
            const char* body;
        };

        // Two columns start at x 78 and x 632, each entry 530 wide, so the left column ends at
        // 608. Rows step by 74 from y 142. The last entry, at 734, is only 34 high and ends at
        // 768, inside the card's bottom edge at 786.
        static const Item items[] = {
            { 78, 142, 64, "SMACK", "Adds attack and bite so snares, hats and clicks cut through a recorded mix." },
            { 78, 216, 64, "LOUD",
              "Raises overall density and loudness toward your output target. Higher feels fuller and more compact." },
            { 78, 290, 64, "WIDTH", "Expands the stereo image. Subtle settings work best on mono SM58 recordings." },
            { 78, 364, 64, "AIR", "Adds top-end openness and shine without pushing harshness." },
            { 78, 438, 64, "ROOM",
              "Compact view macro for Flavour reverb \xe2\x80\x94 subtle mix glue and space (default ~20%)." },
            { 78, 512, 64, "LIVE", "Advanced: short ambience reverb. For stage performance use KORDAL instead." },
            { 78, 586, 64, "FLAVOUR", "Advanced: stereo room reverb for depth and atmosphere on the mix bus." },
            { 632, 142, 64, "SUB", "Adds low-end body and weight to the recorded beatbox." },
            { 632, 216, 64, "DETAIL", "Keeps articulations and fine textures audible through the mix." },
            { 632, 290, 64, "MIX PRESETS",
              "Mix Clean, YT Punch, Streaming Safe, or Minimal \xe2\x80\x94 SM58 mix/master starting points." },
            { 632, 364, 64, "MATCH",
              "Bidirectional loudness assist toward Output Target in mix/master (\xc2\xb1"
              "6 dB, limiter-safe)." },
            { 632, 438, 64, "LUFS METER", "Integrated + short-term LUFS and true peak shown top-right in mix mode." },
            { 632, 512, 64, "ANALYZE", "5 s level capture: sets limiter, mix punch, MATCH and output target." },
            { 632, 586, 64, "OUTPUT TARGET", "Choose Custom, YouTube -14 LUFS, Streaming Safe or Broadcast -23 LUFS." },
            { 632, 660, 64, "MIC PRESET", "Starts from Shure SM58 by default. Other mics available in ENGINE." },
            { 632, 734, 34, "EQ (3 BANDS)", "User Low / Mid / High trim on top of the built-in beatbox tone curve." },
        };

        for (const auto& item : items)
            drawInfoItem (g, fonts, { item.x, item.y, 530, item.height }, item.title, item.body);
    }
} // namespace

void HelpOverlay::paint (juce::Graphics& g, FontCache& fonts, bool updatesPage)
{
    // The dimming covers the whole 1240 by 840 canvas before the card is drawn.
    g.setColour (palette::overlayDimming);
    g.fillRect (box (0, 0, 1240, 840));

    const auto card = box (50, 54, 1140, 732);
    g.setColour (palette::panel);
    g.fillRoundedRectangle (card, 14.0f);
    g.setColour (palette::overlayCardOutline);
    g.drawRoundedRectangle (card, 14.0f, 1.4f);

    canvas::drawLine (g, "MIX & MASTER GUIDE", palette::titleText, fonts.display (28.0f), box (50, 54, 320, 70));
    // The subtitle is right-justified in the rest of the title row, ending at 370 + 820 = 1190,
    // the card's right edge.
    canvas::drawLine (g, "Recorded beatbox mix bus. For live stage use KORDAL.", palette::overlaySubtitle,
                      fonts.ui (13.5f, false), box (370, 64, 820, 50), juce::Justification::centredRight);

    // updatesPage picks which page fills the card; the two are never drawn together.
    if (updatesPage)
        paintUpdatesPage (g, fonts);
    else
        paintInfoPage (g, fonts);
}
} // namespace orvane
