// The modifier vocabulary, the session record and the weight store.
#include "modifiers/Modifier.h"
#include "modifiers/ProjectManager.h"

#include <gtest/gtest.h>

namespace modifier_catalogue_test
{

using namespace zarnquill;

// The rows sit on the edges of each group: 8 and 9 part Buffer from Channel Effect, 22 and 23 part
// Channel Effect from Master Effect. -1 and 29 lie just outside the numbered types 0 to 28 and
// must give the fallback texts.
TEST (ModifierCatalogue, NamesAndPanelGroups)
{
    struct Case
    {
        // A plain int, so that the table can hold numbers with no modifier behind them; the cast
        // happens at the call.
        int type;
        const char* name;
        const char* group;
    };
    const Case cases[] = {
        { -1, "Unknown", "Other" },
        { 0, "Reverse", "Buffer" },
        { 8, "Ping Pong", "Buffer" },
        { 9, "Delay", "Channel Effect" },
        { 16, "Ducking", "Channel Effect" },
        { 22, "Granular Burst", "Channel Effect" },
        { 23, "Master High-Pass", "Master Effect" },
        { 25, "Switch Part", "Special" },
        { 27, "Swap Stack", "Special" },
        { 28, "Reset All", "Special" },
        { 29, "Unknown", "Other" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (modifierTypeName (static_cast<ModifierType> (c.type)), c.name) << c.type;
        EXPECT_EQ (modifierCategoryLabel (static_cast<ModifierType> (c.type)), c.group) << c.type;
    }
}

TEST (ModifierCatalogue, PrototypesInDrawOrder)
{
    const auto prototypes = ModifierFactory::createAllPrototypes();
    juce::StringArray names;
    for (const auto& p : prototypes)
    {
        const auto d = p->getDescriptor();
        names.add (d.name.toString());
        // Ducking has a number and a display name but no prototype, so the list has 28 entries for
        // 29 numbered types.
        EXPECT_NE (d.type, ModifierType::BufferDucking);
        EXPECT_NE (d.type, ModifierType::NoModifier);
        EXPECT_FALSE (d.description.isEmpty());
        // An optional converts to whether it holds a value, so even a speed factor of 0 would fail
        // here.
        EXPECT_FALSE (d.speedFactor || d.fadeBars || d.burstBars || d.grainMix) << "prototypes carry no variant";
        EXPECT_EQ (p->getDurationInBars(), std::nullopt);
        EXPECT_FALSE (p->processBlock ({}));
        // Category: buffer transforms (with Swap Stack and Reset), channel effects,
        // master filters, and the two special actions.
        const auto t = static_cast<int> (d.type);
        // The descriptor's category is not the panel's group: 27 and 28 fall through to Buffer
        // here, while modifierCategoryLabel puts both under Special.
        const auto expectedCategory = t >= 23 && t <= 24 ? ModifierCategory::MasterEffect
            : t == 25 || t == 26                         ? ModifierCategory::Special
            : t >= 9 && t <= 22                          ? ModifierCategory::ChannelEffect
                                                         : ModifierCategory::Buffer;
        EXPECT_EQ (d.category, expectedCategory) << d.name.c_str();
    }
    // One joined string pins the count and the order together: a missing, extra or swapped
    // prototype changes it. This order differs from that of allModifierTypes, for instance in
    // placing Reset before Switch Part.
    EXPECT_EQ (names.joinIntoString (","),
        "Reverse,Speed,Stretch,Pitch Up Octave,Pitch Down Octave,Beat Slice,Arp Slice,Slice Repeater,Ping Pong,Delay,"
        "Delay Dub Burst,Reverb,Low-Pass Filter,High-Pass Filter,Volume Ramp Down,Tremolo,Chorus,Auto-Pan,S&H Low-Pass,"
        "S&H High-Pass,Granular,Granular Burst,Master High-Pass,Master Low-Pass,Reset,Switch Part,Quarter-Note Burst,Swap Stack");
}

// Instance names are a separate set of strings from the prototypes' names: PingPong has no space
// here but has one in the prototype list.
TEST (ModifierCatalogue, FactoryInstances)
{
    struct Case
    {
        ModifierType type;
        const char* name; // nullptr: no instance
        const char* description;
    };
    const Case cases[] = {
        { ModifierType::Reverse, "Reverse", "Reverse playback direction" },
        { ModifierType::Speed, "Speed", "Change playback speed" },
        { ModifierType::PingPong, "PingPong", "Oscillate forward/backward playback" },
        { ModifierType::Reset, "Reset", "Reset selected buffers to defaults" },
        { ModifierType::BufferDelayOn, "Delay", "Enable delay with randomized division, wet mix, feedback, and fade" },
        // In the project's own words, naming no other maker's product.
        { ModifierType::BufferGranularOn, "Granular", "Granular texture of short grains from the pad's own sound, with randomized density, grain size, pitch spread, and mix" },
        { ModifierType::BufferDucking, nullptr, nullptr },
        { ModifierType::NoModifier, nullptr, nullptr },
        { static_cast<ModifierType> (40), nullptr, nullptr },
    };
    for (const auto& c : cases)
    {
        const auto instance = ModifierFactory::createInstance (c.type);
        // Rows without a name expect a null instance, both for types that are not built and for a
        // number outside the enum, such as 40.
        if (c.name == nullptr)
        {
            EXPECT_EQ (instance, nullptr) << static_cast<int> (c.type);
            continue;
        }
        // ASSERT leaves the test here, because the lines below dereference the instance.
        ASSERT_NE (instance, nullptr) << c.name;
        const auto d = instance->getDescriptor();
        EXPECT_EQ (d.type, c.type);
        EXPECT_EQ (d.name, c.name);
        EXPECT_EQ (d.description, c.description);
        EXPECT_TRUE (instance->begin ({}));
    }
}

TEST (ModifierCatalogue, AllTypesListIsOneSharedVectorInParameterOrder)
{
    const auto& types = ModifierProbabilityManager::allModifierTypes();
    // Equal addresses show that both calls return the same vector and not a fresh copy.
    EXPECT_EQ (&types, &ModifierProbabilityManager::allModifierTypes());
    std::vector<int> numbers;
    for (auto t : types)
        numbers.push_back (static_cast<int> (t));
    // Position and type number part ways after 9: index 10 holds type 15, and 16 comes after 18.
    // Code that walks this list must not use the index as the type.
    EXPECT_EQ (numbers, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 10, 11, 12, 13, 14, 17, 18, 16, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28 }));
}

