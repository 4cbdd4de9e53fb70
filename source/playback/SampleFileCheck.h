#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace zarnquill
{
// Decides whether a stored path may be opened as a sample, before anything opens
// it. Only regular files of a sane size qualify: juce::File::existsAsFile() is also
// true for devices and named pipes, and opening a pipe blocks until some writer
// appears while a device such as /dev/zero never ends, so either would hold the
// loader thread for good.
namespace SampleFileCheck
{
enum class Verdict
{
    loadable,
    missing,
    directory,
    notRegularFile, // a device, a named pipe or a socket
    tooLarge,
    pathTooLong
};

// Larger files are refused rather than read: an hour and a half of 16-bit stereo
// at 44.1 kHz is below this.
constexpr juce::int64 maxFileBytes = juce::int64 (1) << 30;
// Longer paths cannot name a file here (PATH_MAX) and are not worth a system call.
constexpr int maxPathBytes = 4096;

Verdict check (const juce::File& file);

// The endings of the sample files the engine decodes (lower case, with the dot), one
// list for the file chooser and for drag and drop alike.
const juce::StringArray& sampleFileExtensions();
// "*.wav;*.aif;..." for a file chooser.
juce::String chooserPatterns();
// Whether a path ends in one of them, in any case.
bool hasSampleExtension (const juce::String& path);

// The end of a log line for a refusal: what the path names, e.g. "is a directory".
juce::String describe (Verdict verdict);

// The path for a log line: control characters (a path may hold line breaks) are
// shown as '?', so that one refusal stays one line.
juce::String printablePath (const juce::String& path);

// Opens the file for reading only once the opened descriptor is known to be a
// regular file within the size limit, so that a file swapped for a pipe after the
// check cannot block the caller. Null (with the reason in verdict) otherwise.
std::unique_ptr<juce::InputStream> openVerified (const juce::File& file, Verdict& verdict);
} // namespace SampleFileCheck
} // namespace zarnquill
