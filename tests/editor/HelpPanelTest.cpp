// The Help tab: the sections in order, text that says what the program does, rows
// before bodies, narrow windows, vertical scrolling only.
#include "EditorRig.h"
#include "editor/help/HelpPanelContent.h"

namespace help_panel_test
{

using namespace zarnquill;
using namespace zarnquill::editortest;

namespace
{
using HelpPanel = ThemeFixture;

// Flattens the sections into one string: a title line, one "key | description" line per row, then
// the body. The " | " between key and description lets a single substring check that a note is
// paired with the right action, as in "Note 36 (C1) | Toggle pad 1".
juce::String allText (const std::vector<HelpSection>& sections)
{
    juce::String text;
    for (const auto& section : sections)
    {
        text << section.title << "\n";
        for (const auto& [key, description] : section.rows)
            text << key << " | " << description << "\n";
        text << section.body << "\n";
    }
    return text;
}
} // namespace

TEST (HelpText, SectionsInOrder)
{
    juce::StringArray titles;
    for (const auto& section : HelpText::sections ("v1", "today"))
        titles.add (section.title);
    EXPECT_EQ (titles, (juce::StringArray { "Quick Start", "Buffer Size", "Pad Interactions", "Session Tab Controls", "Modifier Presets", "Settings Tab", "Probability Tab", "Probability Presets", "MIDI Control", "Modifier Types", "Multi-Output Routing", "Tips & Known Issues", "About & License" }));
}

// Facts the program contradicts must not come back; facts it has must be there.
TEST (HelpText, SaysWhatTheProgramDoes)
{
    // The version handed in here is one of the facts looked for below: "v9.9.9" must turn up in
    // the text, which shows that the argument is printed.
    const auto sections = HelpText::sections ("v9.9.9", "today");
    const auto text = allText (sections);
    const struct
    {
        const char* fact;
        bool present;
    } facts[] = {
        { "Note 36 (C1) | Toggle pad 1", true },
        { "Note 43 (G1) | Toggle pad 8", true },
        { "Note 36 (C1) | Toggle pad 5", false },
        { "Preset slots A-H", true },
        { "A-D", false },
        { "Double-click", false },
        { "1 to 32", true },
        { "1-16", false },
        { "100 % is twice as likely as 50 %", true },
        { "MIDI CC Learn", true },
        { "CC button", false },
        { "1 to 3 pads", true },
        { "bar counter", false },
        { "MP3", true },
        { "tape-style", true },
        { "4 to 64 equal slices", true },
        { "Turn around at every drawn note division", true },
        { "hold, then come back", true },
        { "Mix is on outputs 1/2, pad 1 on 3/4", true },
        { "pad 8 on 17/18", true },
        { "15/16", false },
        { "run with the window closed", true },
        { "only while the editor", false },
        { "(A-D)", false },
        { "part 1 to part 4", true },
        { "Own speed (no fit)", true },
        { "Fit by: Tape", true },
        { "v9.9.9", true },
        { "1.0.6", false },
    };
    // The match is a case-sensitive substring of the whole text, titles included, so an absent
    // fact such as "A-D" fails wherever it turns up. EXPECT rather than ASSERT lets one run report
    // every wrong fact.
    for (const auto& f : facts)
        EXPECT_EQ (text.contains (f.fact), f.present) << f.fact;

    // Every modifier the scheduler draws is named.
    const auto& types = sections[9].rows;
    // Index 9 is "Modifier Types" in the order that SectionsInOrder pins, so a section inserted
    // before it breaks this lookup too. A name has to equal a row's key exactly; a mention in a
    // description does not count.
    for (const auto* name : { "Reverse", "Speed", "Stretch", "Pitch Up Octave", "Pitch Down Octave", "Beat Slice", "Arp Slice", "Slice Repeater",
             "Ping Pong", "Delay", "Delay Dub Burst", "Reverb", "Low-Pass Filter", "High-Pass Filter", "Volume Ramp Down", "Tremolo", "Chorus",
             "Auto-Pan", "S&H Low-Pass", "S&H High-Pass", "Granular", "Granular Burst", "Master High-Pass", "Master Low-Pass", "Switch Part",
             "Quarter-Note Burst", "Swap Stack", "Reset" })
        EXPECT_TRUE (std::any_of (types.begin(), types.end(), [name] (const auto& row) { return row.first == name; })) << name;
}

TEST_F (HelpPanel, ScrollsVerticallyOverTheWholeTextAndWrapsBodiesInNarrowWindows)
{
    showTheme ("Neon Rave (Dark)", {});
    HelpPanelContent panel;
    panel.setSize (900, 500);
    EXPECT_FALSE (panel.getViewport().isHorizontalScrollBarShown());
    EXPECT_TRUE (panel.getViewport().isVerticalScrollBarShown());
    const int wideHeight = panel.getContent().getHeight();
    EXPECT_GT (wideHeight, 500) << "more text than one screen";
    // The content takes the width the vertical bar leaves over. Any wider and the viewport would
    // need a horizontal bar.
    EXPECT_EQ (panel.getContent().getWidth(), 900 - panel.getViewport().getScrollBarThickness());

    // The height stays at 500 and the width alone changes, so a taller content can come from
    // nothing but wrapping.
    panel.setSize (400, 500);
    EXPECT_GT (panel.getContent().getHeight(), wideHeight) << "bodies wrap onto more lines";
    EXPECT_EQ (panel.getContent().getWidth(), 400 - panel.getViewport().getScrollBarThickness());
}

TEST_F (HelpPanel, RowsComeBeforeTheBody)
{
    showTheme ("Warm Paper (Light)", {});
    // A section with both: its row stripe (the second row) lies above its body's first text.
    HelpPanelContent::ContentHolder holder ({ { "T", { { "k1", "d1" }, { "k2", "d2" } }, "body text" } });
    // The height depends on how the body wraps, so it is asked for at the same width the holder is
    // then given.
    holder.setSize (600, holder.heightFor (600));
    // The image starts out transparent and the holder paints straight into it, without a panel or
    // viewport, so y in the image is y in the content.
    juce::Image image (juce::Image::ARGB, 600, holder.getHeight(), true);
    juce::Graphics g (image);
    holder.paint (g);
    const auto stripe = ThemeEngine::color (ColorRole::Surface);
    // The second row's stripe runs from y = 20 + 34 + 22 for 22 pixels.
    EXPECT_EQ (image.getPixelAt (500, 20 + 34 + 22 + 11).getARGB(), stripe.getARGB());
    // The sum is 20 + 34 + 44 + 4 + 10 = 112: top margin and title, two rows of 22, then room for
    // the body. A holder that left the body out of its height would stay at or under it.
    EXPECT_GT (holder.getHeight(), 20 + 34 + 2 * 22 + 4 + 10) << "the body follows the rows";
}
} // namespace help_panel_test