TEST (ModifierDescriptor, CopiesKeepEveryOptionalsState)
{
    ModifierDescriptor a;
    a.type = ModifierType::Speed;
    a.name = "Speed";
    a.speedFactor = 0.5;
    // Filled only in the first descriptor, so a list left over after the second assignment would
    // show.
    a.delayDivisionChoices.add ("1/8");

    std::optional<ModifierDescriptor> slot;
    slot = a; // constructs
    EXPECT_EQ (slot->speedFactor, 0.5);
    EXPECT_FALSE (slot->stretchRatio.has_value());

    ModifierDescriptor b;
    b.type = ModifierType::Stretch;
    b.stretchRatio = 2.0;
    // The slot already holds a value, so this runs copy assignment, not construction. The speed
    // factor from the first descriptor must be cleared, not merely left alone because the source
    // has none.
    slot = b; // overwrites every field
    EXPECT_EQ (slot->type, ModifierType::Stretch);
    EXPECT_FALSE (slot->speedFactor.has_value());
    EXPECT_TRUE (slot->name.isEmpty());
    EXPECT_TRUE (slot->delayDivisionChoices.isEmpty());
    EXPECT_EQ (slot->stretchRatio, 2.0);
}

TEST (ModifierDescriptor, DivisionListKeepsEachNameOnceAndRefusesOverflow)
{
    DelayDivisionList list;
    EXPECT_TRUE (list.add ("1/8"));
    // A repeated name counts as success but takes no new entry. False is kept for names that are
    // not stored, such as the empty and overlong ones below.
    EXPECT_TRUE (list.add ("1/8"));
    EXPECT_EQ (list.count, 1);
    EXPECT_FALSE (list.add ("a-very-long-division"));
    EXPECT_FALSE (list.add (""));
    // Even if one of these names repeats the 1/8 already held, there are more distinct names than
    // places, so the count must stop at the limit.
    for (int i = 0; i < DelayDivisionList::maxEntries + 2; ++i)
        list.add (("1/" + juce::String (i + 2)).toRawUTF8());
    EXPECT_EQ (list.count, DelayDivisionList::maxEntries);
}

