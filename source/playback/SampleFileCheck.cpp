/*
 * Decides whether a path names a sample file that can be loaded, and opens it for reading. check
 * judges the path's length, kind and size without opening anything; openVerified runs it first
 * and, outside Windows, judges the opened descriptor again before a stream takes it over. Both
 * judgements go through classify, so they apply the same rules. The remaining functions turn
 * verdicts and paths into printable text and keep one extension list for the file chooser and the
 * name test.
 */
#include "SampleFileCheck.h"

#include <vector>

#if !JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zarnquill
{
namespace SampleFileCheck
{
namespace
{
bool pathIsTooLong (const juce::File& file)
{
    return file.getFullPathName().getNumBytesAsUTF8() > static_cast<size_t> (maxPathBytes);
}

#if !JUCE_WINDOWS
// The order matters: a directory is not a regular file either, so it must be tested first to get
// its own verdict. A size of exactly maxFileBytes still passes.
Verdict classify (const struct stat& info)
{
    if (S_ISDIR (info.st_mode))
        return Verdict::directory;
    if (!S_ISREG (info.st_mode))
        return Verdict::notRegularFile;
    if (static_cast<juce::int64> (info.st_size) > maxFileBytes)
        return Verdict::tooLarge;
    return Verdict::loadable;
}

// Reads from a descriptor that has been checked to be a regular file.
class DescriptorInputStream final : public juce::InputStream
{
public:
    // Takes ownership of the descriptor and closes it when destroyed. The length stays as measured
    // at opening, even if the file grows later.
    DescriptorInputStream (int openDescriptor, juce::int64 length) : fd (openDescriptor),
                                                                     totalLength (length) {}
    ~DescriptorInputStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return totalLength; }
    bool isExhausted() override { return position >= totalLength; }
    juce::int64 getPosition() override { return position; }

    int read (void* destination, int maxBytesToRead) override
    {
        if (maxBytesToRead <= 0)
            return 0;
        ssize_t got = 0;
        // pread takes its offset from `position` and leaves the descriptor's own offset alone, so
        // setPosition needs no system call. A read interrupted by a signal is tried again.
        do
            got = ::pread (fd, destination, static_cast<size_t> (maxBytesToRead), static_cast<off_t> (position));
        while (got < 0 && errno == EINTR);
        // End of file and a read error both return 0 and leave the position where it was.
        if (got <= 0)
            return 0;
        position += got;
        return static_cast<int> (got);
    }

    bool setPosition (juce::int64 newPosition) override
    {
        // Out-of-range positions are clamped and still count as success: with 100 bytes, asking
        // for 150 lands on 100, where isExhausted is true.
        position = juce::jlimit<juce::int64> (0, totalLength, newPosition);
        return true;
    }

private:
    const int fd;
    const juce::int64 totalLength;
    juce::int64 position = 0;
};
#endif
} // namespace

Verdict check (const juce::File& file)
{
    if (file == juce::File())
        return Verdict::missing;
    if (pathIsTooLong (file))
        return Verdict::pathTooLong;
#if JUCE_WINDOWS
    if (file.isDirectory())
        return Verdict::directory;
    if (!file.existsAsFile())
        return Verdict::missing;
    return file.getSize() > maxFileBytes ? Verdict::tooLarge : Verdict::loadable;
#else
    struct stat info
    {};
    // stat follows symbolic links, so the target is judged. Any failure, a denied directory
    // included, counts as missing.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return Verdict::missing;
    return classify (info);
#endif
}

juce::String describe (Verdict verdict)
{
    switch (verdict)
    {
        case Verdict::loadable: return "is loadable";
        case Verdict::missing: return "does not exist";
        case Verdict::directory: return "is a directory";
        case Verdict::notRegularFile: return "is a device, pipe or socket, not a regular file";
        case Verdict::tooLarge: return "is larger than " + juce::String (maxFileBytes >> 20) + " MiB";
        case Verdict::pathTooLong: return "is longer than " + juce::String (maxPathBytes) + " bytes";
    }
    return {};
}

juce::String printablePath (const juce::String& path)
{
    // In one pass over a copy: appending character by character would measure the
    // growing string each time, and a hostile path may be megabytes long.
    std::vector<juce::juce_wchar> characters;
    characters.reserve (static_cast<size_t> (path.length()) + 1);
    for (auto p = path.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Control characters would break up a printed line; each becomes one '?', so "a\nb" gives
        // "a?b".
        characters.push_back ((c < 0x20 || c == 0x7f) ? static_cast<juce::juce_wchar> ('?') : c);
    }
    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

const juce::StringArray& sampleFileExtensions()
{
    static const juce::StringArray extensions { ".wav", ".aif", ".aiff", ".flac", ".ogg", ".mp3" };
    return extensions;
}

juce::String chooserPatterns()
{
    juce::StringArray patterns;
    for (const auto& extension : sampleFileExtensions())
        patterns.add ("*" + extension);
    return patterns.joinIntoString (";");
}

bool hasSampleExtension (const juce::String& path)
{
    const auto dot = path.lastIndexOfChar ('.');
    // The substring keeps its dot, as the list's entries do: "Kick.WAV" is looked up as ".wav".
    return dot >= 0 && sampleFileExtensions().contains (path.substring (dot).toLowerCase());
}

std::unique_ptr<juce::InputStream> openVerified (const juce::File& file, Verdict& verdict)
{
    verdict = check (file);
    if (verdict != Verdict::loadable)
        return nullptr;
#if JUCE_WINDOWS
    auto stream = file.createInputStream();
    if (stream == nullptr)
        verdict = Verdict::missing;
    return stream;
#else
    // O_NONBLOCK: should the path have become a pipe since the check, opening it
    // returns at once instead of waiting for a writer; fstat then refuses it.
    int fd = -1;
    do
        fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        verdict = Verdict::missing;
        return nullptr;
    }

    struct stat info
    {};
    // fstat describes the file actually opened, so the verdict holds even if the path was replaced
    // after check.
    verdict = ::fstat (fd, &info) == 0 ? classify (info) : Verdict::missing;
    if (verdict != Verdict::loadable)
    {
        ::close (fd);
        return nullptr;
    }
    // From here the stream owns the descriptor; the refusal above had to close it itself.
    return std::make_unique<DescriptorInputStream> (fd, static_cast<juce::int64> (info.st_size));
#endif
}
} // namespace SampleFileCheck
} // namespace zarnquill
