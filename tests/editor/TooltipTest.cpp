// Help in place, through the real editor: a tooltip window inside the plug-in
// window, a tooltip on every control saying what it does, and a pad's name telling
// the full path of its file, which file is missing, or why a load failed, as the
// engine found it.
#include "SessionTabSupport.h"

namespace tooltip_test
{

using namespace zarnquill;
using namespace zarnquill::editortest;

namespace
{
using Tooltips = ThemeFixture;

// The controls a user works (buttons, switches, sliders, knobs, menus) in a
// component and everything inside it.
void collectControls (juce::Component& parent, juce::Array<juce::Component*>& controls)
{
    for (auto* child : parent.getChildren())
    {
        if (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::Slider*> (child) != nullptr
            || dynamic_cast<juce::ComboBox*> (child) != nullptr)
            controls.add (child);
        collectControls (*child, controls);
    }
}

juce::String tooltipOf (juce::Component& c)
{
    auto* client = dynamic_cast<juce::TooltipClient*> (&c);
    return client != nullptr ? client->getTooltip() : juce::String();
}

juce::String describeControl (juce::Component& c)
{
    juce::String text;
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        text = "button \"" + button->getButtonText() + "\"";
    else if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
        text = "menu showing \"" + box->getText() + "\"";
    else
        text = "slider at " + c.getBounds().toString();
    return text + " in " + typeid (*c.getParentComponent()).name();
}
} // namespace

TEST_F (Tooltips, EveryControlSaysWhatItDoesInATooltipShownInsideTheWindow)
{
    EditorRig rig ("Warm Paper (Light)");
    auto* tips = findChild<juce::TooltipWindow> (*rig.editor);
    EXPECT_NE (tips, nullptr) << "no tooltip window: no tooltip would ever show";
    EXPECT_TRUE (tips == nullptr || tips->getParentComponent() == rig.editor.get()) << "it shows inside the plug-in window";

    // The tab bar, and every page (only the page in front is the tabs' child).
    juce::Array<juce::Component*> controls;
    collectControls (*rig.editor, controls);
    auto& tabs = rig.editor->getTabs();
    for (int i = 0; i < tabs.getNumTabs(); ++i)
        if (auto* page = tabs.getTabContentComponent (i); page != nullptr && page->getParentComponent() == nullptr)
            collectControls (*page, controls);
    ASSERT_GT (controls.size(), 60); // every page's, shown or not
    juce::StringArray silent;
    for (auto* control : controls)
        if (tooltipOf (*control).trim().length() < 12)
            silent.add (describeControl (*control));
    EXPECT_TRUE (silent.isEmpty()) << silent.size() << " controls say nothing:\n" << silent.joinIntoString ("\n");

    // The controls the Session page draws itself answer by where the pointer is.
    auto& content = rig.editor->getSessionContent();
    for (auto* drawn : std::initializer_list<juce::Component*> { &content.getPadGrid(), &content.getPresetBar(), &content.getModifiersSwitch() })
        EXPECT_NE (dynamic_cast<juce::TooltipClient*> (drawn), nullptr) << typeid (*drawn).name();

}

TEST_F (Tooltips, PadsAndPresetSlotsTellWhatAClickDoes)
{
    SessionRig rig ("Neon Rave (Dark)");
    rig.loadThroughWindow (0, { rig.writeSample ("Kick Loop.wav").getFullPathName() });
    auto& grid = rig.grid();
    struct Case
    {
        const char* what;
        juce::String tip;
        juce::StringArray says;
    };
    rig.editor->getConnection().capturePreset (2);
    rig.editor->pollEngine();
    const auto slotCentre = [&] (int slot) { return rig.bar().getSlotBounds (slot).getCentre(); };
    const Case cases[] = {
        { "a loaded pad", grid.tooltipAt (rig.padCentre (0)), { "Pad 1", "click", "Shift+Click", "Right-click" } },
        { "an empty pad", grid.tooltipAt (rig.padCentre (5)), { "Pad 6 is empty", "drop", "Load Sample" } },
        { "a length badge", grid.tooltipAt (grid.getLengthBadgeBounds (0).getCentre().toInt()), { "Length: ", "Right-click" } },
        { "a pad's name", grid.tooltipAt (grid.getNameLabel (0).getBounds().getCentre()), { "Kick Loop.wav" } },
        { "an empty slot", rig.bar().tooltipAt (slotCentre (0)), { "Preset A is empty", "save" } },
        { "a filled slot", rig.bar().tooltipAt (slotCentre (2)), { "Preset C", "recall" } },
    };
    for (const auto& c : cases)
        for (const auto& words : c.says)
            EXPECT_TRUE (c.tip.contains (words)) << c.what << ": \"" << c.tip << "\" lacks \"" << words << "\"";
}

TEST_F (Tooltips, APadsNameTellsItsFileWhichIsMissingOrWhyItFailed)
{
    SessionRig rig ("Neon Rave (Dark)");
    const auto good = rig.writeSample ("Good.wav");
    rig.loadThroughWindow (0, { good.getFullPathName() });
    auto& label = rig.grid().getNameLabel (0);
    bool clicks = false, childClicks = false;
    label.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_TRUE (clicks) << "the name takes the pointer, so that its tooltip shows";
    EXPECT_EQ (label.getTooltip(), good.getFullPathName()) << "the full path";

    // Loads that fail keep the pad's sample; the name says why, as the loader found it.
    struct Case
    {
        const char* name;
        const char* content;
        const char* why;
    };
    const Case cases[] = {
        { "Broken.wav", "RIFF this is not a wave file at all", "Load failed: Broken.wav is not a readable WAV file" },
        { "Empty.aif", "", "Load failed: Empty.aif is not a readable AIFF file" },
        { "Notes.xyz", "plain text", "Load failed: Notes.xyz is not in an audio format the plug-in reads" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = rig.folder.file (c.name);
        ASSERT_TRUE (file.replaceWithText (c.content));
        rig.content().loadFileIntoPad (0, file);
        rig.settle();
        EXPECT_EQ (label.getText(), "Load failed!");
        EXPECT_TRUE (label.getTooltip().startsWith (c.why)) << label.getTooltip();
        EXPECT_TRUE (label.getTooltip().endsWith ("The pad keeps its sample.")) << label.getTooltip();
    }

    // A restored session's file that is not there: the name says so and the
    // tooltip which file it was.
    rig.processor().getSampleFinder().setSampleFolders ({});
    const auto gone = rig.folder.file ("moved away/Snare Roll.wav").getFullPathName();
    restoreState (rig.processor(), "{\"pads\":[\"" + good.getFullPathName() + "\",\"" + gone + "\"]}");
    rig.processor().reloadBuffersFromPadPaths();
    rig.settle();
    rig.processor().getSampleFinder().waitUntilIdle (5000);
    rig.editor->pollEngine();
    auto& missing = rig.grid().getNameLabel (1);
    EXPECT_EQ (missing.getText(), "[missing]");
    EXPECT_TRUE (missing.getTooltip().contains (gone)) << missing.getTooltip();
}
} // namespace tooltip_test
