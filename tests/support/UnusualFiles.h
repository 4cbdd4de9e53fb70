#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Things a stored pad path may name besides a sample: named pipes and files too
// large to read (made sparse, so they cost no disk).
namespace unusualfiles
{
// A named pipe that nobody writes to. Anything that opened it for reading is let go
// (it sees end of file) before the pipe is removed, so a test that fails by
// blocking on it still ends.
struct Fifo
{
    explicit Fifo (juce::File where) : file (std::move (where))
    {
        created = ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
    }

    ~Fifo()
    {
        releaseReaders();
        file.deleteFile();
    }

    void releaseReaders() const
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close (fd);
    }

    juce::File file;
    bool created = false;
};

inline bool makeSparseFile (const juce::File& file, juce::int64 size)
{
    return file.create().wasOk() && ::truncate (file.getFullPathName().toRawUTF8(), static_cast<off_t> (size)) == 0;
}
} // namespace unusualfiles
