#pragma once

#include <juce_core/juce_core.h>

#include <thread>
#include <vector>

// Collects what is written to JUCE's logger while it exists, with the thread that
// wrote each line.
class LogCapture : public juce::Logger
{
public:
    struct Line
    {
        juce::String text;
        std::thread::id thread;
    };

    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }

    std::vector<Line> lines() const
    {
        const juce::ScopedLock lock (mutex);
        return captured;
    }

    juce::StringArray texts() const
    {
        juce::StringArray result;
        for (const auto& line : lines())
            result.add (line.text);
        return result;
    }

    // Waits until a line containing the fragment arrives (lines may come from a
    // background thread).
    bool waitFor (const juce::String& fragment, int timeoutMs = 3000) const
    {
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
        do
        {
            for (const auto& text : texts())
                if (text.contains (fragment))
                    return true;
            juce::Thread::sleep (5);
        } while (juce::Time::getMillisecondCounter() < deadline);
        return false;
    }

protected:
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock lock (mutex);
        captured.push_back ({ message, std::this_thread::get_id() });
    }

private:
    juce::CriticalSection mutex;
    std::vector<Line> captured;
};
