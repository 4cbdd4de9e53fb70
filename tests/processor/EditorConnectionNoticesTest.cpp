// What the window changes through its door into the engine and the project saves is
// announced to the host (so it marks the project as changed), once per change and
// never for a change to nothing.
#include "processor/EditorConnection.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace editor_connection_notices_test
{

using namespace zarnquill;

namespace
{
struct Notices : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    // Counts only changes to state that is not a parameter, which is what tells a host that the
    // project needs saving. Other change details leave the count as it is.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { count += details.nonParameterStateChanged ? 1 : 0; }
    int count = 0;
};
} // namespace

TEST (EditorConnectionNotices, AppearanceAndControllerChangesTellTheHost)
{
    TavriloAudioProcessor processor (0);
    EditorConnection connection (processor);
    Notices notices;
    processor.addListener (&notices);

    // Builds a step that reads the whole appearance, changes one field and writes everything back,
    // as the setter takes the full set. The change is captured by copy because the parameter is
    // gone by the time the step runs.
    const auto withAppearance = [&] (auto change) {
        return [&connection, change] {
            auto appearance = connection.getAppearance();
            change (appearance);
            connection.setAppearance (appearance);
        };
    };
    struct Step
    {
        const char* what;
        std::function<void()> act;
        int notices;
    };
    // The order matters, since all steps act on one processor. Choosing a theme again is only a
    // change to nothing because the step before chose it, and clearing a controller with -1 only
    // counts while one is assigned.
    const Step steps[] = {
        { "a theme chosen", withAppearance ([] (AppearanceSettings& a) { a.themeName = FixedText<64> ("Warm Paper (Light)"); }), 1 },
        { "the same theme again", withAppearance ([] (AppearanceSettings& a) { a.themeName = FixedText<64> ("Warm Paper (Light)"); }), 0 },
        { "animations on", withAppearance ([] (AppearanceSettings& a) { a.animationsEnabled = true; }), 1 },
        { "a background mode", withAppearance ([] (AppearanceSettings& a) { a.backgroundMode = 2; }), 1 },
        { "an animation speed", withAppearance ([] (AppearanceSettings& a) { a.animationSpeed = 0.5f; }), 1 },
        { "a weight controller assigned", [&] { connection.setWeightController (3, 21); }, 1 },
        { "a weight controller cleared", [&] { connection.setWeightController (3, -1); }, 1 },
        { "a cleared one cleared again", [&] { connection.setWeightController (3, -1); }, 0 },
        { "a pad controller assigned", [&] { connection.setPadController (5, 40); }, 1 },
        { "a pad controller cleared", [&] { connection.setPadController (5, -1); }, 1 },
    };
    for (const auto& step : steps)
    {
        const auto before = notices.count;
        step.act();
        EXPECT_EQ (notices.count - before, step.notices) << step.what;
    }
    // The later appearance steps wrote the theme back along with their own field, so it must still
    // be there.
    EXPECT_EQ (processor.getSettings().getThemeName(), "Warm Paper (Light)");
    EXPECT_EQ (processor.getSettings().midiProbCC[3].get(), -1);
    // The listener is declared after the processor and so is destroyed first; it has to be taken
    // off before that.
    processor.removeListener (&notices);
}
} // namespace editor_connection_notices_test
