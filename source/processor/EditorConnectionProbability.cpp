/*
 * Lists the weight parameters with their host parameter ids, and reads, assigns and arms the MIDI
 * controllers that move them and the pad probabilities. Assignments are session settings, so a
 * change to one is reported to the host. An armed learn is one atomic slot or pad number, which
 * MidiControl::handleController reads on the next controller message, answers with an assignment
 * and sets back to -1.
 */
#include "EditorConnection.h"

#include "ParameterLayout.h"
#include "PluginProcessor.h"
#include "modifiers/ModifierProbabilityManager.h"
#include "presets/UserFolders.h"

namespace zarnquill
{
std::vector<ProbabilityRow> EditorConnection::probabilityRows()
{
    std::vector<ProbabilityRow> rows;
    for (auto type : ModifierProbabilityManager::allModifierTypes())
    {
        const int number = static_cast<int> (type);
        // The type's number doubles as its weight slot: with slots 0..25, type 25 can learn a
        // controller and type 26 cannot.
        rows.push_back ({ number, modifierTypeName (type), modifierCategoryLabel (type),
            ParameterLayout::weightParameterId (type), number < numWeightControllerSlots });
    }
    return rows;
}

juce::String EditorConnection::padProbabilityParameterId (int pad)
{
    return ParameterLayout::padProbabilityParameterId (pad);
}

int EditorConnection::getWeightController (int slot) const noexcept
{
    // An out-of-range slot reads as -1, the same as a slot without a controller.
    return slot >= 0 && slot < numWeightControllerSlots ? processor.getSettings().midiProbCC[static_cast<size_t> (slot)].get() : -1;
}

int EditorConnection::getPadController (int pad) const noexcept
{
    return pad >= 0 && pad < numPads ? processor.getSettings().midiPadProbCC[static_cast<size_t> (pad)].get() : -1;
}

void EditorConnection::setWeightController (int slot, int controller) noexcept
{
    if (slot < 0 || slot >= numWeightControllerSlots)
        return;
    auto& assigned = processor.getSettings().midiProbCC[static_cast<size_t> (slot)];
    // -1 unassigns; a controller of 200 is stored as 127.
    const int wanted = juce::jlimit (-1, 127, controller);
    // An unchanged assignment must not make the host think the session needs saving.
    if (assigned.get() == wanted)
        return;
    assigned = wanted;
    notifySessionChanged();
}

void EditorConnection::setPadController (int pad, int controller) noexcept
{
    if (pad < 0 || pad >= numPads)
        return;
    auto& assigned = processor.getSettings().midiPadProbCC[static_cast<size_t> (pad)];
    const int wanted = juce::jlimit (-1, 127, controller);
    if (assigned.get() == wanted)
        return;
    assigned = wanted;
    notifySessionChanged();
}

void EditorConnection::armWeightControllerLearn (int slot) noexcept
{
    // An invalid slot disarms instead of being stored, because a slot that can't be learned would
    // stay armed and swallow controller messages.
    processor.probCcLearnSlot.store (slot >= 0 && slot < numWeightControllerSlots ? slot : -1);
}

void EditorConnection::armPadControllerLearn (int pad) noexcept
{
    processor.padProbCcLearnPad.store (pad >= 0 && pad < numPads ? pad : -1);
}

int EditorConnection::getWeightLearnSlot() const noexcept
{
    return processor.probCcLearnSlot.load();
}

int EditorConnection::getPadLearnPad() const noexcept
{
    return processor.padProbCcLearnPad.load();
}

juce::File EditorConnection::probabilityPresetFolder()
{
    return UserFolders::probabilityPresets();
}
} // namespace zarnquill
