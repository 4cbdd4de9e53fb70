// The plug-in's entry point: the processor, with the Zarnquill editor installed as
// the editor it creates.
#include "editor/shell/PluginEditor.h"
#include "processor/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    zarnquill::TavriloAudioProcessor::setEditorFactory (&zarnquill::createZarnquillEditor);
    return new zarnquill::TavriloAudioProcessor();
}
