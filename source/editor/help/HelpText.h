#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace zarnquill
{
// The reference text of the Help tab, in order: each section's title, its rows (a
// key and what it does) and its body. Written to say what the program does.
struct HelpSection
{
    juce::String title;
    std::vector<std::pair<juce::String, juce::String>> rows;
    juce::String body;
};

namespace HelpText
{
// `version` is the program's version as the build states it; `built` when it was built.
std::vector<HelpSection> sections (const juce::String& version, const juce::String& built);
// The date and time this file was compiled.
juce::String buildTime();
} // namespace HelpText
} // namespace zarnquill
