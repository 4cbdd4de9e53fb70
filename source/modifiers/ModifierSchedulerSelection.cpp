// The scheduler's draws: which modifier comes next (by weight), its variant, and
// the pads it hits (by pad probability, unless the user selected pads).
#include "ModifierScheduler.h"

namespace zarnquill
{
namespace
{
// Lets ModifierVariants draw from the scheduler's own generator, so variants belong to the same
// seeded sequence as type and pad draws. It only keeps a reference and must not outlive that
// generator. A table with a single entry yields index 0 without consuming a random number.
class GeneratorDraws : public VariantDraws
{
public:
    explicit GeneratorDraws (juce::Random& r) noexcept : random (r) {}
    int nextIndex (int size) noexcept override { return size > 1 ? random.nextInt (size) : 0; }
    bool nextBool() noexcept override { return random.nextBool(); }

private:
    juce::Random& random;
};

// The range check comes first because the enum value may lie outside the catalogue. BufferDucking
// is excluded even though its index may be in range.
bool isDrawableType (ModifierType type) noexcept
{
    const auto index = static_cast<int> (type);
    return index >= 0 && index < numCatalogueModifierTypes && type != ModifierType::BufferDucking;
}

// Negative, NaN or infinite weights from a damaged session count as never.
double usableWeight (float weight) noexcept
{
    return std::isfinite (weight) && weight > 0.0f ? static_cast<double> (weight) : 0.0;
}
} // namespace

const ModifierDescriptor* ModifierScheduler::findPrototype (ModifierType type) const noexcept
{
    for (const auto& descriptor : prototypeDescriptors)
        if (descriptor.type == type)
            return &descriptor;
    return nullptr;
}

// A weighted draw in two passes: the first collects the candidates and sums their weights, the
// second walks the running total up to a random threshold. When nothing is eligible it returns the
// "no modifier" descriptor and consumes no random number.
ModifierDescriptor ModifierScheduler::pickRandomDescriptor() const noexcept
{
    if (prototypeDescriptors.empty())
        return makeNoModifierDescriptor();

    struct Candidate
    {
        const ModifierDescriptor* descriptor;
        double weight;
    };
    // A fixed array on the stack, since this runs on the driving thread, which must not allocate.
    // The size check in the loop below keeps writes inside it.
    std::array<Candidate, numCatalogueModifierTypes + 1> kept {};
    size_t keptCount = 0;
    double sum = 0.0;

    // The drawable filter applies only if at least one prototype passes it. This looks at types,
    // not weights: when every drawable type has weight 0, the result is "no modifier", not one of
    // the filtered types.
    const bool anyDrawable = std::any_of (prototypeDescriptors.begin(), prototypeDescriptors.end(),
        [] (const auto& d) { return isDrawableType (d.type); });
    const int parts = settings.numParts.get();

    for (const auto& descriptor : prototypeDescriptors)
    {
        if (anyDrawable && !isDrawableType (descriptor.type))
            continue;
        if (descriptor.type == ModifierType::SwitchPart && parts <= 1)
            continue;
        const double weight = usableWeight (settings.probabilities.getWeight (descriptor.type));
        if (weight <= 0.0 || keptCount >= kept.size())
            continue;
        kept[keptCount++] = { &descriptor, weight };
        sum += weight;
    }

    if (keptCount == 0 || sum <= 0.0)
        return makeNoModifierDescriptor();

    // With weights 1 and 3 the sum is 4; a random 0.5 gives threshold 2, the running total goes 1,
    // then 4, and the second candidate wins. Zero weights were dropped earlier, so a threshold of
    // 0 still lands on an eligible type.
    const double threshold = sum * static_cast<double> (random.nextFloat());
    double total = 0.0;
    for (size_t i = 0; i < keptCount; ++i)
    {
        total += kept[i].weight;
        if (total >= threshold)
            return *kept[i].descriptor;
    }
    return *kept[keptCount - 1].descriptor;
}

ModifierDescriptor ModifierScheduler::prepareVariantDescriptor (const ModifierDescriptor& descriptor) const noexcept
{
    GeneratorDraws draws (random);
    return ModifierVariants::prepare (descriptor, draws, settings.bpm.get(), settings.tsNum.get());
}

juce::Array<int> ModifierScheduler::selectTargetBuffers (const ModifierDescriptor& descriptor) const
{
    juce::Array<int> targets;
    targets.ensureStorageAllocated (numPads);
    chooseTargets (descriptor, userSelectedBuffers.load(), targets);
    return targets;
}

// Adding pads stays free of allocation only if the caller has reserved room for numPads entries.
// The selection is loaded once, so a change from another thread cannot mix two selections; it is
// not consumed here.
void ModifierScheduler::selectTargetBuffersInto (const ModifierDescriptor& descriptor, juce::Array<int>& targets) const noexcept
{
    chooseTargets (descriptor, userSelectedBuffers.load(), targets);
}

void ModifierScheduler::chooseTargets (const ModifierDescriptor& descriptor, PackedSelection selection, juce::Array<int>& targets) const noexcept
{
    targets.clearQuick();
    if (!descriptor.needsTargets())
        return;

    // The user's pads are taken in selection order, whatever their probabilities, and without
    // touching the generator.
    if (selectionSize (selection) > 0)
    {
        for (int i = 0; i < selectionSize (selection); ++i)
            targets.add (selectionPad (selection, i));
        return;
    }

    std::array<double, numPads> weights {};
    int eligible = 0;
    for (int pad = 0; pad < numPads; ++pad)
    {
        weights[static_cast<size_t> (pad)] = usableWeight (settings.padProbabilities[static_cast<size_t> (pad)].get());
        if (weights[static_cast<size_t> (pad)] > 0.0)
            ++eligible;
    }
    if (eligible == 0)
        return;

    // One pad with up to two eligible, one or two with three, one to three with
    // four or more.
    const int count = eligible <= 2 ? 1 : 1 + random.nextInt (std::min (eligible, 4) - 1);

    // Each pad is drawn by weight among the pads not chosen yet. This is the same
    // distribution as redrawing whenever an already chosen pad comes up, without
    // the unbounded number of redraws when one pad's weight dwarfs the others.
    std::array<bool, numPads> chosen {};
    for (int picked = 0; picked < count; ++picked)
    {
        // Recomputed for each pick, because a chosen pad takes its weight out of the pool. With
        // weights 0.5, 0.25, 0.25 and pad 0 chosen, 0.5 remains; a random 0.6 gives threshold 0.3,
        // which pad 1 (0.25) misses and pad 2 (0.5) reaches.
        double remaining = 0.0;
        for (int pad = 0; pad < numPads; ++pad)
            if (!chosen[static_cast<size_t> (pad)])
                remaining += weights[static_cast<size_t> (pad)];

        const double threshold = remaining * static_cast<double> (random.nextFloat());
        double total = 0.0;
        int choice = -1;
        for (int pad = 0; pad < numPads; ++pad)
        {
            const auto w = weights[static_cast<size_t> (pad)];
            // Without the zero-weight test, a threshold of 0 would select a pad that is meant
            // never to be hit.
            if (chosen[static_cast<size_t> (pad)] || w <= 0.0)
                continue;
            choice = pad; // the last eligible one, should rounding leave none
            total += w;
            if (total >= threshold)
                break;
        }
        if (choice < 0)
            break;
        chosen[static_cast<size_t> (choice)] = true;
    }

    // Drawn pads are reported in ascending order, not in the order drawn, and each appears once.
    for (int pad = 0; pad < numPads; ++pad)
        if (chosen[static_cast<size_t> (pad)])
            targets.add (pad);
}

// ---------------------------------------------------------------------------------
// Forced modifiers, handed to the driving thread

void ModifierScheduler::forceUpcomingModifier (ModifierType type)
{
    const auto* prototype = findPrototype (type);
    if (prototype == nullptr)
        return;
    // Only the prototype is posted. The variant needs random numbers, and the generator belongs to
    // the driving thread, so the flag leaves that draw to it.
    forcedRequests.post ({ true, *prototype });
}

void ModifierScheduler::forceUpcomingVariant (ModifierType type, const juce::String& text)
{
    const auto* prototype = findPrototype (type);
    if (prototype == nullptr)
        return;
    juce::StringArray problems;
    // The text is parsed on the calling thread, because string work and logging may allocate.
    // Problems do not stop the request: the descriptor is posted with whatever parts were usable.
    const auto descriptor = ModifierVariants::applyForcedText (*prototype, text, problems);
    for (const auto& problem : problems)
        juce::Logger::writeToLog ("Modifier scheduler: " + problem);
    forcedRequests.post ({ false, descriptor });
}
} // namespace zarnquill
