#include "processor/PadPathReloader.h"

#include <gtest/gtest.h>

TEST (PadPathReloader, CarriesOutRequestsAndRetriesMissingFilesOnlyEveryFewSeconds)
{
    SessionSettings settings;
    AudioBufferManager bank;
    bank.prepare (44100.0, 512);
    std::atomic<bool> reloadRequest { false };
    std::vector<juce::uint32> reloadTimes;
    juce::uint32 now = 100000;

    PadPathReloader reloader (reloadRequest, settings, bank, [&] { reloadTimes.push_back (now); }, false);
    settings.setPadPath (2, "/nonexistent/missing.wav");

    reloader.poll (now);
    ASSERT_FALSE (reloadTimes.empty());
    const auto firstCount = reloadTimes.size();

    for (now = 100000; now < 100000 + PadPathReloader::retryIntervalMs - 10; now += 500)
        reloader.poll (now);
    EXPECT_EQ (reloadTimes.size(), firstCount) << "no retry before the interval";

    now = 100000 + PadPathReloader::retryIntervalMs + 1;
    reloader.poll (now);
    EXPECT_EQ (reloadTimes.size(), firstCount + 1);

    reloadRequest.store (true);
    reloader.poll (now + 1);
    EXPECT_EQ (reloadTimes.size(), firstCount + 2) << "an explicit request is carried out at once";
    EXPECT_FALSE (reloadRequest.load());
}
