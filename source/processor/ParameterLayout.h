#pragma once

#include "modifiers/Modifier.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace zarnquill
{
// The automatable parameters, declared once: a weight per modifier type, a target
// probability per pad, and the master volume. Their IDs are stable; hosts store
// automation by them.
namespace ParameterLayout
{
constexpr int versionHint = 1;

juce::String weightParameterId (ModifierType type);
juce::String padProbabilityParameterId (int padIndex);
inline const juce::String masterVolumeId { "masterVolume" };

// "OFF" below 1 %, otherwise the rounded percentage.
juce::String percentText (float value);
// One decimal place and " dB".
juce::String decibelText (float value);

juce::AudioProcessorValueTreeState::ParameterLayout create();
} // namespace ParameterLayout
} // namespace zarnquill
