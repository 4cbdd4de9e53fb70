// The plug-in's entry point. Until the Zarnquill editor exists the host is given
// JUCE's generic parameter editor, which the processor falls back to when no editor
// factory is installed.
#include "processor/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new zarnquill::TavriloAudioProcessor();
}