TEST (FixedText, FormatsNumbersWithoutTheLocaleAndCutsWholeCharacters)
{
    struct Case
    {
        double value;
        int decimals;
        const char* expected;
    };
    // Halves round away from zero: 0.125 gives 0.13 and 2.5 gives 3, with no point when there are
    // no decimals. A negative value that rounds to nothing loses its sign, so -0.004 gives 0.00.
    const Case cases[] = {
        { 0.5, 2, "0.50" },
        { 2.0, 2, "2.00" },
        { 0.125, 2, "0.13" },
        { -0.5, 2, "-0.50" },
        { 1.5, 1, "1.5" },
        { 2.5, 0, "3" },
        { -0.004, 2, "0.00" },
        { 1234.5678, 3, "1234.568" },
    };
    for (const auto& c : cases)
    {
        FixedText<32> text;
        text.appendFixed (c.value, c.decimals);
        EXPECT_EQ (text, c.expected) << c.value;
    }

    FixedText<8> small;
    small.append ("abcde").append ("\xc2\xb1\xc2\xb1"); // 5 + two 2-byte characters into 7 bytes
    // The first two-byte character brings the text to exactly 7 bytes; the second would need 9 and
    // is dropped. fromUTF8 is needed because juce::String reads a plain char pointer as ASCII.
    EXPECT_EQ (small.toString(), juce::String::fromUTF8 ("abcde\xc2\xb1"));
    FixedText<32> number;
    number.appendInt (-1234567).append (" ").appendInt (0);
    EXPECT_EQ (number, "-1234567 0");
}

TEST (SessionSettings, DefaultsAndProjectIdentity)
{
    ProjectManager a, b;
    // A reference into the manager, so the renames below show through it without fetching the
    // settings again.
    const auto& s = a.getSettings();
    EXPECT_EQ (s.numParts.get(), 1);
    EXPECT_EQ (s.barsBetweenModifiers.get(), 4);
    EXPECT_EQ (s.cadenceMode.get(), 0);
    EXPECT_EQ (s.quantizeSubdivision.get(), 4);
    EXPECT_TRUE (s.modifiersEnabled.get());
    EXPECT_EQ (s.bpm.get(), 120.0);
    for (auto type : ModifierProbabilityManager::allModifierTypes())
        EXPECT_EQ (s.probabilities.getWeight (type), 1.0f);
    for (const auto& p : s.padProbabilities)
        EXPECT_EQ (p.get(), 1.0f);
    EXPECT_NE (s.projectId, b.getSettings().projectId);

    // An empty name is refused and the old one stays.
    EXPECT_FALSE (a.renameProject (""));
    EXPECT_EQ (s.projectName, "Untitled Project");
    EXPECT_TRUE (a.renameProject ("Live set"));
    EXPECT_EQ (s.projectName, "Live set");
}

TEST (ProbabilityModel, RestoringWeightsClampsAndIgnoresWhatItDoesNotKnow)
{
    ModifierProbabilityManager model;
    // Set away from the default of 1, so that a restore which reset absent keys would be noticed.
    model.setWeight (ModifierType::Reverse, 0.3f);
    // Keys are t plus the type number. 2.5 is cut to 1 and -1 to 0; the unknown t99 and the text
    // under t10 change nothing.
    model.fromVar (juce::JSON::parse (R"({"t5": 2.5, "t9": -1, "t99": 0.5, "t10": "loud"})"));
    EXPECT_EQ (model.getWeight (ModifierType::BeatSliceRandom), 1.0f);
    EXPECT_EQ (model.getWeight (ModifierType::BufferDelayOn), 0.0f);
    EXPECT_EQ (model.getWeight (ModifierType::Reverse), 0.3f) << "absent keys keep their weight";
    EXPECT_EQ (model.getWeight (ModifierType::BufferReverbOn), 1.0f);

    // Neither a bare number nor an array is an object with keys, so both leave the model as it
    // was. Zeros read by position would have wiped the 0.3.
    for (const auto& notAnObject : { juce::var (0.5), juce::JSON::parse ("[0, 0, 0]") })
    {
        model.fromVar (notAnObject);
        EXPECT_EQ (model.getWeight (ModifierType::Reverse), 0.3f);
    }

    // NaN fails every ordered comparison, so a clamp made only of comparisons could let it
    // through; it has to end as 0.
    model.setWeight (ModifierType::Speed, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (model.getWeight (ModifierType::Speed), 0.0f);

    // The copy starts with weights of 1, so the zeros and the 0.3 must really be written out: a
    // weight left out by toVar would come back as 1.
    ModifierProbabilityManager copy;
    copy.fromVar (model.toVar());
    for (auto type : ModifierProbabilityManager::allModifierTypes())
        EXPECT_EQ (copy.getWeight (type), model.getWeight (type));
}
} // namespace modifier_catalogue_test
